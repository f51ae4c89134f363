// One request to the .NET side and its answer.
#include "Oxbrel.Duvolen.CallRight.h"

#include <rtl/Exception.h>

#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.ThreadSlot.h"

namespace Oxbrel::Duvolen {

struct TCallRight::TKit {
  rtl::TMemoryStream Request;
  TDVStreamWriter Writer{&Request, false};
  TDVAssignableMemoryStream AnswerView{nullptr, 0};
  TDVStreamReader Reader{&AnswerView, false};
};

namespace {

// A request buffer that grew beyond this is not kept for the thread's next call.
constexpr std::int64_t kKeptRequestCapacity = 64 * 1024;

void DisposeKit(TCallRight::TKit* aKit) noexcept {
  delete aKit;
}

// A call made while another is open on the same thread (an event handler's request) finds the slot
// empty and makes a kit of its own.
using TKitSlot = Detail::TThreadSlot<TCallRight, TCallRight::TKit, &DisposeKit>;

} // namespace

void* TCallRight::operator new(std::size_t aSize) {
  return Detail::TThreadBlock<TCallRight>::Allocate(aSize);
}

void TCallRight::operator delete(void* aBlock, std::size_t aSize) noexcept {
  Detail::TThreadBlock<TCallRight>::Release(aBlock, aSize);
}

TCallRight::TCallRight(TUnnamed) {
  mKit = TKitSlot::Take();
  if (mKit == nullptr) {
    mKit = new TKit();
  }
  mParamStream = &mKit->Request;
  mParams = &mKit->Writer;
}

// A failed write destroys the call that the delegated constructor has made: its kit goes back then.
TCallRight::TCallRight(const std::string& aMethodName) : TCallRight(TUnnamed{}) {
  mParams->Write(aMethodName);
}

TCallRight::~TCallRight() {
  ReleaseKit();
}

void TCallRight::ReleaseKit() noexcept {
  TKit* kit = mKit;
  mKit = nullptr;
  kit->Request.Rewind();
  kit->AnswerView.Assign(nullptr, 0);
  if (kit->Request.Capacity() > kKeptRequestCapacity || !TKitSlot::Keep(kit)) {
    delete kit;
  }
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
  // The request is sent at most once, whatever happens below.
  TDVStreamWriter* params = mParams;
  rtl::TMemoryStream* request = mParamStream;
  if (params == nullptr) {
    throw rtl::Exception("The request has been sent already.");
  }
  mParams = nullptr;
  mParamStream = nullptr;

  TMiddle::LoadDuvolen();
  params->WriteEnd();

  void* answer = nullptr;
  std::int32_t answerLength = 0;
  const std::int16_t result =
      CallMiddle(Execute, static_cast<const void*>(request->Memory()),
                 static_cast<std::int32_t>(request->Size()), &answer, &answerLength, &mTxID);
  if (answer != nullptr) {
    mKit->AnswerView.Assign(answer, answerLength);
    mResultStream = &mKit->AnswerView;
    mResults = &mKit->Reader;
  }
  if (result >= 0) {
    return;
  }
  // A malformed block raises the reader's own error here; the reader then stays until Free.
  EDVRightException error = ComposeRightError(result, mResults);
  mResults = nullptr;
  mResultStream = nullptr;
  throw error;
}

void TCallRight::Free() {
  const std::int32_t txID = mTxID;
  delete this;
  if (txID != 0) {
    if (const std::int16_t result = CallMiddle(CloseTx, txID); result < 0) {
      TMiddle::CheckResult(result);
    }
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
