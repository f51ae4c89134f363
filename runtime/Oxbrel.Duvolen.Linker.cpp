// Runs the units' initialization in link order and their finalization in reverse.
#include "Oxbrel.Duvolen.Linker.h"

#include <mutex>

#include "Oxbrel.Duvolen.Middle.h"

namespace Oxbrel::Duvolen {

namespace {
std::mutex UnitsLock;
bool UnitsInitialized = false;
} // namespace

void InitializeUnits() {
  std::lock_guard guard(UnitsLock);
  if (UnitsInitialized) {
    return;
  }
  InitializeMiddleUnit();
  UnitsInitialized = true;
}

void FinalizeUnits() {
  std::lock_guard guard(UnitsLock);
  if (!UnitsInitialized) {
    return;
  }
  UnitsInitialized = false;
  FinalizeMiddleUnit();
}

} // namespace Oxbrel::Duvolen
