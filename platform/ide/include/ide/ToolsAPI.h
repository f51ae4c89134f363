// The IDE's services and notifier interfaces, their identifiers per release, and the notifier bases.
//
// Identifiers differ between releases: IOTAServices and IOTAProject have their own in each of 10.1,
// XE and 2009; IOTAProjectGroup one in 10.1 and another shared by XE and 2009; INTAServices one
// shared by 10.1 and XE and another in 2009; every other interface has the same in all three. In
// 2009 IOTAProjectGroup's ActiveProject stands first; in XE and 10.1 it follows Projects.
//
// Code built for one release (a package, a release library) is compiled with
// DUVOLEN_IDE_RELEASE=240, 150 or 120; it then sees `IOTAProjectGroup` in its release's layout and
// casts with its release's identifiers (`Supports`, `InterfaceCast`, `TNotifierObject`). Code built
// without it (the host, which serves every release) uses the identifiers through ForRelease.
#pragma once

#include <cstdint>
#include <string>

#include <ide/Interfaces.h>

namespace Vcl {
class TMainMenu;
}

namespace ToolsAPI {

class IOTAProject;

// What happens to a file, as the IDE tells its notifiers through FileNotification.
enum class TOTAFileNotification : std::int32_t { FileOpening = 0, FileOpened = 1, FileClosing = 2 };

// An identifier that depends on the release: the one of 10.1, XE or 2009.
constexpr TGUID PerRelease(TIdeRelease aRelease, const TGUID& a10_1, const TGUID& aXE,
                           const TGUID& a2009) noexcept {
  switch (aRelease) {
  case TIdeRelease::R2009:
    return a2009;
  case TIdeRelease::XE:
    return aXE;
  case TIdeRelease::R10_1:
    break;
  }
  return a10_1;
}

// The root of the IDE's services, published by the host through `BorlandIDEServices`; every
// service is reached from it by an interface cast.
class IBorlandIDEServices : public IInterface {
public:
  using Parent = IInterface;
  static constexpr TGUID ForRelease(TIdeRelease) noexcept {
    return {0x2DEC7832, 0xDD13, 0x487B, {0xA3, 0x51, 0x12, 0x02, 0x84, 0xC0, 0x21, 0x46}};
  }

protected:
  ~IBorlandIDEServices() override = default;
};

// Told about saves and changes; the IDE calls every notifier on its main thread.
class IOTANotifier : public IInterface {
public:
  using Parent = IInterface;
  static constexpr TGUID ForRelease(TIdeRelease) noexcept {
    return {0x9253B40C, 0x83B9, 0x4505, {0xAD, 0x32, 0x79, 0xC5, 0xAE, 0xFB, 0x0D, 0x71}};
  }

  virtual void AfterSave() = 0;
  virtual void BeforeSave() = 0;
  virtual void Destroyed() = 0;
  virtual void Modified() = 0;

protected:
  ~IOTANotifier() override = default;
};

// An IDE-wide notifier, registered through IOTAServices::AddNotifier; called on the main thread.
class IOTAIDENotifier : public IOTANotifier {
public:
  using Parent = IOTANotifier;
  static constexpr TGUID ForRelease(TIdeRelease) noexcept {
    return {0xFE5ABA45, 0x810E, 0x42FC, {0x88, 0xAA, 0x76, 0xBE, 0x2C, 0xE5, 0x1A, 0x0C}};
  }

  // Before a file event; setting aCancel to true stops it.
  virtual void FileNotification(TOTAFileNotification aNotifyCode, const std::string& aFileName,
                                bool& aCancel) = 0;
  // Before aProject is compiled; setting aCancel to true stops the compile.
  virtual void BeforeCompile(const TInterfacePtr<IOTAProject>& aProject, bool& aCancel) = 0;
  // After a compile, or after its cancellation (aSucceeded false).
  virtual void AfterCompile(bool aSucceeded) = 0;

protected:
  ~IOTAIDENotifier() override = default;
};

// A notifier attached to one module; called on the main thread.
class IOTAModuleNotifier : public IOTANotifier {
public:
  using Parent = IOTANotifier;
  static constexpr TGUID ForRelease(TIdeRelease) noexcept {
    return {0xD705AD4A, 0x42C3, 0x4699, {0xA5, 0xB3, 0x31, 0x1F, 0x87, 0xA0, 0x2D, 0xDE}};
  }

  // Whether the module may overwrite its file on save.
  virtual bool CheckOverwrite() = 0;
  virtual void ModuleRenamed(const std::string& aNewName) = 0;

protected:
  ~IOTAModuleNotifier() override = default;
};

// A notifier attached to a project; called on the main thread.
class IOTAProjectNotifier : public IOTAModuleNotifier {
public:
  using Parent = IOTAModuleNotifier;
  static constexpr TGUID ForRelease(TIdeRelease) noexcept {
    return {0x29A6842E, 0x7CE1, 0x4E27, {0x81, 0x4F, 0x05, 0xC0, 0xD4, 0xB6, 0x0C, 0xEA}};
  }

  using IOTAModuleNotifier::ModuleRenamed;
  virtual void ModuleAdded(const std::string& aFileName) = 0;
  virtual void ModuleRemoved(const std::string& aFileName) = 0;
  virtual void ModuleRenamed(const std::string& aOldName, const std::string& aNewName) = 0;

protected:
  ~IOTAProjectNotifier() override = default;
};

// One open module of the IDE (a project, a project group, ...).
class IOTAModule : public IInterface {
public:
  using Parent = IInterface;
  static constexpr TGUID ForRelease(TIdeRelease) noexcept {
    return {0x5059D60A, 0x9955, 0x4F5F, {0xA6, 0x76, 0x1F, 0x18, 0xBD, 0x21, 0x83, 0x85}};
  }

  // The module's full file path.
  virtual std::string FileName() = 0;

protected:
  ~IOTAModule() override = default;
};

class IOTAProject : public IOTAModule {
public:
  using Parent = IOTAModule;
  static constexpr TGUID ForRelease(TIdeRelease aRelease) noexcept {
    return PerRelease(aRelease,
                      {0x17C195D1, 0x8503, 0x42D0, {0xBD, 0xD4, 0x4B, 0x16, 0x93, 0x72, 0xC4, 0xDA}},
                      {0x097ED5DD, 0xB82B, 0x45BA, {0x89, 0x6E, 0xB5, 0x0C, 0xE7, 0x29, 0xC4, 0x38}},
                      {0xE0262BBA, 0xDA41, 0x4110, {0xAD, 0xAA, 0x19, 0xE7, 0x5A, 0x2A, 0xEA, 0x65}});
  }

protected:
  ~IOTAProject() override = default;
};

// The project group's identifier; the same for both layouts below.
constexpr TGUID ProjectGroupIID(TIdeRelease aRelease) noexcept {
  constexpr TGUID sharedByXEAnd2009{
      0x1F41B697, 0x66A0, 0x447C, {0xAF, 0x7A, 0xF4, 0xE0, 0xAD, 0xC4, 0x0C, 0xE0}};
  return PerRelease(aRelease, {0xB0AE2E61, 0xBB52, 0x4EBA, {0xBA, 0xDD, 0xD2, 0x74, 0x85, 0x5E, 0x76, 0x46}},
                    sharedByXEAnd2009, sharedByXEAnd2009);
}

// The project group as XE and 10.1 lay it out.
class IOTAProjectGroup_XE : public IOTAModule {
public:
  using Parent = IOTAModule;
  static constexpr TGUID ForRelease(TIdeRelease aRelease) noexcept { return ProjectGroupIID(aRelease); }

  virtual std::int32_t ProjectCount() = 0;
  // aIndex from 0 to ProjectCount() - 1.
  virtual TInterfacePtr<IOTAProject> Projects(std::int32_t aIndex) = 0;
  // The group's active project; nullptr when it has none; may raise.
  virtual TInterfacePtr<IOTAProject> ActiveProject() = 0;

protected:
  ~IOTAProjectGroup_XE() override = default;
};

// The project group as 2009 lays it out: ActiveProject comes first.
class IOTAProjectGroup_2009 : public IOTAModule {
public:
  using Parent = IOTAModule;
  static constexpr TGUID ForRelease(TIdeRelease aRelease) noexcept { return ProjectGroupIID(aRelease); }

  virtual TInterfacePtr<IOTAProject> ActiveProject() = 0;
  virtual std::int32_t ProjectCount() = 0;
  virtual TInterfacePtr<IOTAProject> Projects(std::int32_t aIndex) = 0;

protected:
  ~IOTAProjectGroup_2009() override = default;
};

// The open modules.
class IOTAModuleServices : public IInterface {
public:
  using Parent = IInterface;
  static constexpr TGUID ForRelease(TIdeRelease) noexcept {
    return {0xC0B51F97, 0x2CDF, 0x4085, {0x86, 0x54, 0x36, 0xF0, 0xFA, 0x6B, 0xAF, 0x51}};
  }

  virtual std::int32_t ModuleCount() = 0;
  // aIndex from 0 to ModuleCount() - 1; raises for another index.
  virtual TInterfacePtr<IOTAModule> Modules(std::int32_t aIndex) = 0;
  // The open module of aFileName, or nullptr.
  virtual TInterfacePtr<IOTAModule> FindModule(const std::string& aFileName) = 0;

protected:
  ~IOTAModuleServices() override = default;
};

// IDE-wide notifiers.
class IOTAServices : public IInterface {
public:
  using Parent = IInterface;
  static constexpr TGUID ForRelease(TIdeRelease aRelease) noexcept {
    return PerRelease(aRelease,
                      {0x31F7E230, 0xC7DF, 0x4487, {0x8D, 0x61, 0xEF, 0xEA, 0xB7, 0x18, 0x4B, 0x7E}},
                      {0x47DB1D0B, 0x4092, 0x419D, {0xA3, 0x60, 0xFE, 0x2A, 0x24, 0xAC, 0x7F, 0x19}},
                      {0x11B4B322, 0x9D26, 0x4153, {0x84, 0x5C, 0xF7, 0x13, 0x23, 0x4A, 0xBB, 0x03}});
  }

  // The IDE keeps a reference to aNotifier until RemoveNotifier; the result is the index to remove
  // it by.
  virtual std::int32_t AddNotifier(const TInterfacePtr<IOTAIDENotifier>& aNotifier) = 0;
  // Drops the IDE's reference to the notifier of aIndex; an index that names none is ignored.
  virtual void RemoveNotifier(std::int32_t aIndex) = 0;

protected:
  ~IOTAServices() override = default;
};

// The IDE's own components.
class INTAServices : public IInterface {
public:
  using Parent = IInterface;
  static constexpr TGUID ForRelease(TIdeRelease aRelease) noexcept {
    constexpr TGUID sharedBy10_1AndXE{
        0x8D2F5C64, 0x1A9B, 0x4E0D, {0xB7, 0x3C, 0x5F, 0x92, 0x0E, 0xA8, 0x14, 0x76}};
    return PerRelease(aRelease, sharedBy10_1AndXE, sharedBy10_1AndXE,
                      {0x4B8E7A10, 0x6C3D, 0x4F21, {0x9A, 0x57, 0x2E, 0x81, 0xD4, 0x0B, 0x63, 0xC9}});
  }

  // The main menu; its Items are the top-level items. Owned by the IDE.
  virtual Vcl::TMainMenu* MainMenu() = 0;

protected:
  ~INTAServices() override = default;
};

// The message view.
class IOTAMessageServices : public IInterface {
public:
  using Parent = IInterface;
  static constexpr TGUID ForRelease(TIdeRelease) noexcept {
    return {0x6F03C9B2, 0x58E4, 0x4A7D, {0x83, 0x1E, 0xC6, 0x2D, 0x97, 0x40, 0xF5, 0x1B}};
  }

  // Adds one line to the message view. May be called from any thread.
  virtual void AddTitleMessage(const std::string& aMessage) = 0;

protected:
  ~IOTAMessageServices() override = default;
};

// The services root. Set by the host when it loads a package (see ide/Package.h), nullptr
// otherwise; not counted: the host keeps the object alive while a package is loaded. Tests may set
// it directly. Defined in each release library.
extern DUVOLEN_IDE_API IBorlandIDEServices* BorlandIDEServices;

} // namespace ToolsAPI

#if defined(DUVOLEN_IDE_RELEASE)

#if DUVOLEN_IDE_RELEASE == 240
#define DUVOLEN_IDE_RELEASE_NAMESPACE Release240
#elif DUVOLEN_IDE_RELEASE == 150
#define DUVOLEN_IDE_RELEASE_NAMESPACE Release150
#elif DUVOLEN_IDE_RELEASE == 120
#define DUVOLEN_IDE_RELEASE_NAMESPACE Release120
#else
#error "DUVOLEN_IDE_RELEASE must be 240, 150 or 120"
#endif

namespace ToolsAPI {

// What one release's code sees. The namespace carries the release into every symbol, so that code
// of two releases never shares an instantiation.
inline namespace DUVOLEN_IDE_RELEASE_NAMESPACE {

inline constexpr TIdeRelease BuildRelease = static_cast<TIdeRelease>(DUVOLEN_IDE_RELEASE);

#if DUVOLEN_IDE_RELEASE == 120
using IOTAProjectGroup = IOTAProjectGroup_2009;
#else
using IOTAProjectGroup = IOTAProjectGroup_XE;
#endif

// I's identifier in this build's release.
template <class I> constexpr TGUID IIDOf() noexcept {
  return I::ForRelease(BuildRelease);
}

// Tests aObject for I without raising; aOut holds the interface, or nullptr.
template <class I> bool Supports(IInterface* aObject, TInterfacePtr<I>& aOut) noexcept {
  aOut = TInterfacePtr<I>::Adopt(static_cast<I*>(QueryByIID(aObject, IIDOf<I>())));
  return static_cast<bool>(aOut);
}
template <class I> bool Supports(IInterface* aObject) noexcept {
  TInterfacePtr<I> ignored;
  return Supports<I>(aObject, ignored);
}
template <class I, class J> bool Supports(const TInterfacePtr<J>& aObject, TInterfacePtr<I>& aOut) noexcept {
  return Supports<I>(aObject.get(), aOut);
}
template <class I, class J> bool Supports(const TInterfacePtr<J>& aObject) noexcept {
  return Supports<I>(aObject.get());
}

// The checked cast: I of aObject, nullptr for nullptr; raises rtl::EIntfCastError with
// IntfNotSupportedMsg when aObject does not offer I.
template <class I> TInterfacePtr<I> InterfaceCast(IInterface* aObject) {
  if (aObject == nullptr) {
    return nullptr;
  }
  TInterfacePtr<I> result;
  if (!Supports<I>(aObject, result)) {
    throw rtl::EIntfCastError(IntfNotSupportedMsg);
  }
  return result;
}
template <class I, class J> TInterfacePtr<I> InterfaceCast(const TInterfacePtr<J>& aObject) {
  return InterfaceCast<I>(aObject.get());
}

// Base of notifiers: counted, answering for the interfaces Is... (and their ancestors) under this
// release's identifiers, with empty AfterSave, BeforeSave, Destroyed and Modified. A new object has
// the count 0; the first TInterfacePtr that holds it keeps it alive.
template <class... Is> class TNotifierObject : public TInterfacedObject<Is...> {
public:
  void AfterSave() override {}
  void BeforeSave() override {}
  void Destroyed() override {}
  void Modified() override {}

protected:
  TNotifierObject() = default;
  ~TNotifierObject() override = default;
  TIdeRelease InterfaceRelease() const noexcept override { return BuildRelease; }
};

// Base of module notifiers: TNotifierObject with CheckOverwrite allowing the overwrite.
template <class... Is> class TModuleNotifierObject : public TNotifierObject<Is...> {
public:
  bool CheckOverwrite() override { return true; }

protected:
  TModuleNotifierObject() = default;
  ~TModuleNotifierObject() override = default;
};

} // namespace DUVOLEN_IDE_RELEASE_NAMESPACE
} // namespace ToolsAPI

#endif // DUVOLEN_IDE_RELEASE
