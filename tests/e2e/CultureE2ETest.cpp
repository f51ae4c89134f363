// Numbers travel as text in the process's culture: under a German or a Tajik locale both sides use
// the comma.
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.Linker.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace NET::mscorlib;

namespace {

class DecimalComma : public ::testing::Test {
protected:
  // Before anything reads the environment: the native format settings and Mono's culture.
  static void SetUpTestSuite() {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    Oxbrel::Duvolen::InitializeUnits();
  }
  static void TearDownTestSuite() { Oxbrel::Duvolen::FinalizeUnits(); }
};

TEST_F(DecimalComma, FloatsCrossInBothDirections) {
  auto* sb = new StringBuilder();
  sb->Append(0.5)->Append(u' ')->Append(-1234.25f)->Append(u' ')->Append(static_cast<long double>(2.75));
  EXPECT_EQ(sb->ToString(), "0,5 -1234,25 2,75") << ".NET formats with its German culture";
  sb->Free();
  auto* doubles = new DoubleArray(2);
  doubles->SetMethod(0, 0.1);
  doubles->SetMethod(1, 1e-300);
  EXPECT_EQ(doubles->Get(0), 0.1);
  EXPECT_DOUBLE_EQ(doubles->Get(1), 1e-300);
  doubles->Free();
  auto* decimals = new DecimalArray(1);
  decimals->SetMethod(0, 12.5L);
  EXPECT_EQ(decimals->Get(0), 12.5L);
  decimals->Free();
  auto* day = DateTime::Parse("01.03.2024");
  auto* later = day->AddDays(1.5);
  EXPECT_EQ(later->ToString("yyyy-MM-dd HH:mm"), "2024-03-02 12:00");
  later->Free();
  day->Free();
}

// Mono takes the Tajik culture from the language alone (it has no tg-TJ, but tg-Cyrl-TJ).
class TajikComma : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    setenv("LC_ALL", "tg_TJ.UTF-8", 1);
    Oxbrel::Duvolen::InitializeUnits();
  }
  static void TearDownTestSuite() { Oxbrel::Duvolen::FinalizeUnits(); }
};

TEST_F(TajikComma, FloatsCrossInBothDirections) {
  auto* doubles = new DoubleArray(1);
  doubles->SetMethod(0, 0.5);
  EXPECT_EQ(doubles->Get(0), 0.5);
  doubles->Free();
  auto* day = DateTime::FromOADate(45351.25);
  EXPECT_EQ(day->ToOADate(), 45351.25);
  day->Free();
}

} // namespace
