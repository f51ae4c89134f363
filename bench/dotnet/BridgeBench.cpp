// Measures calls through the bridge against the same .NET calls made directly through Mono's
// embedding API, and ByteArray copies of 1 MiB against memcpy; prints the figures and the ratios.
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.BaseObject.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Linker.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.Right.h"
#include "Oxbrel.Duvolen.Streams.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace Oxbrel::Duvolen;

namespace {

constexpr std::int32_t kIdInt32 = 1453052650;

double NanosPerCall(long aCalls, const std::function<void()>& aBody) {
  aBody(); // warm up: the first call of a member does its reflection work
  auto t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < aCalls; ++i)
    aBody();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(aCalls);
}

void Check(MonoObject* aExc) {
  if (aExc != nullptr)
    throw std::runtime_error("a direct Mono call raised");
}

} // namespace

int main(int argc, char** argv) {
  long calls = argc > 1 ? std::atol(argv[1]) : 200000;
  InitializeUnits();
  // The first request starts the bridge (Mono, the .NET side, the handshake).
  std::printf("bridge versions: middle %s, right %s\n", TRight::GetAsmVersion("DuvolenMiddle32").c_str(),
              TRight::GetAsmVersion("Oxbrel.Duvolen.Right").c_str());

  // Through the bridge: the proxies of System.Object and StringBuilder, as native code uses them.
  auto* obj = new NET::mscorlib::TDVObject();
  auto* sb = new NET::mscorlib::StringBuilder();
  long appended = 0;
  double bridgeHash = NanosPerCall(calls, [&] { obj->GetHashCode(); });
  double bridgeAppend = NanosPerCall(calls, [&] {
    if (sb->Append(std::int32_t{7}) != sb)
      throw std::runtime_error("Append did not return the builder");
    if (++appended % 10000 == 0)
      sb->Clear();
  });

  // The middle library and the .NET side alone: the same requests, composed once, straight to Execute.
  auto* middle = dlopen("libDuvolenMiddle32.so", RTLD_NOW | RTLD_NOLOAD);
  auto execute = reinterpret_cast<TExecuteProc>(dlsym(middle, "Execute"));
  auto closeTx = reinterpret_cast<TCloseTxProc>(dlsym(middle, "CloseTx"));
  if (execute == nullptr || closeTx == nullptr)
    throw std::runtime_error("middle library not loaded");
  auto request = [](const TDVBaseObject* aTarget, const std::string& aName, std::int32_t aId, bool aInt) {
    auto* w = new TDVStreamWriter();
    w->Write(std::string("MethodCall"));
    w->Write(aTarget);
    w->Write(std::string(""));
    w->Write(aName);
    w->Write(aId);
    auto* args = new TDVStreamWriter();
    if (aInt)
      args->Write(std::int32_t{7});
    w->WriteObjectList(args);
    delete args;
    w->WriteEnd();
    auto* stream = static_cast<rtl::TMemoryStream*>(w->Stream());
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(stream->Memory()),
                                    static_cast<const std::uint8_t*>(stream->Memory()) + stream->Size());
    delete w;
    return bytes;
  };
  auto raw = [&](const std::vector<std::uint8_t>& aRequest) {
    void* answer = nullptr;
    std::int32_t length = 0;
    std::int32_t tx = 0;
    if (execute(aRequest.data(), static_cast<std::int32_t>(aRequest.size()), &answer, &length, &tx) < 0)
      throw std::runtime_error("raw request failed");
    closeTx(tx);
  };
  std::vector<std::uint8_t> hashRequest = request(obj, "GetHashCode", 0, false);
  std::vector<std::uint8_t> appendRequest = request(sb, "Append", kIdInt32, true);
  double rawHash = NanosPerCall(calls, [&] { raw(hashRequest); });
  double rawAppend = NanosPerCall(calls, [&] {
    raw(appendRequest);
    if (++appended % 10000 == 0)
      sb->Clear();
  });

  // Directly through the embedding API, on the runtime that the bridge started.
  MonoDomain* domain = mono_get_root_domain();
  mono_thread_attach(domain);
  MonoImage* corlib = mono_get_corlib();
  MonoClass* objectClass = mono_get_object_class();
  MonoClass* sbClass = mono_class_from_name(corlib, "System.Text", "StringBuilder");
  MonoObject* o = mono_object_new(domain, objectClass);
  mono_runtime_object_init(o);
  MonoObject* b = mono_object_new(domain, sbClass);
  mono_runtime_object_init(b);
  std::uint32_t hold[2] = {mono_gchandle_new(o, false), mono_gchandle_new(b, false)};
  MonoMethod* hash =
      mono_object_get_virtual_method(o, mono_class_get_method_from_name(objectClass, "GetHashCode", 0));
  MonoMethod* append = nullptr;
  MonoMethod* clear = mono_class_get_method_from_name(sbClass, "Clear", 0);
  void* iter = nullptr;
  while (MonoMethod* m = mono_class_get_methods(sbClass, &iter)) {
    MonoMethodSignature* sig = mono_method_signature(m);
    if (std::strcmp(mono_method_get_name(m), "Append") == 0 && mono_signature_get_param_count(sig) == 1) {
      void* it = nullptr;
      if (mono_type_get_type(mono_signature_get_params(sig, &it)) == MONO_TYPE_I4)
        append = m;
    }
  }
  if (hash == nullptr || append == nullptr || clear == nullptr)
    throw std::runtime_error("members not found");
  double directHash = NanosPerCall(calls, [&] {
    MonoObject* exc = nullptr;
    mono_runtime_invoke(hash, mono_gchandle_get_target(hold[0]), nullptr, &exc);
    Check(exc);
  });
  long directAppended = 0;
  double directAppend = NanosPerCall(calls, [&] {
    MonoObject* exc = nullptr;
    std::int32_t v = 7;
    void* args[1] = {&v};
    mono_runtime_invoke(append, mono_gchandle_get_target(hold[1]), args, &exc);
    Check(exc);
    if (++directAppended % 10000 == 0)
      mono_runtime_invoke(clear, mono_gchandle_get_target(hold[1]), nullptr, &exc);
  });
  mono_gchandle_free(hold[0]);
  mono_gchandle_free(hold[1]);

  std::printf("parameterless method (Object.GetHashCode): bridge %.0f ns, direct %.0f ns, ratio %.2f\n",
              bridgeHash, directHash, bridgeHash / directHash);
  std::printf("StringBuilder.Append(Int32):                bridge %.0f ns, direct %.0f ns, ratio %.2f\n",
              bridgeAppend, directAppend, bridgeAppend / directAppend);
  std::printf(
      "of which middle library and .NET side (Execute of a ready request): GetHashCode %.0f ns (ratio %.2f), "
      "Append %.0f ns (ratio %.2f)\n",
      rawHash, rawHash / directHash, rawAppend, rawAppend / directAppend);

  // ByteArray copies of 1 MiB, both ways, against memcpy of the same size.
  constexpr std::int32_t kMiB = 1 << 20;
  auto* bytes = new NET::mscorlib::ByteArray(kMiB);
  std::vector<std::uint8_t> native(kMiB, 0x5A), other(kMiB);
  long copies = std::max(200L, calls / 500);
  double toNative = NanosPerCall(copies, [&] { bytes->CopyToDelphiArray(native, 0, 0, -1); });
  double fromNative = NanosPerCall(copies, [&] { bytes->CopyFromDelphiArray(native, 0, 0, -1); });
  double plain = NanosPerCall(copies, [&] {
    std::memcpy(other.data(), native.data(), kMiB);
    asm volatile("" : : "r"(other.data()) : "memory");
  });
  auto gbps = [](double ns) { return static_cast<double>(kMiB) / ns; }; // bytes per ns = GB/s
  std::printf("ByteArray 1 MiB: to native %.2f GB/s, from native %.2f GB/s, memcpy %.2f GB/s; "
              "share of memcpy %.2f / %.2f\n",
              gbps(toNative), gbps(fromNative), gbps(plain), plain / toNative, plain / fromNative);

  bytes->Free();
  sb->Free();
  obj->Free();
  FinalizeUnits();
  return 0;
}
