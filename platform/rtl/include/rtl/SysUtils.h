// Number text under the process-wide format settings: FloatToStr and StrToFloat.
#pragma once

#include <cstddef>
#include <string>

namespace rtl {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
};

// The process-wide settings, taken once on first use from FormatSettingsFromEnvironment(); host
// code may change them. The C library's global locale is never consulted or changed.
TFormatSettings& FormatSettings();

// The settings of the locale that also decides the culture of the .NET side on Mono: LC_ALL when
// it is set (empty: the invariant culture), otherwise LANG. Mono does not look at LC_NUMERIC, so
// neither does this: both ends of the bridge must agree on the separator.
TFormatSettings FormatSettingsFromEnvironment();

// The settings a locale name implies, after Mono's culture data ("de_DE.UTF-8" gives a comma,
// "de_CH" a point, "C", "" and unknown names the invariant point); like Mono, in any case.
TFormatSettings FormatSettingsForLocale(const std::string& aLocaleName);

// General format with 15 significant digits: a minus sign for negative values, trailing zeros
// removed, the separator only when there are decimals, no thousands separator; scientific notation
// ("1.5E20", "-1E-7") when the value has more than 15 digits before the separator or is below
// 0.00001 in magnitude; zero is "0". Not-a-number is "NaN", the infinities "Infinity" and "-Infinity".
std::string FloatToStr(long double aValue);
std::string FloatToStr(long double aValue, const TFormatSettings& aSettings);
// The same text into a buffer of at least kFloatTextSize bytes, without allocating; returns its length.
inline constexpr std::size_t kFloatTextSize = 32;
std::size_t FloatToText(char* aBuffer, long double aValue, const TFormatSettings& aSettings);

// Accepts what FloatToStr writes under the same separator: optional sign, digits with at most one
// separator, an optional exponent (E or e, optional sign, digits), leading and trailing blanks,
// and "NaN", "Infinity", "-Infinity" with the .NET side's "NAN", "INF", "-INF". Text of any length
// gives the nearest value; below the type's range that is the nearest subnormal or zero. A value
// beyond the range, and anything else, raises EConvertError
// "'<text>' is not a valid floating point value".
long double StrToFloat(const std::string& aText);
long double StrToFloat(const std::string& aText, const TFormatSettings& aSettings);
// The same text rules, converted straight to the nearest Double or Single.
double StrToDouble(const std::string& aText);
double StrToDouble(const std::string& aText, const TFormatSettings& aSettings);
float StrToSingle(const std::string& aText);
float StrToSingle(const std::string& aText, const TFormatSettings& aSettings);

} // namespace rtl

namespace rtl {

// UTF-8 to UTF-16 and back. Bytes that are not valid UTF-8 become U+FFFD; unpaired surrogates
// become U+FFFD on the way back.
std::u16string UTF8ToUTF16(const std::string& aText);
std::string UTF16ToUTF8(const std::u16string& aText);

} // namespace rtl
