// The middle-library double's default answers against the real middle library and .NET side: every
// operation whose answer does not depend on a .NET member answers the same bytes from both.
#include "RawWire.h"

#include <gtest/gtest.h>

#include "MiddleDouble.h"
#include "exports/Entries.h"

using namespace rawwire;

namespace {

// The SetEventHandler row sends this function's address, so the handler named there is a real
// function with the callback's four parameters. It drops whatever it is given.
void IgnoreEvent(std::uint64_t, std::int32_t, std::uint64_t, std::int32_t) {}

// What the double answers aRequest with, copied, its transaction closed.
Reply SendToDouble(const Bytes& aRequest) {
  Reply r;
  void* answer = nullptr;
  std::int32_t length = -1;
  r.rc = middle_double::detail::Execute(aRequest.data(), static_cast<std::int32_t>(aRequest.size()), &answer,
                                        &length, &r.tx);
  if (answer != nullptr) {
    r.hadBuffer = true;
    const auto* p = static_cast<const std::uint8_t*>(answer);
    // Copied before CloseTx below, because an answer is only held to stay valid while its
    // transaction is open.
    r.answer.b.assign(p, p + length);
  }
  // Runs even when no buffer came back. r.tx keeps its number after the close, so the test can
  // still check that it was not zero.
  middle_double::detail::CloseTx(r.tx);
  return r;
}

// Turns an answer into text that a failed comparison can print: the bytes 10 and 255 become "0A
// FF", and an empty answer becomes an empty string.
std::string Hex(const Bytes& aBytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : aBytes) {
    text += text.empty() ? "" : " ";
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

TEST(DoubleAgreement, DefaultAnswersHaveTheRealLayouts) {
  StartBridge();
  middle_double::Reset();
  // Signature ids choose an overload by its parameter list: this one stands for a single Int32,
  // the next for a single String.
  constexpr std::int32_t kIdInt32 = 1453052650;
  constexpr std::int32_t kIdString = 1948756573;
  // Both copy rows send this buffer's address, so it has to outlive the loop. Its four bytes match
  // the count of 4 in those rows and the length of the array made at 0x2000.
  Bytes array(4, 7);
  // A .NET-born object for the link request; its answer depends on the member, so it is not compared.
  Reply parsed = Send(Req("MethodCall")
                          .null()
                          .str("System.DateTime")
                          .str("Parse")
                          .i32(kIdString)
                          .list()
                          .str("2024-02-29")
                          .end());
  // Stops the test here, since the LinkDelphiObject row needs the id read from this answer.
  ASSERT_EQ(parsed.rc, 0) << parsed.allText();
  Reader parsedValue = parsed.answer;
  // A MethodCall answer wraps its value in a list, so the list tag is consumed before the object's
  // id can be read.
  parsedValue.expect(kList);
  const std::uint64_t netId = parsedValue.netObject();

  struct TRow {
    const char* Name;
    Req Request;
  };
  // In order: the later requests use the objects and assembly of the earlier ones.
  TRow rows[] = {
      {"Ping", Req("Ping")},
      {"GetAsmVersion of the middle library", Req("GetAsmVersion").str("DuvolenMiddle32")},
      {"GetAsmVersion of the .NET side", Req("GetAsmVersion").str("Oxbrel.Duvolen.Right")},
      {"SetUserPath", Req("SetUserPath").str(BinDir() + "/")},
      {"SetEventHandler", Req("SetEventHandler").ptr(reinterpret_cast<const void*>(&IgnoreEvent))},
      {"LoadAssembly", Req("LoadAssembly").str(BinDir() + "/DuvolenTestEvents.dll")},
      {"LoadAssemblyFromGAC", Req("LoadAssemblyFromGAC").str("System.Xml")},
      {"ObjectCreate", Req("ObjectCreate").u64(0x1000).str("DuvolenTest.Ticker").i32(0).emptyList()},
      {"ObjectCreate of an array",
       Req("ObjectCreate").u64(0x2000).str("System.Byte[]").i32(kIdInt32).list().i32(4).end()},
      {"LinkDelphiObject", Req("LinkDelphiObject").u64(netId).u64(0x3000)},
      {"ObjectCreate of a builder",
       Req("ObjectCreate").u64(0x4000).str("System.Text.StringBuilder").i32(0).emptyList()},
      {"SetPropValue", Req("SetPropValue").ref(0x4000).str("").str("Capacity").i32(100).emptyList()},
      {"SetFieldValue", Req("SetFieldValue").null().str("DuvolenTest.Ticker").str("Counter").i32(9)},
      {"SetEvent", Req("SetEvent").ref(0x1000).str("Tick").i32(0)},
      {"CopyFromDelphiArray",
       Req("CopyFromDelphiArray").ptr(array.data()).i32(4).ref(0x2000).i32(0).i32(0).i32(4)},
      {"CopyToDelphiArray",
       Req("CopyToDelphiArray").ref(0x2000).ptr(array.data()).i32(4).i32(0).i32(0).i32(4)},
      {"ObjectDestroy", Req("ObjectDestroy").ref(0x1000)},
  };
  for (TRow& row : rows) {
    // The rows leave off the closing end item. It is added once here, so both sides receive
    // identical bytes.
    const Bytes request = row.Request.end().b;
    const Reply real = SendRaw(request);
    const Reply fake = SendToDouble(request);
    // Checked against 0 first; otherwise a request that both sides refuse in the same way would
    // pass as agreement.
    EXPECT_EQ(real.rc, 0) << row.Name << ": " << real.allText();
    EXPECT_EQ(fake.rc, real.rc) << row.Name;
    // Hex gives the same empty text for a missing buffer and an empty one, so the buffer is
    // checked on its own.
    EXPECT_TRUE(fake.hadBuffer) << row.Name;
    EXPECT_NE(fake.tx, 0) << row.Name << ": an answer is given back by its transaction number";
    EXPECT_EQ(Hex(fake.answer.b), Hex(real.answer.b)) << row.Name;
  }
}

} // namespace
