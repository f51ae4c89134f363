// Module loading through the operating system's loader.
#include <gtest/gtest.h>

#include <rtl/Exception.h>
#include <rtl/Modules.h>

#include <unistd.h>

#include <climits>

namespace {

TEST(Modules, PlatformFileNameOfABaseName) {
  EXPECT_EQ(rtl::ModuleFileName("DuvolenMiddle32"), "libDuvolenMiddle32.so");
}

TEST(Modules, MissingLibraryRecordsCodeAndLoaderText) {
  EXPECT_EQ(rtl::LoadLibrary("libDoesNotExist4711.so"), nullptr);
  EXPECT_EQ(rtl::GetLastError(), rtl::ERROR_MOD_NOT_FOUND);
  EXPECT_NE(rtl::GetLastErrorText().find("libDoesNotExist4711.so"), std::string::npos);
  try {
    rtl::RaiseLastOSError(" [DoesNotExist4711]");
    FAIL() << "no exception";
  } catch (const rtl::EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), rtl::ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(e.Message().rfind("System Error.  Code: 126.\n", 0), 0u) << e.Message();
    EXPECT_TRUE(e.Message().ends_with(" [DoesNotExist4711]")) << e.Message();
  }
}

TEST(Modules, ExportsAndModulePaths) {
  rtl::HMODULE module = rtl::LoadLibrary("libm.so.6");
  ASSERT_NE(module, nullptr);
  void* cosine = rtl::GetProcAddress(module, "cos");
  EXPECT_NE(cosine, nullptr);
  EXPECT_NE(rtl::GetModuleFileName(module).find("libm"), std::string::npos);
  EXPECT_EQ(rtl::GetModuleFileNameOfAddress(cosine), rtl::GetModuleFileName(module));

  EXPECT_EQ(rtl::GetProcAddress(module, "NoSuchExport4711"), nullptr);
  EXPECT_EQ(rtl::GetLastError(), rtl::ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(rtl::GetLastErrorText(), "The specified procedure could not be found.");
  EXPECT_TRUE(rtl::FreeLibrary(module));
  EXPECT_FALSE(rtl::FreeLibrary(nullptr));
}

TEST(Modules, TheHostExecutable) {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  ASSERT_GT(length, 0);
  const std::string exe(path, static_cast<std::size_t>(length));
  EXPECT_EQ(rtl::GetModuleFileName(nullptr), exe);
  static int marker = 0;
  EXPECT_EQ(rtl::GetModuleFileNameOfAddress(&marker), exe);
}

} // namespace
