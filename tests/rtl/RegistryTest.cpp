// The registry on Mono's store: folders, values.xml, every value type and the failures.
#include <gtest/gtest.h>

#include <rtl/Exception.h>
#include <rtl/Registry.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& aPath) {
  std::ifstream in(aPath);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Points both roots of the store at a fresh temporary folder.
class RegistryTest : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/duvolen-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mRoot = pattern;
    setenv("MONO_REGISTRY_PATH", (mRoot / "machine").c_str(), 1);
    setenv("HOME", (mRoot / "home").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(mRoot); }

  fs::path mRoot;
};

TEST_F(RegistryTest, RootsFollowTheEnvironment) {
  EXPECT_EQ(rtl::RegistryRootPath(rtl::TRootKey::HKEY_LOCAL_MACHINE),
            (mRoot / "machine" / "LocalMachine").string());
  EXPECT_EQ(rtl::RegistryRootPath(rtl::TRootKey::HKEY_CURRENT_USER),
            (mRoot / "home" / ".mono" / "registry" / "CurrentUser").string());
  unsetenv("MONO_REGISTRY_PATH");
  EXPECT_EQ(rtl::RegistryRootPath(rtl::TRootKey::HKEY_LOCAL_MACHINE), "/etc/mono/registry/LocalMachine");
}

TEST_F(RegistryTest, MissingKeyIsNotOpenedAndNotCreated) {
  rtl::TRegistry registry(rtl::KEY_READ);
  registry.SetRootKey(rtl::TRootKey::HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(registry.OpenKeyReadOnly("SOFTWARE\\Nothing\\"));
  EXPECT_FALSE(registry.OpenKey("SOFTWARE\\Nothing\\", true)); // read access cannot create
  EXPECT_FALSE(registry.KeyExists("SOFTWARE\\Nothing"));
  EXPECT_FALSE(fs::exists(mRoot / "machine" / "LocalMachine" / "software" / "nothing"));
}

TEST_F(RegistryTest, KeysAreLowerCasedFoldersAndValuesLiveInValuesXml) {
  rtl::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\Oxbrel Software\\Duvolen\\", true));
  registry.WriteInteger("Release", 461808);
  const fs::path file = mRoot / "home/.mono/registry/CurrentUser/software/oxbrel software/duvolen/values.xml";
  ASSERT_TRUE(fs::exists(file));
  const std::string xml = ReadFile(file);
  EXPECT_NE(xml.find("<values>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<value name=\"Release\" type=\"int\">461808</value>"), std::string::npos) << xml;

  rtl::TRegistry reader(rtl::KEY_READ);
  ASSERT_TRUE(reader.OpenKeyReadOnly("SOFTWARE\\OXBREL SOFTWARE\\duvolen"));
  EXPECT_EQ(reader.ReadInteger("Release"), 461808);
}

TEST_F(RegistryTest, EveryValueTypeRoundTrips) {
  rtl::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Test", true));
  registry.WriteInteger("int", -5);
  registry.WriteInt64("qword", 1234567890123LL);
  registry.WriteString("string", "e:\\Transient\\ <&> \xC3\xA9");
  registry.WriteExpandString("expand", "$HOME/x");
  registry.WriteBool("bool", true);
  registry.WriteBinaryData("bytes", {0x00, 0xFF, 0x10, 0x20});
  registry.WriteMultiString("strings", {"a", "", "b c"});
  registry.WriteString("empty", "");

  rtl::TRegistry reader(rtl::KEY_READ);
  ASSERT_TRUE(reader.OpenKeyReadOnly("test"));
  EXPECT_EQ(reader.ReadInteger("int"), -5);
  EXPECT_EQ(reader.ReadInt64("qword"), 1234567890123LL);
  EXPECT_EQ(reader.ReadString("string"), "e:\\Transient\\ <&> \xC3\xA9");
  EXPECT_EQ(reader.ReadString("expand"), "$HOME/x");
  EXPECT_TRUE(reader.ReadBool("bool"));
  EXPECT_EQ(reader.ReadBinaryData("bytes"), (std::vector<std::uint8_t>{0x00, 0xFF, 0x10, 0x20}));
  EXPECT_EQ(reader.ReadMultiString("strings"), (std::vector<std::string>{"a", "", "b c"}));
  EXPECT_EQ(reader.ReadString("empty"), "");
  EXPECT_EQ(reader.GetDataType("int"), rtl::TRegDataType::rdInteger);
  EXPECT_EQ(reader.GetDataType("qword"), rtl::TRegDataType::rdQWord);
  EXPECT_EQ(reader.GetDataType("bytes"), rtl::TRegDataType::rdBinary);
  EXPECT_EQ(reader.GetDataType("strings"), rtl::TRegDataType::rdMultiString);
  EXPECT_EQ(reader.GetDataType("expand"), rtl::TRegDataType::rdExpandString);
  EXPECT_EQ(reader.GetDataType("missing"), rtl::TRegDataType::rdUnknown);
  EXPECT_EQ(reader.GetValueNames().size(), 8u);
}

TEST_F(RegistryTest, RewritingAValueReplacesItAndKeepsTheOthers) {
  rtl::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Test", true));
  registry.WriteString("a", "1");
  registry.WriteString("b", "2");
  registry.WriteInteger("a", 3);
  EXPECT_EQ(registry.ReadInteger("a"), 3);
  EXPECT_EQ(registry.ReadString("b"), "2");
  EXPECT_EQ(registry.GetValueNames().size(), 2u);
  EXPECT_TRUE(registry.DeleteValue("a"));
  EXPECT_FALSE(registry.DeleteValue("a"));
  EXPECT_FALSE(registry.ValueExists("a"));
  EXPECT_TRUE(registry.ValueExists("b"));
}

TEST_F(RegistryTest, ReadFailures) {
  rtl::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Test", true));
  registry.WriteString("text", "12");
  registry.WriteInteger("number", 12);
  const struct {
    const char* Name;
    std::function<void()> Read;
    const char* Message;
  } rows[] = {
      {"missing integer", [&] { registry.ReadInteger("missing"); }, "Failed to get data for 'missing'"},
      {"missing bool", [&] { registry.ReadBool("missing"); }, "Failed to get data for 'missing'"},
      {"string as integer", [&] { registry.ReadInteger("text"); }, "Invalid data type for 'text'"},
      {"integer as string", [&] { registry.ReadString("number"); }, "Invalid data type for 'number'"},
      {"integer as qword", [&] { registry.ReadInt64("number"); }, "Invalid data type for 'number'"},
      {"integer as bytes", [&] { registry.ReadBinaryData("number"); }, "Invalid data type for 'number'"},
  };
  for (const auto& row : rows) {
    try {
      row.Read();
      ADD_FAILURE() << row.Name << ": no exception";
    } catch (const rtl::ERegistryException& e) {
      EXPECT_EQ(e.Message(), row.Message) << row.Name;
    }
  }
  EXPECT_EQ(registry.ReadString("missing"), "");
}

TEST_F(RegistryTest, IntegerTextOutOfRangeIsAnInvalidType) {
  const fs::path key = mRoot / "machine/LocalMachine/k";
  fs::create_directories(key);
  std::ofstream(key / "values.xml") << "<values><value name=\"big\" type=\"int\">99999999999</value>"
                                       "<value name=\"junk\" type=\"int\">12x</value>"
                                       "<value name=\"unsigned\" type=\"int\">4294967295</value></values>";
  rtl::TRegistry registry(rtl::KEY_READ);
  registry.SetRootKey(rtl::TRootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKeyReadOnly("K"));
  EXPECT_THROW(registry.ReadInteger("big"), rtl::ERegistryException);
  EXPECT_THROW(registry.ReadInteger("junk"), rtl::ERegistryException);
  EXPECT_EQ(registry.ReadInteger("unsigned"), -1);
}

// A values file written by hand may lay the number out on lines of its own; Mono reads such text.
TEST_F(RegistryTest, IntegerTextMayCarryBlanksAroundTheDigits) {
  const fs::path key = mRoot / "machine/LocalMachine/k";
  fs::create_directories(key);
  std::ofstream(key / "values.xml") << "<values>\n"
                                       "  <value name=\"lines\" type=\"int\">\n    461808\n  </value>\n"
                                       "  <value name=\"signed\" type=\"int\"> +12\t</value>\n"
                                       "  <value name=\"wide\" type=\"qword\">\r\n-7 </value>\n"
                                       "  <value name=\"inner\" type=\"int\">1 2</value>\n"
                                       "  <value name=\"blank\" type=\"int\">  </value>\n"
                                       "</values>\n";
  rtl::TRegistry registry(rtl::KEY_READ);
  registry.SetRootKey(rtl::TRootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKeyReadOnly("K"));
  EXPECT_EQ(registry.ReadInteger("lines"), 461808);
  EXPECT_EQ(registry.ReadInteger("signed"), 12);
  EXPECT_EQ(registry.ReadInt64("wide"), -7);
  EXPECT_THROW(registry.ReadInteger("inner"), rtl::ERegistryException);
  EXPECT_THROW(registry.ReadInteger("blank"), rtl::ERegistryException);
}

TEST_F(RegistryTest, ReadOnlyAccessRefusesWrites) {
  {
    rtl::TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("Test", true));
    writer.WriteInteger("keep", 1);
  }
  rtl::TRegistry registry(rtl::KEY_READ);
  ASSERT_TRUE(registry.OpenKeyReadOnly("Test"));
  try {
    registry.WriteInteger("keep", 2);
    FAIL() << "no exception";
  } catch (const rtl::ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Failed to set data for 'keep'");
  }
  EXPECT_EQ(registry.ReadInteger("keep"), 1);

  rtl::TRegistry closed;
  EXPECT_THROW(closed.WriteInteger("x", 1), rtl::ERegistryException);
}

TEST_F(RegistryTest, ACorruptValuesFileIsNeverOverwritten) {
  const fs::path key = mRoot / "home/.mono/registry/CurrentUser/test";
  fs::create_directories(key);
  const std::string corrupt = "<values><value name=\"a\" type=\"int\">1</value";
  std::ofstream(key / "values.xml") << corrupt;
  rtl::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Test", false));
  EXPECT_FALSE(registry.ValueExists("a"));
  EXPECT_THROW(registry.WriteInteger("b", 2), rtl::ERegistryException);
  EXPECT_EQ(ReadFile(key / "values.xml"), corrupt);
}

// Writers of one key at the same time: every write succeeds, none loses another's value, and
// values.xml stays whole (a corrupt file would lose the key's values for good).
TEST_F(RegistryTest, ConcurrentWritersOfOneKeyKeepEveryValue) {
  constexpr int kWriters = 4;
  constexpr int kWrites = 40;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w, &failures] {
      for (int i = 0; i < kWrites; ++i) {
        try {
          rtl::TRegistry registry;
          if (!registry.OpenKey("Software\\Race", true)) {
            ++failures;
            continue;
          }
          // The names are appended, not prefixed: GCC 12 at -O3 warns (-Wrestrict) on "v" + std::string.
          const std::string writer = std::to_string(w);
          registry.WriteString(std::string("v").append(writer), std::string(1000, static_cast<char>('a' + w)));
          registry.WriteInteger(std::string("n").append(writer), i);
        } catch (const rtl::Exception&) {
          ++failures;
        }
      }
    });
  }
  for (auto& writer : writers) {
    writer.join();
  }
  EXPECT_EQ(failures.load(), 0);
  rtl::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software\\Race", false));
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(registry.ReadString("v" + std::to_string(w)), std::string(1000, static_cast<char>('a' + w)));
    EXPECT_EQ(registry.ReadInteger("n" + std::to_string(w)), kWrites - 1);
  }
  // Only values.xml is left in the key folder.
  int files = 0;
  for ([[maybe_unused]] const auto& entry :
       fs::directory_iterator(mRoot / "home/.mono/registry/CurrentUser/software/race")) {
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(RegistryTest, RelativeAndAbsoluteKeys) {
  rtl::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("A", true));
  ASSERT_TRUE(registry.OpenKey("B", true)); // relative to A
  EXPECT_EQ(registry.CurrentPath(), "A\\B");
  ASSERT_TRUE(registry.OpenKey("\\C", true)); // absolute
  EXPECT_EQ(registry.CurrentPath(), "C");
  EXPECT_TRUE(fs::is_directory(mRoot / "home/.mono/registry/CurrentUser/a/b"));
  EXPECT_TRUE(fs::is_directory(mRoot / "home/.mono/registry/CurrentUser/c"));
}

} // namespace
