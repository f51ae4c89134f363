// Number text (FloatToStr, StrToFloat), the decimal separator of a locale, and UTF-8/UTF-16.
#include <gtest/gtest.h>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The first character is the decimal separator. The second is neither written into numbers nor
// accepted in them: "1,000.5" is refused under kPoint.
const rtl::TFormatSettings kPoint{'.', ','};
const rtl::TFormatSettings kComma{',', '.'};

// One row serves both directions: Text is what FloatToStr must give for Value under kPoint, and
// also the input of the read-back test. Value is extended so that rows can lie outside the range
// of a double.
struct TFloatCase {
  const char* Name;
  long double Value;
  const char* Text;
};

// The rows fix the format: at most 15 significant digits without trailing zeros, fixed notation
// from 0.00001 to below 1E15, scientific outside, and an exponent without plus sign or padding.
// The notation is chosen after rounding: 999999999999999.9 has 16 digits, rounds to
// 1000000000000000 at 15 and so becomes "1E15". Negative zero loses its sign. The rows for the
// extended limits presume the 80-bit format with its 64-bit mantissa.
const TFloatCase kFloatCases[] = {
    {"zero", 0.0L, "0"},
    {"negative zero", -0.0L, "0"},
    {"half", 0.5L, "0.5"},
    {"negative", -2.5L, "-2.5"},
    {"integer", 100.0L, "100"},
    {"third rounds to 15 digits", 1.0L / 3.0L, "0.333333333333333"},
    {"two thirds rounds up", 2.0L / 3.0L, "0.666666666666667"},
    {"single 0.1 widened", static_cast<long double>(0.1f), "0.100000001490116"},
    {"double 0.1 + 0.2", static_cast<long double>(0.1 + 0.2), "0.3"},
    {"fifteen integer digits stay fixed", 999999999999999.0L, "999999999999999"},
    {"sixteen integer digits go scientific", 1e15L, "1E15"},
    {"rounding up to sixteen digits goes scientific", 999999999999999.9L, "1E15"},
    {"large with mantissa", 1.5e20L, "1.5E20"},
    {"large rounded mantissa", 1234567890123456789.0L, "1.23456789012346E18"},
    {"fraction and integer", 123456.789L, "123456.789"},
    {"smallest fixed", 0.00001L, "0.00001"},
    {"small fixed with digits", 0.0000123L, "0.0000123"},
    {"below 0.00001 goes scientific", 0.000001L, "1E-6"},
    {"just below 0.00001", 9.99999999999999e-6L, "9.99999999999999E-6"},
    {"negative small", -1.23e-7L, "-1.23E-7"},
    {"extended maximum", LDBL_MAX, "1.18973149535723E4932"},
    {"longest text: negative smallest extended", -LDBL_TRUE_MIN, "-3.64519953188247E-4951"},
    {"double smallest subnormal", static_cast<long double>(4.9406564584124654e-324), "4.94065645841247E-324"},
    {"extended that no double holds", 1.0L + LDBL_EPSILON, "1"},
    {"extended fraction", 0.1L, "0.1"},
    {"not a number", std::numeric_limits<long double>::quiet_NaN(), "NaN"},
    {"infinity", std::numeric_limits<long double>::infinity(), "Infinity"},
    {"negative infinity", -std::numeric_limits<long double>::infinity(), "-Infinity"},
};

TEST(FloatToStr, GeneralFormatWithFifteenDigits) {
  for (const TFloatCase& row : kFloatCases) {
    EXPECT_EQ(rtl::FloatToStr(row.Value, kPoint), row.Text) << row.Name;
  }
}

TEST(FloatToStr, UsesTheSettingsSeparatorAndNoThousandsSeparator) {
  // Both settings give the same digits; just the decimal separator differs, and millions stay
  // ungrouped.
  EXPECT_EQ(rtl::FloatToStr(0.5L, kComma), "0,5");
  EXPECT_EQ(rtl::FloatToStr(1234567.25L, kComma), "1234567,25");
  EXPECT_EQ(rtl::FloatToStr(1.5e20L, kComma), "1,5E20");
  EXPECT_EQ(rtl::FloatToStr(1234567.25L, kPoint), "1234567.25");
}

// The value read back is not compared with row.Value, because 15 digits may not hold it: a third
// is written as 0.333333333333333, which reads as a slightly smaller number. What must hold is
// that a value read from text survives another round and gives the same text again.
TEST(StrToFloat, ReadsBackWhatFloatToStrWrites) {
  for (const TFloatCase& row : kFloatCases) {
    const long double back = rtl::StrToFloat(row.Text, kPoint);
    // NaN is unequal to itself, so EXPECT_EQ could not pass for that row.
    if (std::isnan(row.Value)) {
      EXPECT_TRUE(std::isnan(back)) << row.Name;
    } else {
      EXPECT_EQ(back, rtl::StrToFloat(rtl::FloatToStr(back, kPoint), kPoint)) << row.Name;
      EXPECT_EQ(rtl::FloatToStr(back, kPoint), row.Text) << row.Name;
    }
  }
}

TEST(StrToFloat, AcceptedForms) {
  // Outer spaces, a plus sign, either case of the exponent letter and a missing digit group on one
  // side of the point are accepted. An exponent far below the range gives zero and does not raise.
  const struct {
    const char* Text;
    long double Value;
  } rows[] = {
      {"0.5", 0.5L},    {"-0.5", -0.5L},    {"+2", 2.0L}, {"  7  ", 7.0L}, {"1E3", 1000.0L},
      {"1e-3", 0.001L}, {"2.5E+2", 250.0L}, {".5", 0.5L}, {"5.", 5.0L},    {"1E-5000", 0.0L},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(rtl::StrToFloat(row.Text, kPoint), row.Value) << row.Text;
  }
  EXPECT_EQ(rtl::StrToFloat("0,25", kComma), 0.25L);
}

// The nearest value of each type, however many digits the text has and wherever they lie: below
// the range the nearest subnormal or zero, beyond it the conversion error.
TEST(StrToFloat, NearestValueWhateverTheLength) {
  // The long runs of zeros are balanced by the exponent, so the value stays ordinary while the
  // digits lie far out. "0.", 50 zeros and "1E5" is 1e-51 times 1e5, hence 1e-46. A parser that
  // cuts the text at a fixed length, or judges the exponent alone, gets these rows wrong.
  const std::string zeros50(50, '0');
  const std::string zeros108(108, '0');
  const std::string zeros400(400, '0');
  // Just above the midpoint of 1 and the next double: only the last digit decides to round up.
  const std::string aboveHalfway = "1.00000000000000011102230246251565404236316680908203125" + zeros50 + "1";
  // In the expected columns NaN stands for "must raise". That is free to use because no text in
  // this table means not-a-number.
  constexpr float kSingleRaises = std::numeric_limits<float>::quiet_NaN();
  constexpr double kDoubleRaises = std::numeric_limits<double>::quiet_NaN();
  constexpr long double kExtendedRaises = std::numeric_limits<long double>::quiet_NaN();
  // Each type has its own expected value because each rounds on its own. 1e39 exceeds the largest
  // float, about 3.4e38, but fits the other two. 5e-4951 lies nearer to the smallest extended,
  // about 3.6e-4951, than to twice that. For aboveHalfway the extended result is exactly the
  // midpoint between two doubles; narrowing that result would round to even and give 1.0, so the
  // double has to be taken from the text itself.
  const struct {
    std::string Text;
    float Single;
    double Double;
    long double Extended;
  } rows[] = {
      {"0." + zeros50 + "1E5", 0.0f, 1e-46, 1e-46L},
      {"-0." + zeros50 + "1E5", -0.0f, -1e-46, -1e-46L},
      {"0." + zeros400 + "1E76", 0.0f, 0.0, 1e-325L},
      {zeros108 + "1E-4950", 0.0f, 0.0, 1e-4950L},
      {"0." + zeros108 + "5E-4842", 0.0f, 0.0, LDBL_TRUE_MIN},
      {"0." + zeros400 + "1E401", 1.0f, 1.0, 1.0L},
      {zeros400 + "2.5", 2.5f, 2.5, 2.5L},
      {aboveHalfway, 1.0f, 1.0 + DBL_EPSILON, 1.0L + DBL_EPSILON / 2},
      {"0." + zeros50 + "1E90", kSingleRaises, 1e39, 1e39L},
      {"0." + zeros400 + "1E5400", kSingleRaises, kDoubleRaises, kExtendedRaises},
  };
  for (const auto& row : rows) {
    // The lambda is generic so that value and expectation keep the type of the parser under test.
    // Widening them to one common type could hide which rounding took place.
    const auto check = [&row](const char* aType, auto aExpected, auto aParse) {
      const bool raises = std::isnan(aExpected);
      try {
        const auto value = aParse(row.Text, kPoint);
        if (raises) {
          ADD_FAILURE() << aType << " accepted " << row.Text;
        } else {
          EXPECT_EQ(value, aExpected) << aType << " " << row.Text;
          // 0.0 and -0.0 compare equal, so the sign needs its own check. The second row must give
          // -0.0f as a float.
          EXPECT_EQ(std::signbit(value), std::signbit(aExpected)) << aType << " " << row.Text;
        }
      } catch (const rtl::EConvertError& e) {
        // Reached for an expected error and for an unexpected one; the flag tells them apart. The
        // message must quote the entire text, even with 400 zeros in it.
        EXPECT_TRUE(raises) << aType << " raised " << e.Message();
        EXPECT_EQ(e.Message(), "'" + row.Text + "' is not a valid floating point value");
      }
    };
    check("Single", row.Single, [](const std::string& aText, const rtl::TFormatSettings& aSettings) {
      return rtl::StrToSingle(aText, aSettings);
    });
    check("Double", row.Double, [](const std::string& aText, const rtl::TFormatSettings& aSettings) {
      return rtl::StrToDouble(aText, aSettings);
    });
    check("Extended", row.Extended, [](const std::string& aText, const rtl::TFormatSettings& aSettings) {
      return rtl::StrToFloat(aText, aSettings);
    });
  }
}

// Not-a-number and the infinities both as this side writes them and as the .NET side does.
TEST(StrToFloat, SpecialValuesInTheFormsOfBothSides) {
  const struct {
    const char* Text;
    long double Value; // NaN: not a number
  } rows[] = {
      {"NaN", std::numeric_limits<long double>::quiet_NaN()},
      {"NAN", std::numeric_limits<long double>::quiet_NaN()},
      {"Infinity", std::numeric_limits<long double>::infinity()},
      {"INF", std::numeric_limits<long double>::infinity()},
      {"+INF", std::numeric_limits<long double>::infinity()},
      {" -INF ", -std::numeric_limits<long double>::infinity()},
      {"-Infinity", -std::numeric_limits<long double>::infinity()},
  };
  for (const auto& row : rows) {
    // The extended parser runs under the comma and the other two under the point, as the words
    // must not depend on the separator.
    const long double extended = rtl::StrToFloat(row.Text, kComma);
    const double wide = rtl::StrToDouble(row.Text, kPoint);
    const float narrow = rtl::StrToSingle(row.Text, kPoint);
    if (std::isnan(row.Value)) {
      EXPECT_TRUE(std::isnan(extended) && std::isnan(wide) && std::isnan(narrow)) << row.Text;
    } else {
      EXPECT_EQ(extended, row.Value) << row.Text;
      // Infinity stays infinity when narrowed, so one expected column serves all three types.
      EXPECT_EQ(wide, static_cast<double>(row.Value)) << row.Text;
      EXPECT_EQ(narrow, static_cast<float>(row.Value)) << row.Text;
    }
  }
}

TEST(StrToFloat, RejectsEverythingElseWithTheConversionError) {
  // Case matters for the special words: "NaN", "NAN" and "INF" are accepted above, "nan" and "inf"
  // are not. "1E99999" is well formed but too large, and gets the same error as malformed text.
  const char* rows[] = {"",    " ",    "abc", "1.2.3", "1,5",     "0x10", "1E",  "1E+",    "--1",
                        "1 2", "1.5x", "E5",  ".",     "1E99999", "nan",  "inf", "1,000.5"};
  for (const char* text : rows) {
    try {
      rtl::StrToFloat(text, kPoint);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const rtl::EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid floating point value");
    }
  }
  // Under a comma, the point is foreign.
  EXPECT_THROW(rtl::StrToFloat("0.5", kComma), rtl::EConvertError);
}

TEST(FormatSettings, SeparatorOfLocaleNames) {
  // Encoding and modifier do not count, nor does letter case: "de_ch" gives the same as
  // "de_CH.UTF-8". The region can overrule the language, as de_DE has a comma and de_CH a point. A
  // bare language is not completed with a region, so "st" gets the point although "st_ZA" has the
  // comma. Unknown names fall back to the point.
  const struct {
    const char* Locale;
    char Separator;
  } rows[] = {
      {"", '.'},
      {"C", '.'},
      {"POSIX", '.'},
      {"C.UTF-8", '.'},
      {"en_US.UTF-8", '.'},
      {"en_GB", '.'},
      {"en_ZA.UTF-8", ','},
      {"de_DE.UTF-8", ','},
      {"de_DE@euro", ','},
      {"de_CH.UTF-8", '.'},
      {"de_AT", ','},
      {"fr_FR", ','},
      {"fr_CH", '.'},
      {"it_IT", ','},
      {"it_CH", '.'},
      {"es_ES", ','},
      {"es_AR", ','},
      {"es_MX", '.'},
      {"es_PE", '.'},
      {"pt_BR.UTF-8", ','},
      {"ru_RU.UTF-8", ','},
      {"sr_RS@latin", ','},
      {"fa_IR", '/'},
      {"hy_AM", '.'},
      {"ja_JP.UTF-8", '.'},
      {"zh_CN", '.'},
      {"xx_YY", '.'},
      {"tg_TJ.UTF-8", ','},
      {"ms_MY", '.'},
      {"ms_BN", ','},
      {"st_ZA", ','},
      {"st", '.'},
      {"de_ch", '.'},
      {"DE_DE.UTF-8", ','},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(rtl::FormatSettingsForLocale(row.Locale).DecimalSeparator, row.Separator) << row.Locale;
  }
}

TEST(FormatSettings, FromEnvironmentFollowsLcAllThenLang) {
  // Null and empty are different cases: an unset LC_ALL lets LANG decide, while an empty one
  // already decides.
  const struct {
    const char* LcAll; // nullptr: unset
    const char* LcNumeric;
    const char* Lang;
    char Separator;
  } rows[] = {
      {nullptr, nullptr, "de_DE.UTF-8", ','},
      {"de_DE.UTF-8", nullptr, "en_US.UTF-8", ','},
      {"en_US.UTF-8", nullptr, "de_DE.UTF-8", '.'},
      {"", nullptr, "de_DE.UTF-8", '.'},            // set but empty: the invariant culture
      {nullptr, "de_DE.UTF-8", "en_US.UTF-8", '.'}, // the .NET side ignores LC_NUMERIC
      {nullptr, nullptr, nullptr, '.'},
  };
  for (const auto& row : rows) {
    // All three variables are set or removed for each row, so no value of the previous row
    // remains. The 1 makes setenv replace an existing value.
    const auto set = [](const char* aName, const char* aValue) {
      aValue != nullptr ? setenv(aName, aValue, 1) : unsetenv(aName);
    };
    set("LC_ALL", row.LcAll);
    set("LC_NUMERIC", row.LcNumeric);
    set("LANG", row.Lang);
    // This function looks at the environment on each call, which is why the rows can follow one
    // another in one process.
    EXPECT_EQ(rtl::FormatSettingsFromEnvironment().DecimalSeparator, row.Separator)
        << (row.LcAll ? row.LcAll : "-") << " / " << (row.LcNumeric ? row.LcNumeric : "-") << " / "
        << (row.Lang ? row.Lang : "-");
  }
}

// The process-wide settings are taken at first use and then kept. The test therefore needs to make
// that first use itself: an earlier call in the same process, even a FloatToStr without settings,
// would already have fixed the separator.
TEST(FormatSettings, TakenOnceForTheProcessAndChangeableByTheHost) {
  // LC_ALL goes before LANG, so it must be absent for the German LANG to count.
  unsetenv("LC_ALL");
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(rtl::FormatSettings().DecimalSeparator, ',');
  // Later changes of the environment do not move the process-wide settings.
  setenv("LC_ALL", "C", 1);
  // A fresh look at the environment would find LC_ALL=C and give the point.
  EXPECT_EQ(rtl::FormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(rtl::FloatToStr(0.5L), "0,5");
  // FormatSettings() hands out the shared object itself, so the assignment affects later
  // conversions that are given no settings.
  rtl::FormatSettings().DecimalSeparator = '.';
  EXPECT_EQ(rtl::FloatToStr(0.5L), "0.5");
  EXPECT_EQ(rtl::StrToFloat("0.5"), 0.5L);
}

TEST(Utf, ConversionBothWays) {
  // Each row is converted in both directions. The last one is a single character of four UTF-8
  // bytes that becomes two UTF-16 units, D83D and DE00.
  const struct {
    const char* Name;
    std::string Utf8;
    std::u16string Utf16;
  } rows[] = {
      {"empty", "", u""},
      {"ascii", "abc", u"abc"},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
      {"surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(rtl::UTF8ToUTF16(row.Utf8), row.Utf16) << row.Name;
    EXPECT_EQ(rtl::UTF16ToUTF8(row.Utf16), row.Utf8) << row.Name;
  }
}

TEST(Utf, InvalidInputBecomesReplacementCharacters) {
  // The literal is split because a hex escape takes as many hex digits as follow, and "b" is one.
  EXPECT_EQ(rtl::UTF8ToUTF16("a\xFF"
                             "b"),
            u"a\uFFFDb");
  EXPECT_EQ(rtl::UTF8ToUTF16("\xC3"), u"\uFFFD");         // truncated sequence
  // The whole malformed sequence yields one replacement character, not one per byte: two bytes
  // here, three in the surrogate case.
  EXPECT_EQ(rtl::UTF8ToUTF16("\xC0\xAF"), u"\uFFFD");     // overlong
  EXPECT_EQ(rtl::UTF8ToUTF16("\xED\xA0\x80"), u"\uFFFD"); // encoded surrogate
  // A high surrogate without its partner has no UTF-8 form; the three bytes expected are those of
  // U+FFFD.
  EXPECT_EQ(rtl::UTF16ToUTF8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

} // namespace
