// The binary contract between the IDE host and a design-time package, and the host's hook-up.
//
// A package is a shared library built by duvolen_add_ide_package() (platform/ide/CMakeLists.txt)
// for one release; it requires that release's library (libdesignide240.so, libdesignide150.so or
// libdesignide120.so) and exports, with C linkage, exactly:
//
//   DuvolenPackageInfo         const TDuvolenPackageInfo, generated from the CMake call: the
//                              release the package was built for and its flags.
//   DuvolenPackageInitialize   runs the units' initialization in link order. A failure leaves it as
//                              an exception (after the package has finalized the units it had
//                              initialized); the host reports it and does not call Finalize.
//   DuvolenPackageRegister     the package's Register procedure, called once after a successful
//                              initialization (the host can call it again on request).
//   DuvolenPackageFinalize     runs the units' finalization in reverse order; errors leave it as
//                              exceptions.
//
// The package defines the last three in its own sources; the declarations below give them their
// linkage and visibility. Every other symbol of a package stays hidden.
//
// Loading, as the host does it: dlopen the package (its release library comes with it), read
// DuvolenPackageInfo and check its magic and ABI version, call DuvolenIdeAttachHost (exported by
// the release library, found through the package's handle) with the host's services root and its
// message-box hook, then DuvolenPackageInitialize and DuvolenPackageRegister. Unloading:
// DuvolenPackageFinalize, DuvolenIdeAttachHost(nullptr), dlclose.
//
// The services root is release neutral: a package reaches every service by a checked cast with its
// own release's identifiers, so a package built for one release fails with rtl::EIntfCastError in
// another release's host instead of calling into interfaces laid out differently.
#pragma once

#include <cstddef>
#include <cstdint>

#include <ide/Interfaces.h>
#include <ide/ToolsAPI.h>

inline constexpr std::uint32_t DuvolenPackageMagic = 0x44564B50; // "DVKP"
inline constexpr std::uint32_t DuvolenPackageAbiVersion = 1;

// Package flags, as a bit set.
inline constexpr std::uint32_t DuvolenPackageDesignOnly = 1; // design-time only
inline constexpr std::uint32_t DuvolenPackageNeverBuild = 2; // never-build

// The symbols the host looks up.
inline constexpr const char* DuvolenPackageInfoSymbol = "DuvolenPackageInfo";
inline constexpr const char* DuvolenPackageInitializeSymbol = "DuvolenPackageInitialize";
inline constexpr const char* DuvolenPackageRegisterSymbol = "DuvolenPackageRegister";
inline constexpr const char* DuvolenPackageFinalizeSymbol = "DuvolenPackageFinalize";
inline constexpr const char* DuvolenIdeAttachHostSymbol = "DuvolenIdeAttachHost";

extern "C" {

struct TDuvolenPackageInfo {
  std::uint32_t Magic;      // DuvolenPackageMagic
  std::uint32_t AbiVersion; // DuvolenPackageAbiVersion
  std::int32_t Release;     // 240, 150 or 120: the release library the package requires
  std::uint32_t Flags;      // DuvolenPackageDesignOnly | DuvolenPackageNeverBuild
};

DUVOLEN_IDE_API extern const TDuvolenPackageInfo DuvolenPackageInfo;
DUVOLEN_IDE_API void DuvolenPackageInitialize();
DUVOLEN_IDE_API void DuvolenPackageRegister();
DUVOLEN_IDE_API void DuvolenPackageFinalize();

// What the host hands to a release library.
struct TDuvolenIdeHostLink {
  std::uint32_t Size;                      // sizeof(TDuvolenIdeHostLink)
  ToolsAPI::IBorlandIDEServices* Services; // becomes ToolsAPI::BorlandIDEServices
  void* Context;                           // passed back to ShowMessage
  void (*ShowMessage)(void* aContext, const char* aText, std::size_t aLength); // a message box
};

// Exported by each release library: sets BorlandIDEServices and the message-box hook from aLink;
// nullptr clears both.
DUVOLEN_IDE_API void DuvolenIdeAttachHost(const TDuvolenIdeHostLink* aLink);

} // extern "C"
