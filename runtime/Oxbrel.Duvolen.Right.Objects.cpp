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

// Creates the call, lets aWrite add the request items and sends it; on failure the call is freed
// and the error passes on unchanged.
template <class TWrite> TCallRight* Open(const std::string& aName, TWrite aWrite) {
  TCallRight* call = new TCallRight(aName);
  try {
    aWrite(*call->Params());
    call->Call();
  } catch (...) {
    FreeAfterError(call);
    throw;
  }
  return call;
}

// A request whose answer holds nothing to read.
template <class TWrite> void Send(const std::string& aName, TWrite aWrite) {
  Open(aName, aWrite)->Free();
}

// The calling thread's operating-system id.
std::uint32_t CurrentThreadID() {
  return static_cast<std::uint32_t>(gettid());
}

} // namespace

TCallRight* OpenObjectCreate(TDVBaseObject* aObj, const std::string& aTypeName, std::int32_t aCtorID,
                             TDVStreamWriter* aParams) {
  TConsumed consumed(aParams);
  return Open("ObjectCreate", [&](TDVStreamWriter& aWriter) {
    aWriter.Write(IdentityOf(aObj));
    aWriter.Write(aTypeName);
    aWriter.Write(aCtorID);
    aWriter.WriteObjectList(aParams);
  });
}

void TRight::ObjectCreate(TDVBaseObject* aObj, const std::string& aTypeName, std::int32_t aCtorID,
                          TDVStreamWriter* aParams) {
  OpenObjectCreate(aObj, aTypeName, aCtorID, aParams)->Free();
}

void TRight::ObjectDestroy(TDVBaseObject* aObject) {
  Send("ObjectDestroy",
       [&](TDVStreamWriter& aWriter) { aWriter.Write(static_cast<const TDVBaseObject*>(aObject)); });
}

TCallRight* OpenLinkDelphiObject(std::uint64_t aID, TDVBaseObject* aObj) {
  return Open("LinkDelphiObject", [&](TDVStreamWriter& aWriter) {
    aWriter.Write(aID);
    aWriter.Write(IdentityOf(aObj));
  });
}

void TRight::LinkDelphiObject(std::uint64_t aID, TDVBaseObject* aObj) {
  OpenLinkDelphiObject(aID, aObj)->Free();
}

TCallRight* TRight::MethodCall(const TDVBaseObject* aObj, const std::string& aClassName,
                               const std::string& aMethodName, std::int32_t aMethodID,
                               TDVStreamWriter* aParams) {
  TConsumed consumed(aParams);
  TCallRight* call = Open("MethodCall", [&](TDVStreamWriter& aWriter) {
    aWriter.Write(aObj);
    aWriter.Write(aClassName);
    aWriter.Write(aMethodName);
    aWriter.Write(aMethodID);
    aWriter.WriteObjectList(aParams);
  });
  // The result value follows the answer's list tag; without an answer block there is nothing to take.
  if (call->Results() != nullptr) {
    try {
      call->Results()->CheckType(dtList);
    } catch (...) {
      FreeAfterError(call);
      throw;
    }
  }
  return call;
}

TCallRight* TRight::GetPropValue(const TDVBaseObject* aObj, const std::string& aClassName,
                                 const std::string& aPropName, TDVStreamWriter* aParams) {
  TConsumed consumed(aParams);
  return Open("GetPropValue", [&](TDVStreamWriter& aWriter) {
    aWriter.Write(aObj);
    aWriter.Write(aClassName);
    aWriter.Write(aPropName);
    aWriter.WriteObjectList(aParams);
  });
}

TCallRight* TRight::GetFieldValue(const TDVBaseObject* aObj, const std::string& aClassName,
                                  const std::string& aPropName) {
  return Open("GetFieldValue", [&](TDVStreamWriter& aWriter) {
    aWriter.Write(aObj);
    aWriter.Write(aClassName);
    aWriter.Write(aPropName);
  });
}

void TRight::SetPropValue(TDVBaseObject* aObj, const std::string& aClassName, const std::string& aPropName,
                          TDVBaseObject* aValue, TDVStreamWriter* aParams) {
  TConsumed consumed(aParams);
  consumed.TakeIfBox(aObj);
  consumed.TakeIfBox(aValue);
  Send("SetPropValue", [&](TDVStreamWriter& aWriter) {
    aWriter.Write(static_cast<const TDVBaseObject*>(aObj));
    aWriter.Write(aClassName);
    aWriter.Write(aPropName);
    aWriter.Write(static_cast<const TDVBaseObject*>(aValue));
    aWriter.WriteObjectList(aParams);
  });
}

void TRight::SetFieldValue(TDVBaseObject* aObj, const std::string& aClassName, const std::string& aPropName,
                           TDVBaseObject* aValue) {
  TConsumed consumed(nullptr);
  consumed.TakeIfBox(aObj);
  consumed.TakeIfBox(aValue);
  Send("SetFieldValue", [&](TDVStreamWriter& aWriter) {
    aWriter.Write(static_cast<const TDVBaseObject*>(aObj));
    aWriter.Write(aClassName);
    aWriter.Write(aPropName);
    aWriter.Write(static_cast<const TDVBaseObject*>(aValue));
  });
}

void TRight::SetEvent(const TDVBaseObject* aObj, const std::string& aEventName, std::int32_t aEventIdx) {
  Send("SetEvent", [&](TDVStreamWriter& aWriter) {
    aWriter.Write(aObj);
    aWriter.Write(aEventName);
    aWriter.Write(aEventIdx);
  });
}

void TRight::CopyFromDelphiArray(const void* aSrc, std::int32_t aSrcLength, const TDVBaseObject* aDest,
                                 std::int32_t aSrcStart, std::int32_t aDestStart, std::int32_t aLength) {
  Send("CopyFromDelphiArray", [&](TDVStreamWriter& aWriter) {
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
  Send("CopyToDelphiArray", [&](TDVStreamWriter& aWriter) {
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
  Send("ObjectTransform", [&](TDVStreamWriter& aWriter) {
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
