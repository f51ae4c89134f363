// A small package that exercises the host the way a real one does: a menu after "ProjectMenu", an
// IDE notifier, message boxes and message-view lines. Its behaviour is steered by the names of the
// files it is given and by a few environment variables, so that one build covers every case.
//
//   DUVOLEN_PROBE_FAIL_INIT   initialization raises; with the value "late" it registers its
//                             notifier first and leaves it behind
//   DUVOLEN_PROBE_LEAK        finalization leaves the menu and the notifier behind
//   DUVOLEN_PROBE_REMOVE_TWICE  finalization removes its notifier twice
//   DUVOLEN_PROBE_MENU        "raise": opening the menu raises after its items' states are set;
//                             "disabled": the menu is disabled
//   project files named "*cancel*" are cancelled by BeforeCompile, "*raise*" make it raise;
//   a file named "*refuse*" is refused by FileNotification.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <ide/Dialogs.h>
#include <ide/Menus.h>
#include <ide/Package.h>
#include <ide/ToolsAPI.h>

namespace {

using namespace ToolsAPI;

bool Has(const std::string& aText, const char* aPart) {
  return aText.find(aPart) != std::string::npos;
}

std::string BaseName(const std::string& aPath) {
  return std::filesystem::path(aPath).filename().string();
}

template <class I> TInterfacePtr<I> Service() {
  return InterfaceCast<I>(BorlandIDEServices);
}

// The project the IDE regards as current: the group's active project, or the first project.
std::string CurrentProjectText() {
  const auto modules = Service<IOTAModuleServices>();
  for (std::int32_t i = 0; i < modules->ModuleCount(); ++i) {
    TInterfacePtr<IOTAProjectGroup> group;
    if (Supports(modules->Modules(i), group)) {
      try {
        const TInterfacePtr<IOTAProject> active = group->ActiveProject();
        return active ? BaseName(active->FileName()) + " (of " + std::to_string(group->ProjectCount()) + ")"
                      : "none";
      } catch (const rtl::Exception& error) {
        return std::string("ActiveProject raised: ") + error.what();
      }
    }
  }
  for (std::int32_t i = 0; i < modules->ModuleCount(); ++i) {
    TInterfacePtr<IOTAProject> project;
    if (Supports(modules->Modules(i), project)) {
      return BaseName(project->FileName());
    }
  }
  return "none";
}

class TProbeNotifier final : public TNotifierObject<IOTAIDENotifier> {
public:
  ~TProbeNotifier() override { Vcl::ShowMessage("probe notifier freed"); }

  void FileNotification(TOTAFileNotification aCode, const std::string& aFileName, bool& aCancel) override {
    if (aCode == TOTAFileNotification::FileOpening && Has(BaseName(aFileName), "refuse")) {
      aCancel = true;
    }
  }
  void BeforeCompile(const TInterfacePtr<IOTAProject>& aProject, bool& aCancel) override {
    const std::string name = BaseName(aProject->FileName());
    Service<IOTAMessageServices>()->AddTitleMessage("BeforeCompile " + name + " cancel arrived " +
                                                    (aCancel ? "true" : "false"));
    if (Has(name, "raise")) {
      throw rtl::Exception("probe BeforeCompile raised");
    }
    aCancel = Has(name, "cancel");
  }
  void AfterCompile(bool aSucceeded) override {
    Service<IOTAMessageServices>()->AddTitleMessage(std::string("AfterCompile ") +
                                                    (aSucceeded ? "succeeded" : "failed"));
  }
};

Vcl::TMenuItem* gProbeMenu = nullptr;
std::int32_t gNotifierIndex = -1;

Vcl::TMenuItem* AddItem(const std::string& aCaption, Vcl::TNotifyEvent aClick) {
  auto* item = new Vcl::TMenuItem(gProbeMenu);
  item->CaptionWrite(aCaption);
  item->OnClickWrite(std::move(aClick));
  gProbeMenu->Add(item);
  return item;
}

void BuildMenu() {
  Vcl::TMainMenu* mainMenu = Service<INTAServices>()->MainMenu();
  Vcl::TMenuItem* top = mainMenu->ItemsRead();
  for (std::int32_t i = 0; i < top->CountRead(); ++i) {
    if (top->ItemsRead(i)->NameRead() != "ProjectMenu") {
      continue;
    }
    gProbeMenu = new Vcl::TMenuItem(mainMenu);
    gProbeMenu->CaptionWrite("Probe");
    top->Insert(i + 1, gProbeMenu);
    Vcl::TMenuItem* show = AddItem(
        "Show Project", [](Vcl::TObject*) { Vcl::ShowMessage("current project: " + CurrentProjectText()); });
    Vcl::TMenuItem* toggle = AddItem("Toggle", [](Vcl::TObject* aSender) {
      auto* self = dynamic_cast<Vcl::TMenuItem*>(aSender);
      self->CheckedWrite(!self->CheckedRead());
    });
    AddItem(Vcl::TMenuItem::LineCaption, nullptr);
    AddItem("Fail", [](Vcl::TObject*) { throw rtl::Exception("probe click failed"); });
    // Opening the menu enables "Show Project" only while a module is open.
    const char* menuMode = std::getenv("DUVOLEN_PROBE_MENU");
    const std::string mode = menuMode != nullptr ? menuMode : "";
    gProbeMenu->OnClickWrite([show, toggle, mode](Vcl::TObject*) {
      show->EnabledWrite(Service<IOTAModuleServices>()->ModuleCount() > 0);
      toggle->EnabledWrite(true);
      if (mode == "raise") {
        throw rtl::Exception("probe menu failed to open");
      }
    });
    gProbeMenu->EnabledWrite(mode != "disabled");
    return;
  }
}

} // namespace

extern "C" void DuvolenPackageInitialize() {
  const char* fail = std::getenv("DUVOLEN_PROBE_FAIL_INIT");
  if (fail == nullptr) {
    return;
  }
  if (std::string(fail) == "late") {
    Service<IOTAServices>()->AddNotifier(new TProbeNotifier);
  }
  throw rtl::Exception("probe initialization failed");
}

extern "C" void DuvolenPackageRegister() {
  if (gProbeMenu == nullptr) {
    BuildMenu();
  }
  const auto services = Service<IOTAServices>();
  if (gNotifierIndex == -1) {
    gNotifierIndex = services->AddNotifier(new TProbeNotifier);
  }
}

extern "C" void DuvolenPackageFinalize() {
  if (std::getenv("DUVOLEN_PROBE_LEAK") != nullptr) {
    return;
  }
  const auto services = Service<IOTAServices>();
  if (gNotifierIndex != -1) {
    services->RemoveNotifier(gNotifierIndex);
    if (std::getenv("DUVOLEN_PROBE_REMOVE_TWICE") != nullptr) {
      services->RemoveNotifier(gNotifierIndex);
    }
    gNotifierIndex = -1;
  }
  if (gProbeMenu != nullptr) {
    Service<INTAServices>()->MainMenu()->ItemsRead()->Remove(gProbeMenu);
    delete gProbeMenu;
    gProbeMenu = nullptr;
  }
}
