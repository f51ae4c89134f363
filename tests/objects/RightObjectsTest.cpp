// The object operations: their request bytes in order, their answers, and what they free on every path.
#include <unistd.h>

#include <functional>

#include "NET.mscorlib.h"
#include "ObjectTestSupport.h"
#include "Oxbrel.Duvolen.Boxes.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Exception.h"

namespace objects_test {
namespace {

class TRightObjectsTest : public TBridgeTest {
protected:
  void SetUp() override {
    TBridgeTest::SetUp();
    mProxy = new TSampleProxy(ByRef);
  }
  void TearDown() override {
    mProxy->Free();
    TBridgeTest::TearDown();
  }

  TSampleProxy* mProxy = nullptr;
};

std::string ThreadItem() {
  return Hex("05") + LE32(static_cast<std::uint32_t>(gettid()));
}

// Every operation in its instance and its static form: the items that follow the operation name.
TEST_F(TRightObjectsTest, EachOperationSendsItsItemsInOrder) {
  TDVBaseObject* proxy = mProxy;
  unsigned char buffer[4] = {};
  struct TRow {
    const char* Operation;
    std::function<void()> Run;
    std::string Items;
  };
  const auto withInt32 = [](std::int32_t aValue) {
    TDVStreamWriter* writer = NewCountedWriter();
    writer->Write(aValue);
    return writer;
  };
  const std::vector<TRow> rows = {
      {"ObjectCreate", [&] { TRight::ObjectCreate(proxy, "A.B", 1453052650, withInt32(3)); },
       Address(proxy) + Str("A.B") + Int32(1453052650) + Hex("CD") + Int32(3) + Hex("00")},
      {"ObjectCreate", [&] { TRight::ObjectCreate(proxy, "System.Object", 0, nullptr); },
       Address(proxy) + Str("System.Object") + Int32(0) + Hex("CD 00")},
      {"ObjectDestroy", [&] { TRight::ObjectDestroy(proxy); }, Ref(proxy)},
      {"LinkDelphiObject", [&] { TRight::LinkDelphiObject(0x1122334455667788ull, proxy); },
       Hex("07 88 77 66 55 44 33 22 11") + Address(proxy)},
      {"MethodCall",
       [&] { TRight::MethodCall(proxy, "", "SetAutoGenerate", -1365559157, withInt32(1))->Free(); },
       Ref(proxy) + Str("") + Str("SetAutoGenerate") + Hex("04 8B 38 9B AE") + Hex("CD") + Int32(1) +
           Hex("00")},
      {"MethodCall",
       [&] {
         TDVStreamWriter* params = NewCountedWriter();
         params->Write(proxy);
         params->Write(nullptr);
         TRight::MethodCall(nullptr, "System.Object", "Equals", 663116540, params)->Free();
       },
       Hex("CF") + Str("System.Object") + Str("Equals") + Int32(663116540) + Hex("CD") + Ref(proxy) +
           Hex("CF 00")},
      {"GetPropValue", [&] { TRight::GetPropValue(proxy, "", "Length", nullptr)->Free(); },
       Ref(proxy) + Str("") + Str("Length") + Hex("CD 00")},
      {"GetPropValue", [&] { TRight::GetPropValue(proxy, "", "Chars", withInt32(2))->Free(); },
       Ref(proxy) + Str("") + Str("Chars") + Hex("CD") + Int32(2) + Hex("00")},
      {"GetPropValue", [&] { TRight::GetPropValue(nullptr, "System.DateTime", "Now", nullptr)->Free(); },
       Hex("CF") + Str("System.DateTime") + Str("Now") + Hex("CD 00")},
      {"GetFieldValue", [&] { TRight::GetFieldValue(nullptr, "System.Type", "Delimiter")->Free(); },
       Hex("CF") + Str("System.Type") + Str("Delimiter")},
      {"GetFieldValue", [&] { TRight::GetFieldValue(proxy, "", "Field")->Free(); },
       Ref(proxy) + Str("") + Str("Field")},
      {"SetPropValue",
       [&] { TRight::SetPropValue(proxy, "", "Capacity", new TBoxInt32(16), NewCountedWriter()); },
       Ref(proxy) + Str("") + Str("Capacity") + Int32(16) + Hex("CD 00")},
      {"SetPropValue", [&] { TRight::SetPropValue(proxy, "", "Chars", new TBoxChar(u'x'), withInt32(4)); },
       Ref(proxy) + Str("") + Str("Chars") + Hex("CB 78 00") + Hex("CD") + Int32(4) + Hex("00")},
      {"SetPropValue", [&] { TRight::SetPropValue(nullptr, "Some.Type", "Item", proxy, nullptr); },
       Hex("CF") + Str("Some.Type") + Str("Item") + Ref(proxy) + Hex("CD 00")},
      {"SetFieldValue",
       [&] { TRight::SetFieldValue(nullptr, "System.Type", "Delimiter", new TBoxChar(u'.')); },
       Hex("CF") + Str("System.Type") + Str("Delimiter") + Hex("CB 2E 00")},
      {"SetFieldValue", [&] { TRight::SetFieldValue(nullptr, "System.DateTime", "MinValue", proxy); },
       Hex("CF") + Str("System.DateTime") + Str("MinValue") + Ref(proxy)},
      {"SetFieldValue", [&] { TRight::SetFieldValue(nullptr, "Some.Type", "Cleared", nullptr); },
       Hex("CF") + Str("Some.Type") + Str("Cleared") + Hex("CF")},
      {"SetEvent", [&] { TRight::SetEvent(proxy, "OnMessage", 0); },
       Ref(proxy) + Str("OnMessage") + Int32(0)},
      {"CopyFromDelphiArray", [&] { TRight::CopyFromDelphiArray(buffer, 4, proxy, 1, 2, 3); },
       Pointer(buffer) + Int32(4) + Ref(proxy) + Int32(1) + Int32(2) + Int32(3)},
      {"CopyToDelphiArray", [&] { TRight::CopyToDelphiArray(proxy, buffer, 4, 1, 2, 3); },
       Ref(proxy) + Pointer(buffer) + Int32(4) + Int32(1) + Int32(2) + Int32(3)},
      {"ObjectMatch",
       [&] {
         QueueBytes("ObjectMatch", Hex("CF"));
         EXPECT_EQ(TRight::ObjectMatch(-9), nullptr);
       },
       ThreadItem() + Int32(-9)},
      {"ObjectTransform", [&] { TRight::ObjectTransform(9, proxy); }, ThreadItem() + Int32(9) + Ref(proxy)},
      {"ObjectTransform", [&] { TRight::ObjectTransform(9, nullptr); }, ThreadItem() + Int32(9) + Hex("CF")},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(ToHex(row.Items));
    middle_double::Reset();
    row.Run();
    EXPECT_EQ(Operations(), std::vector<std::string>{row.Operation});
    EXPECT_EQ(ToHex(ItemsOf(row.Operation)), ToHex(row.Items));
    EXPECT_EQ(TCountedStream::Live, 0) << "the writer is freed";
  }
}

// A box as the target object goes out as its bare value, and only the setters consume it.
TEST_F(TRightObjectsTest, ABoxTargetIsItsBareValueAndOnlySettersConsumeIt) {
  TBoxInt32* box = new TBoxInt32(5);
  TRight::MethodCall(box, "", "ToString", 0, nullptr)->Free();
  TRight::GetPropValue(box, "", "P", nullptr)->Free();
  TRight::SetEvent(box, "E", 1);
  EXPECT_EQ(ToHex(ItemsOf("MethodCall")),
            ToHex(Hex("04 05 00 00 00") + Str("") + Str("ToString") + Int32(0) + Hex("CD 00")));
  box->Free(); // still the caller's

  const std::int64_t live = TDVBaseObject::LiveInstances();
  TBoxInt32* target = new TBoxInt32(6);
  TRight::SetPropValue(target, "", "P", target, nullptr); // the same box twice is freed once
  TRight::SetFieldValue(new TBoxByte(1), "", "F", new TBoxByte(2));
  EXPECT_EQ(TDVBaseObject::LiveInstances(), live);
}

// The ways a request fails, each with what it raises; every operation frees what it owns on each.
struct TFailure {
  const char* Name;
  std::function<void(const std::string& aOperation)> Script;
  std::function<void(const std::function<void()>&)> Expect;
};

const std::vector<TFailure>& Failures() {
  static const std::vector<TFailure> failures = {
      {"error answer", [](const std::string& aOperation) { QueueError(aOperation); },
       [](const std::function<void()>& aRun) { EXPECT_THROW(aRun(), EDVRightException); }},
      {"error without a block",
       [](const std::string& aOperation) {
         middle_double::TAnswer answer;
         answer.Result = -3;
         middle_double::QueueAnswer(aOperation, answer);
       },
       [](const std::function<void()>& aRun) { EXPECT_THROW(aRun(), EDVRightException); }},
      {"foreign exception",
       [](const std::string& aOperation) {
         middle_double::TAnswer answer;
         answer.Foreign = "crash";
         middle_double::QueueAnswer(aOperation, answer);
       },
       [](const std::function<void()>& aRun) { EXPECT_THROW(aRun(), rtl::EExternalException); }},
      {"closing the answer fails",
       [](const std::string& aOperation) {
         QueueBytes(aOperation, Hex("CD 00"));
         middle_double::SetResult(middle_double::TEntry::CloseTx, -5);
       },
       [](const std::function<void()>& aRun) { EXPECT_ANY_THROW(aRun()); }},
  };
  return failures;
}

TEST_F(TRightObjectsTest, FailuresPassOnAfterTheWriterTheBoxesAndTheCallAreFreed) {
  TDVBaseObject* proxy = mProxy;
  struct TOperation {
    const char* Name;
    std::function<void()> Run; // makes a counted writer and boxes where the operation takes them
  };
  const std::vector<TOperation> operations = {
      {"ObjectCreate", [&] { TRight::ObjectCreate(proxy, "A.B", 0, NewCountedWriter()); }},
      {"ObjectDestroy", [&] { TRight::ObjectDestroy(proxy); }},
      {"LinkDelphiObject", [&] { TRight::LinkDelphiObject(1, proxy); }},
      {"MethodCall", [&] { TRight::MethodCall(proxy, "", "M", 0, NewCountedWriter())->Free(); }},
      {"GetPropValue", [&] { TRight::GetPropValue(proxy, "", "P", NewCountedWriter())->Free(); }},
      {"GetFieldValue", [&] { TRight::GetFieldValue(nullptr, "T", "F")->Free(); }},
      {"SetPropValue",
       [&] { TRight::SetPropValue(new TBoxInt16(1), "", "P", new TBoxString("v"), NewCountedWriter()); }},
      {"SetFieldValue", [&] { TRight::SetFieldValue(nullptr, "T", "F", new TBoxDouble(1)); }},
      {"SetEvent", [&] { TRight::SetEvent(proxy, "E", 0); }},
      {"CopyFromDelphiArray", [&] { TRight::CopyFromDelphiArray(nullptr, 0, proxy, 0, 0, 0); }},
      {"CopyToDelphiArray", [&] { TRight::CopyToDelphiArray(proxy, nullptr, 0, 0, 0, 0); }},
      {"ObjectMatch", [&] { TRight::ObjectMatch(1); }},
      {"ObjectTransform", [&] { TRight::ObjectTransform(1, proxy); }},
  };
  const std::int64_t live = TDVBaseObject::LiveInstances();
  for (const TOperation& operation : operations) {
    for (const TFailure& failure : Failures()) {
      SCOPED_TRACE(std::string(operation.Name) + ", " + failure.Name);
      middle_double::Reset();
      failure.Script(operation.Name);
      failure.Expect(operation.Run);
      EXPECT_EQ(TCountedStream::Live, 0) << "writer";
      EXPECT_EQ(TDVBaseObject::LiveInstances(), live) << "boxes";
      EXPECT_EQ(middle_double::OpenAnswerCount(), 0) << "call object";
    }
  }
  // Only the operation's own answer fails to close; the proxy's release in TearDown closes its own.
  middle_double::SetResult(middle_double::TEntry::CloseTx, 0);
}

// A writing error comes before anything is sent, and the same things are freed.
TEST_F(TRightObjectsTest, AnUnknownBoxStopsTheRequestBeforeItIsSent) {
  TBox* target = new TBox; // a method's target stays the caller's
  const std::function<void()> runs[] = {
      [&] { TRight::MethodCall(target, "", "M", 0, NewCountedWriter()); },
      [] { TRight::SetPropValue(nullptr, "", "P", new TBox, NewCountedWriter()); },
      [] { TRight::SetFieldValue(new TBox, "", "F", new TBoxInt32(1)); },
  };
  for (const auto& run : runs) {
    try {
      run();
      ADD_FAILURE() << "no error";
    } catch (const EDVException& e) {
      EXPECT_STREQ(e.what(), "Unknown type in unboxing.");
    }
  }
  EXPECT_EQ(middle_double::CallCount(middle_double::TEntry::Execute), 0);
  target->Free();
  // TearDown: the writers and the setters' boxes are gone.
}

TEST_F(TRightObjectsTest, MethodCallTakesTheListTagOfItsAnswer) {
  QueueBytes("MethodCall", Hex("CD") + Int32(42) + Hex("00"));
  TCallRight* call = TRight::MethodCall(mProxy, "", "GetHashCode", 0, nullptr);
  EXPECT_EQ(call->Results()->ReadInt32(), 42);
  call->Free();

  TCallRight* noAnswer = TRight::MethodCall(mProxy, "", "Clear", 0, nullptr);
  EXPECT_EQ(noAnswer->Results(), nullptr) << "no answer block: no list tag to take";
  noAnswer->Free();

  QueueBytes("MethodCall", Int32(42));
  try {
    TRight::MethodCall(mProxy, "", "GetHashCode", 0, NewCountedWriter());
    ADD_FAILURE() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(typeid(e), typeid(rtl::Exception));
    EXPECT_STREQ(e.what(), "DataType mismatch. Expected: 205 Found: 4");
  }
  EXPECT_EQ(middle_double::ClosedTx().size(), 2u) << "the failed call object is freed";
}

TEST_F(TRightObjectsTest, TheGettersHandTheirAnswerOverUnread) {
  QueueBytes("GetPropValue", Int32(8));
  QueueBytes("GetFieldValue", Hex("CB 2E 00"));
  TCallRight* prop = TRight::GetPropValue(mProxy, "", "Length", nullptr);
  TCallRight* field = TRight::GetFieldValue(nullptr, "System.Type", "Delimiter");
  EXPECT_EQ(middle_double::OpenAnswerCount(), 2);
  EXPECT_EQ(prop->Results()->ReadInt32(), 8);
  EXPECT_EQ(field->Results()->ReadChar(), u'.');
  prop->Free();
  field->Free();
}

TEST_F(TRightObjectsTest, ObjectMatchReturnsWhatTheAnswerNames) {
  QueueBytes("ObjectMatch", Ref(mProxy));
  EXPECT_EQ(TRight::ObjectMatch(1), mProxy);

  QueueBytes("ObjectMatch", Hex("04 05 00 00 00"));
  TDVBaseObject* box = TRight::ObjectMatch(1);
  ASSERT_NE(dynamic_cast<TBoxInt32*>(box), nullptr);
  EXPECT_EQ(static_cast<TBoxInt32*>(box)->Value(), 5);
  box->Free();

  QueueBytes("ObjectMatch", Hex("CE 03 00 00 00 00 00 00 00"));
  TDVBaseObject* linked = TRight::ObjectMatch(1);
  EXPECT_EQ(typeid(*linked), typeid(TDVBaseObject));
  linked->Free();

  // A read that fails frees the call object; no answer block at all is an error too.
  QueueBytes("ObjectMatch", Hex("08 7F"));
  EXPECT_THROW(TRight::ObjectMatch(1), EDVException);
  EXPECT_THROW(TRight::ObjectMatch(1), rtl::Exception);
  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"ObjectMatch", "ObjectMatch", "ObjectMatch", "LinkDelphiObject",
                                      "ObjectDestroy", "ObjectMatch", "ObjectMatch"}));
}

TEST_F(TRightObjectsTest, ANewObjectMatchResultIsNotLeftBehindWhenClosingFails) {
  QueueBytes("ObjectMatch", Hex("04 05 00 00 00"));
  middle_double::SetResult(middle_double::TEntry::CloseTx, -5);
  EXPECT_ANY_THROW(TRight::ObjectMatch(1));
  middle_double::SetResult(middle_double::TEntry::CloseTx, 0); // the proxy's release closes normally
  // TearDown: the box that the caller never received is gone.
}

TEST(TCheckVersionTest, OnlyTheRuntimesOwnVersionPasses) {
  const std::int32_t executed = middle_double::CallCount(middle_double::TEntry::Execute);
  EXPECT_NO_THROW(TRight::CheckVersion("NET.mscorlib", "2.0.29"));
  const char* const others[] = {"2.0.29 ", " 2.0.29", "2.0.3", "2.0.290", "", "2.0.29\n"};
  for (const char* version : others) {
    SCOPED_TRACE(version);
    try {
      TRight::CheckVersion("NET.Sample", version);
      ADD_FAILURE() << "no error";
    } catch (const EDVException& e) {
      EXPECT_EQ(typeid(e), typeid(EDVException));
      EXPECT_STREQ(e.what(),
                   "Unit NET.Sample is out of date. Please regenerate using Duvolen class generator.");
    }
  }
  EXPECT_EQ(middle_double::CallCount(middle_double::TEntry::Execute), executed) << "a local test only";
}

} // namespace
} // namespace objects_test
