// One request to the .NET side and its answer.
#include "Oxbrel.Duvolen.CallRight.h"

#include <rtl/Exception.h>

#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Middle.h"

namespace Oxbrel::Duvolen {

TCallRight::TCallRight(const std::string& aMethodName) {
  mParamStream = new rtl::TMemoryStream();
  mParams = new TDVStreamWriter(mParamStream, true);
  mParams->Write(aMethodName);
}

TCallRight::~TCallRight() {
  delete mParams;
  delete mResults;
}

namespace {

// The message and .NET class of an error block: pairs of strings (class, message) up to dtEnd.
EDVRightException ComposeRightError(std::int16_t aCode, TDVStreamReader* aResults) {
  if (aResults == nullptr) {
    return EDVRightException(aCode, {}, "Unknown Error");
  }
  std::string netClass;
  std::string message;
  bool first = true;
  while (!aResults->AtEnd()) {
    std::string className = aResults->ReadString();
    if (netClass.empty()) {
      netClass = className;
    }
    std::string text = aResults->ReadString();
    if (!first) {
      message += "\r\n";
    }
    first = false;
    message += "[" + className + "]: " + text;
  }
  return EDVRightException(aCode, std::move(netClass), std::move(message));
}

} // namespace

void TCallRight::Call() {
  if (mParams == nullptr) {
    throw rtl::Exception("The request has been sent already.");
  }
  struct ParamsRelease {
    TCallRight* Self;
    ~ParamsRelease() {
      delete Self->mParams;
      Self->mParams = nullptr;
      Self->mParamStream = nullptr;
    }
  } release{this};

  TMiddle::LoadDuvolen();
  mParams->WriteEnd();

  void* answer = nullptr;
  std::int32_t answerLength = 0;
  const std::int16_t result =
      CallMiddle(Execute, static_cast<const void*>(mParamStream->Memory()),
                 static_cast<std::int32_t>(mParamStream->Size()), &answer, &answerLength, &mTxID);
  if (answer != nullptr) {
    mResultStream = new TDVAssignableMemoryStream(answer, answerLength);
    mResults = new TDVStreamReader(mResultStream, true);
  }
  if (result >= 0) {
    return;
  }
  // A malformed block raises the reader's own error here; the reader then stays until Free.
  EDVRightException error = ComposeRightError(result, mResults);
  delete mResults;
  mResults = nullptr;
  mResultStream = nullptr;
  throw error;
}

void TCallRight::Free() {
  const std::int32_t txID = mTxID;
  delete this;
  if (txID != 0) {
    TMiddle::CheckResult(CallMiddle(CloseTx, txID));
  }
}

void FreeAfterError(TCallRight* aCall) noexcept {
  if (aCall == nullptr) {
    return;
  }
  try {
    aCall->Free();
  } catch (...) {
  }
}

TDVStreamReader& TCallRight::Answer() const {
  if (mResults == nullptr) {
    throw rtl::Exception("No answer from the .NET side.");
  }
  return *mResults;
}

} // namespace Oxbrel::Duvolen
