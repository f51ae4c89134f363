// The middle-library binding, .NET detection, the lazy start with its handshake, and the assembly queue.
#pragma once

#include <cxxabi.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

#include <rtl/Exception.h>

namespace Oxbrel::Duvolen {

// Entry points of the middle library, bound by the first start and never cleared.
using TInitializeProc = std::int16_t (*)(std::int32_t, const char16_t*);
using TPingMiddleProc = std::int16_t (*)();
using TPingRightProc = std::int16_t (*)();
using TCloseTxProc = std::int16_t (*)(std::int32_t);
using TLoadRightProc = std::int16_t (*)();
using TExecuteProc = std::int16_t (*)(const void* aRequest, std::int32_t aRequestLength, void** aAnswer,
                                      std::int32_t* aAnswerLength, std::int32_t* aTxID);

extern TInitializeProc Initialize;
extern TPingMiddleProc PingMiddle;
extern TPingRightProc PingRight;
extern TCloseTxProc CloseTx;
extern TLoadRightProc LoadRight;
extern TExecuteProc Execute;

// The text for a foreign exception that carries none: the name of its type.
std::string ForeignExceptionText();

// Calls an entry point of the middle library. An exception that leaves the foreign code and is not
// one of the run-time library's own arrives as rtl::EExternalException carrying its text.
template <class TProc, class... TArgs>
auto CallMiddle(TProc aProc, TArgs... aArgs) -> decltype(aProc(aArgs...)) {
  try {
    return aProc(aArgs...);
  } catch (const rtl::Exception&) {
    throw;
  } catch (abi::__forced_unwind&) {
    throw; // thread cancellation must pass untouched
  } catch (const std::exception& e) {
    throw rtl::EExternalException(e.what());
  } catch (...) {
    throw rtl::EExternalException(ForeignExceptionText());
  }
}

class TMiddle {
public:
  TMiddle() = delete;
  static std::int16_t CheckResult(std::int16_t aResultCode);
  static std::int32_t DotNetVersionValue();
  static bool DotNetIsInstalled();

  static void LoadDuvolen();
  // Set once a start has completed its whole handshake, cleared by the unload: a request that finds
  // it set needs no LoadDuvolen.
  static bool Ready() noexcept { return sReady.load(std::memory_order_acquire); }
  static void UnloadDuvolen();
  static void AddAssembly(const std::string& aAsmPathName);
  static void AddAssemblyFromGAC(const std::string& aAsmName);

private:
  static void InitMiddle();
  static std::atomic<bool> sReady;
};

// Unit initialization and finalization, run by the linker unit in link order.
void InitializeMiddleUnit();
void FinalizeMiddleUnit();

} // namespace Oxbrel::Duvolen

// The one native callback through which every .NET event arrives (C calling convention).
extern "C" void MiddleEventCallback(std::uint64_t aObject, std::int32_t aEventIndex, std::uint64_t aData,
                                    std::int32_t aSize);
