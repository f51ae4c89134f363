// File-name and file-system helpers shared by the IDE integration's units.
#include "DVPaths.h"

#include <sys/stat.h>

namespace IDEIntegration {

std::string IncludeTrailingPathDelimiter(const std::string& aPath) {
  if (!aPath.empty() && aPath.back() == PathDelim) {
    return aPath;
  }
  return aPath + PathDelim;
}

bool FileExists(const std::string& aPath) {
  struct stat info {};
  return !aPath.empty() && ::stat(aPath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& aPath) {
  struct stat info {};
  return !aPath.empty() && ::stat(aPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ChangeFileExt(const std::string& aFileName, const std::string& aExt) {
  const std::size_t dot = aFileName.rfind('.');
  const std::size_t delim = aFileName.rfind(PathDelim);
  if (dot == std::string::npos || (delim != std::string::npos && dot < delim)) {
    return aFileName + aExt;
  }
  return aFileName.substr(0, dot) + aExt;
}

} // namespace IDEIntegration
