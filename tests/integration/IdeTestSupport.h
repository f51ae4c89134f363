// Test support for the IDE integration: a private HOME with its registry store, and log reading.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <rtl/Registry.h>

namespace IdeTest {

namespace fs = std::filesystem;

inline constexpr const char* SettingsKey = "Software\\Oxbrel Software\\Duvolen\\";

// A fresh temporary folder that stands in for the user's home; the current user's registry store
// lives below it. Removed when the fixture ends.
class TempHome {
public:
  TempHome() {
    std::string pattern = (fs::temp_directory_path() / "duvolen-ide-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    mRoot = pattern;
    mOldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", mRoot.c_str(), 1);
  }
  ~TempHome() {
    ::setenv("HOME", mOldHome.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(mRoot, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const fs::path& Root() const { return mRoot; }

  // A directory below the home, created.
  fs::path MakeDir(const std::string& aName) const {
    const fs::path dir = mRoot / aName;
    fs::create_directories(dir);
    return dir;
  }

private:
  fs::path mRoot;
  std::string mOldHome;
};

// Writes the log settings the way a user would before the package loads.
inline void WriteLogSettings(const std::string& aLogDir, int aEnableLogging) {
  rtl::TRegistry reg;
  reg.SetRootKey(rtl::TRootKey::HKEY_CURRENT_USER);
  reg.OpenKey(SettingsKey, true);
  reg.WriteString("LogDir", aLogDir);
  reg.WriteInteger("EnableLogging", aEnableLogging);
  reg.CloseKey();
}

inline std::string ReadFile(const fs::path& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const fs::path& aPath, const std::string& aText) {
  std::ofstream out(aPath, std::ios::binary | std::ios::trunc);
  out << aText;
}

// The log's lines without their "yyyy-dd-mm hh:nn " stamps; a line of another form is kept whole
// with a marker so that the comparison shows it.
inline std::vector<std::string> LogTexts(const fs::path& aLogFile) {
  std::vector<std::string> texts;
  const std::string all = ReadFile(aLogFile);
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find("\r\n", start);
    if (end == std::string::npos) {
      texts.push_back("<unterminated> " + all.substr(start));
      break;
    }
    const std::string line = all.substr(start, end - start);
    texts.push_back(line.size() >= 17 && line[16] == ' ' ? line.substr(17) : "<bad stamp> " + line);
    start = end + 2;
  }
  return texts;
}

} // namespace IdeTest
