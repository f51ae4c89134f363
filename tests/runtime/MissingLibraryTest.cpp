// The middle library not found by the loader: the operating-system error, and the retry that
// finds it once it is there.
#include <gtest/gtest.h>

#include <rtl/Exception.h>

#include <cstdlib>
#include <filesystem>

#include "MiddleDouble.h"
#include "Oxbrel.Duvolen.Right.h"

namespace fs = std::filesystem;
using namespace Oxbrel::Duvolen;

namespace {

TEST(MissingLibrary, RaisesTheLoaderErrorUntilTheLibraryIsThere) {
  // LD_LIBRARY_PATH names a folder of this program's own that holds no library at first.
  const fs::path folder = std::getenv("LD_LIBRARY_PATH");
  const fs::path library = folder / "libDuvolenMiddle32.so";
  // The loader would never look into a folder that was missing when the process started.
  ASSERT_TRUE(fs::is_directory(folder)) << folder << " must exist before the test starts";
  fs::remove(library);

  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      TRight::Ping();
      FAIL() << "no exception";
    } catch (const rtl::EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), 126);
      EXPECT_EQ(e.Message().rfind("System Error.  Code: 126.\n", 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find("libDuvolenMiddle32.so"), std::string::npos) << e.Message();
      EXPECT_TRUE(e.Message().ends_with(" [DuvolenMiddle32]")) << e.Message();
    }
    EXPECT_FALSE(middle_double::EntryPointsLoaded());
  }

  // The next request tries again and now finds it.
  fs::copy_file(DUVOLEN_DOUBLE_LIBRARY, library, fs::copy_options::overwrite_existing);
  EXPECT_EQ(TRight::Ping(), 0x2D9A);
  EXPECT_TRUE(middle_double::EntryPointsLoaded());
  EXPECT_EQ(middle_double::CallCount(middle_double::TEntry::Initialize), 1);
  fs::remove(library);
}

} // namespace
