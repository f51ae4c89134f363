// The bridge's exception family.
#include <gtest/gtest.h>

#include <functional>

#include "Oxbrel.Duvolen.Exception.h"

using namespace Oxbrel::Duvolen;

namespace {

// The code is signed and the .NET class name may be empty; -32768 is the lowest value a signed
// 16-bit code can hold.
TEST(ExceptionFamily, RightExceptionCarriesCodeClassAndMessage) {
  const EDVRightException error(-1, "", "Unknown Error");
  EXPECT_EQ(error.Code(), -1);
  EXPECT_EQ(error.NetClass(), "");
  EXPECT_EQ(error.Message(), "Unknown Error");
  const EDVRightException other(-32768, "System.ArgumentException", "[System.ArgumentException]: bad");
  EXPECT_EQ(other.Code(), -32768);
  EXPECT_EQ(other.NetClass(), "System.ArgumentException");
}

// Each raiser runs twice: EXPECT_THROW proves that the class is an EDVException, and the second
// call catches it as rtl::Exception to read the message through the base.
TEST(ExceptionFamily, EveryClassIsAnEDVExceptionAndThatAnException) {
  const std::function<void()> raisers[] = {
      [] { throw EDVRightException(-1, "A", "m"); },
      [] { throw EDVGenericException("m"); },
      [] { throw EDVDotNETException("m"); },
      [] { throw EDVDotNetNotInstalled("m"); },
      [] { throw EDVDllPathException("m"); },
      [] { throw EDVNullString("m"); },
      [] { throw EDVException("m"); },
  };
  // EXPECT_THROW discards the exception it catches, so the message needs the second raise.
  for (const auto& raise : raisers) {
    EXPECT_THROW(raise(), EDVException);
    try {
      raise();
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(e.Message(), "m");
    }
  }
}

} // namespace
