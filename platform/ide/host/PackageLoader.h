// Loading a design-time package: the shared library, its info symbol and its entry points.
#pragma once

#include <stdexcept>
#include <string>

#include <ide/Package.h>

#include "HostIde.h"

namespace DuvolenIde {

// A file that cannot be loaded as a package; the message says why.
class EPackageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TPackage {
public:
  // Opens the library and checks its info symbol and entry points; raises EPackageError.
  explicit TPackage(const std::string& aPath);
  ~TPackage();
  TPackage(const TPackage&) = delete;
  TPackage& operator=(const TPackage&) = delete;

  const TDuvolenPackageInfo& Info() const noexcept { return *mInfo; }
  // "design-time only, never-build", or "none".
  std::string FlagsText() const;

  // Hands the IDE's services root and message boxes to the package's release library; nullptr
  // takes them back.
  void Attach(THostIde* aIde);
  void Initialize() { mInitialize(); }
  void Register() { mRegister(); }
  void Finalize() { mFinalize(); }

private:
  void* mHandle = nullptr;
  const TDuvolenPackageInfo* mInfo = nullptr;
  void (*mInitialize)() = nullptr;
  void (*mRegister)() = nullptr;
  void (*mFinalize)() = nullptr;
  void (*mAttach)(const TDuvolenIdeHostLink*) = nullptr;
};

} // namespace DuvolenIde
