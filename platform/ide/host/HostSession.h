// One run of the host: the IDE, the package's life in it, and the command language that drives it.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "HostIde.h"
#include "PackageLoader.h"

namespace DuvolenIde {

// Exit codes of duvolen-ide.
inline constexpr int ExitOk = 0;
inline constexpr int ExitPackageFailed = 1; // load, initialization, Register or finalization failed
inline constexpr int ExitBadUsage = 2;      // bad flags, or a script with bad commands

struct THostOptions {
  THostIde::TOptions Ide;
  bool RegisterOnLoad = true;
  std::string PackagePath;
  std::string ScriptPath; // empty: standard input
};

// The text of --help.
const char* HelpText();

// Splits a command line into words: blanks separate, double quotes group (\" and \\ inside them),
// "#" at the start of a word begins a comment. Raises std::invalid_argument for an open quote.
std::vector<std::string> SplitWords(const std::string& aLine);

class THostSession {
public:
  THostSession(const THostOptions& aOptions, TTranscript& aOut);
  ~THostSession();
  THostSession(const THostSession&) = delete;
  THostSession& operator=(const THostSession&) = delete;

  // Loads the package, initializes and registers it, runs the commands of aScript and unloads the
  // package when the commands leave it loaded; the exit code.
  int Run(std::istream& aScript);

private:
  bool Load();
  bool CallRegister();
  void Unload();
  // Drops the notifiers and frees the menu items that the package left in the IDE.
  void ReleaseLeftovers();
  void Execute(const std::string& aLine);
  void Dispatch(const std::vector<std::string>& aWords, const std::string& aLine);
  // Opens the menus above aPath's item, top down; false when one of them is disabled.
  bool OpenParentMenus(const std::string& aPath);
  Vcl::TMenuItem* FindMenuItem(const std::string& aPath);
  void PrintMenu(const Vcl::TMenuItem* aItem, int aDepth);
  void RequireLoaded(const std::string& aCommand) const;
  void Fail(int aCode) noexcept;

  THostOptions mOptions;
  TTranscript& mOut;
  THostIde mIde;
  std::unique_ptr<TPackage> mPackage;
  bool mLoaded = false;
  bool mQuit = false;
  int mExitCode = ExitOk;
};

} // namespace DuvolenIde
