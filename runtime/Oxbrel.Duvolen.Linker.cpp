// Runs the units' initialization in link order and their finalization in reverse.
#include "Oxbrel.Duvolen.Linker.h"

#include <cstddef>
#include <iterator>
#include <mutex>

#include "NET.Wrapforge.h"
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.Middle.h"

namespace Oxbrel::Duvolen {

namespace {

struct TUnit {
  void (*Initialize)();
  void (*Finalize)();
};

// Link order: the runtime units first, then the generated units.
const TUnit kUnits[] = {
    {&InitializeMiddleUnit, &FinalizeMiddleUnit},                     // Oxbrel.Duvolen.Middle
    {&NET::mscorlib::InitializeUnit, &NET::mscorlib::FinalizeUnit},   // NET.mscorlib
    {&NET::Wrapforge::InitializeUnit, &NET::Wrapforge::FinalizeUnit}, // NET.Wrapforge
};

std::mutex UnitsLock;
// The units [0, InitializedUnits) are initialized. A failing initialization leaves the count at
// the failed unit, so finalization undoes exactly those before it and a new call retries it.
std::size_t InitializedUnits = 0;

} // namespace

void InitializeUnits() {
  std::lock_guard guard(UnitsLock);
  while (InitializedUnits < std::size(kUnits)) {
    kUnits[InitializedUnits].Initialize();
    ++InitializedUnits;
  }
}

void FinalizeUnits() {
  std::lock_guard guard(UnitsLock);
  while (InitializedUnits > 0) {
    --InitializedUnits;
    kUnits[InitializedUnits].Finalize();
  }
}

} // namespace Oxbrel::Duvolen
