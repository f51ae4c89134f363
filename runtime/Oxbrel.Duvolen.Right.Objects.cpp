// The object operations of the .NET side and the generated units' version test.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "Oxbrel.Duvolen.BaseObject.h"
#include "Oxbrel.Duvolen.Boxes.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Consts.h"
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Right.h"
#include "Oxbrel.Duvolen.Streams.h"

namespace Oxbrel::Duvolen {

namespace {

// What an operation is handed to consume: the parameter writer and, for the setters, the boxes
// among its objects. Freed when the operation ends, on every path, after the call object.
class TConsumed {
public:
  explicit TConsumed(TDVStreamWriter* aParams) noexcept : mParams(aParams) {}
  TConsumed(const TConsumed&) = delete;
  TConsumed& operator=(const TConsumed&) = delete;
  ~TConsumed() {
    delete mParams;
    for (TBox* box : mBoxes) {
      if (box != nullptr) {
        box->Free(); // a box's release sends nothing and cannot fail
      }
    }
  }

  // Takes aObject over when it is a box; the same box given twice is freed once.
  void TakeIfBox(TDVBaseObject* aObject) noexcept {
    TBox* box = aObject != nullptr ? const_cast<TBox*>(aObject->DVAsBox()) : nullptr;
    if (box != nullptr && box != mBoxes[0]) {
      mBoxes[mBoxes[0] == nullptr ? 0 : 1] = box;
    }
  }

private:
  TDVStreamWriter* mParams;
  TBox* mBoxes[2] = {nullptr, nullptr};
};

// The names of the requests made most, encoded once.
constexpr TWireName kObjectCreate{"ObjectCreate"};
constexpr TWireName kObjectDestroy{"ObjectDestroy"};
constexpr TWireName kLinkDelphiObject{"LinkDelphiObject"};
constexpr TWireName kMethodCall{"MethodCall"};
constexpr TWireName kGetPropValue{"GetPropValue"};
constexpr TWireName kGetFieldValue{"GetFieldValue"};
constexpr TWireName kSetPropValue{"SetPropValue"};
constexpr TWireName kSetFieldValue{"SetFieldValue"};
constexpr TWireName kSetEvent{"SetEvent"};

// Sends a call whose request is written; on failure the call is freed and the error passes on
// unchanged.
TCallRight* Send(TCallRight* aCall) {
  try {
    aCall->Call();
  } catch (...) {
    FreeAfterError(aCall);
    throw;
  }
  return aCall;
}

// Creates the call with the leading items, lets aWrite add the rest and sends it; on failure the
// call is freed and the error passes on unchanged.
template <class TName, class TWrite, class... TItems>
TCallRight* Open(const TName& aName, TWrite aWrite, const TItems&... aItems) {
  TCallRight* call = TCallRight::Start(aName, aItems...);
  try {
    aWrite(*call->Params());
  } catch (...) {
    FreeAfterError(call);
    throw;
  }
  return Send(call);
}

// A request whose answer holds nothing to read.
template <class TName, class TWrite, class... TItems>
void Post(const TName& aName, TWrite aWrite, const TItems&... aItems) {
  Open(aName, aWrite, aItems...)->Free();
}

void NoMoreItems(TDVStreamWriter&) noexcept {}

void WriteList(TDVStreamWriter& aWriter, TDVStreamWriter* aList) {
  aWriter.WriteObjectList(aList);
}

// A method's result value follows the answer's list tag; without an answer block there is nothing
// to take. On failure the call is freed.
TCallRight* TakeListTag(TCallRight* aCall) {
  if (TDVStreamReader* results = aCall->Results()) {
    try {
      results->CheckType(dtList);
    } catch (...) {
      FreeAfterError(aCall);
      throw;
    }
  }
  return aCall;
}

// Closes the argument list that Begin... opened and sends the call.
TCallRight* CloseListAndSend(TCallRight* aCall) {
  try {
    aCall->Params()->WriteEnd();
    aCall->Call();
  } catch (...) {
    FreeAfterError(aCall);
    throw;
  }
  return aCall;
}

// The calling thread's operating-system id.
std::uint32_t CurrentThreadID() {
  return static_cast<std::uint32_t>(gettid());
}

} // namespace

TCallRight* OpenObjectCreate(TDVBaseObject* aObj, std::string_view aTypeName, std::int32_t aCtorID,
                             TDVStreamWriter* aParams) {
  if (aParams == nullptr) {
    // The empty list closes the request's one block.
    return Open(kObjectCreate, NoMoreItems, IdentityOf(aObj), aTypeName, aCtorID, dtList, dtEnd);
  }
  TConsumed consumed(aParams);
  return Open(
      kObjectCreate, [&](TDVStreamWriter& aWriter) { WriteList(aWriter, aParams); }, IdentityOf(aObj),
      aTypeName, aCtorID);
}

TCallRight* OpenObjectCreate(TDVBaseObject* aObj, std::string_view aTypeName, std::int32_t aCtorID,
                             const TDVArguments& aArguments) {
  return Open(
      kObjectCreate,
      [&](TDVStreamWriter& aWriter) {
        aArguments.Write(aWriter, aArguments.Context);
        aWriter.WriteEnd();
      },
      IdentityOf(aObj), aTypeName, aCtorID, dtList);
}

void TRight::ObjectCreate(TDVBaseObject* aObj, std::string_view aTypeName, std::int32_t aCtorID,
                          TDVStreamWriter* aParams) {
  OpenObjectCreate(aObj, aTypeName, aCtorID, aParams)->Free();
}

void TRight::ObjectDestroy(TDVBaseObject* aObject) {
  Post(kObjectDestroy, NoMoreItems, static_cast<const TDVBaseObject*>(aObject));
}

TCallRight* OpenLinkDelphiObject(std::uint64_t aID, TDVBaseObject* aObj) {
  return Open(kLinkDelphiObject, NoMoreItems, aID, IdentityOf(aObj));
}

void TRight::LinkDelphiObject(std::uint64_t aID, TDVBaseObject* aObj) {
  OpenLinkDelphiObject(aID, aObj)->Free();
}

TCallRight* BeginMethodCall(const TDVBaseObject* aObj, std::string_view aClassName,
                            std::string_view aMethodName, std::int32_t aMethodID) {
  return TCallRight::Start(kMethodCall, aObj, aClassName, aMethodName, aMethodID, dtList);
}

TCallRight* EndMethodCall(TCallRight* aCall) {
  return TakeListTag(CloseListAndSend(aCall));
}

std::uint64_t EndMethodCallFixed(TCallRight* aCall, std::uint8_t aTag) {
  return aCall->SendAndTakeFixed(true, aTag);
}

TCallRight* TRight::MethodCall(const TDVBaseObject* aObj, std::string_view aClassName,
                               std::string_view aMethodName, std::int32_t aMethodID,
                               TDVStreamWriter* aParams) {
  TConsumed consumed(aParams);
  return TakeListTag(Open(
      kMethodCall, [&](TDVStreamWriter& aWriter) { WriteList(aWriter, aParams); }, aObj, aClassName,
      aMethodName, aMethodID));
}

TCallRight* BeginGetPropValue(const TDVBaseObject* aObj, std::string_view aClassName,
                              std::string_view aPropName) {
  return TCallRight::Start(kGetPropValue, aObj, aClassName, aPropName, dtList);
}

TCallRight* EndGetPropValue(TCallRight* aCall) {
  return CloseListAndSend(aCall);
}

std::uint64_t EndGetPropValueFixed(TCallRight* aCall, std::uint8_t aTag) {
  return aCall->SendAndTakeFixed(false, aTag);
}

TCallRight* TRight::GetPropValue(const TDVBaseObject* aObj, std::string_view aClassName,
                                 std::string_view aPropName, TDVStreamWriter* aParams) {
  TConsumed consumed(aParams);
  return Open(
      kGetPropValue, [&](TDVStreamWriter& aWriter) { WriteList(aWriter, aParams); }, aObj, aClassName,
      aPropName);
}

TCallRight* TRight::GetFieldValue(const TDVBaseObject* aObj, std::string_view aClassName,
                                  std::string_view aPropName) {
  return Open(kGetFieldValue, NoMoreItems, aObj, aClassName, aPropName);
}

void TRight::SetPropValue(TDVBaseObject* aObj, std::string_view aClassName, std::string_view aPropName,
                          TDVBaseObject* aValue, TDVStreamWriter* aParams) {
  TConsumed consumed(aParams);
  consumed.TakeIfBox(aObj);
  consumed.TakeIfBox(aValue);
  Post(
      kSetPropValue, [&](TDVStreamWriter& aWriter) { WriteList(aWriter, aParams); },
      static_cast<const TDVBaseObject*>(aObj), aClassName, aPropName,
      static_cast<const TDVBaseObject*>(aValue));
}

void TRight::SetFieldValue(TDVBaseObject* aObj, std::string_view aClassName, std::string_view aPropName,
                           TDVBaseObject* aValue) {
  TConsumed consumed(nullptr);
  consumed.TakeIfBox(aObj);
  consumed.TakeIfBox(aValue);
  Post(kSetFieldValue, NoMoreItems, static_cast<const TDVBaseObject*>(aObj), aClassName, aPropName,
       static_cast<const TDVBaseObject*>(aValue));
}

void TRight::SetEvent(const TDVBaseObject* aObj, std::string_view aEventName, std::int32_t aEventIdx) {
  Post(kSetEvent, NoMoreItems, aObj, aEventName, aEventIdx);
}

void TRight::CopyFromDelphiArray(const void* aSrc, std::int32_t aSrcLength, const TDVBaseObject* aDest,
                                 std::int32_t aSrcStart, std::int32_t aDestStart, std::int32_t aLength) {
  Post("CopyFromDelphiArray", [&](TDVStreamWriter& aWriter) {
    aWriter.Write(aSrc, false);
    aWriter.Write(aSrcLength);
    aWriter.Write(aDest);
    aWriter.Write(aSrcStart);
    aWriter.Write(aDestStart);
    aWriter.Write(aLength);
  });
}

void TRight::CopyToDelphiArray(const TDVBaseObject* aSrc, void* aDest, std::int32_t aDestLength,
                               std::int32_t aSrcStart, std::int32_t aDestStart, std::int32_t aLength) {
  Post("CopyToDelphiArray", [&](TDVStreamWriter& aWriter) {
    aWriter.Write(aSrc);
    aWriter.Write(static_cast<const void*>(aDest), false);
    aWriter.Write(aDestLength);
    aWriter.Write(aSrcStart);
    aWriter.Write(aDestStart);
    aWriter.Write(aLength);
  });
}

TDVBaseObject* TRight::ObjectMatch(std::int32_t aTempObjID) {
  return TakeResultObject(Open("ObjectMatch",
                               [&](TDVStreamWriter& aWriter) {
                                 aWriter.Write(CurrentThreadID());
                                 aWriter.Write(aTempObjID);
                               }),
                          nullptr);
}

void TRight::ObjectTransform(std::int32_t aTempObjID, const TDVBaseObject* aObject) {
  Post("ObjectTransform", [&](TDVStreamWriter& aWriter) {
    aWriter.Write(CurrentThreadID());
    aWriter.Write(aTempObjID);
    aWriter.Write(aObject);
  });
}

void TRight::CheckVersion(const std::string& aUnitName, const std::string& aUnitVer) {
  if (aUnitVer == TConsts::Version) {
    return;
  }
  throw EDVException("Unit " + aUnitName +
                     " is out of date. Please regenerate using Duvolen class generator.");
}

} // namespace Oxbrel::Duvolen
