// The middle-library binding, .NET detection, the lazy start with its handshake, and the assembly queue.
#include "Oxbrel.Duvolen.Middle.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include <rtl/Fpu.h>
#include <rtl/Modules.h>
#include <rtl/Registry.h>
#include <rtl/SysUtils.h>

#include "Oxbrel.Duvolen.Consts.h"
#include "Oxbrel.Duvolen.Debug.h"
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Right.h"

namespace Oxbrel::Duvolen {

TInitializeProc Initialize = nullptr;
TPingMiddleProc PingMiddle = nullptr;
TPingRightProc PingRight = nullptr;
TCloseTxProc CloseTx = nullptr;
TLoadRightProc LoadRight = nullptr;
TExecuteProc Execute = nullptr;

namespace {

// The control word of every thread that starts the bridge: all six exceptions masked, 64-bit
// precision, round to nearest.
constexpr std::uint16_t kStartControlWord = 0x133F;

const char* const kReleaseKey = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full\\";
const char* const kDllPathMsg = "Error while loading Oxbrel.Duvolen.Right.dll. Please check path. "
                                "Oxbrel.Duvolen.Right.dll must be in same location as .exe or host .dll.";

rtl::HMODULE MiddleHandle = nullptr;
bool MiddleLoaded = false;
bool MiddleLoadFailed = false;

// A native event handler on a .NET thread may make a request while the units are finalized, or after
// the process began to end and the static destructors ran (Mono and its threads are never stopped):
// the unit's state is never destroyed, and whether the unit is initialized is a flag of its own.
std::atomic<bool> UnitInitialized{false};
std::recursive_mutex LoadLock; // also guards the assembly queue
static_assert(std::is_trivially_destructible_v<std::recursive_mutex>,
              "the load lock must outlive every thread");

struct TAssemblyQueue {
  std::vector<std::string> Paths;
  std::vector<std::string> GacNames;
};
// Made once and never freed.
TAssemblyQueue& AssemblyQueue() {
  static TAssemblyQueue* const queue = new TAssemblyQueue();
  return *queue;
}

void* GetMiddleProc(const std::string& aName) {
  void* address = rtl::GetProcAddress(MiddleHandle, aName);
  if (address == nullptr) {
    rtl::RaiseLastOSError();
  }
  return address;
}

template <class TProc> void BindMiddleProc(TProc& aProc, const char* aName) {
  aProc = reinterpret_cast<TProc>(GetMiddleProc(aName));
}

void LoadMiddleLib() {
  // A handle left by an earlier failed attempt is given back first, so the loader's count stays even.
  if (MiddleHandle != nullptr) {
    rtl::FreeLibrary(MiddleHandle);
    MiddleHandle = nullptr;
  }
  MiddleHandle = rtl::LoadLibrary(rtl::ModuleFileName(TConsts::MiddleLibName));
  if (MiddleHandle == nullptr) {
    rtl::RaiseLastOSError(" [" + TConsts::MiddleLibName + "]");
  }
  TDebug::Log("Middle loaded: " + rtl::GetModuleFileName(MiddleHandle), 1);

  BindMiddleProc(PingMiddle, "PingMiddle");
  const std::int16_t ping = TMiddle::CheckResult(CallMiddle(PingMiddle));
  if (ping != TConsts::PingAnswer) {
    throw rtl::Exception("Ping fail to Middle.");
  }
  BindMiddleProc(Initialize, "Initialize");
  BindMiddleProc(Execute, "Execute");
  BindMiddleProc(CloseTx, "CloseTx");
  BindMiddleProc(PingRight, "PingRight");
  BindMiddleProc(LoadRight, "LoadRight");
}

// The directory part of a path, with its trailing delimiter.
std::string ExtractFilePath(const std::string& aPath) {
  const auto slash = aPath.find_last_of('/');
  return slash == std::string::npos ? std::string() : aPath.substr(0, slash + 1);
}

bool ContainsManagedExceptionCode(const std::string& aText) {
  std::string lower(aText);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("e0434352") != std::string::npos;
}

void RequireUnit() {
  if (!UnitInitialized.load(std::memory_order_acquire)) {
    throw rtl::Exception("The Duvolen runtime units are not initialized.");
  }
}

} // namespace

std::atomic<bool> TMiddle::sReady{false};

std::string ForeignExceptionText() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) {
    return "External exception";
  }
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                              std::free);
  return "External exception " + std::string(status == 0 && name ? name.get() : type->name());
}

std::int16_t TMiddle::CheckResult(std::int16_t aResultCode) {
  if (aResultCode == -1) {
    throw rtl::Exception("General Error in Middle API call.");
  }
  if (aResultCode < 0) {
    throw rtl::Exception("Unknown Error in Middle API call.");
  }
  return aResultCode;
}

std::int32_t TMiddle::DotNetVersionValue() {
  rtl::TRegistry registry(rtl::KEY_READ);
  registry.SetRootKey(rtl::TRootKey::HKEY_LOCAL_MACHINE);
  if (!registry.OpenKeyReadOnly(kReleaseKey)) {
    return 0;
  }
  return registry.ReadInteger("Release");
}

bool TMiddle::DotNetIsInstalled() {
  return DotNetVersionValue() >= TConsts::NetMinVerRegValue;
}

void TMiddle::LoadDuvolen() {
  if (sReady.load(std::memory_order_acquire)) {
    return;
  }
  RequireUnit();
  std::lock_guard guard(LoadLock);
  RequireUnit(); // the units may have been finalized meanwhile
  if (MiddleLoaded) {
    if (MiddleLoadFailed) {
      throw rtl::Exception("Error loading Duvolen libraries.");
    }
    return;
  }
  TDebug::Log("Loading middle.", 1);
  if (!DotNetIsInstalled()) {
    throw EDVDotNetNotInstalled(TConsts::DotNetNotInstalledMsg());
  }
  // A new attempt starts clean: one that succeeds after a failed binding leaves the bridge started.
  MiddleLoadFailed = false;
  try {
    rtl::Set8087CW(kStartControlWord);
    LoadMiddleLib();
    MiddleLoaded = true;
    InitMiddle();
    sReady.store(true, std::memory_order_release);
  } catch (...) {
    MiddleLoadFailed = true;
    throw;
  }
}

void TMiddle::InitMiddle() {
  try {
    const std::string middleDir = ExtractFilePath(rtl::GetModuleFileName(MiddleHandle));
    const std::u16string middleDir16 = rtl::UTF8ToUTF16(middleDir);
    CheckResult(CallMiddle(Initialize, std::int32_t{1}, middleDir16.c_str()));
    CheckResult(CallMiddle(LoadRight));

    const std::string& left = TConsts::Version;
    const std::string middle = TRight::GetAsmVersion(TConsts::MiddleLibName);
    const std::string right = TRight::GetAsmVersion("Oxbrel.Duvolen.Right");
    if (left != middle || middle != right) {
      throw rtl::Exception("Library version mismatch. Left: " + left + ", Middle: " + middle +
                           ", Right: " + right);
    }
    if (CheckResult(CallMiddle(PingRight)) != TConsts::PingAnswer) {
      throw rtl::Exception("Near ping fail.");
    }
    if (TRight::Ping() != static_cast<std::int32_t>(TConsts::PingAnswer)) {
      throw rtl::Exception("Far ping fail.");
    }
    TRight::SetUserPath(ExtractFilePath(
        rtl::GetModuleFileNameOfAddress(reinterpret_cast<const void*>(&TMiddle::LoadDuvolen))));
    TRight::SetEventHandler(reinterpret_cast<const void*>(&MiddleEventCallback));
    for (const std::string& name : AssemblyQueue().GacNames) {
      TRight::LoadAssemblyFromGAC(name);
    }
    for (const std::string& path : AssemblyQueue().Paths) {
      TRight::LoadAssembly(path);
    }
  } catch (const rtl::EExternalException& e) {
    if (ContainsManagedExceptionCode(e.Message())) {
      throw EDVDllPathException(kDllPathMsg);
    }
    throw;
  }
}

void TMiddle::UnloadDuvolen() {
  sReady.store(false, std::memory_order_release);
  if (MiddleHandle != nullptr) {
    rtl::FreeLibrary(MiddleHandle);
    MiddleHandle = nullptr;
  }
  MiddleLoaded = false;
}

void TMiddle::AddAssembly(const std::string& aAsmPathName) {
  RequireUnit();
  std::lock_guard guard(LoadLock);
  AssemblyQueue().Paths.push_back(aAsmPathName);
}

void TMiddle::AddAssemblyFromGAC(const std::string& aAsmName) {
  RequireUnit();
  std::lock_guard guard(LoadLock);
  AssemblyQueue().GacNames.push_back(aAsmName);
}

void InitializeMiddleUnit() {
  std::lock_guard guard(LoadLock);
  AssemblyQueue().Paths.clear();
  AssemblyQueue().GacNames.clear();
  UnitInitialized.store(true, std::memory_order_release);
}

void FinalizeMiddleUnit() {
  std::lock_guard guard(LoadLock);
  UnitInitialized.store(false, std::memory_order_release);
  TMiddle::UnloadDuvolen();
  AssemblyQueue().GacNames.clear();
  AssemblyQueue().Paths.clear();
}

} // namespace Oxbrel::Duvolen
