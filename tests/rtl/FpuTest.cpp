// The x87 control word.
#include <gtest/gtest.h>

#include <rtl/Fpu.h>

namespace {

TEST(Fpu, SetControlWordIsReadBack) {
#if defined(__i386__) || defined(__x86_64__)
  const std::uint16_t before = rtl::Get8087CW();
  rtl::Set8087CW(0x133F);
  // Bit 6 is reserved and reads as set on every x87.
  EXPECT_EQ(rtl::Get8087CW() & 0x1F3F, 0x133F);
  rtl::Set8087CW(before);
  EXPECT_EQ(rtl::Get8087CW(), before);
#else
  GTEST_SKIP() << "no x87 on this processor";
#endif
}

} // namespace
