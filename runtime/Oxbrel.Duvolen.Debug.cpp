// The runtime's debug log.
#include "Oxbrel.Duvolen.Debug.h"

#include <cstdio>

#include <rtl/Modules.h>

namespace Oxbrel::Duvolen {

namespace {
std::int32_t DebugLevel = 0;
std::string DebugLogFileName;

// The path with its extension (the part after the last dot of the file name) replaced.
std::string ChangeFileExt(const std::string& aPath, const std::string& aExt) {
  const auto slash = aPath.find_last_of('/');
  const auto dot = aPath.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return aPath + aExt;
  }
  return aPath.substr(0, dot) + aExt;
}
} // namespace

void TDebug::Log(const std::string& aMsg, std::int32_t aLevel) {
  if (aLevel > DebugLevel || DebugLogFileName.empty()) {
    return;
  }
  if (std::FILE* file = std::fopen(DebugLogFileName.c_str(), "a")) {
    std::fwrite(aMsg.data(), 1, aMsg.size(), file);
    std::fputc('\n', file);
    std::fclose(file);
  }
}

void TDebug::SetDebugLevel(std::int32_t aLevel) {
  DebugLevel = aLevel;
  DebugLogFileName.clear();
  if (DebugLevel > 0) {
    DebugLogFileName = ChangeFileExt(rtl::GetModuleFileName(nullptr), ".debug.log");
  }
}

} // namespace Oxbrel::Duvolen
