// The compiled part of the member template: boxes for setters, object results, event errors, unit start.
#include "NET.Template.h"

#include "Oxbrel.Duvolen.Boxes.h"
#include "Oxbrel.Duvolen.Exception.h"

namespace NET::Kind {

using namespace Oxbrel::Duvolen;

// The overloads choose the box from the C++ type of the value. Each returns a new box that the
// caller must release, which ReleaseIfBox can do.
TDVBaseObject* NewBox(bool aValue) {
  return new TBoxBoolean(aValue);
}
TDVBaseObject* NewBox(std::uint8_t aValue) {
  return new TBoxByte(aValue);
}
TDVBaseObject* NewBox(std::int16_t aValue) {
  return new TBoxInt16(aValue);
}
TDVBaseObject* NewBox(std::uint16_t aValue) {
  return new TBoxUInt16(aValue);
}
TDVBaseObject* NewBox(std::int32_t aValue) {
  return new TBoxInt32(aValue);
}
TDVBaseObject* NewBox(std::uint32_t aValue) {
  return new TBoxUInt32(aValue);
}
TDVBaseObject* NewBox(std::int64_t aValue) {
  return new TBoxInt64(aValue);
}
TDVBaseObject* NewBox(std::uint64_t aValue) {
  return new TBoxUInt64(aValue);
}
TDVBaseObject* NewBox(float aValue) {
  return new TBoxSingle(aValue);
}
TDVBaseObject* NewBox(double aValue) {
  return new TBoxDouble(aValue);
}
// A long double stands for a .NET Decimal here, while float and double become Single and Double.
TDVBaseObject* NewBox(long double aValue) {
  return new TBoxDecimal(aValue);
}
// char16_t is a distinct type from std::uint16_t in C++, so a character gets a Char box and not a
// UInt16 one.
TDVBaseObject* NewBox(char16_t aValue) {
  return new TBoxChar(aValue);
}
TDVBaseObject* NewBox(const std::string& aValue) {
  return new TBoxString(aValue);
}

TDVBaseObject* TakeObject(TCallRight* aCall, TDVObjectClass aClass) {
  return TakeResultObject(aCall, aClass);
}

// Frees only boxes; any other object is left to its owner. A null pointer fails the cast and is
// ignored.
void ReleaseIfBox(TDVBaseObject* aValue) noexcept {
  if (dynamic_cast<TBox*>(aValue) != nullptr) {
    aValue->Free(); // a box's release sends nothing and cannot fail
  }
}

void RaiseInvalidEventIndex() {
  throw EDVException("Invalid Event Index");
}

void RaiseUnassignedEvent() {
  throw EDVException("Unassigned event");
}

void RaiseMissingEventArguments() {
  throw EDVException("The event arrived without its arguments.");
}

// The lock is held throughout, so a second thread waits until the unit is ready. If the check or
// the work throws, mDone stays false and the next Run tries again.
void TDVUnitStart::Run(const std::function<void()>& aUnitWork) {
  std::lock_guard guard(mLock);
  if (mDone) {
    return;
  }
  TRight::CheckVersion(mUnitName, mGeneratedFor);
  if (aUnitWork) {
    aUnitWork();
  }
  mDone = true;
}

// Clears the mark, so a later Run repeats the version check and the unit's work.
void TDVUnitStart::Finish() noexcept {
  std::lock_guard guard(mLock);
  mDone = false;
}

} // namespace NET::Kind
