// The About text and the command that shows all assemblies.
#pragma once

#include <string>

namespace NET::Wrapforge {
class DelphiIdeWithDvp;
}

namespace IDEIntegration {

class TDVActions {
public:
  TDVActions() = delete;

  // Shows the product, the package's and .NET's versions and, with .NET installed, the versions of
  // the three tiers (the first request starts the bridge); otherwise the not-installed text.
  static void About();
  // Calls ShowAllAsms on aRight and frees aRight on every path.
  static void ShowAllAsms(NET::Wrapforge::DelphiIdeWithDvp* aRight);
};

} // namespace IDEIntegration
