// A small IDE for in-process tests of the IDE units: open modules, notifiers, main menu, message view.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <ide/Dialogs.h>
#include <ide/Menus.h>
#include <ide/ToolsAPI.h>

namespace IdeTest {

using namespace ToolsAPI;

// A module that is nothing but a file name. The private destructor rules out stack objects and a
// plain delete by users, so instances live in a TInterfacePtr.
class FakeProject final : public TInterfacedObject<IOTAProject> {
public:
  explicit FakeProject(std::string aFileName) : mFileName(std::move(aFileName)) {}
  std::string FileName() override { return mFileName; }

protected:
  TIdeRelease InterfaceRelease() const noexcept override { return BuildRelease; }

private:
  ~FakeProject() override = default;
  std::string mFileName;
};

// A project group; its ActiveProject raises when no active project is given and aRaises is set.
class FakeGroup final : public TInterfacedObject<IOTAProjectGroup> {
public:
  FakeGroup(TInterfacePtr<IOTAProject> aActive, bool aRaises)
      : mActive(std::move(aActive)), mRaises(aRaises) {}
  std::string FileName() override { return "/work/Group.groupproj"; }
  // The group holds either its active project alone or nothing, so the count follows from mActive.
  std::int32_t ProjectCount() override { return mActive ? 1 : 0; }
  // The index is ignored: whatever is asked for, the answer is the active project, or null if
  // there is none.
  TInterfacePtr<IOTAProject> Projects(std::int32_t) override { return mActive; }
  // Offers callers three outcomes: an exception, null, or a project. The flag is tested first, so
  // when it is set mActive is not consulted.
  TInterfacePtr<IOTAProject> ActiveProject() override {
    if (mRaises) {
      throw rtl::Exception("no active project");
    }
    return mActive;
  }

protected:
  TIdeRelease InterfaceRelease() const noexcept override { return BuildRelease; }

private:
  ~FakeGroup() override = default;
  TInterfacePtr<IOTAProject> mActive;
  bool mRaises;
};

// The services root with every service the IDE units use. Publishes itself as BorlandIDEServices
// and records message boxes while it lives.
class FakeIde final : public TInterfacedObject<IBorlandIDEServices, IOTAModuleServices, IOTAServices,
                                               INTAServices, IOTAMessageServices> {
public:
  static TInterfacePtr<FakeIde> Create(bool aWithProjectMenu = true) {
    TInterfacePtr<FakeIde> ide(new FakeIde(aWithProjectMenu));
    // FakeIde has several interface bases, so the cast selects the one the global is declared for.
    // A later Create takes the global over while the earlier object may still live.
    BorlandIDEServices = static_cast<IBorlandIDEServices*>(ide.get());
    return ide;
  }

  // Modules.
  std::int32_t ModuleCount() override { return static_cast<std::int32_t>(mModules.size()); }
  // at() throws std::out_of_range for a bad index; a negative one turns into a huge unsigned value
  // and is caught as well.
  TInterfacePtr<IOTAModule> Modules(std::int32_t aIndex) override { return mModules.at(aIndex); }
  TInterfacePtr<IOTAModule> FindModule(const std::string& aFileName) override {
    for (const auto& m : mModules) {
      // Names are compared as exact text and the first match wins, so a second module opened under
      // the same name is never returned.
      if (m->FileName() == aFileName) {
        return m;
      }
    }
    return nullptr;
  }
  // The list and the caller share one object, so the project outlives CloseAll for as long as the
  // caller holds it.
  TInterfacePtr<IOTAProject> OpenProject(const std::string& aFileName) {
    TInterfacePtr<IOTAProject> project(new FakeProject(aFileName));
    mModules.push_back(project);
    return project;
  }
  // Adds only the group. Its active project does not appear among the modules unless it came from
  // OpenProject.
  void OpenGroup(TInterfacePtr<IOTAProject> aActive, bool aRaises) {
    mModules.push_back(TInterfacePtr<IOTAModule>(new FakeGroup(std::move(aActive), aRaises)));
  }
  void CloseAll() { mModules.clear(); }

  // Notifiers.
  std::int32_t AddNotifier(const TInterfacePtr<IOTAIDENotifier>& aNotifier) override {
    mNotifiers[mNextIndex] = aNotifier;
    // Indexes count up from 0 and are not reused after a removal, so an old index can never hit a
    // newer notifier.
    return mNextIndex++;
  }
  void RemoveNotifier(std::int32_t aIndex) override {
    // Counted even when the index is unknown and erase does nothing, so a test can tell a double
    // removal: removing 0 twice gives 2.
    ++mRemoveCalls;
    mNotifiers.erase(aIndex);
  }
  std::size_t NotifierCount() const { return mNotifiers.size(); }
  int RemoveCalls() const { return mRemoveCalls; }
  // Runs a compile the way the IDE does; returns whether it was cancelled.
  bool Compile(const TInterfacePtr<IOTAProject>& aProject, bool aCancelIn = false) {
    // One flag passes through the notifiers in index order, and each may set or clear what the one
    // before left. AfterCompile follows for all of them even after a cancel, then with false. An
    // exception from BeforeCompile leaves at once, without any AfterCompile. A notifier must not
    // remove itself during these calls, since erasing the current map entry invalidates the loop's
    // iterator.
    bool cancel = aCancelIn;
    for (auto& [index, notifier] : mNotifiers) {
      notifier->BeforeCompile(aProject, cancel);
    }
    for (auto& [index, notifier] : mNotifiers) {
      notifier->AfterCompile(!cancel);
    }
    return cancel;
  }

  // Main menu and message view.
  Vcl::TMainMenu* MainMenu() override { return mMainMenu.get(); }
  void AddTitleMessage(const std::string& aMessage) override { mMessages.push_back(aMessage); }
  const std::vector<std::string>& Messages() const { return mMessages; }
  const std::vector<std::string>& Boxes() const { return mBoxes; }

  // The top-level item with this caption, or nullptr.
  Vcl::TMenuItem* TopItem(const std::string& aCaption) const {
    Vcl::TMenuItem* items = mMainMenu->ItemsRead();
    for (std::int32_t i = 0; i < items->CountRead(); ++i) {
      // Compares the caption, such as "File", and not the component name "FileMenu".
      if (items->ItemsRead(i)->CaptionRead() == aCaption) {
        return items->ItemsRead(i);
      }
    }
    return nullptr;
  }
  std::vector<std::string> TopCaptions() const {
    std::vector<std::string> captions;
    Vcl::TMenuItem* items = mMainMenu->ItemsRead();
    for (std::int32_t i = 0; i < items->CountRead(); ++i) {
      captions.push_back(items->ItemsRead(i)->CaptionRead());
    }
    return captions;
  }

  // From now on the IDE answers with another release's identifiers.
  void ServeRelease(TIdeRelease aRelease) { mRelease = aRelease; }

protected:
  // Reads the member instead of the constant used by the other fakes, which is what lets
  // ServeRelease change the answer on a live object.
  TIdeRelease InterfaceRelease() const noexcept override { return mRelease; }

private:
  explicit FakeIde(bool aWithProjectMenu) : mMainMenu(std::make_unique<Vcl::TMainMenu>(nullptr)) {
    for (const char* name : {"FileMenu", "ProjectMenu", "RunMenu"}) {
      // Owned by the main menu, which frees it; nothing here keeps the pointer.
      auto* item = new Vcl::TMenuItem(mMainMenu.get());
      // Without a project menu the item keeps its place but gets a near-miss name, so the menu
      // still has three entries and only a search for the exact name fails.
      item->NameWrite(aWithProjectMenu || std::string(name) != "ProjectMenu" ? name : "ProjectsMenu");
      // Cuts off the last four characters: "FileMenu" becomes "File". It works on the loop's name,
      // so the middle caption is "Project" in both variants.
      item->CaptionWrite(std::string(name).substr(0, std::string(name).size() - 4));
      mMainMenu->ItemsRead()->Add(item);
    }
    mPreviousHandler =
        Vcl::SetShowMessageHandler([this](const std::string& aText) { mBoxes.push_back(aText); });
  }
  ~FakeIde() override {
    // Runs before the members are destroyed. A notifier freed with mNotifiers that shows a message
    // box therefore reaches the previous handler and not mBoxes, which is already gone by then.
    Vcl::SetShowMessageHandler(mPreviousHandler);
    // Clears the global only if it still points here, so the end of an older instance does not
    // unpublish a newer one.
    if (BorlandIDEServices == static_cast<IBorlandIDEServices*>(this)) {
      BorlandIDEServices = nullptr;
    }
  }

  std::vector<TInterfacePtr<IOTAModule>> mModules;
  std::map<std::int32_t, TInterfacePtr<IOTAIDENotifier>> mNotifiers;
  TIdeRelease mRelease = BuildRelease;
  std::int32_t mNextIndex = 0;
  int mRemoveCalls = 0;
  std::unique_ptr<Vcl::TMainMenu> mMainMenu;
  std::vector<std::string> mMessages;
  std::vector<std::string> mBoxes;
  Vcl::TShowMessageHandler mPreviousHandler;
};

} // namespace IdeTest
