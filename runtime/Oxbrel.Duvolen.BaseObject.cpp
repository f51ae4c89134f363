// The proxy root: construction marks, the release request and the native instance's end.
#include "Oxbrel.Duvolen.BaseObject.h"

#include <atomic>

#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Right.h"

namespace Oxbrel::Duvolen {

namespace {
std::atomic<std::int64_t> LiveCount{0};
} // namespace

TDVBaseObject::TDVBaseObject() : mCtorDone(true) {
  LiveCount.fetch_add(1, std::memory_order_relaxed);
}

TDVBaseObject::TDVBaseObject(TDVByRef) : mCtorDone(true) {
  LiveCount.fetch_add(1, std::memory_order_relaxed);
}

// Silent on purpose: the release request may fail, and no error may leave a destructor.
TDVBaseObject::~TDVBaseObject() {
  LiveCount.fetch_sub(1, std::memory_order_relaxed);
}

std::int64_t TDVBaseObject::LiveInstances() noexcept {
  return LiveCount.load(std::memory_order_relaxed);
}

void TDVBaseObject::Free() {
  try {
    DVUnlink();
  } catch (...) {
    delete this;
    throw;
  }
  delete this;
}

void TDVBaseObject::DVFireEvent(std::int32_t, TDVStreamReader*) {}

void TDVBaseObject::DVUnlink() {
  if (mCtorDone) {
    TRight::ObjectDestroy(this);
  }
}

void TDVBaseObject::DVCreate(std::string_view aTypeName, std::int32_t aCtorID, TDVStreamWriter* aParams) {
  mCtorDone = false;
  TCallRight* call = OpenObjectCreate(this, aTypeName, aCtorID, aParams);
  try {
    call->Free();
  } catch (...) {
    // The .NET object exists and only the answer failed to close; the constructor raises all the same,
    // so the object is released first. The closing error is the one that reaches the caller.
    try {
      TRight::ObjectDestroy(this);
    } catch (...) {
    }
    throw;
  }
  mCtorDone = true;
}

} // namespace Oxbrel::Duvolen
