// The runtime's debug log next to the host executable.
#include <gtest/gtest.h>

#include <rtl/Exception.h>
#include <rtl/Modules.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "MiddleDouble.h"
#include "Oxbrel.Duvolen.Debug.h"
#include "Oxbrel.Duvolen.Right.h"

namespace fs = std::filesystem;
using namespace Oxbrel::Duvolen;

namespace {

std::string ReadLog(const fs::path& aPath) {
  std::ifstream in(aPath);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One test only: every test of this program would share the one log file.
TEST(DebugLog, WrittenPerLoadAttemptOnlyAboveLevelZero) {
  const fs::path log = fs::path(rtl::GetModuleFileName(nullptr)).replace_extension(".debug.log");
  fs::remove(log);
  // Binding fails at the ping, so every request makes a new load attempt.
  middle_double::SetResult(middle_double::TEntry::PingMiddle, 1);
  EXPECT_THROW(TRight::Ping(), rtl::Exception);
  EXPECT_FALSE(fs::exists(log)) << "level 0 writes nothing";

  TDebug::SetDebugLevel(1);
  EXPECT_THROW(TRight::Ping(), rtl::Exception);
  EXPECT_THROW(TRight::Ping(), rtl::Exception);
  const std::string loaded =
      "Middle loaded: " +
      fs::canonical(fs::path(std::getenv("LD_LIBRARY_PATH")) / "libDuvolenMiddle32.so").string();
  const std::string attempt = "Loading middle.\n" + loaded + "\n";
  EXPECT_EQ(ReadLog(log), attempt + attempt);

  TDebug::Log("deeper", 2); // above the level: not written
  TDebug::SetDebugLevel(0);
  EXPECT_THROW(TRight::Ping(), rtl::Exception);
  EXPECT_EQ(ReadLog(log), attempt + attempt);
  fs::remove(log);
}

} // namespace
