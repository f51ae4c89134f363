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
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// Exported by Mono, though not declared in its public headers: what Mono does itself when a thread that
// it knows ends, done on the calling thread now. Nothing happens when Mono does not know the thread.
extern "C" void mono_thread_info_detach(void);

namespace {

constexpr std::int16_t kGeneralError = -1;
constexpr const char* kRightFile = "Oxbrel.Duvolen.Right.dll";

// What a request hands the .NET side besides its bytes: the buffer that the answer is written into where
// it fits (the answer slot's own), and room for the result code and the answer's length. The .NET side
// declares the same layout.
struct Exchange {
  std::uint8_t* buffer;
  std::int32_t capacity;
  std::int32_t result;
  std::int32_t length;
};

// Managed Execute as an unmanaged thunk: static byte[] Execute(IntPtr, int, IntPtr, object). It returns
// null when the answer went into the exchange's buffer, else the buffer that holds it.
using ExecuteThunk = MonoArray* (*)(const void* aRequest, std::int32_t aLength, Exchange* aExchange,
                                    MonoObject* aContext, MonoException** aExc);
// Managed NewContext as an unmanaged thunk: static object NewContext().
using NewContextThunk = MonoObject* (*)(MonoException** aExc);

// Mono is never shut down, so its threads (a .NET thread raising an event whose native handler makes a
// request) may still run into this library while the process ends, after the static destructors ran:
// the state they reach is trivially destructible and constant-initialised, so it outlives them, and a
// request finds it without a first-use check.
struct Host {
  std::mutex startLock; // serialises Initialize and LoadRight
  MonoDomain* domain = nullptr;
  bool checkAttachment = false; // the host started Mono (ThreadAttachment)
  std::atomic<ExecuteThunk> execute{nullptr};
  std::atomic<NewContextThunk> newContext{nullptr};
};
static_assert(std::is_trivially_destructible_v<Host>, "the host must outlive every thread");

constinit Host gHost;

Host& host() {
  return gHost;
}

void EndAttachment() noexcept;

// Answers wait in slots until CloseTx of their transaction number. The slots come in blocks of which
// each belongs to one thread: a thread takes and gives back its own slots without a lock or a write to
// anything that another thread's requests write, so the requests of different threads never contend.
// A thread keeps its free slots in a list of its own, with their buffers, so a request allocates
// nothing once the thread has warmed up. A transaction number holds the slot's index in the whole table
// and the slot's generation, so a number that was closed once never closes the slot's next answer.
namespace answers {

constexpr int kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kGenerationMask = (1u << (31 - kIndexBits)) - 1;
constexpr std::uint32_t kBlockSlots = 64;
// The highest index plus one still fits the index bits.
constexpr std::uint32_t kMaxBlocks = kIndexMask / kBlockSlots;
constexpr std::size_t kKeptCapacity = 64 * 1024;
// The least room that a slot offers the .NET side for an answer written in place.
constexpr std::size_t kInPlaceCapacity = 256;

// A slot's state: its generation, and whether it is free, holds an open answer, is being closed by a
// thread other than its owner (which must not reuse it before that close is done), or is taken by its
// owner for an answer that the .NET side is writing into it.
constexpr int kKindBits = 2;
constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kOpen = 1;
constexpr std::uint32_t kClosing = 2;
constexpr std::uint32_t kReserved = 3;

constexpr std::uint32_t Kind(std::uint32_t aState) {
  return aState & ((1u << kKindBits) - 1);
}
constexpr std::uint32_t Generation(std::uint32_t aState) {
  return aState >> kKindBits;
}
constexpr std::uint32_t State(std::uint32_t aGeneration, std::uint32_t aKind) {
  return (aGeneration << kKindBits) | aKind;
}

struct Slot {
  std::vector<std::uint8_t> data;
  std::atomic<std::uint32_t> state{State(0, kFree)};
  std::uint32_t index = 0;  // in the whole table
  Slot* nextFree = nullptr; // in the owner's free list
};

// Blocks are never freed: a block whose thread ended keeps its open answers, closable from any thread,
// until another thread takes the block over.
struct alignas(64) Block {
  Slot slots[kBlockSlots];
  std::atomic<std::uint64_t> owner{0}; // the owning thread's serial number; 0: none
  Block* next = nullptr;               // in the owner's list of blocks, or in the list of unowned ones
};

// The serial number of a thread whose end has run: it owns no blocks any more and takes none.
constexpr std::uint64_t kEndedSerial = ~std::uint64_t{0};

// A thread's blocks and free slots: touched by that thread only, and by its end.
struct ThreadAnswers {
  constexpr ThreadAnswers() = default;
  std::uint64_t serial = 0; // never reused, unlike thread ids and addresses; 0 before the first answer
  Block* blocks = nullptr;
  Slot* free = nullptr;
};

// Written only when a thread starts or ends, or a thread needs another block.
struct Registry {
  std::mutex lock;
  Block* unowned = nullptr;
  std::uint32_t blockCount = 0;
  std::uint64_t lastSerial = 0;
  bool threadEndKeyMade = false;
  pthread_key_t threadEndKey{};
};
static_assert(std::is_trivially_destructible_v<Registry>, "the registry must outlive every thread");

constinit Registry gRegistry;
// Every block by its number, so that CloseTx finds a slot from any thread; filled once, never emptied.
constinit std::atomic<Block*> gBlocks[kMaxBlocks] = {};
// In the static TLS block, read without a call into the loader; 24 bytes fit the space the loader keeps
// for libraries opened later.
thread_local constinit ThreadAnswers tAnswers __attribute__((tls_model("initial-exec")));

void ShedLargeBuffer(Slot& aSlot) {
  if (aSlot.data.capacity() > kKeptCapacity)
    std::vector<std::uint8_t>().swap(aSlot.data);
}

void PushFree(ThreadAnswers& aThread, Slot& aSlot) {
  aSlot.nextFree = aThread.free;
  aThread.free = &aSlot;
}

// Runs when a thread that made requests ends: Mono lets it go, and its blocks, with any answers still open
// in them, pass to the list of unowned blocks. The buffers of its free slots go back to the heap.
void EndThread(void* aThread) noexcept {
  auto& thread = *static_cast<ThreadAnswers*>(aThread);
  EndAttachment();
  for (Block* b = thread.blocks; b != nullptr; b = b->next)
    for (Slot& s : b->slots)
      if (Kind(s.state.load(std::memory_order_acquire)) == kFree)
        std::vector<std::uint8_t>().swap(s.data);
  std::lock_guard<std::mutex> g(gRegistry.lock);
  while (Block* b = thread.blocks) {
    thread.blocks = b->next;
    b->owner.store(0, std::memory_order_relaxed);
    b->next = gRegistry.unowned;
    gRegistry.unowned = b;
  }
  // A request made later on this thread, by a destructor that runs after this one, keeps its answer in
  // an unowned block (AddUnowned): nothing of it waits for an end that has passed.
  thread = ThreadAnswers();
  thread.serial = kEndedSerial;
}

// Under the registry's lock.
bool MakeThreadEndKeyLocked() {
  if (!gRegistry.threadEndKeyMade)
    gRegistry.threadEndKeyMade = pthread_key_create(&gRegistry.threadEndKey, &EndThread) == 0;
  return gRegistry.threadEndKeyMade;
}

// The C library runs the destructors of a thread's keys in the order the keys were made. Made before
// Mono starts, the key's EndThread runs before Mono's own end of the thread, and before that of every
// key made later: it is the one place where the thread is let go.
void MakeThreadEndKey() {
  std::lock_guard<std::mutex> g(gRegistry.lock);
  MakeThreadEndKeyLocked();
}

void StartThread(ThreadAnswers& aThread) {
  bool keyed = false;
  {
    std::lock_guard<std::mutex> g(gRegistry.lock);
    keyed = MakeThreadEndKeyLocked();
    aThread.serial = ++gRegistry.lastSerial;
  }
  // Without the key the thread's blocks stay its own after it ended: its answers remain closable,
  // its slots are not reused.
  if (keyed)
    pthread_setspecific(gRegistry.threadEndKey, &aThread);
}

// Slots whose answers another thread closed are found here, when the free list is empty.
bool Reclaim(ThreadAnswers& aThread) {
  for (Block* b = aThread.blocks; b != nullptr; b = b->next)
    for (Slot& s : b->slots)
      if (Kind(s.state.load(std::memory_order_acquire)) == kFree)
        PushFree(aThread, s);
  return aThread.free != nullptr;
}

// A block added to the table, owned by nobody yet; null when the table is full. Under the registry's lock.
Block* NewBlockLocked() {
  if (gRegistry.blockCount == kMaxBlocks)
    return nullptr;
  auto* block = new Block();
  for (std::uint32_t i = 0; i < kBlockSlots; ++i)
    block->slots[i].index = gRegistry.blockCount * kBlockSlots + i;
  gBlocks[gRegistry.blockCount].store(block, std::memory_order_release);
  ++gRegistry.blockCount;
  return block;
}

// Takes blocks, from threads that ended or new ones, until the thread has a free slot; false when the
// table is full.
bool TakeBlocks(ThreadAnswers& aThread) {
  while (aThread.free == nullptr) {
    Block* block = nullptr;
    {
      std::lock_guard<std::mutex> g(gRegistry.lock);
      block = gRegistry.unowned;
      if (block != nullptr)
        gRegistry.unowned = block->next;
      else if ((block = NewBlockLocked()) == nullptr)
        return false;
      block->owner.store(aThread.serial, std::memory_order_relaxed);
    }
    block->next = aThread.blocks;
    aThread.blocks = block;
    for (Slot& s : block->slots)
      if (Kind(s.state.load(std::memory_order_acquire)) == kFree)
        PushFree(aThread, s);
  }
  return true;
}

// The thread's end runs EndThread, also when the thread makes no request that keeps an answer.
void ArmThreadEnd() {
  if (tAnswers.serial == 0)
    StartThread(tAnswers);
}

// Gives the thread a free slot where it has none: false when the table is full, or when the thread's end
// has run.
bool Refill(ThreadAnswers& aThread) {
  if (aThread.serial == 0)
    StartThread(aThread);
  return aThread.serial != kEndedSerial && (Reclaim(aThread) || TakeBlocks(aThread));
}

// The answer in aSlot (its first bytes) opens under a new transaction number, which is returned.
std::int32_t Publish(Slot& aSlot) {
  const std::uint32_t generation =
      (Generation(aSlot.state.load(std::memory_order_relaxed)) + 1) & kGenerationMask;
  aSlot.state.store(State(generation, kOpen), std::memory_order_release);
  return static_cast<std::int32_t>((generation << kIndexBits) | (aSlot.index + 1));
}

// An answer of a thread whose end has run goes into a free slot of a block that no thread owns, and the
// block stays unowned: the answer is closable from any thread, and the thread that takes the block over
// finds the slot again once it is closed.
std::int32_t AddUnowned(const std::uint8_t* aBytes, std::size_t aSize, const std::uint8_t** aData) {
  std::lock_guard<std::mutex> g(gRegistry.lock);
  Slot* slot = nullptr;
  for (Block* b = gRegistry.unowned; b != nullptr && slot == nullptr; b = b->next)
    for (Slot& s : b->slots)
      if (Kind(s.state.load(std::memory_order_acquire)) == kFree) {
        slot = &s;
        break;
      }
  if (slot == nullptr) {
    Block* block = NewBlockLocked();
    if (block == nullptr)
      return 0;
    block->next = gRegistry.unowned;
    gRegistry.unowned = block;
    slot = &block->slots[0];
  }
  // A failing copy leaves the slot free.
  slot->data.assign(aBytes, aBytes + aSize);
  *aData = slot->data.data();
  return Publish(*slot);
}

// Copies aSize bytes into a free slot of the calling thread; returns its transaction number and the
// stored copy, or 0 when no slot can be had.
std::int32_t Add(const std::uint8_t* aBytes, std::size_t aSize, const std::uint8_t** aData) {
  ThreadAnswers& thread = tAnswers;
  if (thread.free == nullptr && !Refill(thread))
    return thread.serial == kEndedSerial ? AddUnowned(aBytes, aSize, aData) : 0;
  Slot& slot = *thread.free;
  thread.free = slot.nextFree;
  // A failing copy leaves the slot free; the next Reclaim finds it again.
  slot.data.assign(aBytes, aBytes + aSize);
  *aData = slot.data.data();
  return Publish(slot);
}

// Takes a free slot of the calling thread, with room for an answer written in place, out of reach of
// the thread's nested requests until Publish or Unreserve; null when no slot can be had, and after the
// thread's end.
Slot* Reserve() {
  ThreadAnswers& thread = tAnswers;
  if (thread.free == nullptr && !Refill(thread))
    return nullptr;
  Slot& slot = *thread.free;
  // Made room for while the slot is still free: a failing allocation loses nothing.
  if (slot.data.size() < kInPlaceCapacity)
    slot.data.resize(kInPlaceCapacity);
  thread.free = slot.nextFree;
  const std::uint32_t state = slot.state.load(std::memory_order_relaxed);
  slot.state.store(State(Generation(state), kReserved), std::memory_order_relaxed);
  return &slot;
}

// Gives back a reserved slot whose answer went elsewhere; Publish opens one that holds its answer.
void Unreserve(Slot& aSlot) {
  const std::uint32_t state = aSlot.state.load(std::memory_order_relaxed);
  aSlot.state.store(State(Generation(state), kFree), std::memory_order_release);
  PushFree(tAnswers, aSlot);
}

// Closes from any thread. The owner puts the slot straight back into its free list; another thread
// marks it closing while it gives a large buffer back, then free for the owner's next Reclaim.
bool Close(std::int32_t aId) {
  const auto id = static_cast<std::uint32_t>(aId);
  if (aId <= 0 || (id & kIndexMask) == 0)
    return false;
  const std::uint32_t index = (id & kIndexMask) - 1;
  if (index / kBlockSlots >= kMaxBlocks)
    return false;
  Block* block = gBlocks[index / kBlockSlots].load(std::memory_order_acquire);
  if (block == nullptr)
    return false;
  Slot& slot = block->slots[index % kBlockSlots];
  const std::uint32_t generation = id >> kIndexBits;
  std::uint32_t expected = State(generation, kOpen);
  ThreadAnswers& thread = tAnswers;
  if (thread.serial != 0 && block->owner.load(std::memory_order_relaxed) == thread.serial) {
    if (!slot.state.compare_exchange_strong(expected, State(generation, kFree), std::memory_order_acq_rel,
                                            std::memory_order_relaxed))
      return false;
    ShedLargeBuffer(slot);
    PushFree(thread, slot);
    return true;
  }
  if (!slot.state.compare_exchange_strong(expected, State(generation, kClosing), std::memory_order_acq_rel,
                                          std::memory_order_relaxed))
    return false;
  ShedLargeBuffer(slot);
  slot.state.store(State(generation, kFree), std::memory_order_release);
  return true;
}

// A diagnostic: walks every block.
std::size_t Open() {
  std::lock_guard<std::mutex> g(gRegistry.lock);
  std::size_t open = 0;
  for (std::uint32_t b = 0; b < gRegistry.blockCount; ++b)
    for (const Slot& s : gBlocks[b].load(std::memory_order_acquire)->slots)
      if (const std::uint32_t kind = Kind(s.state.load(std::memory_order_acquire));
          kind == kOpen || kind == kClosing)
        ++open;
  return open;
}

} // namespace answers

// How this thread stands with Mono. A thread is attached at its first request and let go by EndThread,
// which runs before Mono's own end of the thread (MakeThreadEndKey). A request made after that, from a
// destructor of a thread-exit key made later, attaches the thread for its own length and lets it go
// again; so the thread leaves as Mono expects, however many requests come at its end.
// Where the host started Mono, the host's keys may run their destructors before EndThread and after
// Mono's end of the thread: there the attachment is checked at each request.
enum : std::uint8_t {
  kNotAttached,
  kAttached,
  kAttachedChecked, // attached; Mono may have let the thread go without EndThread
  kEnded,           // EndThread ran: each request attaches for its own length
};
// In the static TLS block, so a request reads it without a call into the loader; this one byte fits the
// space the loader keeps for libraries opened later.
thread_local constinit std::uint8_t tAttachment __attribute__((tls_model("initial-exec"))) = kNotAttached;

// True where the request must let the thread go when it is done.
[[gnu::noinline]] bool AttachSlowly(MonoDomain* aDomain) {
  switch (tAttachment) {
  case kEnded:
    mono_thread_attach(aDomain);
    return true;
  case kAttachedChecked:
    if (mono_domain_get() != nullptr)
      return false;
    break;
  default:
    break;
  }
  answers::ArmThreadEnd();
  mono_thread_attach(aDomain);
  tAttachment = host().checkAttachment ? kAttachedChecked : kAttached;
  return false;
}

// The thread's attachment for one entry point, from its start to its end.
class ThreadAttachment {
public:
  explicit ThreadAttachment(MonoDomain* aDomain) {
    if (tAttachment != kAttached) [[unlikely]]
      mLetGo = AttachSlowly(aDomain);
  }
  ThreadAttachment(const ThreadAttachment&) = delete;
  ThreadAttachment& operator=(const ThreadAttachment&) = delete;
  ~ThreadAttachment() {
    if (mLetGo) [[unlikely]]
      mono_thread_info_detach();
  }
  // Attached for this entry point only: the thread's end has run.
  bool Passing() const { return mLetGo; }

private:
  bool mLetGo = false;
};

// The .NET side's context of this thread (its reader, writer and kept requests), handed to each of the
// thread's requests so that the .NET side finds it without a thread-static lookup. Its handle pins it,
// so the bare pointer stays valid; it is made at the thread's first request and let go when the thread
// ends (with its answers, EndThread). 16 bytes in the static TLS block, like the flags above.
struct ThreadContext {
  MonoObject* object = nullptr;
  std::uint32_t handle = 0;
};
thread_local constinit ThreadContext tContext __attribute__((tls_model("initial-exec")));

// Null when it cannot be made: the .NET side then takes a fresh context for the request.
MonoObject* MakeContext(NewContextThunk aNewContext) {
  MonoException* exc = nullptr;
  MonoObject* context = aNewContext(&exc);
  if (exc != nullptr || context == nullptr)
    return nullptr;
  tContext.handle = mono_gchandle_new(context, 1);
  tContext.object = context;
  return context;
}

// Part of EndThread: the context goes while Mono still knows the thread, then Mono lets the thread go.
void EndAttachment() noexcept {
  if (tContext.handle != 0)
    mono_gchandle_free(tContext.handle);
  tContext = ThreadContext();
  if (tAttachment != kNotAttached)
    mono_thread_info_detach();
  tAttachment = kEnded;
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
  *aTxID = answers::Add(aBytes, aSize, &data);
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

// The directory argument is not needed: the library finds its own folder (OwnDirectory).
DUVOLEN_MIDDLE_EXPORT std::int16_t Initialize(std::int32_t aFlags, const char16_t* /*aDirectory*/) {
  if (aFlags != 1)
    return kGeneralError;
  Host& h = host();
  std::lock_guard<std::mutex> g(h.startLock);
  if (h.domain != nullptr)
    return 0;
  // A host that already runs Mono keeps its runtime; the runtime cannot be started twice.
  h.domain = mono_get_root_domain();
  if (h.domain == nullptr) {
    answers::MakeThreadEndKey();
    PromoteMonoToGlobalScope();
    // Attached threads that block in native code must never hold up a collection: with preemptive
    // suspend the collector stops every thread by signal, wherever it is. A mode that the user chose
    // stays.
    const char* mode = std::getenv("MONO_THREADS_SUSPEND");
    if (mode == nullptr || *mode == 0)
      setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
    mono_config_parse(nullptr);
    h.domain = mono_jit_init_version("Duvolen", "v4.0.30319");
    if (h.domain == nullptr)
      return kGeneralError;
  } else {
    h.checkAttachment = true;
    ThreadAttachment attachment(h.domain);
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
  ThreadAttachment attachment(h.domain);
  std::string path = OwnDirectory() + kRightFile;
  MonoAssembly* assembly = mono_domain_assembly_open(h.domain, path.c_str());
  if (assembly == nullptr)
    RaiseManaged("System.IO.FileNotFoundException: could not load " + path);
  MonoImage* image = mono_assembly_get_image(assembly);
  MonoClass* bridge = mono_class_from_name(image, "Oxbrel.Duvolen.Right", "Bridge");
  MonoMethod* start = bridge ? mono_class_get_method_from_name(bridge, "Start", 2) : nullptr;
  MonoMethod* execute = bridge ? mono_class_get_method_from_name(bridge, "Execute", 4) : nullptr;
  MonoMethod* newContext = bridge ? mono_class_get_method_from_name(bridge, "NewContext", 0) : nullptr;
  if (start == nullptr || execute == nullptr || newContext == nullptr)
    RaiseManaged("System.MissingMethodException: " + path +
                 " has no Oxbrel.Duvolen.Right.Bridge entry points");
  void* raiser = reinterpret_cast<void*>(&DuvolenRaiseEvent);
  void* args[2] = {&raiser, mono_string_new(h.domain, DuvolenMiddleVersion)};
  MonoObject* exc = nullptr;
  mono_runtime_invoke(start, nullptr, args, &exc);
  if (exc != nullptr)
    RaiseManaged(ManagedText(exc));
  h.newContext.store(reinterpret_cast<NewContextThunk>(mono_method_get_unmanaged_thunk(newContext)));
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
    ThreadAttachment attachment(h.domain);
    // A thread whose end has run keeps no context: the .NET side takes a fresh one for the request.
    MonoObject* context = tContext.object;
    if (context == nullptr && !attachment.Passing())
      context = MakeContext(h.newContext.load(std::memory_order_relaxed));
    // The answer is written straight into a slot of this thread where it fits; without a slot it comes
    // back as a managed buffer, and fails to be kept as before.
    answers::Slot* slot = answers::Reserve();
    Exchange x{nullptr, 0, kGeneralError, 0};
    if (slot != nullptr) {
      x.buffer = slot->data.data();
      x.capacity = static_cast<std::int32_t>(std::min<std::size_t>(slot->data.size(), INT32_MAX));
    }
    MonoException* exc = nullptr;
    MonoArray* buffer = execute(aRequest, aRequestLength, &x, context, &exc);
    const std::int32_t length = x.length;
    const bool inPlace =
        slot != nullptr && exc == nullptr && buffer == nullptr && length >= 0 && length <= x.capacity;
    if (slot != nullptr && !inPlace)
      answers::Unreserve(*slot);
    if (exc != nullptr || length < 0 || (buffer == nullptr && !inPlace) ||
        (buffer != nullptr && static_cast<std::uintptr_t>(length) > mono_array_length(buffer)))
      return Answer(
          ErrorBlock("System.ExecutionEngineException",
                     exc ? ManagedText(reinterpret_cast<MonoObject*>(exc)) : "The .NET side gave no answer."),
          kGeneralError, aAnswer, aAnswerLength, aTxID);
    const std::int32_t result = x.result;
    auto code = static_cast<std::int16_t>(result < 0 ? std::max(result, -32768) : std::min(result, 32767));
    if (inPlace) {
      *aTxID = answers::Publish(*slot);
      *aAnswer = slot->data.data();
      *aAnswerLength = length;
      return code;
    }
    // The buffer is referenced from this frame, which the collector scans conservatively: it stays put
    // until it has been copied.
    auto* bytes = reinterpret_cast<const std::uint8_t*>(mono_array_addr_with_size(buffer, 1, 0));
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
  return answers::Close(aTxID) ? 0 : kGeneralError;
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
  return static_cast<std::int32_t>(answers::Open());
}

DUVOLEN_MIDDLE_EXPORT std::int32_t DuvolenCollectGarbage() {
  Host& h = host();
  if (h.domain == nullptr)
    return -1;
  ThreadAttachment attachment(h.domain);
  mono_gc_collect(mono_gc_max_generation());
  return 0;
}

} // extern "C"
