// The design-time package's entry points: the units' start and stop in link order, and Register.
#include <exception>

#include <ide/Package.h>

#include "DVMenuMgr.h"
#include "LinkerIDE.h"
#include "Oxbrel.Duvolen.Linker.h"

extern "C" void DuvolenPackageInitialize() {
  // The runtime and proxy units first, the IDE units last.
  Oxbrel::Duvolen::InitializeUnits();
  try {
    IDEIntegration::InitializeIDEUnits();
  } catch (...) {
    try {
      Oxbrel::Duvolen::FinalizeUnits();
    } catch (...) {
    }
    throw;
  }
}

extern "C" void DuvolenPackageRegister() {
  IDEIntegration::Register();
}

extern "C" void DuvolenPackageFinalize() {
  // Reverse order; the runtime units stop also when an IDE unit's finalization fails.
  std::exception_ptr error;
  try {
    IDEIntegration::FinalizeIDEUnits();
  } catch (...) {
    error = std::current_exception();
  }
  try {
    Oxbrel::Duvolen::FinalizeUnits();
  } catch (...) {
    if (!error) {
      error = std::current_exception();
    }
  }
  if (error) {
    std::rethrow_exception(error);
  }
}
