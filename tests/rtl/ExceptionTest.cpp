// The exception hierarchy and the operating-system error's message form.
#include <gtest/gtest.h>

#include <rtl/Exception.h>

#include <typeinfo>

namespace {

TEST(OSError, MessageCarriesCodeSystemTextAndAddition) {
  try {
    rtl::RaiseOSError(126, "libX.so: cannot open shared object file", " [X]");
    FAIL() << "no exception";
  } catch (const rtl::EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), 126);
    EXPECT_EQ(e.Message(), "System Error.  Code: 126.\nlibX.so: cannot open shared object file [X]");
    EXPECT_STREQ(e.what(), e.Message().c_str());
  }
}

TEST(OSError, CodeZeroHasTheFixedMessage) {
  try {
    rtl::RaiseOSError(0, "ignored", " [X]");
    FAIL() << "no exception";
  } catch (const rtl::EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), 0);
    EXPECT_EQ(e.Message(), "A call to an OS function failed");
  }
}

TEST(Exception, EveryClassIsCaughtAsException) {
  const auto caughtAsBase = [](auto aThrow) {
    try {
      aThrow();
    } catch (const rtl::Exception& e) {
      return e.Message() == "m";
    }
    return false;
  };
  EXPECT_TRUE(caughtAsBase([] { throw rtl::EConvertError("m"); }));
  EXPECT_TRUE(caughtAsBase([] { throw rtl::EReadError("m"); }));
  EXPECT_TRUE(caughtAsBase([] { throw rtl::EWriteError("m"); }));
  EXPECT_TRUE(caughtAsBase([] { throw rtl::EExternalException("m"); }));
  EXPECT_TRUE(caughtAsBase([] { throw rtl::EAssertionFailed("m"); }));
  EXPECT_TRUE(caughtAsBase([] { throw rtl::EIntfCastError("m"); }));
  EXPECT_TRUE(caughtAsBase([] { throw rtl::ERegistryException("m"); }));
  EXPECT_TRUE(caughtAsBase([] { throw rtl::EOSError(5, "m"); }));
  // Read and write errors are stream errors.
  EXPECT_THROW(throw rtl::EReadError("m"), rtl::EStreamError);
  EXPECT_THROW(throw rtl::EWriteError("m"), rtl::EStreamError);
}

} // namespace
