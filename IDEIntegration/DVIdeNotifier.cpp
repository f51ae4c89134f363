// The compile hook: before each compile, the class generator regenerates the project's units.
#include "DVIdeNotifier.h"

#include <exception>

#include <ide/Dialogs.h>
#include <rtl/Exception.h>

#include "DVGenerator.h"
#include "DVLog.h"
#include "DVOTAPI.h"
#include "DVPaths.h"
#include "DVServices.h"
#include "Oxbrel.Duvolen.Middle.h"

namespace IDEIntegration {

using namespace ToolsAPI;

namespace {

std::string MessageOf(const std::exception& aError) {
  if (const auto* rtlError = dynamic_cast<const rtl::Exception*>(&aError)) {
    return rtlError->Message();
  }
  return aError.what();
}

} // namespace

void TDVIdeNotifier::FileNotification(TOTAFileNotification /*aNotifyCode*/, const std::string& /*aFileName*/,
                                      bool& /*aCancel*/) {}

void TDVIdeNotifier::BeforeCompile(const TInterfacePtr<IOTAProject>& aProject, bool& aCancel) {
  TDVLog::Enter("BeforeCompile");
  aCancel = false;
  std::string error;
  bool failed = false;
  try {
    if (!Oxbrel::Duvolen::TMiddle::DotNetIsInstalled()) {
      // The compile goes ahead untouched; nothing more is logged.
      return;
    }
    // The project about to be compiled, which need not be the IDE's current one. Without a project
    // there is no generator file to look for.
    const std::string dvp = aProject ? DvpPathOf(aProject->FileName()) : std::string();
    if (FileExists(dvp)) {
      UseAndFree(TDVOTAPI::GetDvGen(dvp), [&](NET::Wrapforge::DelphiIdeWithDvp& aGen) {
        TDVLog::Enter("Setting OnMessage event.");
        aGen.OnOnMessageWrite([this](const std::string& aMsg) { OnMsg(aMsg); });
        TDVLog::Enter("Calling AutoGenerate method.");
        aCancel = !aGen.AutoGenerate();
      });
    }
  } catch (const std::exception& e) {
    failed = true;
    error = MessageOf(e);
  } catch (...) {
    failed = true;
    error = "Unknown error";
  }
  if (failed) {
    aCancel = true;
    Vcl::ShowMessage(std::string(BeforeCompileErrorText) + "\r\n" + error);
    TDVLog::Log(std::string(BeforeCompileErrorText) + " " + error, "  ");
  }
  TDVLog::Exit("BeforeCompile");
}

void TDVIdeNotifier::AfterCompile(bool /*aSucceeded*/) {
  TDVLog::Enter("AfterCompile");
  TDVLog::Exit("AfterCompile");
}

void TDVIdeNotifier::OnMsg(const std::string& aMsg) {
  TDVLog::Enter("OnMsg: " + aMsg);
  IdeService<IOTAMessageServices>()->AddTitleMessage(aMsg);
  TDVLog::Exit("OnMsg");
}

bool TDVIdeNotifier::IsProjectFile(const std::string& aFileName, TInterfacePtr<IOTAProject>& aProject) {
  aProject = nullptr;
  const TInterfacePtr<IOTAModule> module = IdeService<IOTAModuleServices>()->FindModule(aFileName);
  return Supports<IOTAProject>(module, aProject) && !Supports<IOTAProjectGroup>(module);
}

} // namespace IDEIntegration
