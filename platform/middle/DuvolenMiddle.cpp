// The middle library: hosts Mono in the process and carries requests to the .NET side and back.
#include "DuvolenMiddle.h"

#include <dlfcn.h>
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/environment.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int16_t kGeneralError = -1;
constexpr const char* kRightFile = "Oxbrel.Duvolen.Right.dll";

// Managed Execute as an unmanaged thunk: static byte[] Execute(IntPtr, int, IntPtr, IntPtr).
using ExecuteThunk = MonoArray* (*)(const void* aRequest, std::int32_t aLength, std::int32_t* aResult,
                                    std::int32_t* aAnswerLength, MonoException** aExc);

struct Host {
  std::mutex startLock; // serialises Initialize and LoadRight
  MonoDomain* domain = nullptr;
  std::string directory; // as given to Initialize
  std::atomic<ExecuteThunk> execute{nullptr};
};

Host& host() {
  static Host h;
  return h;
}

// Answers wait here until CloseTx of their transaction number. Slots are reused, with their buffers,
// so a request allocates nothing once the table has warmed up. A transaction number holds the slot
// index and a generation, so a number that was closed once never closes the slot's next answer.
class TxTable {
public:
  // Copies aSize bytes into a free slot; returns its transaction number and the stored copy, or 0
  // when every slot is taken. Only taking and giving back a slot is locked; the copy is not.
  std::int32_t Add(const std::uint8_t* aBytes, std::size_t aSize, const std::uint8_t** aData) {
    Slot* slot = nullptr;
    std::uint32_t index;
    {
      Guard g(mLock);
      if (!mFree.empty()) {
        index = mFree.back();
        mFree.pop_back();
      } else {
        if (mSlots.size() >= kMaxSlots)
          return 0;
        index = static_cast<std::uint32_t>(mSlots.size());
        mSlots.emplace_back(std::make_unique<Slot>());
      }
      slot = mSlots[index].get();
      slot->generation = (slot->generation + 1) & kGenerationMask;
      slot->open = true;
      ++mOpen;
    }
    // The slot is this caller's alone until its number is handed out.
    slot->data.assign(aBytes, aBytes + aSize);
    *aData = slot->data.data();
    return static_cast<std::int32_t>((slot->generation << kIndexBits) | (index + 1));
  }

  bool Close(std::int32_t aId) {
    auto id = static_cast<std::uint32_t>(aId);
    if (aId <= 0 || (id & kIndexMask) == 0)
      return false;
    std::uint32_t index = (id & kIndexMask) - 1;
    Slot* slot = nullptr;
    {
      Guard g(mLock);
      if (index >= mSlots.size())
        return false;
      slot = mSlots[index].get();
      if (!slot->open || slot->generation != (id >> kIndexBits))
        return false;
      slot->open = false;
      --mOpen;
      if (slot->data.capacity() <= kKeptCapacity) {
        mFree.push_back(index);
        return true;
      }
    }
    // A large buffer is given back to the heap before the slot is reused.
    std::vector<std::uint8_t>().swap(slot->data);
    Guard g(mLock);
    mFree.push_back(index);
    return true;
  }

  std::size_t Open() {
    Guard g(mLock);
    return mOpen;
  }

private:
  // The critical sections are a few instructions long: a spin lock that yields when contended.
  class SpinLock {
  public:
    void lock() noexcept {
      while (mFlag.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    }
    void unlock() noexcept { mFlag.clear(std::memory_order_release); }

  private:
    std::atomic_flag mFlag = ATOMIC_FLAG_INIT;
  };
  using Guard = std::lock_guard<SpinLock>;

  static constexpr int kIndexBits = 20;
  static constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
  static constexpr std::uint32_t kMaxSlots = kIndexMask - 1;
  static constexpr std::uint32_t kGenerationMask = (1u << (31 - kIndexBits)) - 1;
  static constexpr std::size_t kKeptCapacity = 64 * 1024;
  struct Slot {
    std::vector<std::uint8_t> data;
    std::uint32_t generation = 0;
    bool open = false;
  };
  SpinLock mLock;
  std::vector<std::unique_ptr<Slot>> mSlots;
  std::vector<std::uint32_t> mFree;
  std::size_t mOpen = 0;
};

// Constant-initialised, so that a request finds the table without a first-use check.
constinit TxTable gTxTable;

TxTable& txTable() {
  return gTxTable;
}

// Every thread that enters the runtime is attached once; Mono detaches it when the thread ends.
// The flag sits in the static TLS block, so a request reads it without a call into the loader; this one
// byte fits the space the loader keeps for libraries opened later.
void AttachThisThread(MonoDomain* aDomain) {
  thread_local bool attached __attribute__((tls_model("initial-exec"))) = false;
  if (!attached) {
    mono_thread_attach(aDomain);
    attached = true;
  }
}

std::string Utf16ToUtf8(const char16_t* aText) {
  std::string out;
  if (aText == nullptr)
    return out;
  for (const char16_t* p = aText; *p != 0; ++p) {
    std::uint32_t c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(p[1]) - 0xDC00);
      ++p;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string ManagedText(MonoObject* aExc) {
  if (aExc == nullptr)
    return {};
  MonoClass* cls = mono_object_get_class(aExc);
  std::string text = std::string(mono_class_get_namespace(cls)) + "." + mono_class_get_name(cls);
  MonoObject* inner = nullptr;
  MonoString* s = mono_object_to_string(aExc, &inner);
  if (s != nullptr && inner == nullptr) {
    char* utf8 = mono_string_to_utf8(s);
    text += ": ";
    text += utf8;
    mono_free(utf8);
  }
  return text;
}

// A managed exception that crosses into native code carries the runtime's exception code.
[[noreturn]] void RaiseManaged(const std::string& aWhat) {
  throw std::runtime_error("External exception E0434352: " + aWhat);
}

// The bridge runtime loads this library with RTLD_LOCAL, and with it Mono. Mono's own native helpers
// (libmono-native.so, loaded for file and socket work) resolve Mono's symbols from the global scope, so
// Mono is moved there before it starts.
void PromoteMonoToGlobalScope() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&mono_jit_init_version), &info) != 0 && info.dli_fname != nullptr)
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
}

// The folder of this very file: asked with a function of internal linkage, because an exported one may
// resolve to another copy of the library that the process loaded first.
std::string OwnDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnDirectory), &info) == 0 || info.dli_fname == nullptr)
    return "./";
  std::string path = info.dli_fname;
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void AppendString(std::vector<std::uint8_t>& aOut, const std::string& aText) {
  aOut.push_back(200);
  auto n = static_cast<std::uint32_t>(aText.size());
  for (int i = 0; i < 4; ++i)
    aOut.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  aOut.insert(aOut.end(), aText.begin(), aText.end());
}

// An error block made on this side, for failures that never reach the .NET side's own handler.
std::vector<std::uint8_t> ErrorBlock(const std::string& aClass, const std::string& aMessage) {
  std::vector<std::uint8_t> out;
  AppendString(out, aClass);
  AppendString(out, aMessage);
  out.push_back(0);
  return out;
}

std::int16_t Answer(const std::uint8_t* aBytes, std::size_t aSize, std::int16_t aResult, void** aAnswer,
                    std::int32_t* aAnswerLength, std::int32_t* aTxID) {
  const std::uint8_t* data = nullptr;
  *aTxID = txTable().Add(aBytes, aSize, &data);
  if (*aTxID == 0)
    return kGeneralError; // no answer can be kept: fail without one
  *aAnswer = const_cast<std::uint8_t*>(data);
  *aAnswerLength = static_cast<std::int32_t>(aSize);
  return aResult;
}

std::int16_t Answer(const std::vector<std::uint8_t>& aBlock, std::int16_t aResult, void** aAnswer,
                    std::int32_t* aAnswerLength, std::int32_t* aTxID) {
  return Answer(aBlock.data(), aBlock.size(), aResult, aAnswer, aAnswerLength, aTxID);
}

} // namespace

extern "C" {

// Called by the .NET side for each event: calls the native callback and turns whatever it raises into
// an error text, which the .NET side throws where the event was raised.
DUVOLEN_MIDDLE_EXPORT std::int32_t DuvolenRaiseEvent(std::uint64_t aCallback, std::uint64_t aObject,
                                                     std::int32_t aEventIndex, const void* aData,
                                                     std::int32_t aSize, char* aError,
                                                     std::int32_t aErrorCapacity) {
  auto report = [&](const char* aText) {
    if (aError == nullptr || aErrorCapacity <= 0)
      return;
    std::size_t n = std::min<std::size_t>(std::strlen(aText), static_cast<std::size_t>(aErrorCapacity - 1));
    std::memcpy(aError, aText, n);
    aError[n] = 0;
  };
  try {
    auto callback = reinterpret_cast<DuvolenEventCallback>(static_cast<std::uintptr_t>(aCallback));
    callback(aObject, aEventIndex, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(aData)),
             aSize);
    return 0;
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("The native event handler raised an exception of unknown type.");
  }
  return 1;
}

DUVOLEN_MIDDLE_EXPORT std::int16_t PingMiddle() {
  return DuvolenPingAnswer;
}

DUVOLEN_MIDDLE_EXPORT std::int16_t Initialize(std::int32_t aFlags, const char16_t* aDirectory) {
  if (aFlags != 1)
    return kGeneralError;
  Host& h = host();
  std::lock_guard<std::mutex> g(h.startLock);
  h.directory = Utf16ToUtf8(aDirectory);
  if (h.domain != nullptr)
    return 0;
  // A host that already runs Mono keeps its runtime; the runtime cannot be started twice.
  h.domain = mono_get_root_domain();
  if (h.domain == nullptr) {
    PromoteMonoToGlobalScope();
    // Attached threads that block in native code must never hold up a collection: with preemptive
    // suspend the collector stops every thread by signal, wherever it is.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
    mono_config_parse(nullptr);
    h.domain = mono_jit_init_version("Duvolen", "v4.0.30319");
    if (h.domain == nullptr)
      return kGeneralError;
  } else {
    AttachThisThread(h.domain);
  }
  return 0;
}

DUVOLEN_MIDDLE_EXPORT std::int16_t LoadRight() {
  Host& h = host();
  std::lock_guard<std::mutex> g(h.startLock);
  if (h.domain == nullptr)
    return kGeneralError;
  if (h.execute.load() != nullptr)
    return 0;
  AttachThisThread(h.domain);
  std::string path = OwnDirectory() + kRightFile;
  MonoAssembly* assembly = mono_domain_assembly_open(h.domain, path.c_str());
  if (assembly == nullptr)
    RaiseManaged("System.IO.FileNotFoundException: could not load " + path);
  MonoImage* image = mono_assembly_get_image(assembly);
  MonoClass* bridge = mono_class_from_name(image, "Oxbrel.Duvolen.Right", "Bridge");
  MonoMethod* start = bridge ? mono_class_get_method_from_name(bridge, "Start", 2) : nullptr;
  MonoMethod* execute = bridge ? mono_class_get_method_from_name(bridge, "Execute", 4) : nullptr;
  if (start == nullptr || execute == nullptr)
    RaiseManaged("System.MissingMethodException: " + path +
                 " has no Oxbrel.Duvolen.Right.Bridge entry points");
  void* raiser = reinterpret_cast<void*>(&DuvolenRaiseEvent);
  void* args[2] = {&raiser, mono_string_new(h.domain, DuvolenMiddleVersion)};
  MonoObject* exc = nullptr;
  mono_runtime_invoke(start, nullptr, args, &exc);
  if (exc != nullptr)
    RaiseManaged(ManagedText(exc));
  h.execute.store(reinterpret_cast<ExecuteThunk>(mono_method_get_unmanaged_thunk(execute)));
  return 0;
}

DUVOLEN_MIDDLE_EXPORT std::int16_t Execute(const void* aRequest, std::int32_t aRequestLength, void** aAnswer,
                                           std::int32_t* aAnswerLength, std::int32_t* aTxID) {
  if (aAnswer == nullptr || aAnswerLength == nullptr || aTxID == nullptr)
    return kGeneralError;
  *aAnswer = nullptr;
  *aAnswerLength = 0;
  *aTxID = 0;
  try {
    Host& h = host();
    ExecuteThunk execute = h.execute.load();
    if (execute == nullptr)
      return Answer(ErrorBlock("System.InvalidOperationException", "The .NET side is not loaded."),
                    kGeneralError, aAnswer, aAnswerLength, aTxID);
    if (aRequestLength < 0 || (aRequest == nullptr && aRequestLength > 0))
      return Answer(ErrorBlock("System.ArgumentException", "The request has no valid buffer."), kGeneralError,
                    aAnswer, aAnswerLength, aTxID);
    AttachThisThread(h.domain);
    std::int32_t result = kGeneralError;
    std::int32_t length = 0;
    MonoException* exc = nullptr;
    MonoArray* buffer = execute(aRequest, aRequestLength, &result, &length, &exc);
    if (exc != nullptr || buffer == nullptr || length < 0 ||
        static_cast<std::uintptr_t>(length) > mono_array_length(buffer))
      return Answer(
          ErrorBlock("System.ExecutionEngineException",
                     exc ? ManagedText(reinterpret_cast<MonoObject*>(exc)) : "The .NET side gave no answer."),
          kGeneralError, aAnswer, aAnswerLength, aTxID);
    // The buffer is referenced from this frame, which the collector scans conservatively: it stays put
    // until it has been copied.
    auto* bytes = reinterpret_cast<const std::uint8_t*>(mono_array_addr_with_size(buffer, 1, 0));
    auto code = static_cast<std::int16_t>(result < 0 ? std::max(result, -32768) : std::min(result, 32767));
    return Answer(bytes, static_cast<std::size_t>(length), code, aAnswer, aAnswerLength, aTxID);
  } catch (...) {
    *aAnswer = nullptr;
    *aAnswerLength = 0;
    *aTxID = 0;
    return kGeneralError;
  }
}

DUVOLEN_MIDDLE_EXPORT std::int16_t CloseTx(std::int32_t aTxID) {
  if (aTxID == 0)
    return 0;
  return txTable().Close(aTxID) ? 0 : kGeneralError;
}

DUVOLEN_MIDDLE_EXPORT std::int16_t PingRight() {
  static const std::uint8_t ping[] = {200, 4, 0, 0, 0, 'P', 'i', 'n', 'g', 0};
  void* answer = nullptr;
  std::int32_t length = 0;
  std::int32_t tx = 0;
  std::int16_t rc = Execute(ping, sizeof ping, &answer, &length, &tx);
  std::int16_t value = kGeneralError;
  const auto* a = static_cast<const std::uint8_t*>(answer);
  if (rc >= 0 && length >= 5 && a[0] == 4) {
    std::int32_t v = a[1] | (a[2] << 8) | (a[3] << 16) | (a[4] << 24);
    value = static_cast<std::int16_t>(v);
  }
  CloseTx(tx);
  return value;
}

DUVOLEN_MIDDLE_EXPORT std::int32_t DuvolenOpenTransactions() {
  return static_cast<std::int32_t>(txTable().Open());
}

DUVOLEN_MIDDLE_EXPORT std::int32_t DuvolenCollectGarbage() {
  Host& h = host();
  if (h.domain == nullptr)
    return -1;
  AttachThisThread(h.domain);
  mono_gc_collect(mono_gc_max_generation());
  return 0;
}

} // extern "C"
