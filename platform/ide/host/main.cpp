// duvolen-ide: loads a design-time package the way the IDE does and drives it from a command script.
#include <fstream>
#include <iostream>
#include <string>

#include "HostSession.h"

namespace {

int Usage(const std::string& aWhy) {
  std::cerr << "duvolen-ide: " << aWhy << "\n(see duvolen-ide --help)\n";
  return DuvolenIde::ExitBadUsage;
}

} // namespace

int main(int argc, char** argv) {
  using namespace DuvolenIde;
  THostOptions options;
  bool haveRelease = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::cout << HelpText();
      return ExitOk;
    }
    if (arg == "--release" || arg == "--script") {
      if (i + 1 >= argc) {
        return Usage(arg + " needs a value");
      }
      const std::string value = argv[++i];
      if (arg == "--script") {
        options.ScriptPath = value;
        continue;
      }
      const auto release = ParseReleaseName(value);
      if (!release) {
        return Usage("unknown release " + value + " (10.1, XE or 2009)");
      }
      options.Ide.Release = *release;
      haveRelease = true;
    } else if (arg == "--no-project-menu") {
      options.Ide.ProjectMenu = false;
    } else if (arg == "--no-register") {
      options.RegisterOnLoad = false;
    } else if (arg.rfind("--", 0) == 0) {
      return Usage("unknown option " + arg);
    } else if (options.PackagePath.empty()) {
      options.PackagePath = arg;
    } else {
      return Usage("more than one package given");
    }
  }
  if (!haveRelease) {
    return Usage("--release is required");
  }
  if (options.PackagePath.empty()) {
    return Usage("no package given");
  }
  std::ifstream scriptFile;
  if (!options.ScriptPath.empty()) {
    scriptFile.open(options.ScriptPath);
    if (!scriptFile) {
      return Usage("cannot read the script " + options.ScriptPath);
    }
  }
  TTranscript out(std::cout);
  THostSession session(options, out);
  return session.Run(options.ScriptPath.empty() ? std::cin : scriptFile);
}
