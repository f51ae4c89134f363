// The bridge's constants.
#include "Oxbrel.Duvolen.Consts.h"

namespace Oxbrel::Duvolen {

std::string TConsts::DotNetNotInstalledMsg() {
  return ".NET Framework " + MinNetVerStr + " or greater is required. It was not found on this system.";
}

} // namespace Oxbrel::Duvolen
