// Loading a design-time package.
#include "PackageLoader.h"

#include <dlfcn.h>

namespace DuvolenIde {

namespace {

void* Resolve(void* aHandle, const char* aSymbol) {
  ::dlerror();
  void* address = ::dlsym(aHandle, aSymbol);
  if (address == nullptr) {
    throw EPackageError(std::string("not a package: no symbol ") + aSymbol);
  }
  return address;
}

template <class F> F ResolveFunction(void* aHandle, const char* aSymbol) {
  return reinterpret_cast<F>(Resolve(aHandle, aSymbol));
}

void ShowMessageFromPackage(void* aContext, const char* aText, std::size_t aLength) {
  static_cast<THostIde*>(aContext)->ShowMessage(std::string(aText, aLength));
}

} // namespace

TPackage::TPackage(const std::string& aPath) {
  // The code stays mapped after the package is unloaded: threads it started and objects it leaked
  // must never run into unmapped code.
  mHandle = ::dlopen(aPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (mHandle == nullptr) {
    const char* why = ::dlerror();
    throw EPackageError("cannot load " + aPath + ": " + (why != nullptr ? why : "unknown error"));
  }
  try {
    mInfo = static_cast<const TDuvolenPackageInfo*>(Resolve(mHandle, DuvolenPackageInfoSymbol));
    if (mInfo->Magic != DuvolenPackageMagic) {
      throw EPackageError("not a package: wrong package info");
    }
    if (mInfo->AbiVersion != DuvolenPackageAbiVersion) {
      throw EPackageError("package ABI version " + std::to_string(mInfo->AbiVersion) + ", the host needs " +
                          std::to_string(DuvolenPackageAbiVersion));
    }
    mInitialize = ResolveFunction<void (*)()>(mHandle, DuvolenPackageInitializeSymbol);
    mRegister = ResolveFunction<void (*)()>(mHandle, DuvolenPackageRegisterSymbol);
    mFinalize = ResolveFunction<void (*)()>(mHandle, DuvolenPackageFinalizeSymbol);
    mAttach = ResolveFunction<void (*)(const TDuvolenIdeHostLink*)>(mHandle, DuvolenIdeAttachHostSymbol);
  } catch (...) {
    ::dlclose(mHandle);
    throw;
  }
}

TPackage::~TPackage() {
  mAttach(nullptr);
  ::dlclose(mHandle);
}

std::string TPackage::FlagsText() const {
  std::string text;
  const auto add = [&](const char* aFlag) { text += (text.empty() ? "" : ", ") + std::string(aFlag); };
  if ((mInfo->Flags & DuvolenPackageDesignOnly) != 0) {
    add("design-time only");
  }
  if ((mInfo->Flags & DuvolenPackageNeverBuild) != 0) {
    add("never-build");
  }
  return text.empty() ? "none" : text;
}

void TPackage::Attach(THostIde* aIde) {
  if (aIde == nullptr) {
    mAttach(nullptr);
    return;
  }
  const TDuvolenIdeHostLink link{sizeof(TDuvolenIdeHostLink), aIde->Services(), aIde,
                                 &ShowMessageFromPackage};
  mAttach(&link);
}

} // namespace DuvolenIde
