// The rtl layer against Mono itself: registry values written on one side read on the other, and
// number text that Mono's double and decimal parsing accept under the same locale.
#include <gtest/gtest.h>

#include <rtl/Registry.h>
#include <rtl/SysUtils.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the probe under the given environment prefix and returns its standard output.
std::string RunProbe(const std::string& aEnvironment, const std::string& aArguments,
                     const std::string& aInput = {}) {
  const fs::path input = fs::temp_directory_path() / ("duvolen-probe-" + std::to_string(getpid()) + ".txt");
  std::ofstream(input) << aInput;
  const std::string command =
      aEnvironment + " mono " + MONO_PROBE + " " + aArguments + " < " + input.string();
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, count);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
  } else {
    ADD_FAILURE() << "cannot run " << command;
  }
  fs::remove(input);
  return output;
}

class MonoRegistry : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/duvolen-mono-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mRoot = pattern;
    setenv("MONO_REGISTRY_PATH", (mRoot / "machine").c_str(), 1);
    setenv("HOME", (mRoot / "home").c_str(), 1);
    fs::create_directories(mRoot / "home");
    mEnvironment =
        "MONO_REGISTRY_PATH='" + (mRoot / "machine").string() + "' HOME='" + (mRoot / "home").string() + "'";
  }
  void TearDown() override { fs::remove_all(mRoot); }

  fs::path mRoot;
  std::string mEnvironment;
};

TEST_F(MonoRegistry, WhatMonoWritesReadsBackInCpp) {
  RunProbe(mEnvironment, "write-registry");
  for (rtl::TRootKey root : {rtl::TRootKey::HKEY_CURRENT_USER, rtl::TRootKey::HKEY_LOCAL_MACHINE}) {
    rtl::TRegistry registry(rtl::KEY_READ);
    registry.SetRootKey(root);
    ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\Duvolen Probe\\Written"));
    EXPECT_EQ(registry.ReadInteger("Int"), -5);
    EXPECT_EQ(registry.ReadInt64("QWord"), 1234567890123LL);
    EXPECT_EQ(registry.ReadString("String"), "e:\\Transient\\ <&> \xC3\xA9");
    EXPECT_EQ(registry.GetDataType("Expand"), rtl::TRegDataType::rdExpandString);
    EXPECT_EQ(registry.ReadString("Expand"), "%HOME%/x");
    EXPECT_EQ(registry.ReadBinaryData("Bytes"), (std::vector<std::uint8_t>{0, 255, 16, 32, 7}));
    EXPECT_EQ(registry.ReadMultiString("Multi"), (std::vector<std::string>{"a", "", "b c"}));
  }
}

TEST_F(MonoRegistry, WhatCppWritesReadsBackInMono) {
  {
    rtl::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Duvolen Probe\\Native", true));
    registry.WriteInteger("Int", -5);
    registry.WriteInt64("QWord", 1234567890123LL);
    registry.WriteString("String", "e:\\Transient\\ <&> \xC3\xA9");
    registry.WriteExpandString("Expand", "%HOME%/x");
    registry.WriteBinaryData("Bytes", {0, 255, 16, 32, 7});
    registry.WriteMultiString("Multi", {"a", "", "b c"});
    registry.WriteBool("Bool", true);
  }
  const std::string output = RunProbe(mEnvironment, "read-registry");
  EXPECT_EQ(output, "Int=DWord:-5\n"
                    "QWord=QWord:1234567890123\n"
                    "String=String:e:\\Transient\\ <&> \xC3\xA9\n"
                    "Expand=ExpandString:%HOME%/x\n"
                    "Bytes=Binary:00-FF-10-20-07\n"
                    "Multi=MultiString:a||b c\n"
                    "Bool=DWord:1\n");
}

// Values whose text covers fixed and scientific notation, signs, and the limits.
const long double kNumbers[] = {
    0.0L,  0.5L,    -2.5L,    1.0L / 3.0L, 0.1f,      0.1 + 0.2,   999999999999999.0L,
    1e15L, 1.5e20L, 0.00001L, 0.000001L,   -1.23e-7L, 123456.789L, 7.9e27L};

// Sets the environment of this process as the prefix says and returns it for the probe's command.
std::string UseEnvironment(const char* aLcAll, const char* aLang) {
  unsetenv("LC_NUMERIC");
  aLcAll != nullptr ? setenv("LC_ALL", aLcAll, 1) : unsetenv("LC_ALL");
  aLang != nullptr ? setenv("LANG", aLang, 1) : unsetenv("LANG");
  std::string prefix = "env -u LC_NUMERIC -u LC_ALL -u LANG";
  if (aLcAll != nullptr) {
    prefix += std::string(" LC_ALL='") + aLcAll + "'";
  }
  if (aLang != nullptr) {
    prefix += std::string(" LANG='") + aLang + "'";
  }
  return prefix;
}

TEST(MonoNumbers, TextIsWhatMonoParsesUnderTheSameEnvironment) {
  const struct {
    const char* LcAll;
    const char* Lang;
  } rows[] = {
      {nullptr, "en_US.UTF-8"}, {nullptr, "de_DE.UTF-8"}, {nullptr, "fr_FR.UTF-8"},
      {nullptr, "de_CH.UTF-8"}, {nullptr, "es_MX.UTF-8"}, {nullptr, "ru_RU.UTF-8"},
      {nullptr, "C"},           {"", "de_DE.UTF-8"},      {"de_DE.UTF-8", "en_US.UTF-8"},
      {nullptr, "xx_YY.UTF-8"}, {nullptr, nullptr},
  };
  for (const auto& row : rows) {
    const std::string environment = UseEnvironment(row.LcAll, row.Lang);
    const rtl::TFormatSettings settings = rtl::FormatSettingsFromEnvironment();
    std::string input;
    for (long double value : kNumbers) {
      input += rtl::FloatToStr(value, settings) + "\n";
    }
    std::istringstream output(RunProbe(environment, "parse", input));
    std::string culture;
    std::getline(output, culture);
    ASSERT_FALSE(culture.empty()) << environment;
    EXPECT_EQ(culture.back(), settings.DecimalSeparator) << environment << ": " << culture;
    for (long double value : kNumbers) {
      std::string asDouble;
      std::string asDecimal;
      output >> asDouble >> asDecimal;
      const std::string text = rtl::FloatToStr(value, settings);
      ASSERT_NE(asDouble, "fail") << environment << ": " << text;
      // Both ends agree on the value to the 15 digits that travel.
      EXPECT_EQ(rtl::FloatToStr(rtl::StrToFloat(asDouble, rtl::TFormatSettings{}), settings), text)
          << environment;
      ASSERT_NE(asDecimal, "fail") << environment << ": " << text;
      EXPECT_EQ(rtl::FloatToStr(rtl::StrToFloat(asDecimal, rtl::TFormatSettings{}), settings), text)
          << environment;
    }
  }
}

// The locale names a user may set: every name the C library's list of supported locales holds,
// Mono's own cultures written as locale names, and names without a codeset; each also in lower and
// in upper case.
std::vector<std::string> LocaleNames() {
  std::vector<std::string> names;
  std::ifstream supported("/usr/share/i18n/SUPPORTED");
  EXPECT_TRUE(supported.is_open()) << "/usr/share/i18n/SUPPORTED (Debian package locales) is missing";
  for (std::string line; std::getline(supported, line);) {
    names.push_back(line.substr(0, line.find(' ')));
  }
  EXPECT_GE(names.size(), 400U);
  std::istringstream cultures(RunProbe("", "cultures"));
  for (std::string name; cultures >> name;) {
    names.push_back(name);
  }
  for (const char* name : {"", "C", "POSIX", "de_DE", "de_CH", "en_ZA", "es_PE", "fa_IR", "sr_Latn_RS",
                           "nb_NO", "it_CH", "tg_TJ", "tg"}) {
    names.emplace_back(name);
  }
  // Mono reads a name in any case.
  for (std::size_t i = 0, count = names.size(); i < count; ++i) {
    std::string lower = names[i];
    std::string upper = names[i];
    for (std::size_t c = 0; c < lower.size(); ++c) {
      lower[c] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[c])));
      upper[c] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[c])));
    }
    names.push_back(lower);
    names.push_back(upper);
  }
  return names;
}

// The culture and separator that Mono takes from each of the names when LC_ALL holds it, as the
// probe derives them in one process: "name culture separator" a line.
std::map<std::string, std::pair<std::string, std::string>>
MonoCulturesOf(const std::vector<std::string>& aNames) {
  std::string input;
  for (const std::string& name : aNames) {
    input += name + "\n";
  }
  std::map<std::string, std::pair<std::string, std::string>> cultures;
  std::istringstream output(RunProbe("", "separators", input));
  for (std::string line; std::getline(output, line);) {
    // The name may be empty, so the fields are taken from the end.
    const std::size_t last = line.rfind(' ');
    const std::size_t middle = last == std::string::npos || last == 0 ? last : line.rfind(' ', last - 1);
    if (middle == std::string::npos || middle == last) {
      ADD_FAILURE() << "probe line '" << line << "'";
      continue;
    }
    cultures[line.substr(0, middle)] = {line.substr(middle + 1, last - middle - 1), line.substr(last + 1)};
  }
  EXPECT_EQ(cultures.size(), std::set<std::string>(aNames.begin(), aNames.end()).size());
  return cultures;
}

// The probe's derivation is Mono's own: a sample of the names, each set in LC_ALL of a Mono process
// of its own (too slow for every name), gives the same culture as the probe derives.
TEST(MonoNumbers, ProbeDerivesTheCultureAsMonoDoesFromLcAll) {
  const std::vector<std::string> names = LocaleNames();
  std::vector<std::string> sample = {
      "",      "C",     "C.UTF-8",    "POSIX", "tg_TJ.UTF-8", "sr_RS@latin", "aa_ER@saaho", "de_CH.UTF-8",
      "en_ZA", "fa_IR", "sr_Latn-RS", "tg",    "xx_YY.UTF-8", "DE_ch.UTF-8", "st",          "ts_ZA"};
  for (std::size_t i = 0; i < names.size(); i += 50) {
    sample.push_back(names[i]);
  }
  const auto cultures = MonoCulturesOf(sample);
  for (const std::string& name : sample) {
    std::istringstream output(RunProbe(UseEnvironment(name.c_str(), nullptr), "parse"));
    std::string word;
    std::string culture;
    std::string separator;
    output >> word >> culture >> separator;
    const auto derived = cultures.find(name);
    ASSERT_NE(derived, cultures.end()) << name;
    EXPECT_EQ(culture, derived->second.first) << "LC_ALL=" << name;
    EXPECT_EQ(separator, derived->second.second) << "LC_ALL=" << name;
  }
}

// Every locale name: the separator of the culture Mono takes from it.
TEST(MonoNumbers, SeparatorOfEveryLocaleNameIsMonos) {
  const std::vector<std::string> names = LocaleNames();
  for (const auto& [name, culture] : MonoCulturesOf(names)) {
    EXPECT_EQ(std::string(1, rtl::FormatSettingsForLocale(name).DecimalSeparator), culture.second)
        << name << " (Mono's culture " << culture.first << ")";
  }
}

} // namespace
