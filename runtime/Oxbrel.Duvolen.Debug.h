// The runtime's debug log: a text file next to the host executable, written only above level 0.
#pragma once

#include <cstdint>
#include <string>

namespace Oxbrel::Duvolen {

class TDebug {
public:
  TDebug() = delete;
  static void Log(const std::string& aMsg, std::int32_t aLevel);
  static void SetDebugLevel(std::int32_t aLevel);
};

} // namespace Oxbrel::Duvolen
