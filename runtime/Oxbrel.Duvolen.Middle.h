// The middle-library binding, .NET detection, the lazy start with its handshake, and the assembly queue.
#pragma once

#include <cstdint>
#include <string>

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

class TMiddle {
public:
  TMiddle() = delete;
  static std::int16_t CheckResult(std::int16_t aResultCode);
  static std::int32_t DotNetVersionValue();
  static bool DotNetIsInstalled();

  static void LoadDuvolen();
  static void UnloadDuvolen();
  static void AddAssembly(const std::string& aAsmPathName);
  static void AddAssemblyFromGAC(const std::string& aAsmName);

private:
  static void InitMiddle();
};

// Unit initialization and finalization, run by the linker unit in link order.
void InitializeMiddleUnit();
void FinalizeMiddleUnit();

} // namespace Oxbrel::Duvolen

// The one native callback through which every .NET event arrives (C calling convention).
extern "C" void MiddleEventCallback(std::uint64_t aObject, std::int32_t aEventIndex, std::uint64_t aData,
                                    std::int32_t aSize);
