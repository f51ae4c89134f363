// Pulls the IDE integration's units in and runs their initialization after the runtime's.
#include "LinkerIDE.h"

#include <exception>

#include "DVLog.h"
#include "DVMenuMgr.h"

namespace IDEIntegration {

namespace {

struct TUnit {
  void (*Initialize)();
  void (*Finalize)();
};

// Link order.
constexpr TUnit Units[] = {
    {InitializeDVLogUnit, FinalizeDVLogUnit},
    {InitializeDVMenuMgrUnit, FinalizeDVMenuMgrUnit},
};
constexpr int UnitCount = sizeof Units / sizeof Units[0];

// How many of Units are initialized, from the first.
int gInitialized = 0;

} // namespace

void InitializeIDEUnits() {
  while (gInitialized < UnitCount) {
    try {
      Units[gInitialized].Initialize();
    } catch (...) {
      // The units that did start are finalized; their own errors give way to the first one.
      try {
        FinalizeIDEUnits();
      } catch (...) {
      }
      throw;
    }
    ++gInitialized;
  }
}

void FinalizeIDEUnits() {
  std::exception_ptr error;
  while (gInitialized > 0) {
    --gInitialized;
    try {
      Units[gInitialized].Finalize();
    } catch (...) {
      if (!error) {
        error = std::current_exception();
      }
    }
  }
  if (error) {
    std::rethrow_exception(error);
  }
}

} // namespace IDEIntegration
