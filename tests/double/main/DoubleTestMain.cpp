// Test main for tests that run requests through the double: the runtime units are initialized
// before the first test of the process and finalized after the last.
#include <gtest/gtest.h>

#include "Oxbrel.Duvolen.Linker.h"

namespace {

class TRuntimeUnits : public testing::Environment {
public:
  void SetUp() override { Oxbrel::Duvolen::InitializeUnits(); }
  void TearDown() override { Oxbrel::Duvolen::FinalizeUnits(); }
};

} // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new TRuntimeUnits);
  return RUN_ALL_TESTS();
}
