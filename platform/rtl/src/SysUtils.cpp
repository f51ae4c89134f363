// Number text under the process-wide format settings.
#include "rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <locale.h>
#include <string_view>
#include <type_traits>

#include "rtl/Exception.h"

namespace rtl {

namespace {

// The decimal separator of the .NET side's culture for a locale name, as Mono's culture data has it:
// a separator per language, and the regions that differ from their language. Everything else,
// unknown names included, is the invariant culture's point; so is a language alone that Mono has
// no specific culture for (st, ts: only their South African cultures have a comma). Names in
// lower case, as Mono compares them.
struct TSeparatorOf {
  std::string_view Name;
  char Separator;
};
constexpr TSeparatorOf kRegionSeparators[] = {
    {"de_ch", '.'}, {"de_li", '.'}, {"fr_ch", '.'}, {"it_ch", '.'}, {"es_cu", '.'},
    {"es_do", '.'}, {"es_gt", '.'}, {"es_hn", '.'}, {"es_mx", '.'}, {"es_ni", '.'},
    {"es_pa", '.'}, {"es_pe", '.'}, {"es_pr", '.'}, {"es_sv", '.'}, {"es_us", '.'},
    {"en_za", ','}, {"ms_bn", ','}, {"st_za", ','}, {"ts_za", ','},
};
constexpr std::string_view kCommaLanguages[] = {
    "af", "az", "be",  "bg", "br",  "bs", "ca",  "cs", "da", "de", "dsb", "el", "es", "et", "eu",  "fi",
    "fo", "fr", "fy",  "gl", "gsw", "hr", "hsb", "hu", "id", "is", "it",  "ka", "kk", "kl", "ky",  "lb",
    "lo", "lt", "lv",  "mk", "nb",  "nl", "nn",  "no", "pl", "ps", "pt",  "ro", "ru", "rw", "sah", "se",
    "sk", "sl", "smn", "sq", "sr",  "sv", "tg",  "tk", "tr", "uk", "uz",  "vi", "xh"};
constexpr TSeparatorOf kOtherLanguages[] = {{"fa", '/'}};

[[noreturn]] void RaiseInvalidFloat(const std::string& aText) {
  throw EConvertError("'" + aText + "' is not a valid floating point value");
}

} // namespace

TFormatSettings& FormatSettings() {
  static TFormatSettings settings = FormatSettingsFromEnvironment();
  return settings;
}

TFormatSettings FormatSettingsFromEnvironment() {
  // The variables that decide Mono's culture: LC_ALL when it is set at all (an empty one means the
  // invariant culture), otherwise LANG.
  const char* all = std::getenv("LC_ALL");
  const char* name = all != nullptr ? all : std::getenv("LANG");
  return FormatSettingsForLocale(name != nullptr ? name : "");
}

TFormatSettings FormatSettingsForLocale(const std::string& aLocaleName) {
  // language[_REGION][.codeset][@modifier]; Mono reads the name in any case.
  std::string name = aLocaleName.substr(0, aLocaleName.find_first_of(".@"));
  std::transform(name.begin(), name.end(), name.begin(), [](char aChar) {
    return aChar >= 'A' && aChar <= 'Z' ? static_cast<char>(aChar - 'A' + 'a') : aChar;
  });
  const std::string language = name.substr(0, name.find('_'));
  TFormatSettings settings;
  const auto region = std::find_if(std::begin(kRegionSeparators), std::end(kRegionSeparators),
                                   [&](const TSeparatorOf& aRow) { return aRow.Name == name; });
  const auto other = std::find_if(std::begin(kOtherLanguages), std::end(kOtherLanguages),
                                  [&](const TSeparatorOf& aRow) { return aRow.Name == language; });
  if (region != std::end(kRegionSeparators)) {
    settings.DecimalSeparator = region->Separator;
  } else if (std::find(std::begin(kCommaLanguages), std::end(kCommaLanguages), language) !=
             std::end(kCommaLanguages)) {
    settings.DecimalSeparator = ',';
  } else if (other != std::end(kOtherLanguages)) {
    settings.DecimalSeparator = other->Separator;
  }
  if (settings.DecimalSeparator == ',') {
    settings.ThousandSeparator = '.';
  }
  return settings;
}

std::string FloatToStr(long double aValue) {
  return FloatToStr(aValue, FormatSettings());
}

std::string FloatToStr(long double aValue, const TFormatSettings& aSettings) {
  char text[kFloatTextSize];
  return std::string(text, FloatToText(text, aValue, aSettings));
}

std::size_t FloatToText(char* aBuffer, long double aValue, const TFormatSettings& aSettings) {
  constexpr int kPrecision = 15;
  const auto put = [aBuffer](const char* aText) {
    const std::size_t length = std::strlen(aText);
    std::memcpy(aBuffer, aText, length);
    return length;
  };
  if (std::isnan(aValue)) {
    return put("NaN");
  }
  if (std::isinf(aValue)) {
    return put(aValue < 0 ? "-Infinity" : "Infinity");
  }
  if (aValue == 0) {
    return put("0");
  }
  // Fifteen significant digits, correctly rounded from the exact binary value. A value that a double
  // holds exactly (every Single and Double item) goes through to_chars, which is fast; other
  // extended values through snprintf. Only the digits and the exponent are taken from that text,
  // so the C library's radix character never matters.
  char scientific[64];
  int length = 0;
  // An extended value beyond the double range must not be converted at all (undefined behaviour).
  const bool inDoubleRange =
      aValue >= -std::numeric_limits<double>::max() && aValue <= std::numeric_limits<double>::max();
  const double asDouble = inDoubleRange ? static_cast<double>(aValue) : 0.0;
  if (inDoubleRange && static_cast<long double>(asDouble) == aValue) {
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, asDouble,
                                      std::chars_format::scientific, kPrecision - 1);
    length = static_cast<int>(result.ptr - scientific);
    scientific[length] = '\0'; // to_chars does not terminate; the exponent's reading stops there
  } else {
    length = std::snprintf(scientific, sizeof scientific, "%.*Le", kPrecision - 1, aValue);
  }
  char digits[kPrecision + 1];
  int digitCount = 0;
  int exponent = 0;
  bool negative = false;
  for (int i = 0; i < length; ++i) {
    const char c = scientific[i];
    if (c == '-' && digitCount == 0) {
      negative = true;
    } else if (c >= '0' && c <= '9' && digitCount < kPrecision) {
      digits[digitCount++] = c;
    } else if (c == 'e' || c == 'E') {
      // The exponent: a sign and decimal digits, read here without the C library's number parser.
      const char* e = scientific + i + 1;
      const bool negativeExponent = *e == '-';
      if (*e == '-' || *e == '+') {
        ++e;
      }
      for (; *e >= '0' && *e <= '9'; ++e) {
        exponent = exponent * 10 + (*e - '0');
      }
      if (negativeExponent) {
        exponent = -exponent;
      }
      break;
    }
  }
  while (digitCount > 1 && digits[digitCount - 1] == '0') {
    --digitCount;
  }
  char* out = aBuffer;
  const auto append = [&out](const char* aFrom, int aCount) {
    std::memcpy(out, aFrom, static_cast<std::size_t>(aCount));
    out += aCount;
  };
  if (negative) {
    *out++ = '-';
  }
  // The value is d.ddd times ten to the exponent: exponent + 1 digits before the separator.
  if (exponent + 1 > kPrecision || exponent < -5) {
    *out++ = digits[0];
    if (digitCount > 1) {
      *out++ = aSettings.DecimalSeparator;
      append(digits + 1, digitCount - 1);
    }
    *out++ = 'E';
    out = std::to_chars(out, aBuffer + kFloatTextSize, exponent).ptr;
  } else if (exponent >= 0) {
    const int integerDigits = exponent + 1;
    if (digitCount <= integerDigits) {
      append(digits, digitCount);
      std::memset(out, '0', static_cast<std::size_t>(integerDigits - digitCount));
      out += integerDigits - digitCount;
    } else {
      append(digits, integerDigits);
      *out++ = aSettings.DecimalSeparator;
      append(digits + integerDigits, digitCount - integerDigits);
    }
  } else {
    *out++ = '0';
    *out++ = aSettings.DecimalSeparator;
    std::memset(out, '0', static_cast<std::size_t>(-exponent - 1));
    out += -exponent - 1;
    append(digits, digitCount);
  }
  return static_cast<std::size_t>(out - aBuffer);
}

long double StrToFloat(const std::string& aText) {
  return StrToFloat(aText, FormatSettings());
}

namespace {

// Text whose value lies beyond what from_chars gives: beyond the type's range, and below its normal
// range for long double (libstdc++ reports a subnormal extended value as out of range too). The C
// library's conversion, which also rounds correctly at any length, gives infinity for the former and
// the nearest subnormal or zero for the latter. The "C" locale object keeps the process's own locale
// out of it; the text is terminated.
template <class T> T ParseBeyondRange(const char* aNormal) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (cLocale == static_cast<locale_t>(nullptr)) {
    return std::numeric_limits<T>::infinity();
  }
  if constexpr (std::is_same_v<T, float>) {
    return strtof_l(aNormal, nullptr, cLocale);
  } else if constexpr (std::is_same_v<T, double>) {
    return strtod_l(aNormal, nullptr, cLocale);
  } else {
    return strtold_l(aNormal, nullptr, cLocale);
  }
}

// Parses number text into T, the nearest value of that type; raises the conversion error.
template <class T> T ParseFloat(const std::string& aText, const TFormatSettings& aSettings) {
  std::size_t begin = 0;
  std::size_t end = aText.size();
  while (begin < end && (aText[begin] == ' ' || aText[begin] == '\t')) {
    ++begin;
  }
  while (end > begin && (aText[end - 1] == ' ' || aText[end - 1] == '\t')) {
    --end;
  }
  const std::string_view body(aText.data() + begin, end - begin);
  // The forms this side writes, and the upper-case ones that the .NET side writes.
  if (body == "NaN" || body == "NAN") {
    return std::numeric_limits<T>::quiet_NaN();
  }
  if (body == "Infinity" || body == "+Infinity" || body == "INF" || body == "+INF") {
    return std::numeric_limits<T>::infinity();
  }
  if (body == "-Infinity" || body == "-INF") {
    return -std::numeric_limits<T>::infinity();
  }
  // Rewrite into the form from_chars reads (the separator becomes a point), on the stack for the
  // usual lengths; anything outside sign, digits, one separator and one exponent is rejected.
  char local[80];
  std::string heap;
  char* normal = local;
  if (body.size() >= sizeof local) {
    heap.resize(body.size() + 1);
    normal = heap.data();
  }
  std::size_t length = 0;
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
      normal[length++] = c;
      ++mantissaDigits;
    } else if (c == aSettings.DecimalSeparator && !separatorSeen) {
      normal[length++] = '.';
      separatorSeen = true;
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) {
    RaiseInvalidFloat(aText);
  }
  if (i < body.size() && (body[i] == 'E' || body[i] == 'e')) {
    normal[length++] = 'e';
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      normal[length++] = body[i];
      ++i;
    }
    std::size_t exponentDigits = 0;
    for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) {
      normal[length++] = body[i];
      ++exponentDigits;
    }
    if (exponentDigits == 0) {
      RaiseInvalidFloat(aText);
    }
  }
  if (i != body.size()) {
    RaiseInvalidFloat(aText);
  }
  normal[length] = '\0';
  T value = 0;
  const auto [rest, error] = std::from_chars(normal, normal + length, value);
  if (rest != normal + length) {
    RaiseInvalidFloat(aText);
  }
  if (error == std::errc::result_out_of_range) {
    // Too large for the type cannot be represented; too small for it is its nearest value.
    value = ParseBeyondRange<T>(normal);
    if (std::isinf(value)) {
      RaiseInvalidFloat(aText);
    }
  } else if (error != std::errc()) {
    RaiseInvalidFloat(aText);
  }
  return negative ? -value : value;
}

} // namespace

long double StrToFloat(const std::string& aText, const TFormatSettings& aSettings) {
  return ParseFloat<long double>(aText, aSettings);
}

double StrToDouble(const std::string& aText, const TFormatSettings& aSettings) {
  return ParseFloat<double>(aText, aSettings);
}

float StrToSingle(const std::string& aText, const TFormatSettings& aSettings) {
  return ParseFloat<float>(aText, aSettings);
}

double StrToDouble(const std::string& aText) {
  return StrToDouble(aText, FormatSettings());
}

float StrToSingle(const std::string& aText) {
  return StrToSingle(aText, FormatSettings());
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
