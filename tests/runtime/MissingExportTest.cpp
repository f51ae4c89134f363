// A middle library that lacks "LoadRight", the last entry point looked up.
#include <gtest/gtest.h>

#include <rtl/Exception.h>

#include "MiddleDouble.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.Right.h"

using namespace Oxbrel::Duvolen;

namespace {

TEST(MissingExport, RaisesAnOSErrorNamingNoEntryPointAndKeepsTheBoundOnes) {
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      TRight::Ping();
      FAIL() << "no exception";
    } catch (const rtl::EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), 127);
      EXPECT_EQ(e.Message(), "System Error.  Code: 127.\nThe specified procedure could not be found.");
      EXPECT_EQ(e.Message().find("LoadRight"), std::string::npos);
    }
    // Pinged first, then bound in order up to the missing one; the next request tries again.
    EXPECT_EQ(middle_double::CallCount(middle_double::TEntry::PingMiddle), attempt);
    EXPECT_EQ(middle_double::CallCount(middle_double::TEntry::Initialize), 0);
    EXPECT_NE(PingMiddle, nullptr);
    EXPECT_NE(Initialize, nullptr);
    EXPECT_NE(Execute, nullptr);
    EXPECT_NE(CloseTx, nullptr);
    EXPECT_NE(PingRight, nullptr);
    EXPECT_EQ(LoadRight, nullptr);
  }
}

} // namespace
