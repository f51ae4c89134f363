// Message boxes and the host's hook-up of a release library.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ide/Dialogs.h>
#include <ide/Package.h>

namespace {

TEST(Dialogs, ShowMessageReachesTheInstalledHandler) {
  std::vector<std::string> shown;
  // The handler refers to the local vector, so it must be taken out again before the test returns.
  Vcl::SetShowMessageHandler([&](const std::string& aText) { shown.push_back(aText); });
  Vcl::ShowMessage("one\r\ntwo");
  // Installing a handler returns the one before it. This happens ahead of the ASSERT, which could
  // leave the test early with the handler still in place.
  const Vcl::TShowMessageHandler previous = Vcl::SetShowMessageHandler(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "one\r\ntwo");
  ASSERT_TRUE(previous);
  previous("again");
  EXPECT_EQ(shown.size(), 2u);
}

struct THostRecord {
  std::vector<std::string> Boxes;
};

void RecordBox(void* aContext, const char* aText, std::size_t aLength) {
  // The length is used and not a terminator, so text with a zero byte inside arrives whole.
  static_cast<THostRecord*>(aContext)->Boxes.emplace_back(aText, aLength);
}

TEST(Dialogs, AttachingAHostSetsTheServicesRootAndTheBoxesAndDetachingClearsThem) {
  THostRecord record;
  auto* root = reinterpret_cast<ToolsAPI::IBorlandIDEServices*>(&record); // only compared, never called
  const TDuvolenIdeHostLink link{sizeof(TDuvolenIdeHostLink), root, &record, &RecordBox};
  DuvolenIdeAttachHost(&link);
  EXPECT_EQ(ToolsAPI::BorlandIDEServices, root);
  // 4 + 1 + 3 = 8 bytes; without the explicit length the string would stop after "with".
  Vcl::ShowMessage(std::string("with\0nul", 8));
  ASSERT_EQ(record.Boxes.size(), 1u);
  EXPECT_EQ(record.Boxes[0], std::string("with\0nul", 8));

  DuvolenIdeAttachHost(nullptr);
  EXPECT_EQ(ToolsAPI::BorlandIDEServices, nullptr);
  testing::internal::CaptureStderr();
  Vcl::ShowMessage("to stderr");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ShowMessage: to stderr\n");
  // Still the one box from before: after detaching, the text went to standard error and not to the
  // old context.
  EXPECT_EQ(record.Boxes.size(), 1u);
}

} // namespace
