// The package version shown in the About text and two file utilities of the design-time package.
#pragma once

#include <string>

namespace IDEIntegration {

// A date and time as days since 1899-12-30 00:00 local time, the fraction being the time of day.
using TDateTime = double;

class TDVDsnGlobal {
public:
  TDVDsnGlobal() = delete;

  static inline const std::string Version = "2.0.29";

  // The modification time of a file (links followed); raises a plain rtl::Exception "FileAge error."
  // when it is not available.
  static TDateTime FileAge2(const std::string& aPathname);
  // Copies aFilename from aSrcPath to aDestPath when the copy is missing or strictly older. Raises
  // "Unable to find " + source path when the source is missing.
  static void FileCopy(const std::string& aSrcPath, const std::string& aDestPath,
                       const std::string& aFilename);
};

} // namespace IDEIntegration
