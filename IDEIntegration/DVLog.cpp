// The IDE integration's design-time trace log "DuvolenDebug.log" and its registry settings.
#include "DVLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <rtl/Exception.h>
#include <rtl/Registry.h>

#include "DVPaths.h"

namespace IDEIntegration {

namespace {

bool gEnableLogging = false;
std::string gLogDir;

// Closes a descriptor on every path out of the scope that opened it.
class TFileHandle {
public:
  explicit TFileHandle(int aFd) : mFd(aFd) {}
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle() {
    if (mFd >= 0) {
      ::close(mFd);
    }
  }
  int Fd() const noexcept { return mFd; }

private:
  int mFd;
};

[[noreturn]] void RaiseFileError(const char* aWhat, const std::string& aPath, int aErrno) {
  throw rtl::EStreamError(std::string(aWhat) + " \"" + aPath + "\". " + std::strerror(aErrno));
}

// Opens the log for reading and writing and takes an exclusive lock on it: the file is not shared
// with any other opener while a line is written, so a second writer gets an open error.
int OpenExclusive(const std::string& aPath) {
  const int fd = ::open(aPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    RaiseFileError("Cannot open file", aPath, errno);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    RaiseFileError("Cannot open file", aPath, err);
  }
  return fd;
}

std::string TwoDigits(int aValue) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", aValue);
  return text;
}

} // namespace

// The colon of the pattern is the locale's time separator; the POSIX locales use the colon.
std::string FormatLogTime(int aYear, int aMonth, int aDay, int aHour, int aMinute) {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", aYear);
  return std::string(year) + "-" + TwoDigits(aDay) + "-" + TwoDigits(aMonth) + " " + TwoDigits(aHour) + ":" +
         TwoDigits(aMinute);
}

void LoadLogSettings() {
  gEnableLogging = false;
  gLogDir = DVDefaultLogDir;
  rtl::TRegistry reg(rtl::KEY_ALL_ACCESS);
  // The key is closed on every path, also when reading or writing a value raised.
  struct TCloser {
    rtl::TRegistry& mReg;
    ~TCloser() { mReg.CloseKey(); }
  } closer{reg};
  reg.SetRootKey(rtl::TRootKey::HKEY_CURRENT_USER);
  reg.OpenKey(DVSettingsKey, true);
  if (!reg.ValueExists("LogDir")) {
    reg.WriteString("LogDir", DVDefaultLogDir);
  }
  gLogDir = IncludeTrailingPathDelimiter(reg.ReadString("LogDir"));
  if (!reg.ValueExists("EnableLogging")) {
    reg.WriteBool("EnableLogging", false);
  }
  gEnableLogging = reg.ReadBool("EnableLogging");
}

bool TDVLog::EnableLogging() {
  return gEnableLogging;
}

const std::string& TDVLog::LogDir() {
  return gLogDir;
}

std::string TDVLog::LogFilePath() {
  return IncludeTrailingPathDelimiter(gLogDir) + DVLogFileName;
}

void TDVLog::Clear() {
  const std::string path = LogFilePath();
  if (FileExists(path)) {
    ::unlink(path.c_str());
  }
}

void TDVLog::Log(const std::string& aMsg, const std::string& /*aPrefix*/) {
  if (!gEnableLogging || !DirectoryExists(gLogDir)) {
    return;
  }
  const std::string path = LogFilePath();
  if (!FileExists(path)) {
    const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (created < 0) {
      RaiseFileError("Cannot create file", path, errno);
    }
    ::close(created);
  }
  TFileHandle file(OpenExclusive(path));
  if (::lseek(file.Fd(), 0, SEEK_END) < 0) {
    RaiseFileError("Cannot seek in file", path, errno);
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // The system's code page is the locale's, UTF-8 here: the text passes unchanged.
  const std::string line =
      FormatLogTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min) +
      " " + aMsg + "\r\n";
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(file.Fd(), line.data() + written, line.size() - written);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw rtl::EWriteError("Stream write error");
    }
    written += static_cast<std::size_t>(n);
  }
}

void TDVLog::Enter(const std::string& aMethod) {
  Log(">" + aMethod, {});
}

void TDVLog::Exit(const std::string& aMethod) {
  Log("<" + aMethod, {});
}

void InitializeDVLogUnit() {
  LoadLogSettings();
  TDVLog::Clear();
}

void FinalizeDVLogUnit() {
  gLogDir.clear();
}

} // namespace IDEIntegration
