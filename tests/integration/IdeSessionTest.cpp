// Scripted sessions of the IDE host with the packages, compared with their expected transcripts.
//
// Each session runs duvolen-ide on a package with a script from sessions/<name>.script, in a fresh
// home (log settings on, logging into $WORK/logs) and work folder ($WORK) holding the session's
// files. The compared text is the host's standard output, then its exit code, then the design-time
// log without its time stamps; the temporary folder shows as $WORK and the build's bin folder as
// $BIN. The expected text is sessions/<name>.expected.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "IdeTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Installed: the real middle library; BrokenMiddleLibrary: the loader finds a file of that name
// first that is no library, so the bridge cannot start.
enum class TNet { Installed, BelowMinimum, BrokenMiddleLibrary };

struct TSession {
  const char* Name;
  const char* Release;   // the host's release
  const char* Package;   // the package's release: "10.1", "XE" or "2009"
  const char* HostFlags; // extra flags, before the package
  TNet Net;
  std::map<std::string, std::string> Files; // below $WORK
  // Logging switched off, over a log that a previous load left behind.
  bool LoggingOff = false;
};

// Shown in the test list by its name, so that the registered test names stay the same from build to
// build.
void PrintTo(const TSession& aSession, std::ostream* aOut) {
  *aOut << aSession.Name;
}

std::string PackagePath(const std::string& aRelease) {
  static const std::map<std::string, std::string> paths = {
      {"10.1", DUVOLEN_PACKAGE_10_1}, {"XE", DUVOLEN_PACKAGE_XE}, {"2009", DUVOLEN_PACKAGE_2009}};
  return paths.at(aRelease);
}

void ReplaceAll(std::string& aText, const std::string& aFrom, const std::string& aTo) {
  for (std::size_t at = aText.find(aFrom); at != std::string::npos; at = aText.find(aFrom, at + aTo.size())) {
    aText.replace(at, aFrom.size(), aTo);
  }
}

std::string ShellQuote(const std::string& aText) {
  std::string quoted = "'";
  for (const char c : aText) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// A local machine store that reports the given .NET release.
fs::path DotNetStore(const fs::path& aRoot, int aRelease) {
  const fs::path key = aRoot / "LocalMachine/software/microsoft/net framework setup/ndp/v4/full";
  fs::create_directories(key);
  IdeTest::WriteFile(key / "values.xml", "<values>\n  <value name=\"Release\" type=\"int\">" +
                                             std::to_string(aRelease) + "</value>\n</values>\n");
  return aRoot;
}

// Runs one session and gives the text to compare.
std::string RunSession(const TSession& aSession) {
  IdeTest::TempHome home;
  const fs::path work = home.Root();
  const fs::path logs = home.MakeDir("logs");
  IdeTest::WriteLogSettings(logs.string(), aSession.LoggingOff ? 0 : 1);
  if (aSession.LoggingOff) {
    IdeTest::WriteFile(logs / "DuvolenDebug.log", "2026-31-12 23:59 >Initialization\r\n");
  }
  for (const auto& [name, content] : aSession.Files) {
    fs::create_directories((work / name).parent_path());
    std::string text = content;
    ReplaceAll(text, "$WORK", work.string());
    IdeTest::WriteFile(work / name, text);
  }
  std::string script =
      IdeTest::ReadFile(fs::path(DUVOLEN_SESSIONS_DIR) / (std::string(aSession.Name) + ".script"));
  ReplaceAll(script, "$WORK", work.string());
  IdeTest::WriteFile(work / "session.script", script);

  const fs::path store = DotNetStore(work / "registry", aSession.Net == TNet::BelowMinimum ? 394253 : 461808);
  std::string libraryPath = DUVOLEN_BIN_DIR;
  if (aSession.Net == TNet::BrokenMiddleLibrary) {
    const fs::path broken = home.MakeDir("broken");
    IdeTest::WriteFile(broken / "libDuvolenMiddle32.so", "not a library\n");
    libraryPath = broken.string();
  }
#if defined(DUVOLEN_SESSION_SET_Local)
  const std::string sanitizer = "ASAN_OPTIONS=detect_leaks=1";
#else
  // Mono handles SIGSEGV itself and keeps its allocations to the end; a sanitizer build of the host
  // must leave both to it.
  const std::string sanitizer = "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
#endif
  const std::string command =
      "cd " + ShellQuote(work.string()) + " && env " + sanitizer + " HOME=" + ShellQuote(work.string()) +
      " MONO_REGISTRY_PATH=" + ShellQuote(store.string()) + " LD_LIBRARY_PATH=" + ShellQuote(libraryPath) +
      " " + ShellQuote(DUVOLEN_IDE_HOST) + " --release " + aSession.Release + " " + aSession.HostFlags +
      " --script session.script " + ShellQuote(PackagePath(aSession.Package)) + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return "cannot start the host";
  }
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    output.append(buffer.data(), n);
  }
  const int status = ::pclose(pipe);
  output += "exit code: " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n";
  output += "--- design-time log\n";
  if (fs::exists(logs / "DuvolenDebug.log")) {
    for (const std::string& line : IdeTest::LogTexts(logs / "DuvolenDebug.log")) {
      output += line + "\n";
    }
  }
  ReplaceAll(output, work.string(), "$WORK");
  ReplaceAll(output, DUVOLEN_BIN_DIR, "$BIN");
  return output;
}

class IdeSessionTest : public ::testing::TestWithParam<TSession> {};

TEST_P(IdeSessionTest, TranscriptMatches) {
  const TSession& session = GetParam();
  const std::string actual = RunSession(session);
  const fs::path expectedFile = fs::path(DUVOLEN_SESSIONS_DIR) / (std::string(session.Name) + ".expected");
  if (std::getenv("DUVOLEN_WRITE_TRANSCRIPTS") != nullptr) {
    IdeTest::WriteFile(expectedFile, actual);
  }
  EXPECT_EQ(actual, IdeTest::ReadFile(expectedFile)) << "session " << session.Name;
}

const std::string Project = "project\n";

// Sessions that send no request to .NET.
const TSession LocalSessions[] = {
    {"no_project", "10.1", "10.1", "", TNet::Installed, {}},
    {"project_without_dvp", "10.1", "10.1", "", TNet::Installed, {{"Plain.dproj", Project}}},
    {"group_active_raises",
     "10.1",
     "10.1",
     "",
     TNet::Installed,
     {{"A.dproj", Project}, {"A.dvp", "AutoGenerate=true\n"}}},
    {"below_minimum",
     "10.1",
     "10.1",
     "",
     TNet::BelowMinimum,
     {{"Demo.dproj", Project}, {"Demo.dvp", "AutoGenerate=true\n"}}},
    {"register_twice", "10.1", "10.1", "", TNet::Installed, {}},
    {"settings_of_the_wrong_type",
     "10.1",
     "10.1",
     "",
     TNet::Installed,
     {{".mono/registry/CurrentUser/software/oxbrel software/duvolen/values.xml",
       "<values>\n  <value name=\"LogDir\" type=\"int\">5</value>\n</values>\n"}}},
    {"logging_off", "10.1", "10.1", "", TNet::Installed, {{"Plain.dproj", Project}}, true},
    {"no_register", "10.1", "10.1", "--no-register", TNet::Installed, {}},
    {"no_project_menu", "10.1", "10.1", "--no-project-menu", TNet::Installed, {}},
    {"own_release_xe", "XE", "XE", "", TNet::Installed, {}},
    {"own_release_2009", "2009", "2009", "", TNet::Installed, {}},
    {"group_active_project_2009",
     "2009",
     "2009",
     "",
     TNet::Installed,
     {{"First.dproj", Project}, {"First.dvp", "AutoGenerate=true\n"}, {"Second.dproj", Project}}},
    {"package_10_1_in_xe", "XE", "10.1", "", TNet::Installed, {}},
    {"package_xe_in_2009", "2009", "XE", "", TNet::Installed, {}},
    {"package_2009_in_10_1", "10.1", "2009", "", TNet::Installed, {}},
    {"middle_library_broken",
     "10.1",
     "10.1",
     "",
     TNet::BrokenMiddleLibrary,
     {{"Demo.dproj", Project}, {"Demo.dvp", "AutoGenerate=true\n"}}},
};

// Sessions that talk to the real .NET side.
const TSession DotNetSessions[] = {
    {"dvp_auto_off",
     "10.1",
     "10.1",
     "",
     TNet::Installed,
     {{"Demo.dproj", Project}, {"Demo.dvp", "AutoGenerate=false\nType=System.Text.StringBuilder\n"}}},
    {"dvp_auto_on",
     "10.1",
     "10.1",
     "",
     TNet::Installed,
     {{"Demo.dproj", Project}, {"Demo.dvp", "AutoGenerate=true\nType=System.String\n"}}},
    {"generation_fails",
     "10.1",
     "10.1",
     "",
     TNet::Installed,
     {{"Demo.dproj", Project}, {"Demo.dvp", "AutoGenerate=true\nType=No.Such.Type\n"}}},
    {"generation_off",
     "10.1",
     "10.1",
     "",
     TNet::Installed,
     {{"Demo.dproj", Project}, {"Demo.dvp", "AutoGenerate=false\nType=No.Such.Type\n"}}},
    {"commands",
     "XE",
     "XE",
     "",
     TNet::Installed,
     {{"Demo.dproj", Project}, {"Demo.dvp", "AutoGenerate=true\nType=System.Version\n"}}},
    {"click_opens_menu",
     "10.1",
     "10.1",
     "",
     TNet::Installed,
     {{"Demo.dproj", Project}, {"Demo.dvp", "AutoGenerate=true\nType=System.Version\n"}}},
    {"about", "10.1", "10.1", "", TNet::Installed, {}},
};

std::string NameOf(const ::testing::TestParamInfo<TSession>& aInfo) {
  return aInfo.param.Name;
}

// Built twice: once for each set, so that the sessions with .NET carry their label.
#if defined(DUVOLEN_SESSION_SET_Local)
INSTANTIATE_TEST_SUITE_P(Local, IdeSessionTest, ::testing::ValuesIn(LocalSessions), NameOf);
#else
INSTANTIATE_TEST_SUITE_P(DotNet, IdeSessionTest, ::testing::ValuesIn(DotNetSessions), NameOf);
#endif

} // namespace
