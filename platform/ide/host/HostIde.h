// The IDE that the host stands in for: its services, open modules, notifiers, main menu, message
// view and message boxes, answering under the interface identifiers of one release.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <ide/Menus.h>
#include <ide/ToolsAPI.h>

#include "Transcript.h"

namespace DuvolenIde {

using ToolsAPI::TIdeRelease;
using ToolsAPI::TInterfacePtr;

// "10.1", "XE", "2009" and back; nullopt for another text.
std::optional<TIdeRelease> ParseReleaseName(const std::string& aName);
std::string ReleaseName(TIdeRelease aRelease);
// The release library's name: "designide240".
std::string ReleaseLibraryName(std::int32_t aRelease);

// How a project group answers ActiveProject.
enum class TActiveProjectMode { None, Project, Raises };

inline constexpr const char* ActiveProjectErrorMsg = "The project group's active project cannot be obtained";

class THostIde;

// The services root: one object that offers every service.
TInterfacePtr<ToolsAPI::IBorlandIDEServices> MakeServices(THostIde& aIde);

class THostIde {
public:
  struct TOptions {
    TIdeRelease Release = TIdeRelease::R10_1;
    bool ProjectMenu = true; // whether the main menu has the item named "ProjectMenu"
  };

  THostIde(const TOptions& aOptions, TTranscript& aOut);
  ~THostIde();
  THostIde(const THostIde&) = delete;
  THostIde& operator=(const THostIde&) = delete;

  TIdeRelease Release() const noexcept { return mOptions.Release; }
  TTranscript& Out() noexcept { return mOut; }
  ToolsAPI::IBorlandIDEServices* Services() const noexcept { return mServices.get(); }

  // Modules. A module's FileName is aFileName made absolute; the transcript shows aFileName as
  // given. Opening a file that is already open, or closing one that is not, raises
  // std::invalid_argument (as every bad command does).
  TInterfacePtr<ToolsAPI::IOTAProject> OpenProject(const std::string& aFileName);
  void OpenGroup(const std::string& aFileName, TActiveProjectMode aMode, const std::string& aActiveFileName);
  void CloseModule(const std::string& aFileName);
  std::int32_t ModuleCount();
  TInterfacePtr<ToolsAPI::IOTAModule> Module(std::int32_t aIndex);
  TInterfacePtr<ToolsAPI::IOTAModule> FindModule(const std::string& aFileName);
  // The open module's transcript lines ("project Demo.dproj", "group G.groupproj active ...").
  std::vector<std::string> DescribeModules();
  // The project a compile without a file name compiles: the open group's active project (none when
  // it raises), else the first open project.
  TInterfacePtr<ToolsAPI::IOTAProject> DefaultProject();
  // The name the transcript shows for an open project.
  std::string ShownName(const TInterfacePtr<ToolsAPI::IOTAProject>& aProject);

  // Notifiers, by the index AddNotifier gave; indices are never reused.
  std::int32_t AddNotifier(const TInterfacePtr<ToolsAPI::IOTAIDENotifier>& aNotifier);
  void RemoveNotifier(std::int32_t aIndex);
  std::vector<std::int32_t> NotifierIndices();
  // Drops every notifier still registered (before a package's code goes away); the count dropped.
  std::int32_t DropNotifiers();

  // Runs FileNotification on every notifier; true when one of them cancelled.
  bool NotifyFile(ToolsAPI::TOTAFileNotification aCode, const std::string& aFileName);
  // BeforeCompile on every notifier with aPresetCancel, the compile or its cancellation,
  // AfterCompile; all of it reported in the transcript.
  void Compile(const TInterfacePtr<ToolsAPI::IOTAProject>& aProject, const std::string& aShownName,
               bool aPresetCancel);

  Vcl::TMainMenu* MainMenu() noexcept { return mMainMenu.get(); }
  // Frees every menu item that the host did not create (left over by a package); their captions.
  std::vector<std::string> RemoveForeignMenuItems();

  void AddTitleMessage(const std::string& aMessage);
  std::vector<std::string> Messages();
  void ShowMessage(const std::string& aText);
  std::vector<std::string> MessageBoxes();

  // Reports the exception being handled as "exception in <aWhere>: <class>: <message>".
  void ReportException(const std::string& aWhere);

private:
  struct TModuleEntry;
  std::vector<TModuleEntry>::iterator FindEntry(const std::string& aAbsolute);
  void BuildMainMenu();

  TOptions mOptions;
  TTranscript& mOut;
  std::unique_ptr<Vcl::TMainMenu> mMainMenu;
  std::vector<const Vcl::TComponent*> mOwnItems; // in the order the host built them
  std::vector<TModuleEntry> mModules;
  std::vector<TInterfacePtr<ToolsAPI::IOTAIDENotifier>> mNotifiers; // nullptr once removed
  std::mutex mMessageLock;
  std::vector<std::string> mMessages;
  std::vector<std::string> mBoxes;
  TInterfacePtr<ToolsAPI::IBorlandIDEServices> mServices;
};

// aText with every CR and LF shown as "\r" and "\n", so that it stays on one transcript line.
std::string VisibleLineBreaks(const std::string& aText);
// A message box's text as transcript lines: split at CR LF; a lone CR or LF shows as "\r" or "\n".
std::vector<std::string> MessageBoxLines(const std::string& aText);

} // namespace DuvolenIde
