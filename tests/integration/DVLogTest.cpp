// The design-time log: settings, file placement, line form and deletion at load.
#include <ctime>
#include <regex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <rtl/Exception.h>
#include <rtl/Registry.h>

#include "DVDsnGlobal.h"
#include "DVLog.h"
#include "IdeTestSupport.h"

using namespace IDEIntegration;
using IdeTest::LogTexts;

namespace {

// Finalizes the log unit after each test so that its state does not reach the next one. Some tests
// finalize it themselves or make its initialization fail, so FinalizeDVLogUnit has to cope with a
// second call and with a load that did not finish.
class DVLogTest : public ::testing::Test {
protected:
  void TearDown() override { FinalizeDVLogUnit(); }

  // A log directory with logging on, and the unit started on it.
  std::filesystem::path StartLogging() {
    const auto dir = mHome.MakeDir("logs");
    // The settings must be in place before the unit starts, because it reads them during
    // initialization.
    IdeTest::WriteLogSettings(dir.string(), 1);
    InitializeDVLogUnit();
    return dir;
  }

  IdeTest::TempHome mHome;
};

TEST_F(DVLogTest, MissingSettingsAreWrittenWithTheirDefaultsAndNothingIsLogged) {
  // No settings are written beforehand, so the values read below can only come from this call.
  InitializeDVLogUnit();
  rtl::TRegistry reg;
  reg.SetRootKey(rtl::TRootKey::HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(IdeTest::SettingsKey, false));
  EXPECT_EQ(reg.GetDataType("LogDir"), rtl::TRegDataType::rdString);
  EXPECT_EQ(reg.ReadString("LogDir"), "e:\\Transient\\");
  EXPECT_EQ(reg.GetDataType("EnableLogging"), rtl::TRegDataType::rdInteger);
  EXPECT_EQ(reg.ReadInteger("EnableLogging"), 0);
  EXPECT_FALSE(TDVLog::EnableLogging());
  TDVLog::Log("nothing");
  EXPECT_FALSE(std::filesystem::exists(TDVLog::LogFilePath()));
}

TEST_F(DVLogTest, ExistingValuesAreKeptAndADelimiterIsAddedOnlyInMemory) {
  const auto dir = mHome.MakeDir("logs");
  IdeTest::WriteLogSettings(dir.string(), 7); // any non-zero value switches logging on
  InitializeDVLogUnit();
  EXPECT_TRUE(TDVLog::EnableLogging());
  // The delimiter shows up in LogDir, while the registry value read back below still ends without
  // one.
  EXPECT_EQ(TDVLog::LogDir(), dir.string() + "/");
  TDVLog::Log("one");
  EXPECT_EQ(LogTexts(dir / "DuvolenDebug.log"), std::vector<std::string>{"one"});
  rtl::TRegistry reg;
  reg.SetRootKey(rtl::TRootKey::HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(IdeTest::SettingsKey, false));
  EXPECT_EQ(reg.ReadString("LogDir"), dir.string());
  // The stored 7 stays 7; it is not rewritten as 1.
  EXPECT_EQ(reg.ReadInteger("EnableLogging"), 7);
}

TEST_F(DVLogTest, ADirectoryWithItsDelimiterIsTakenAsItIs) {
  const auto dir = mHome.MakeDir("logs");
  IdeTest::WriteLogSettings(dir.string() + "/", 1);
  InitializeDVLogUnit();
  // Guards against a delimiter added without looking, which would leave the path ending in two.
  EXPECT_EQ(TDVLog::LogDir(), dir.string() + "/");
  EXPECT_EQ(TDVLog::LogFilePath(), (dir / "DuvolenDebug.log").string());
}

TEST_F(DVLogTest, AMissingDirectoryLogsNothingAndCreatesNothing) {
  const auto dir = mHome.Root() / "absent";
  IdeTest::WriteLogSettings(dir.string(), 1);
  InitializeDVLogUnit();
  // The call must also return without raising: a missing directory is passed over in silence,
  // whereas a locked log file raises.
  TDVLog::Enter("Register");
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(DVLogTest, LoadDeletesThePreviousLogWhetherLoggingIsOnOrOff) {
  // The row with logging off shows that deletion does not depend on the switch; the later Log call
  // then creates a new file only in the row with logging on.
  for (const int enable : {0, 1}) {
    SCOPED_TRACE(enable);
    const auto dir = mHome.MakeDir("logs");
    IdeTest::WriteFile(dir / "DuvolenDebug.log", "old\r\n");
    IdeTest::WriteLogSettings(dir.string(), enable);
    InitializeDVLogUnit();
    EXPECT_FALSE(std::filesystem::exists(dir / "DuvolenDebug.log"));
    TDVLog::Log("new");
    EXPECT_EQ(std::filesystem::exists(dir / "DuvolenDebug.log"), enable != 0);
    // Ends this round's unit so that the next one loads again with its own settings.
    FinalizeDVLogUnit();
  }
}

TEST_F(DVLogTest, LineTextsOfLogEnterAndExit) {
  const auto dir = StartLogging();
  TDVLog::Enter("Register");
  TDVLog::Exit("Register");
  // This call and the next differ only in the second argument and must give the same line.
  TDVLog::Log("  GetDvpPN: x", "  ");
  TDVLog::Log("  GetDvpPN: x", "");
  // An empty text is not skipped: it still produces a line of its own.
  TDVLog::Log("");
  TDVLog::Log("Grüße");
  const std::vector<std::string> expected{">Register",     "<Register", "  GetDvpPN: x",
                                          "  GetDvpPN: x", "",          "Grüße"};
  EXPECT_EQ(LogTexts(dir / "DuvolenDebug.log"), expected);
}

// Needs no fixture, since FormatLogTime works on the numbers it is given and touches neither
// settings nor files.
TEST(DVLogTimeTest, DayComesBeforeMonth) {
  struct Case {
    int year, month, day, hour, minute;
    const char* text;
  };
  // 3 February becomes 2024-03-02, with the day in the middle. The 31 in the second row could not
  // be a month, and the year 999 shows the padding to four digits.
  const Case cases[] = {
      {2024, 2, 3, 14, 5, "2024-03-02 14:05"},
      {2024, 12, 31, 0, 0, "2024-31-12 00:00"},
      {999, 1, 9, 23, 59, "0999-09-01 23:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatLogTime(c.year, c.month, c.day, c.hour, c.minute), c.text) << c.text;
  }
}

TEST_F(DVLogTest, EachLineStartsWithTheLocalTimeAndEndsWithCrLf) {
  const auto dir = StartLogging();
  auto stampNow = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so February 2024 arrives as 124 and 1.
    return FormatLogTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  };
  // The minute may change while the lines are written, so the time is taken on both sides and a
  // line may carry either stamp.
  const std::string before = stampNow();
  TDVLog::Log("a");
  TDVLog::Log("b");
  const std::string after = stampNow();
  const std::string all = IdeTest::ReadFile(dir / "DuvolenDebug.log");
  // Each line is 20 bytes: 16 for the stamp, a space, one letter and CR LF. An ASSERT, because the
  // substr calls below count on the second line starting at 20.
  ASSERT_EQ(all.size(), 2 * (16 + 1 + 1 + 2)) << all;
  for (const std::size_t at : {std::size_t{0}, std::size_t{20}}) {
    const std::string stamp = all.substr(at, 16);
    EXPECT_TRUE(stamp == before || stamp == after) << stamp << " not in [" << before << ", " << after << "]";
    EXPECT_EQ(all.substr(at + 16, 1), " ");
    EXPECT_EQ(all.substr(at + 18, 2), "\r\n");
  }
  EXPECT_TRUE(std::regex_match(all, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d a\r\n"
                                               "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d b\r\n")));
}

TEST_F(DVLogTest, ALogHeldOpenByAnotherWriterRaisesToTheCaller) {
  const auto dir = StartLogging();
  TDVLog::Log("first");
  // An flock lock belongs to the open file description, so this separate open conflicts with the
  // log's own even within one process.
  const int fd = ::open((dir / "DuvolenDebug.log").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // Log must fail at once instead of waiting: the lock is released further down in this same
  // thread, so a wait would never end.
  EXPECT_THROW(TDVLog::Log("second"), rtl::EStreamError);
  ::close(fd);
  // Closing the only descriptor gave up the lock, so logging works again. "second" is lost, not
  // queued for later.
  TDVLog::Log("third");
  EXPECT_EQ(LogTexts(dir / "DuvolenDebug.log"), (std::vector<std::string>{"first", "third"}));
}

TEST_F(DVLogTest, ASettingOfTheWrongTypeStopsTheLoad) {
  {
    rtl::TRegistry reg;
    reg.SetRootKey(rtl::TRootKey::HKEY_CURRENT_USER);
    reg.OpenKey(IdeTest::SettingsKey, true);
    // Stores an integer where the load expects a string. The error reaches the caller of
    // InitializeDVLogUnit, and logging stays off.
    reg.WriteInteger("LogDir", 5);
  }
  EXPECT_THROW(InitializeDVLogUnit(), rtl::ERegistryException);
  EXPECT_FALSE(TDVLog::EnableLogging());
}

// FileCopy and FileAge2.
class DVDsnGlobalTest : public DVLogTest {
protected:
  // Starts the log first, because the tests compare the lines FileCopy writes. Logs, source and
  // destination get separate directories, so the log file never lies among the copied ones.
  void SetUp() override {
    mLogs = StartLogging();
    mSrc = mHome.MakeDir("src");
    mDest = mHome.MakeDir("dest");
  }
  // Returns void because ASSERT_EQ needs that; a failure leaves only this helper, and the calling
  // test goes on.
  static void SetTime(const std::filesystem::path& aPath, std::time_t aSeconds) {
    // Access and modification time both get whole seconds with zero nanoseconds, so two files set
    // to the same second are exactly equal.
    const timespec times[2] = {{aSeconds, 0}, {aSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, aPath.c_str(), times, 0), 0);
  }
  std::vector<std::string> Log() const { return LogTexts(mLogs / "DuvolenDebug.log"); }

  std::filesystem::path mLogs, mSrc, mDest;
};

TEST_F(DVDsnGlobalTest, CopiesWhenTheCopyIsMissingOrStrictlyOlder) {
  struct Case {
    const char* name;
    bool destExists;
    std::time_t destTime; // the source's time is 1'700'000'000
    bool copies;
  };
  // The times lie one second either side of the source's. An equal time must not copy, which fixes
  // the comparison as strictly older.
  const Case cases[] = {
      {"missing", false, 0, true},
      {"older", true, 1'699'999'999, true},
      {"same time", true, 1'700'000'000, false},
      {"newer", true, 1'700'000'001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the lines of the previous row, since the log is compared as a whole below.
    TDVLog::Clear();
    // The length is given because the text holds a NUL: without the 8, the string would end after
    // "new" and the copy would not be tested on binary data.
    IdeTest::WriteFile(mSrc / "a.bin", std::string("new\0data", 8));
    // Has to follow the write, which sets the modification time to the present.
    SetTime(mSrc / "a.bin", 1'700'000'000);
    // Does nothing if the file is absent, as in the first row.
    std::filesystem::remove(mDest / "a.bin");
    if (c.destExists) {
      IdeTest::WriteFile(mDest / "a.bin", "old");
      SetTime(mDest / "a.bin", c.destTime);
    }
    // The destination has a trailing delimiter here and none in the tests below; both forms must
    // be accepted, and the logged path must hold just one.
    TDVDsnGlobal::FileCopy(mSrc.string(), mDest.string() + "/", "a.bin");
    EXPECT_EQ(IdeTest::ReadFile(mDest / "a.bin"), c.copies ? std::string("new\0data", 8) : "old");
    std::vector<std::string> expected{">FileCopy"};
    if (c.copies) {
      expected.push_back("  Copying from " + (mSrc / "a.bin").string());
      expected.push_back("    to " + (mDest / "a.bin").string());
    }
    expected.push_back("<FileCopy");
    EXPECT_EQ(Log(), expected);
  }
}

TEST_F(DVDsnGlobalTest, AnEmptySourceIsCopiedToo) {
  IdeTest::WriteFile(mSrc / "empty", "");
  TDVDsnGlobal::FileCopy(mSrc.string(), mDest.string(), "empty");
  // Checked apart from the size, because a copy loop that opens its target only when it has data
  // would leave no file at all.
  EXPECT_TRUE(std::filesystem::exists(mDest / "empty"));
  EXPECT_EQ(std::filesystem::file_size(mDest / "empty"), 0u);
}

TEST_F(DVDsnGlobalTest, AMissingSourceRaisesAfterTheEnterLine) {
  const std::string source = (mSrc / "none.txt").string();
  try {
    TDVDsnGlobal::FileCopy(mSrc.string(), mDest.string(), "none.txt");
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    // The handler would also catch derived classes, so the dynamic type is compared to pin down
    // the exact class.
    EXPECT_EQ(typeid(e), typeid(rtl::Exception));
    EXPECT_EQ(e.Message(), "Unable to find " + source);
  }
  // The error leaves FileCopy before its exit line, so the enter line stands alone.
  EXPECT_EQ(Log(), std::vector<std::string>{">FileCopy"});
  EXPECT_FALSE(std::filesystem::exists(mDest / "none.txt"));
}

TEST_F(DVDsnGlobalTest, FileAgeFollowsTheFileTimeAndRaisesForAMissingFile) {
  IdeTest::WriteFile(mSrc / "a", "x");
  SetTime(mSrc / "a", 1'700'000'000);
  IdeTest::WriteFile(mSrc / "b", "x");
  SetTime(mSrc / "b", 1'700'000'000 + 86400);
  // The result counts in days: 86400 seconds apart must give 1.0, with a small tolerance for
  // floating-point rounding.
  EXPECT_NEAR(TDVDsnGlobal::FileAge2((mSrc / "b").string()) - TDVDsnGlobal::FileAge2((mSrc / "a").string()),
              1.0, 1e-9);
  std::filesystem::create_symlink(mSrc / "a", mSrc / "link");
  // The link was created just now, so equal ages show that the target's time is used and not the
  // link's own.
  EXPECT_EQ(TDVDsnGlobal::FileAge2((mSrc / "link").string()), TDVDsnGlobal::FileAge2((mSrc / "a").string()));
  try {
    TDVDsnGlobal::FileAge2((mSrc / "missing").string());
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(typeid(e), typeid(rtl::Exception));
    EXPECT_EQ(e.Message(), "FileAge error.");
  }
}

} // namespace
