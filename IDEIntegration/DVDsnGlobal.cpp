// The package version shown in the About text and two file utilities of the design-time package.
#include "DVDsnGlobal.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <rtl/Exception.h>

#include "DVLog.h"
#include "DVPaths.h"

namespace IDEIntegration {

namespace {

constexpr double SecondsPerDay = 86400.0;
// Days from 1899-12-30 to 1970-01-01.
constexpr double UnixEpochDays = 25569.0;

} // namespace

TDateTime TDVDsnGlobal::FileAge2(const std::string& aPathname) {
  struct stat info {};
  if (aPathname.empty() || ::stat(aPathname.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
    throw rtl::Exception("FileAge error.");
  }
  // Local time, as the file's time is shown to the user.
  std::tm local{};
  ::localtime_r(&info.st_mtim.tv_sec, &local);
  const double localSeconds = static_cast<double>(info.st_mtim.tv_sec) +
                              static_cast<double>(local.tm_gmtoff) +
                              static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  return UnixEpochDays + localSeconds / SecondsPerDay;
}

void TDVDsnGlobal::FileCopy(const std::string& aSrcPath, const std::string& aDestPath,
                            const std::string& aFilename) {
  TDVLog::Log(">FileCopy", "  ");
  const std::string source = IncludeTrailingPathDelimiter(aSrcPath) + aFilename;
  const std::string destination = IncludeTrailingPathDelimiter(aDestPath) + aFilename;
  if (!FileExists(source)) {
    throw rtl::Exception("Unable to find " + source);
  }
  bool copy = !FileExists(destination);
  if (!copy) {
    const TDateTime sourceAge = FileAge2(source);
    const TDateTime destinationAge = FileAge2(destination);
    copy = destinationAge < sourceAge;
  }
  if (copy) {
    TDVLog::Log("  Copying from " + source, "  ");
    TDVLog::Log("    to " + destination, "  ");
    std::ifstream in(source, std::ios::binary);
    if (!in) {
      throw rtl::EStreamError("Cannot open file \"" + source + "\". " + std::strerror(errno));
    }
    ::unlink(destination.c_str());
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out) {
      throw rtl::EStreamError("Cannot create file \"" + destination + "\". " + std::strerror(errno));
    }
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      out.write(buffer, in.gcount());
    }
    out.flush();
    if (!out || in.bad()) {
      throw rtl::EWriteError("Stream write error");
    }
  }
  TDVLog::Log("<FileCopy", "  ");
}

} // namespace IDEIntegration
