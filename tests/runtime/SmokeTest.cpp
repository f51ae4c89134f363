/*
 * Checks that the program builds and the version constant is "2.0.29".
 */
#include <gtest/gtest.h>
#include "Oxbrel.Duvolen.Consts.h"
TEST(Smoke, Builds) { EXPECT_EQ(Oxbrel::Duvolen::TConsts::Version, "2.0.29"); }
