// The bridge's constants, shared by the runtime, the generated units and the IDE layer.
#pragma once

#include <cstdint>
#include <string>

namespace Oxbrel::Duvolen {

class TConsts {
public:
  TConsts() = delete;
  static inline const std::string Version = "2.0.29";
  static inline const std::string MiddleLibName = "DuvolenMiddle32";
  static constexpr std::int32_t NetMinVerRegValue = 394254;
  static inline const std::string MinNetVerStr = "4.6.1";
  // The fixed answer of PingMiddle, PingRight and the remote "Ping", shared by the three tiers.
  static constexpr std::int16_t PingAnswer = 0x2D9A;

  static std::string DotNetNotInstalledMsg();
};

} // namespace Oxbrel::Duvolen
