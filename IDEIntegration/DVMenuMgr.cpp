// The ".NET" menu after the IDE's Project menu, its handlers, and the package's registration.
#include "DVMenuMgr.h"

#include <exception>
#include <utility>

#include <rtl/Exception.h>

#include "DVActions.h"
#include "DVGenerator.h"
#include "DVIdeNotifier.h"
#include "DVLog.h"
#include "DVOTAPI.h"
#include "DVPaths.h"
#include "DVServices.h"
#include "Oxbrel.Duvolen.Middle.h"

namespace IDEIntegration {

using namespace ToolsAPI;
using NET::Wrapforge::DelphiIdeWithDvp;

TDVMenuMgr* gMenuMgr = nullptr;
std::int32_t gIdeNotifierIndex = -1;

namespace {

constexpr const char* ProjectMenuName = "ProjectMenu";

// One command on a fresh generator for the current project, freed on every path.
template <class F> void OnCurrentGenerator(F&& aAction) {
  UseAndFree(TDVOTAPI::GetDvGen({}), aAction);
}

} // namespace

void TDVMenuMgr::Free() {
  try {
    UnregisterIDEMenu();
  } catch (...) {
    // The menu must not outlive the manager whose handlers it calls: freeing the item also takes
    // it out of the main menu.
    delete mNetMenu;
    delete this;
    throw;
  }
  delete this;
}

Vcl::TMenuItem* TDVMenuMgr::AddMenuItem(const std::string& aCaption, THandler aHandler) {
  auto* item = new Vcl::TMenuItem(mNetMenu);
  item->CaptionWrite(aCaption);
  if (aHandler != nullptr) {
    item->OnClickWrite([this, aHandler](Vcl::TObject* aSender) { (this->*aHandler)(aSender); });
  }
  mNetMenu->Add(item);
  return item;
}

void TDVMenuMgr::RegisterIDEMenu() {
  TDVLog::Enter("RegisterIDEMenu");
  if (mNetMenu != nullptr) {
    return;
  }
  Vcl::TMainMenu* mainMenu = IdeService<INTAServices>()->MainMenu();
  Vcl::TMenuItem* topItems = mainMenu->ItemsRead();
  const std::int32_t count = topItems->CountRead();
  for (std::int32_t i = 0; i < count; ++i) {
    if (topItems->ItemsRead(i)->NameRead() != ProjectMenuName) {
      continue;
    }
    mNetMenu = new Vcl::TMenuItem(mainMenu);
    mNetMenu->CaptionWrite(".NET");
    mNetMenu->OnClickWrite([this](Vcl::TObject* aSender) { MenuOpen(aSender); });
    topItems->Insert(i + 1, mNetMenu);
    mAllAsmsMenu = AddMenuItem("All Assemblies", &TDVMenuMgr::AllAsmsClick);
    mGacAsmsMenu = AddMenuItem("GAC Assemblies", &TDVMenuMgr::GacAsmsClick);
    mUserAsmsMenu = AddMenuItem("User Assemblies", &TDVMenuMgr::UserAsmsClick);
    AddMenuItem(Vcl::TMenuItem::LineCaption, nullptr);
    mUsedTypesMenu = AddMenuItem("Used Types", &TDVMenuMgr::UsedTypesClick);
    AddMenuItem(Vcl::TMenuItem::LineCaption, nullptr);
    mGenerateNowMenu = AddMenuItem("Generate Now", &TDVMenuMgr::GenerateNowClick);
    mAutoGenerateMenu = AddMenuItem("Auto Generate", &TDVMenuMgr::AutoGenerateClick);
    AddMenuItem(Vcl::TMenuItem::LineCaption, nullptr);
    mAboutMenu = AddMenuItem("About Duvolen", &TDVMenuMgr::AboutClick);
    break;
  }
  TDVLog::Exit("RegisterIDEMenu");
}

void TDVMenuMgr::UnregisterIDEMenu() {
  TDVLog::Enter("UnregisterIDEMenu");
  if (mNetMenu == nullptr) {
    TDVLog::Exit("UnregisterIDEMenu (nil)");
    return;
  }
  IdeService<INTAServices>()->MainMenu()->ItemsRead()->Remove(mNetMenu);
  delete mNetMenu;
  mNetMenu = nullptr;
  TDVLog::Exit("UnregisterIDEMenu");
}

void TDVMenuMgr::MenuOpen(Vcl::TObject* /*aSender*/) {
  TDVLog::Enter("MenuOpen");
  const std::string path = TDVOTAPI::GetDvpPN();
  const bool net = Oxbrel::Duvolen::TMiddle::DotNetIsInstalled();
  const bool named = !path.empty();
  const bool present = named && FileExists(path);
  for (Vcl::TMenuItem* item : {mAllAsmsMenu, mGacAsmsMenu, mUserAsmsMenu, mUsedTypesMenu}) {
    item->EnabledWrite(named && net);
  }
  mGenerateNowMenu->EnabledWrite(present && net);
  mAutoGenerateMenu->EnabledWrite(present && net);
  if (mAutoGenerateMenu->EnabledRead()) {
    // The mark shows the value read before the generator is released, also when the release fails.
    UseAndFree(TDVOTAPI::GetDvGen(path),
               [this](DelphiIdeWithDvp& aGen) { mAutoGenerateMenu->CheckedWrite(aGen.GetAutoGenerate()); });
  } else {
    // A disabled "Auto Generate" always shows its check mark.
    mAutoGenerateMenu->CheckedWrite(true);
  }
  TDVLog::Exit("MenuOpen");
}

void TDVMenuMgr::AllAsmsClick(Vcl::TObject* /*aSender*/) {
  TDVActions::ShowAllAsms(TDVOTAPI::GetDvGen({}));
}

void TDVMenuMgr::GacAsmsClick(Vcl::TObject* /*aSender*/) {
  OnCurrentGenerator([](DelphiIdeWithDvp& aGen) { aGen.ShowGacAsms(); });
}

void TDVMenuMgr::UserAsmsClick(Vcl::TObject* /*aSender*/) {
  OnCurrentGenerator([](DelphiIdeWithDvp& aGen) { aGen.ShowUserAsms(); });
}

void TDVMenuMgr::UsedTypesClick(Vcl::TObject* /*aSender*/) {
  OnCurrentGenerator([](DelphiIdeWithDvp& aGen) { aGen.ShowUsedTypes(); });
}

void TDVMenuMgr::GenerateNowClick(Vcl::TObject* /*aSender*/) {
  OnCurrentGenerator([](DelphiIdeWithDvp& aGen) { aGen.ShowAndGenerate(); });
}

void TDVMenuMgr::AutoGenerateClick(Vcl::TObject* /*aSender*/) {
  OnCurrentGenerator([this](DelphiIdeWithDvp& aGen) {
    aGen.SetAutoGenerate(!mAutoGenerateMenu->CheckedRead());
    // The value read back, not the value sent.
    mAutoGenerateMenu->CheckedWrite(aGen.GetAutoGenerate());
  });
}

void TDVMenuMgr::AboutClick(Vcl::TObject* /*aSender*/) {
  TDVActions::About();
}

void Register() {
  TDVLog::Enter("Register");
  if (gMenuMgr == nullptr) {
    throw rtl::Exception("Register called before the package was initialized");
  }
  gMenuMgr->RegisterIDEMenu();
  const TInterfacePtr<IOTAServices> services = IdeService<IOTAServices>();
  if (gIdeNotifierIndex == -1) {
    const TInterfacePtr<IOTAIDENotifier> notifier(new TDVIdeNotifier);
    gIdeNotifierIndex = services->AddNotifier(notifier);
  }
  TDVLog::Exit("Register");
}

void InitializeDVMenuMgrUnit() {
  TDVLog::Enter("Initialization--------------------------------------");
  gMenuMgr = new TDVMenuMgr;
  try {
    TDVLog::Exit("Initialization");
  } catch (...) {
    // The finalization does not run for a start that failed: the manager (still without a menu)
    // goes here.
    delete std::exchange(gMenuMgr, nullptr);
    throw;
  }
}

void FinalizeDVMenuMgrUnit() {
  // Everything the package put into the IDE is taken out, also when a step fails (a log line that
  // cannot be written, a service that the IDE refuses): the IDE must not keep a menu or a notifier
  // whose code goes with the package. The first error then reaches the IDE.
  std::exception_ptr error;
  auto step = [&error](auto&& aStep) {
    try {
      aStep();
    } catch (...) {
      if (!error) {
        error = std::current_exception();
      }
    }
  };
  step([] { TDVLog::Enter("Finalization"); });
  step([] {
    const TInterfacePtr<IOTAServices> services = IdeService<IOTAServices>();
    if (gIdeNotifierIndex != -1) {
      services->RemoveNotifier(gIdeNotifierIndex);
      gIdeNotifierIndex = -1;
    }
  });
  step([] {
    if (TDVMenuMgr* menuMgr = std::exchange(gMenuMgr, nullptr)) {
      menuMgr->Free();
    }
  });
  if (error) {
    std::rethrow_exception(error);
  }
  TDVLog::Exit("Finalization");
}

} // namespace IDEIntegration
