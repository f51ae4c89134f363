// The generated units' start: the version test first, then the class generator's assembly is
// queued; each unit starts once, in link order after the runtime's units.
#include "NetTestSupport.h"
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Linker.h"
#include "Oxbrel.Duvolen.Middle.h"

namespace net_test {
namespace {

// The paths that the first start asked the .NET side to load.
std::vector<std::string> LoadedPaths() {
  std::vector<std::string> paths;
  for (const middle_double::TRequest& request : middle_double::Requests()) {
    if (request.Operation == "LoadAssembly") {
      TBytesReader reader(request.Bytes);
      reader->ReadString();
      paths.push_back(reader->ReadString());
    }
  }
  return paths;
}

class TUnitsTest : public testing::Test {
protected:
  void SetUp() override { middle_double::Reset(); }
  void TearDown() override { Oxbrel::Duvolen::FinalizeUnits(); }
};

TEST_F(TUnitsTest, TheStartQueuesTheBuildsClassGeneratorAssembly) {
  EXPECT_EQ(NET::Wrapforge::AssemblyPath(), DUVOLEN_TEST_WRAPFORGE_PATH);
  Oxbrel::Duvolen::InitializeUnits();
  NET::Wrapforge::InitializeUnit(); // a second start of the unit does nothing
  NET::mscorlib::InitializeUnit();
  EXPECT_TRUE(middle_double::Calls().empty()) << "starting the units sends nothing";
  TRight::Ping();
  EXPECT_EQ(LoadedPaths(), std::vector<std::string>{DUVOLEN_TEST_WRAPFORGE_PATH});
}

TEST_F(TUnitsTest, TheSettingCanBeReplacedBeforeTheStart) {
  NET::Wrapforge::SetAssemblyPath("/opt/generator/Wrapforge.dll");
  Oxbrel::Duvolen::InitializeUnits();
  NET::Wrapforge::SetAssemblyPath("/too/late.dll");
  TRight::Ping();
  EXPECT_EQ(LoadedPaths(), std::vector<std::string>{"/opt/generator/Wrapforge.dll"});
}

TEST_F(TUnitsTest, AFinishedUnitQueuesAgainOnItsNextStart) {
  Oxbrel::Duvolen::InitializeUnits();
  Oxbrel::Duvolen::FinalizeUnits();
  Oxbrel::Duvolen::InitializeUnits();
  TRight::Ping();
  EXPECT_EQ(LoadedPaths().size(), 1u) << "the new queue holds the assembly once";
}

// A unit generated for any other version stops the start with its message, before its own work.
TEST_F(TUnitsTest, AnotherVersionStopsTheStartBeforeTheQueue) {
  for (const char* version : {"2.0.28", "2.0.29 ", "2.0.290", "", "v2.0.29"}) {
    SCOPED_TRACE(std::string("generated for \"") + version + "\"");
    NET::Kind::TDVUnitStart start("NET.Wrapforge", version);
    bool queued = false;
    try {
      start.Run([&] { queued = true; });
      ADD_FAILURE() << "no exception";
    } catch (const Oxbrel::Duvolen::EDVException& e) {
      EXPECT_STREQ(e.what(),
                   "Unit NET.Wrapforge is out of date. Please regenerate using Duvolen class generator.");
    }
    EXPECT_FALSE(queued);
    EXPECT_TRUE(middle_double::Calls().empty()) << "nothing is sent and the middle library is not loaded";
  }
  NET::Kind::TDVUnitStart current("NET.mscorlib", "2.0.29");
  int runs = 0;
  current.Run([&] { ++runs; });
  current.Run([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  current.Finish();
  current.Run([&] { ++runs; });
  EXPECT_EQ(runs, 2);
}

} // namespace
} // namespace net_test
