// The About text and the command that shows all assemblies.
#include "DVActions.h"

#include <ide/Dialogs.h>

#include "DVDsnGlobal.h"
#include "DVGenerator.h"
#include "Oxbrel.Duvolen.Consts.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.Right.h"

namespace IDEIntegration {

using Oxbrel::Duvolen::TConsts;
using Oxbrel::Duvolen::TMiddle;
using Oxbrel::Duvolen::TRight;

void TDVActions::About() {
  std::string text = "Duvolen\r\n\r\n";
  text += "DCL: " + TDVDsnGlobal::Version + "\r\n";
  text += "NET: " + std::to_string(TMiddle::DotNetVersionValue()) + "\r\n";
  if (TMiddle::DotNetIsInstalled()) {
    text += "Middle (x86): " + TRight::GetAsmVersion("DuvolenMiddle32") + "\r\n";
    text += "Right: " + TRight::GetAsmVersion("Oxbrel.Duvolen.Right") + "\r\n";
    text += "UI: " + TRight::GetAsmVersion("Wrapforge") + "\r\n";
  } else {
    text += "\r\n" + TConsts::DotNetNotInstalledMsg() + "\r\n";
  }
  Vcl::ShowMessage(text);
}

void TDVActions::ShowAllAsms(NET::Wrapforge::DelphiIdeWithDvp* aRight) {
  UseAndFree(aRight, [](NET::Wrapforge::DelphiIdeWithDvp& aGen) { aGen.ShowAllAsms(); });
}

} // namespace IDEIntegration
