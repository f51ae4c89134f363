// The host's IDE: services, modules, notifiers, main menu, message view and message boxes.
#include "HostIde.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace DuvolenIde {

using namespace ToolsAPI;

std::optional<TIdeRelease> ParseReleaseName(const std::string& aName) {
  if (aName == "10.1") {
    return TIdeRelease::R10_1;
  }
  if (aName == "XE") {
    return TIdeRelease::XE;
  }
  if (aName == "2009") {
    return TIdeRelease::R2009;
  }
  return std::nullopt;
}

std::string ReleaseName(TIdeRelease aRelease) {
  switch (aRelease) {
  case TIdeRelease::R10_1:
    return "10.1";
  case TIdeRelease::XE:
    return "XE";
  case TIdeRelease::R2009:
    return "2009";
  }
  return "?";
}

std::string ReleaseLibraryName(std::int32_t aRelease) {
  return "designide" + std::to_string(aRelease);
}

namespace {

std::string Absolute(const std::string& aFileName) {
  return std::filesystem::absolute(std::filesystem::path(aFileName)).lexically_normal().string();
}

class THostProject final : public TInterfacedObject<IOTAProject> {
public:
  THostProject(TIdeRelease aRelease, std::string aFileName)
      : mRelease(aRelease), mFileName(std::move(aFileName)) {}
  std::string FileName() override { return mFileName; }

private:
  TIdeRelease InterfaceRelease() const noexcept override { return mRelease; }
  TIdeRelease mRelease;
  std::string mFileName;
};

// What a project group knows, apart from the layout it is offered in.
struct TGroupState {
  std::string FileName;
  TActiveProjectMode Mode = TActiveProjectMode::None;
  TInterfacePtr<IOTAProject> Active;

  TInterfacePtr<IOTAProject> ActiveProject() const {
    if (Mode == TActiveProjectMode::Raises) {
      throw rtl::Exception(ActiveProjectErrorMsg);
    }
    return Active;
  }
  std::int32_t ProjectCount() const noexcept { return Active ? 1 : 0; }
  TInterfacePtr<IOTAProject> Projects(std::int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= ProjectCount()) {
      throw rtl::Exception("Project index out of range");
    }
    return Active;
  }
};

// A project group in the layout of Face (IOTAProjectGroup_XE or IOTAProjectGroup_2009).
template <class Face> class THostGroup final : public TInterfacedObject<Face> {
public:
  THostGroup(TIdeRelease aRelease, TGroupState aState) : mRelease(aRelease), mState(std::move(aState)) {}
  std::string FileName() override { return mState.FileName; }
  std::int32_t ProjectCount() override { return mState.ProjectCount(); }
  TInterfacePtr<IOTAProject> Projects(std::int32_t aIndex) override { return mState.Projects(aIndex); }
  TInterfacePtr<IOTAProject> ActiveProject() override { return mState.ActiveProject(); }
  TGroupState& State() noexcept { return mState; }

private:
  TIdeRelease InterfaceRelease() const noexcept override { return mRelease; }
  TIdeRelease mRelease;
  TGroupState mState;
};

constexpr const char* IdeClosedMsg = "The IDE has closed";

class THostServices final : public TInterfacedObject<IBorlandIDEServices, IOTAServices, INTAServices,
                                                     IOTAModuleServices, IOTAMessageServices> {
public:
  explicit THostServices(THostIde& aIde) : mIde(&aIde), mRelease(aIde.Release()) {}
  void Detach() noexcept { mIde = nullptr; }

  std::int32_t AddNotifier(const TInterfacePtr<IOTAIDENotifier>& aNotifier) override {
    return Ide().AddNotifier(aNotifier);
  }
  void RemoveNotifier(std::int32_t aIndex) override { Ide().RemoveNotifier(aIndex); }
  Vcl::TMainMenu* MainMenu() override { return Ide().MainMenu(); }
  std::int32_t ModuleCount() override { return Ide().ModuleCount(); }
  TInterfacePtr<IOTAModule> Modules(std::int32_t aIndex) override { return Ide().Module(aIndex); }
  TInterfacePtr<IOTAModule> FindModule(const std::string& aFileName) override {
    return Ide().FindModule(aFileName);
  }
  void AddTitleMessage(const std::string& aMessage) override { Ide().AddTitleMessage(aMessage); }

private:
  TIdeRelease InterfaceRelease() const noexcept override { return mRelease; }
  THostIde& Ide() const {
    if (mIde == nullptr) {
      throw rtl::Exception(IdeClosedMsg);
    }
    return *mIde;
  }
  THostIde* mIde;
  TIdeRelease mRelease;
};

std::string Flag(bool aValue) {
  return aValue ? "true" : "false";
}

} // namespace

TInterfacePtr<IBorlandIDEServices> MakeServices(THostIde& aIde) {
  return new THostServices(aIde);
}

struct THostIde::TModuleEntry {
  std::string Shown;
  std::string FileName;
  TInterfacePtr<IOTAModule> Module;
  TGroupState* Group = nullptr; // set for a project group
};

THostIde::THostIde(const TOptions& aOptions, TTranscript& aOut) : mOptions(aOptions), mOut(aOut) {
  BuildMainMenu();
  mServices = MakeServices(*this);
}

THostIde::~THostIde() {
  static_cast<THostServices*>(mServices.get())->Detach();
  DropNotifiers();
  mModules.clear();
}

void THostIde::BuildMainMenu() {
  struct TTopItem {
    const char* Caption;
    const char* Name;
  };
  static constexpr TTopItem items[] = {
      {"File", "FileMenu"},       {"Edit", "EditMenu"}, {"Search", "SearchMenu"}, {"View", "ViewMenu"},
      {"Project", "ProjectMenu"}, {"Run", "RunMenu"},   {"Tools", "ToolsMenu"},   {"Help", "HelpMenu"}};
  mMainMenu = std::make_unique<Vcl::TMainMenu>(nullptr);
  mMainMenu->NameWrite("MainMenu1");
  mOwnItems.push_back(mMainMenu.get());
  mOwnItems.push_back(mMainMenu->ItemsRead());
  for (const TTopItem& top : items) {
    if (!mOptions.ProjectMenu && std::string(top.Name) == "ProjectMenu") {
      continue;
    }
    auto* item = new Vcl::TMenuItem(mMainMenu.get());
    item->CaptionWrite(top.Caption);
    item->NameWrite(top.Name);
    mMainMenu->ItemsRead()->Add(item);
    mOwnItems.push_back(item);
  }
}

std::vector<THostIde::TModuleEntry>::iterator THostIde::FindEntry(const std::string& aAbsolute) {
  return std::find_if(mModules.begin(), mModules.end(),
                      [&](const TModuleEntry& aEntry) { return aEntry.FileName == aAbsolute; });
}

TInterfacePtr<IOTAProject> THostIde::OpenProject(const std::string& aFileName) {
  const std::string file = Absolute(aFileName);
  if (FindEntry(file) != mModules.end()) {
    throw std::invalid_argument("already open: " + aFileName);
  }
  if (NotifyFile(TOTAFileNotification::FileOpening, file)) {
    return nullptr;
  }
  TInterfacePtr<IOTAProject> project = new THostProject(mOptions.Release, file);
  mModules.push_back({aFileName, file, project, nullptr});
  return project;
}

void THostIde::OpenGroup(const std::string& aFileName, TActiveProjectMode aMode,
                         const std::string& aActiveFileName) {
  const std::string file = Absolute(aFileName);
  if (FindEntry(file) != mModules.end()) {
    throw std::invalid_argument("already open: " + aFileName);
  }
  if (aMode == TActiveProjectMode::Project && Absolute(aActiveFileName) == file) {
    throw std::invalid_argument("a group cannot be its own active project");
  }
  if (NotifyFile(TOTAFileNotification::FileOpening, file)) {
    return;
  }
  TGroupState state{file, aMode, nullptr};
  const auto place = mModules.size();
  TInterfacePtr<IOTAModule> group;
  TGroupState* stored = nullptr;
  if (mOptions.Release == TIdeRelease::R2009) {
    auto* object = new THostGroup<IOTAProjectGroup_2009>(mOptions.Release, std::move(state));
    group = object;
    stored = &object->State();
  } else {
    auto* object = new THostGroup<IOTAProjectGroup_XE>(mOptions.Release, std::move(state));
    group = object;
    stored = &object->State();
  }
  mModules.push_back({aFileName, file, group, stored});
  if (aMode == TActiveProjectMode::Project) {
    const auto active = FindEntry(Absolute(aActiveFileName));
    TInterfacePtr<IOTAModule> activeModule;
    if (active != mModules.end()) {
      activeModule = active->Module;
    } else {
      activeModule = OpenProject(aActiveFileName);
    }
    void* face = QueryByIID(activeModule.get(), IOTAProject::ForRelease(mOptions.Release));
    if (face == nullptr) {
      mModules.erase(mModules.begin() + static_cast<std::ptrdiff_t>(place));
      throw std::invalid_argument("not a project: " + aActiveFileName);
    }
    mModules[place].Group->Active = TInterfacePtr<IOTAProject>::Adopt(static_cast<IOTAProject*>(face));
  }
}

void THostIde::CloseModule(const std::string& aFileName) {
  const std::string file = Absolute(aFileName);
  auto entry = FindEntry(file);
  if (entry == mModules.end()) {
    throw std::invalid_argument("not open: " + aFileName);
  }
  NotifyFile(TOTAFileNotification::FileClosing, file);
  const TInterfacePtr<IOTAModule> closing = entry->Module;
  mModules.erase(entry);
  // A group loses its active project when that project closes.
  for (TModuleEntry& other : mModules) {
    if (other.Group != nullptr && other.Group->Active &&
        static_cast<IOTAModule*>(other.Group->Active.get()) == closing.get()) {
      other.Group->Active = nullptr;
      if (other.Group->Mode == TActiveProjectMode::Project) {
        other.Group->Mode = TActiveProjectMode::None;
      }
    }
  }
}

std::int32_t THostIde::ModuleCount() {
  return static_cast<std::int32_t>(mModules.size());
}

TInterfacePtr<IOTAModule> THostIde::Module(std::int32_t aIndex) {
  if (aIndex < 0 || aIndex >= ModuleCount()) {
    throw rtl::Exception("Module index out of range (" + std::to_string(aIndex) + ")");
  }
  return mModules[static_cast<std::size_t>(aIndex)].Module;
}

TInterfacePtr<IOTAModule> THostIde::FindModule(const std::string& aFileName) {
  const auto entry = FindEntry(Absolute(aFileName));
  return entry == mModules.end() ? nullptr : entry->Module;
}

std::string THostIde::ShownName(const TInterfacePtr<IOTAProject>& aProject) {
  for (const TModuleEntry& entry : mModules) {
    if (entry.Module.get() == static_cast<IOTAModule*>(aProject.get())) {
      return entry.Shown;
    }
  }
  return aProject ? aProject->FileName() : std::string();
}

std::vector<std::string> THostIde::DescribeModules() {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < mModules.size(); ++i) {
    const TModuleEntry& entry = mModules[i];
    std::string line = std::to_string(i) + ": ";
    if (entry.Group == nullptr) {
      line += "project " + entry.Shown;
    } else {
      line += "group " + entry.Shown;
      switch (entry.Group->Mode) {
      case TActiveProjectMode::None:
        line += ", no active project";
        break;
      case TActiveProjectMode::Raises:
        line += ", active project raises";
        break;
      case TActiveProjectMode::Project:
        for (const TModuleEntry& project : mModules) {
          if (project.Module.get() == static_cast<IOTAModule*>(entry.Group->Active.get())) {
            line += ", active project " + project.Shown;
          }
        }
        break;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

TInterfacePtr<IOTAProject> THostIde::DefaultProject() {
  for (const TModuleEntry& entry : mModules) {
    if (entry.Group != nullptr) {
      return entry.Group->Mode == TActiveProjectMode::Raises ? nullptr : entry.Group->Active;
    }
  }
  for (const TModuleEntry& entry : mModules) {
    if (void* face = QueryByIID(entry.Module.get(), IOTAProject::ForRelease(mOptions.Release))) {
      return TInterfacePtr<IOTAProject>::Adopt(static_cast<IOTAProject*>(face));
    }
  }
  return nullptr;
}

std::int32_t THostIde::AddNotifier(const TInterfacePtr<IOTAIDENotifier>& aNotifier) {
  if (!aNotifier) {
    throw rtl::Exception("AddNotifier: the notifier is nil");
  }
  mNotifiers.push_back(aNotifier);
  return static_cast<std::int32_t>(mNotifiers.size() - 1);
}

void THostIde::RemoveNotifier(std::int32_t aIndex) {
  if (aIndex < 0 || aIndex >= static_cast<std::int32_t>(mNotifiers.size()) ||
      !mNotifiers[static_cast<std::size_t>(aIndex)]) {
    // Nothing to drop; shown, since a package that does this has lost track of its notifier.
    mOut.Line("RemoveNotifier " + std::to_string(aIndex) + ": no such notifier");
    return;
  }
  // Moved out first, so that the notifier's destructor finds the list consistent.
  TInterfacePtr<IOTAIDENotifier> dropped = std::move(mNotifiers[static_cast<std::size_t>(aIndex)]);
  mNotifiers[static_cast<std::size_t>(aIndex)] = nullptr;
}

std::vector<std::int32_t> THostIde::NotifierIndices() {
  std::vector<std::int32_t> indices;
  for (std::size_t i = 0; i < mNotifiers.size(); ++i) {
    if (mNotifiers[i]) {
      indices.push_back(static_cast<std::int32_t>(i));
    }
  }
  return indices;
}

std::int32_t THostIde::DropNotifiers() {
  std::int32_t dropped = 0;
  for (std::int32_t index : NotifierIndices()) {
    RemoveNotifier(index);
    ++dropped;
  }
  return dropped;
}

bool THostIde::NotifyFile(TOTAFileNotification aCode, const std::string& aFileName) {
  static constexpr const char* names[] = {"FileOpening", "FileOpened", "FileClosing"};
  const char* name = names[static_cast<int>(aCode)];
  bool anyCancel = false;
  for (std::int32_t index : NotifierIndices()) {
    const TInterfacePtr<IOTAIDENotifier> notifier = mNotifiers[static_cast<std::size_t>(index)];
    bool cancel = false;
    try {
      notifier->FileNotification(aCode, aFileName, cancel);
    } catch (...) {
      ReportException(std::string(name) + " of notifier " + std::to_string(index));
    }
    if (cancel) {
      mOut.Line("notifier " + std::to_string(index) + " cancelled " + name);
      anyCancel = true;
    }
  }
  return anyCancel && aCode == TOTAFileNotification::FileOpening;
}

void THostIde::Compile(const TInterfacePtr<IOTAProject>& aProject, const std::string& aShownName,
                       bool aPresetCancel) {
  bool cancelled = false;
  for (std::int32_t index : NotifierIndices()) {
    const TInterfacePtr<IOTAIDENotifier> notifier = mNotifiers[static_cast<std::size_t>(index)];
    bool cancel = aPresetCancel;
    try {
      notifier->BeforeCompile(aProject, cancel);
    } catch (...) {
      // A hook that fails cannot vouch for the compile.
      ReportException("BeforeCompile of notifier " + std::to_string(index));
      cancel = true;
    }
    mOut.Line("notifier " + std::to_string(index) + ": BeforeCompile cancel " + Flag(aPresetCancel) + " -> " +
              Flag(cancel));
    cancelled = cancelled || cancel;
  }
  mOut.Line(cancelled ? "compile of " + aShownName + " cancelled" : "compiled " + aShownName);
  for (std::int32_t index : NotifierIndices()) {
    const TInterfacePtr<IOTAIDENotifier> notifier = mNotifiers[static_cast<std::size_t>(index)];
    try {
      notifier->AfterCompile(!cancelled);
    } catch (...) {
      ReportException("AfterCompile of notifier " + std::to_string(index));
    }
    mOut.Line("notifier " + std::to_string(index) + ": AfterCompile succeeded " + Flag(!cancelled));
  }
}

std::vector<std::string> THostIde::RemoveForeignMenuItems() {
  std::vector<std::string> removed;
  const auto own = [this](const Vcl::TComponent* aComponent) {
    return std::find(mOwnItems.begin(), mOwnItems.end(), aComponent) != mOwnItems.end();
  };
  // Looked for in the order the host built its menu, so that the report's order is fixed.
  const auto findForeign = [&]() -> Vcl::TComponent* {
    for (const Vcl::TComponent* component : mOwnItems) {
      for (std::int32_t i = 0; i < component->ComponentCountRead(); ++i) {
        if (!own(component->ComponentsRead(i))) {
          return component->ComponentsRead(i);
        }
      }
      if (const auto* item = dynamic_cast<const Vcl::TMenuItem*>(component)) {
        for (std::int32_t i = 0; i < item->CountRead(); ++i) {
          if (!own(item->ItemsRead(i))) {
            return item->ItemsRead(i);
          }
        }
      }
    }
    return nullptr;
  };
  while (Vcl::TComponent* foreign = findForeign()) {
    const auto* item = dynamic_cast<const Vcl::TMenuItem*>(foreign);
    removed.push_back(item != nullptr ? item->CaptionRead() : foreign->NameRead());
    delete foreign;
  }
  return removed;
}

void THostIde::AddTitleMessage(const std::string& aMessage) {
  std::lock_guard<std::mutex> lock(mMessageLock);
  mMessages.push_back(aMessage);
}

std::vector<std::string> THostIde::Messages() {
  std::lock_guard<std::mutex> lock(mMessageLock);
  return mMessages;
}

void THostIde::ShowMessage(const std::string& aText) {
  {
    std::lock_guard<std::mutex> lock(mMessageLock);
    mBoxes.push_back(aText);
  }
  mOut.Line("message box:");
  for (const std::string& line : MessageBoxLines(aText)) {
    mOut.Line(line.empty() ? "|" : "| " + line);
  }
}

std::vector<std::string> THostIde::MessageBoxes() {
  std::lock_guard<std::mutex> lock(mMessageLock);
  return mBoxes;
}

void THostIde::ReportException(const std::string& aWhere) {
  mOut.Line("exception in " + aWhere + ": " + DescribeCurrentException());
}

std::string VisibleLineBreaks(const std::string& aText) {
  std::string shown;
  for (const char c : aText) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::vector<std::string> MessageBoxLines(const std::string& aText) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = aText.find("\r\n", start);
    lines.push_back(VisibleLineBreaks(aText.substr(start, end == std::string::npos ? end : end - start)));
    if (end == std::string::npos) {
      return lines;
    }
    start = end + 2;
  }
}

} // namespace DuvolenIde
