// The bridge-management operations of the .NET side.
#include "Oxbrel.Duvolen.Right.h"

#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Streams.h"

namespace Oxbrel::Duvolen {

namespace {

// Sends a request built with one optional string argument and frees the call; aRead, when given,
// takes the answer value first.
template <class TRead> auto Request(const std::string& aName, const std::string* aArgument, TRead aRead) {
  TCallRight* call = new TCallRight(aName);
  decltype(aRead(*call)) value{};
  try {
    if (aArgument != nullptr) {
      call->Params()->Write(*aArgument);
    }
    call->Call();
    value = aRead(*call);
  } catch (...) {
    FreeAfterError(call);
    throw;
  }
  call->Free();
  return value;
}

struct TNoAnswer {
  int operator()(TCallRight&) const { return 0; }
};

} // namespace

std::string TRight::GetAsmVersion(const std::string& aPath) {
  return Request("GetAsmVersion", &aPath, [](TCallRight& aCall) { return aCall.Answer().ReadString(); });
}

std::int32_t TRight::Ping() {
  return Request("Ping", nullptr, [](TCallRight& aCall) { return aCall.Answer().ReadInt32(); });
}

void TRight::SetUserPath(const std::string& aPath) {
  Request("SetUserPath", &aPath, TNoAnswer{});
}

void TRight::SetEventHandler(const void* aCallback) {
  TCallRight* call = new TCallRight("SetEventHandler");
  try {
    call->Params()->Write(aCallback, false);
    call->Call();
  } catch (...) {
    FreeAfterError(call);
    throw;
  }
  call->Free();
}

void TRight::LoadAssembly(const std::string& aAsmPathName) {
  Request("LoadAssembly", &aAsmPathName, TNoAnswer{});
}

void TRight::LoadAssemblyFromGAC(const std::string& aAsmName) {
  Request("LoadAssemblyFromGAC", &aAsmName, TNoAnswer{});
}

} // namespace Oxbrel::Duvolen
