// Event delivery: the callback reads the block in place, hands it to the proxy and checks its end;
// every failure reaches whoever called the callback, on whatever thread.
#include <atomic>
#include <optional>
#include <thread>

#include "ObjectTestSupport.h"
#include "Oxbrel.Duvolen.Exception.h"
#include "Oxbrel.Duvolen.Middle.h"

namespace objects_test {
namespace {

// A proxy whose event handler reads a given number of strings, or raises before reading.
class TEventSink : public TDVBaseObject {
public:
  explicit TEventSink(int aStrings = 0, bool aRaises = false)
      : TDVBaseObject(ByRef), mStrings(aStrings), mRaises(aRaises) {}

  void DVFireEvent(std::int32_t aEventID, TDVStreamReader* aParams) override {
    ++Calls;
    EventID = aEventID;
    HadReader = aParams != nullptr;
    Thread = std::this_thread::get_id();
    if (mRaises) {
      throw EDVException("Invalid Event Index");
    }
    for (int i = 0; i < mStrings; ++i) {
      Texts.push_back(aParams->ReadString());
    }
  }

  int Calls = 0;
  std::int32_t EventID = -1;
  bool HadReader = false;
  std::thread::id Thread;
  std::vector<std::string> Texts;

private:
  int mStrings;
  bool mRaises;
};

std::uint64_t DataOf(const std::string& aBlock) {
  return reinterpret_cast<std::uintptr_t>(aBlock.data());
}
std::int32_t SizeOf(const std::string& aBlock) {
  return static_cast<std::int32_t>(aBlock.size());
}

// The callback's address is the one the start announced; events go through it as the double calls it.
class TEventsTest : public testing::Test {
protected:
  void SetUp() override {
    if (middle_double::EventHandler() == nullptr) {
      TRight::Ping();
    }
    mLiveAtStart = TDVBaseObject::LiveInstances();
  }
  void TearDown() override { EXPECT_EQ(TDVBaseObject::LiveInstances(), mLiveAtStart); }

  std::int64_t mLiveAtStart = 0;
};

TEST_F(TEventsTest, TheStartAnnouncesTheCallbackAsAPointerItem) {
  EXPECT_EQ(middle_double::EventHandler(), reinterpret_cast<const void*>(&MiddleEventCallback));
  int announcements = 0;
  for (const middle_double::TRequest& request : middle_double::Requests()) {
    if (request.Operation == "SetEventHandler") {
      ++announcements;
      EXPECT_EQ(ToHex(request.Bytes),
                ToHex(Str("SetEventHandler") + Pointer(reinterpret_cast<const void*>(&MiddleEventCallback)) +
                      Hex("00")));
    }
  }
  EXPECT_EQ(announcements, 1);
}

// The blocks of an event and what the callback makes of them. A failure leaves the callback to its
// caller; the block is never changed.
TEST_F(TEventsTest, EachBlockIsDeliveredOrItsFailureReachesTheCaller) {
  struct TRow {
    const char* Name;
    std::optional<std::string> Block; // nullopt: data zero
    int Strings;                      // how many strings the handler reads
    bool Raises;                      // the handler raises before reading
    bool Delivered;                   // the handler was called
    std::vector<std::string> Texts;
    const char* Error; // nullptr: no error; otherwise the exact message
  };
  const std::string hi = Hex("CD C8 02 00 00 00 68 69 00 00");
  const TRow rows[] = {
      {"no block", std::nullopt, 0, false, true, {}, nullptr},
      {"no arguments", Hex("CD 00 00"), 0, false, true, {}, nullptr},
      {"one string", hi, 1, false, true, {"hi"}, nullptr},
      {"argument left unread", hi, 0, false, true, {}, "DataType mismatch. Expected: 0 Found: 200"},
      {"reads past the arguments", hi, 2, false, true, {"hi"}, "DataType mismatch. Expected: 200 Found: 0"},
      {"not a list",
       Hex("C8 00 00 00 00 00 00"),
       0,
       false,
       false,
       {},
       "DataType mismatch. Expected: 205 Found: 200"},
      {"handler raises", hi, 0, true, true, {}, "Invalid Event Index"},
      {"handler raises without a block", std::nullopt, 0, true, true, {}, "Invalid Event Index"},
      {"block not closed", Hex("CD 00 05"), 0, false, true, {}, "DataType mismatch. Expected: 0 Found: 5"},
      {"block ends early", Hex("CD 00"), 0, false, true, {}, "Stream read error"},
      {"empty block", std::string(), 0, false, false, {}, "Stream read error"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TEventSink* sink = new TEventSink(row.Strings, row.Raises);
    const std::string block = row.Block.value_or(std::string());
    const std::string before = block;
    const std::uint64_t data = row.Block ? DataOf(block) : 0;
    try {
      middle_double::FireEvent(IdentityOf(sink), 12, data, SizeOf(block));
      EXPECT_EQ(row.Error, nullptr) << "no error";
    } catch (const rtl::Exception& e) {
      ASSERT_NE(row.Error, nullptr) << e.what();
      EXPECT_EQ(e.Message(), row.Error);
    }
    EXPECT_EQ(sink->Calls, row.Delivered ? 1 : 0);
    if (row.Delivered) {
      EXPECT_EQ(sink->EventID, 12);
      EXPECT_EQ(sink->HadReader, row.Block.has_value()) << "a reader only when data is not zero";
    }
    EXPECT_EQ(sink->Texts, row.Texts);
    EXPECT_EQ(block, before) << "the block is the caller's";
    sink->Free();
  }
}

// The reader sees the size bytes at data and no more.
TEST_F(TEventsTest, TheSizeBoundsWhatIsRead) {
  const std::string hi = Hex("CD C8 02 00 00 00 68 69 00 00");
  const std::int32_t sizes[] = {3, SizeOf(hi) - 1, 0, -1};
  for (std::int32_t size : sizes) {
    SCOPED_TRACE(size);
    TEventSink* sink = new TEventSink(1);
    EXPECT_THROW(middle_double::FireEvent(IdentityOf(sink), 0, DataOf(hi), size), rtl::EReadError);
    sink->Free();
  }
}

TEST_F(TEventsTest, TheBaseHandlerTakesAnEventWithoutArguments) {
  TPlainProxy* proxy = new TPlainProxy(ByRef);
  const std::string block = Hex("CD 00 00");
  middle_double::FireEvent(IdentityOf(proxy), 0, DataOf(block), SizeOf(block));
  const std::string hi = Hex("CD C8 02 00 00 00 68 69 00 00");
  try {
    middle_double::FireEvent(IdentityOf(proxy), 0, DataOf(hi), SizeOf(hi));
    ADD_FAILURE() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(typeid(e), typeid(rtl::Exception));
    EXPECT_EQ(e.Message(), "DataType mismatch. Expected: 0 Found: 200");
  }
  proxy->Free();
}

// The identity names the proxy by its address; bits above a narrower address are not looked at.
TEST_F(TEventsTest, TheIdentityNamesTheProxyByItsAddress) {
  TEventSink* sink = new TEventSink;
  std::uint64_t identity = IdentityOf(sink);
  if constexpr (sizeof(std::uintptr_t) < sizeof(std::uint64_t)) {
    identity |= 0xFFFFFFFF00000000ull;
  }
  middle_double::FireEvent(identity, 1, 0, 0);
  EXPECT_EQ(sink->Calls, 1);
  sink->Free();
}

// An identity of zero names no proxy: the caller gets an error instead of a crashed process, with a
// block or without one, and on a thread of the caller's own too.
TEST_F(TEventsTest, AnEventForNoObjectRaisesInsteadOfCrashing) {
  const std::string block = Hex("CD 00 00");
  const std::string before = block;
  const std::uint64_t datas[] = {0, DataOf(block)};
  for (std::uint64_t data : datas) {
    SCOPED_TRACE(data == 0 ? "no block" : "with a block");
    try {
      middle_double::FireEvent(0, 1, data, SizeOf(block));
      ADD_FAILURE() << "no error";
    } catch (const EDVException& e) {
      EXPECT_EQ(typeid(e), typeid(EDVException));
      EXPECT_EQ(e.Message(), "Event for no object.");
    }
    EXPECT_NE(middle_double::FireEventOnThread(0, 1, data, SizeOf(block)).Error, nullptr);
  }
  EXPECT_EQ(block, before);
}

TEST_F(TEventsTest, AnEventFromAForeignThreadRunsOnThatThread) {
  TEventSink* reader = new TEventSink(1);
  const std::string hi = middle_double::EventBlock(middle_double::StringItem("hi"));
  ASSERT_EQ(ToHex(hi), "CD C8 02 00 00 00 68 69 00 00");
  const middle_double::TEventOutcome delivered =
      middle_double::FireEventOnThread(IdentityOf(reader), 0, DataOf(hi), SizeOf(hi));
  EXPECT_EQ(delivered.Error, nullptr);
  EXPECT_EQ(reader->Texts, std::vector<std::string>{"hi"});
  EXPECT_EQ(reader->Thread, delivered.Thread);
  EXPECT_NE(reader->Thread, std::this_thread::get_id());
  reader->Free();

  TEventSink* raiser = new TEventSink(0, true);
  const middle_double::TEventOutcome failed = middle_double::FireEventOnThread(IdentityOf(raiser), 0, 0, 0);
  ASSERT_NE(failed.Error, nullptr);
  try {
    std::rethrow_exception(failed.Error);
  } catch (const EDVException& e) {
    EXPECT_EQ(e.Message(), "Invalid Event Index");
  }
  raiser->Free();
}

// Each call reads its own block through its own reader, so events of many threads at once do not
// meet: every one of them arrives whole.
class TCountingSink : public TDVBaseObject {
public:
  TCountingSink() : TDVBaseObject(ByRef) {}
  void DVFireEvent(std::int32_t aEventID, TDVStreamReader* aParams) override {
    if (aParams->ReadString() == "tick " + std::to_string(aEventID)) {
      ++Matched;
    }
  }
  std::atomic<int> Matched{0};
};

TEST_F(TEventsTest, EventsOfManyThreadsAtOnceEachArriveWhole) {
  constexpr int kThreads = 8;
  constexpr int kEvents = 200;
  TCountingSink* sink = new TCountingSink;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEvents; ++i) {
        const std::int32_t id = t * kEvents + i;
        const std::string block =
            middle_double::EventBlock(middle_double::StringItem("tick " + std::to_string(id)));
        if (middle_double::FireEventOnThread(IdentityOf(sink), id, DataOf(block), SizeOf(block)).Error !=
            nullptr) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(sink->Matched.load(), kThreads * kEvents);
  sink->Free();
}

} // namespace
} // namespace objects_test
