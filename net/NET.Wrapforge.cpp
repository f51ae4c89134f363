// Proxies of the class generator's assembly: the unit's start and its assembly path setting.
#include "NET.Wrapforge.h"

#include <mutex>

#include "Oxbrel.Duvolen.Middle.h"

#ifndef DUVOLEN_WRAPFORGE_PATH
#error "DUVOLEN_WRAPFORGE_PATH (the path of Wrapforge.dll) is set by net/CMakeLists.txt"
#endif

namespace NET::Wrapforge {

namespace {
std::mutex PathLock;
std::string& Path() {
  static std::string path = DUVOLEN_WRAPFORGE_PATH;
  return path;
}

constinit Kind::TDVUnitStart UnitStart("NET.Wrapforge", "2.0.29");
} // namespace

std::string AssemblyPath() {
  std::lock_guard guard(PathLock);
  return Path();
}

void SetAssemblyPath(const std::string& aPath) {
  std::lock_guard guard(PathLock);
  Path() = aPath;
}

void InitializeUnit() {
  UnitStart.Run([] { Oxbrel::Duvolen::TMiddle::AddAssembly(AssemblyPath()); });
}

void FinalizeUnit() {
  UnitStart.Finish();
}

} // namespace NET::Wrapforge
