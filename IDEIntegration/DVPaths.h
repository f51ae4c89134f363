// File-name and file-system helpers shared by the IDE integration's units.
#pragma once

#include <string>

namespace IDEIntegration {

inline constexpr char PathDelim = '/';

// aPath with a path delimiter appended unless it already ends with one.
std::string IncludeTrailingPathDelimiter(const std::string& aPath);
// True when a file (links followed) exists at aPath.
bool FileExists(const std::string& aPath);
// True when a directory (links followed) exists at aPath.
bool DirectoryExists(const std::string& aPath);
// aFileName with the extension of its last name part replaced by aExt: the last dot after the last
// path delimiter and all that follows it give way to aExt; a name without a dot gets aExt appended.
std::string ChangeFileExt(const std::string& aFileName, const std::string& aExt);

} // namespace IDEIntegration
