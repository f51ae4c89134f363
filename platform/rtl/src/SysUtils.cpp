// Number text under the process-wide format settings.
#include "rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string_view>

#include "rtl/Exception.h"

namespace rtl {

namespace {

// Languages whose usual decimal separator is a comma, and the regions of those languages that use a
// point after all. The same names decide the culture of the .NET side on Mono.
constexpr std::string_view kCommaLanguages[] = {
    "af", "az", "be", "bg", "bs", "ca", "cs", "da", "de", "el", "es", "et", "eu", "fi", "fo", "fr",
    "gl", "hr", "hu", "hy", "id", "is", "it", "ka", "kk", "ky", "lt", "lv", "mk", "mn", "nb", "nl",
    "nn", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sq", "sr", "sv", "tr", "tt", "uk", "uz", "vi"};
constexpr std::string_view kPointRegions[] = {"de_CH", "de_LI", "fr_CH", "it_CH", "es_MX", "es_US", "es_PR",
                                              "es_DO", "es_GT", "es_HN", "es_NI", "es_PA", "es_SV"};

TFormatSettings FromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return FormatSettingsForLocale(value);
    }
  }
  return {};
}

[[noreturn]] void RaiseInvalidFloat(const std::string& aText) {
  throw EConvertError("'" + aText + "' is not a valid floating point value");
}

} // namespace

TFormatSettings& FormatSettings() {
  static TFormatSettings settings = FromEnvironment();
  return settings;
}

TFormatSettings FormatSettingsForLocale(const std::string& aLocaleName) {
  // language[_REGION][.codeset][@modifier]
  const std::string name = aLocaleName.substr(0, aLocaleName.find_first_of(".@"));
  const std::string language = name.substr(0, name.find('_'));
  TFormatSettings settings;
  if (std::find(std::begin(kCommaLanguages), std::end(kCommaLanguages), language) !=
          std::end(kCommaLanguages) &&
      std::find(std::begin(kPointRegions), std::end(kPointRegions), name) == std::end(kPointRegions)) {
    settings.DecimalSeparator = ',';
    settings.ThousandSeparator = '.';
  }
  return settings;
}

std::string FloatToStr(long double aValue) {
  return FloatToStr(aValue, FormatSettings());
}

std::string FloatToStr(long double aValue, const TFormatSettings& aSettings) {
  constexpr int kPrecision = 15;
  if (std::isnan(aValue)) {
    return "NaN";
  }
  if (std::isinf(aValue)) {
    return aValue < 0 ? "-Infinity" : "Infinity";
  }
  if (aValue == 0) {
    return "0";
  }
  // Fifteen significant digits, correctly rounded, from the exact binary value. Only the digits and
  // the exponent are taken from the text, so the C library's radix character never matters.
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*Le", kPrecision - 1, aValue);
  std::string digits;
  int exponent = 0;
  bool negative = false;
  for (int i = 0; i < length; ++i) {
    const char c = buffer[i];
    if (c == '-' && digits.empty()) {
      negative = true;
    } else if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (c == 'e' || c == 'E') {
      exponent = std::atoi(buffer + i + 1);
      break;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
  }
  const int digitCount = static_cast<int>(digits.size());
  std::string text = negative ? "-" : "";
  // The value is d.ddd times ten to the exponent: exponent + 1 digits before the separator.
  if (exponent + 1 > kPrecision || exponent < -5) {
    text += digits[0];
    if (digitCount > 1) {
      text += aSettings.DecimalSeparator;
      text.append(digits, 1, std::string::npos);
    }
    text += 'E';
    text += std::to_string(exponent);
  } else if (exponent >= 0) {
    const int integerDigits = exponent + 1;
    if (digitCount <= integerDigits) {
      text += digits;
      text.append(static_cast<std::size_t>(integerDigits - digitCount), '0');
    } else {
      text.append(digits, 0, static_cast<std::size_t>(integerDigits));
      text += aSettings.DecimalSeparator;
      text.append(digits, static_cast<std::size_t>(integerDigits), std::string::npos);
    }
  } else {
    text += '0';
    text += aSettings.DecimalSeparator;
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text += digits;
  }
  return text;
}

long double StrToFloat(const std::string& aText) {
  return StrToFloat(aText, FormatSettings());
}

long double StrToFloat(const std::string& aText, const TFormatSettings& aSettings) {
  std::size_t begin = 0;
  std::size_t end = aText.size();
  while (begin < end && (aText[begin] == ' ' || aText[begin] == '\t')) {
    ++begin;
  }
  while (end > begin && (aText[end - 1] == ' ' || aText[end - 1] == '\t')) {
    --end;
  }
  const std::string_view body(aText.data() + begin, end - begin);
  if (body == "NaN") {
    return std::numeric_limits<long double>::quiet_NaN();
  }
  if (body == "Infinity" || body == "+Infinity") {
    return std::numeric_limits<long double>::infinity();
  }
  if (body == "-Infinity") {
    return -std::numeric_limits<long double>::infinity();
  }
  // Rewrite into the form from_chars reads: the separator becomes a point; anything outside
  // sign, digits, one separator and one exponent is rejected.
  std::string normal;
  normal.reserve(body.size());
  std::size_t i = 0;
  bool negative = false;
  if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
    negative = body[i] == '-';
    ++i;
  }
  std::size_t mantissaDigits = 0;
  bool separatorSeen = false;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (c >= '0' && c <= '9') {
      normal.push_back(c);
      ++mantissaDigits;
    } else if (c == aSettings.DecimalSeparator && !separatorSeen) {
      normal.push_back('.');
      separatorSeen = true;
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) {
    RaiseInvalidFloat(aText);
  }
  if (i < body.size() && (body[i] == 'E' || body[i] == 'e')) {
    normal.push_back('e');
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      normal.push_back(body[i]);
      ++i;
    }
    std::size_t exponentDigits = 0;
    for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) {
      normal.push_back(body[i]);
      ++exponentDigits;
    }
    if (exponentDigits == 0) {
      RaiseInvalidFloat(aText);
    }
  }
  if (i != body.size()) {
    RaiseInvalidFloat(aText);
  }
  long double value = 0;
  const auto [rest, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (rest != normal.data() + normal.size()) {
    RaiseInvalidFloat(aText);
  }
  if (error == std::errc::result_out_of_range) {
    // Too large for the type cannot be represented; too small for it is zero. The two differ in
    // the sign of the decimal magnitude: significant digits before the point plus the exponent.
    const std::size_t point = normal.find_first_of(".e");
    const std::string integerPart = normal.substr(0, point);
    const std::size_t firstSignificant = integerPart.find_first_not_of('0');
    const long long integerDigits = firstSignificant == std::string::npos
                                        ? 0
                                        : static_cast<long long>(integerPart.size() - firstSignificant);
    const std::size_t e = normal.find('e');
    const long long exponentValue =
        e == std::string::npos ? 0 : std::strtoll(normal.c_str() + e + 1, nullptr, 10);
    if (integerDigits + exponentValue > 0) {
      RaiseInvalidFloat(aText);
    }
    value = 0;
  } else if (error != std::errc()) {
    RaiseInvalidFloat(aText);
  }
  return negative ? -value : value;
}

} // namespace rtl

namespace rtl {

std::u16string UTF8ToUTF16(const std::string& aText) {
  std::u16string out;
  out.reserve(aText.size());
  const auto* p = reinterpret_cast<const unsigned char*>(aText.data());
  const auto* end = p + aText.size();
  while (p < end) {
    char32_t cp = 0xFFFD;
    int extra = 0;
    char32_t min = 0;
    if (*p < 0x80) {
      cp = *p;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1F;
      extra = 1;
      min = 0x80;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F;
      extra = 2;
      min = 0x800;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07;
      extra = 3;
      min = 0x10000;
    } else {
      ++p;
      out.push_back(u'\uFFFD');
      continue;
    }
    ++p;
    bool valid = true;
    for (int i = 0; i < extra; ++i) {
      if (p >= end || (*p & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (*p & 0x3F);
      ++p;
    }
    if (!valid || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string UTF16ToUTF8(const std::u16string& aText) {
  std::string out;
  out.reserve(aText.size());
  for (std::size_t i = 0; i < aText.size(); ++i) {
    char32_t cp = aText[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < aText.size() && aText[i + 1] >= 0xDC00 &&
        aText[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (aText[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

} // namespace rtl
