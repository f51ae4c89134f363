// Proxies of mscorlib: the bodies that are not one-line members, and the unit's initialization.
#include "NET.mscorlib.h"

#include <mutex>

#include "Oxbrel.Duvolen.Right.h"

namespace NET::mscorlib {

using Oxbrel::Duvolen::TRight;

TDVObject::TDVObject() {
  DVCreate("System.Object", 0, nullptr);
}

namespace {
std::once_flag UnitInitialized;
} // namespace

void InitializeUnit() {
  std::call_once(UnitInitialized, [] { TRight::CheckVersion("NET.mscorlib", "2.0.29"); });
}

void FinalizeUnit() {}

} // namespace NET::mscorlib
