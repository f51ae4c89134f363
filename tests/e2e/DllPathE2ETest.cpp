// The real middle library without the .NET side next to it: the start fails with the error that
// names the missing assembly, and every later request reports the failed start.
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Linker.h"
#include "Oxbrel.Duvolen.Right.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace Oxbrel::Duvolen;

namespace {

TEST(MissingDotNetSide, StartFailsWithTheDllPathError) {
  InitializeUnits();
  try {
    TRight::Ping();
    FAIL() << "the start succeeded";
  } catch (const EDVDllPathException& e) {
    EXPECT_STREQ(e.what(), "Error while loading Oxbrel.Duvolen.Right.dll. Please check path. "
                           "Oxbrel.Duvolen.Right.dll must be in same location as .exe or host .dll.");
  }
  try {
    TRight::Ping();
    FAIL() << "a request after the failed start succeeded";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(typeid(e), typeid(rtl::Exception));
    EXPECT_STREQ(e.what(), "Error loading Duvolen libraries.");
  }
  FinalizeUnits();
}

} // namespace
