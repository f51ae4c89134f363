// The real middle library and .NET side, driven at the byte level: requests composed by hand, answers
// checked item by item, bad input answered with error blocks.
#include "RawWire.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace rawwire;

namespace {

struct Event {
  std::uint64_t object;
  std::int32_t index;
  Bytes block;
};

std::mutex gEventLock;
std::vector<Event> gEvents;
std::atomic<bool> gThrowFromHandler{false};
// Set by a test: the handler pings from the thread that raised the event and keeps the answer here.
std::atomic<bool> gPingFromHandler{false};
std::atomic<std::int32_t> gHandlerPing{0};
// Set by a test: an event of this index is held in the handler, on the thread that raised it, until
// gLetGo. All four under gEventLock; gEventChanged tells of each change.
std::condition_variable gEventChanged;
std::int32_t gHeldIndex = -1;
bool gHeldEntered = false;
bool gLetGo = false;
bool gHeldDone = false;

void Callback(std::uint64_t aObject, std::int32_t aIndex, std::uint64_t aData, std::int32_t aSize) {
  {
    std::unique_lock<std::mutex> g(gEventLock);
    const auto* p = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(aData));
    gEvents.push_back({aObject, aIndex, p ? Bytes(p, p + aSize) : Bytes()});
    if (aIndex == gHeldIndex) {
      gHeldEntered = true;
      gEventChanged.notify_all();
      gEventChanged.wait(g, [] { return gLetGo; });
      gHeldDone = true;
      gEventChanged.notify_all();
    }
  }
  if (gPingFromHandler) {
    Reply r = Send(Req("Ping"));
    gHandlerPing = r.rc == 0 ? r.answer.i32() : -1;
  }
  if (gThrowFromHandler)
    throw std::runtime_error("handler refused the event");
}

std::vector<Event> TakeEvents() {
  std::lock_guard<std::mutex> g(gEventLock);
  return std::exchange(gEvents, {});
}

constexpr std::uint64_t kBuilder = 0x1000;
constexpr std::int32_t kIdNone = 0;
constexpr std::int32_t kIdInt32 = 1453052650;
constexpr std::int32_t kIdString = 1948756573;
constexpr std::int32_t kIdBoolean = static_cast<std::int32_t>(2929408139u);
constexpr std::int32_t kIdDouble = static_cast<std::int32_t>(3957069752u);
constexpr std::int32_t kIdObject = 1923550299;
constexpr std::int32_t kIdChar = static_cast<std::int32_t>(3052628409u);

class Middle : public ::testing::Test {
protected:
  static void SetUpTestSuite() { StartBridge(&Callback); }

  static Reply Ok(Req aRequest) {
    Reply r = Send(std::move(aRequest));
    if (r.rc < 0)
      ADD_FAILURE() << "request failed: " << r.allText();
    return r;
  }

  static void NewBuilder(std::uint64_t aAddress = kBuilder) {
    Ok(Req("ObjectCreate").u64(aAddress).str("System.Text.StringBuilder").i32(kIdNone).emptyList());
  }

  static Reply Method(std::uint64_t aTarget, const std::string& aName, std::int32_t aId, Req aArgs = Req()) {
    Req r("MethodCall");
    if (aTarget != 0)
      r.ref(aTarget);
    else
      r.null();
    r.str("").str(aName).i32(aId).list();
    r.b.insert(r.b.end(), aArgs.b.begin(), aArgs.b.end());
    return Send(r.end());
  }

  static Reply Static(const std::string& aType, const std::string& aName, std::int32_t aId,
                      Req aArgs = Req()) {
    Req r("MethodCall");
    r.null().str(aType).str(aName).i32(aId).list();
    r.b.insert(r.b.end(), aArgs.b.begin(), aArgs.b.end());
    return Send(r.end());
  }

  // The value of a "MethodCall" answer, after its list tag.
  static Reader Value(const Reply& aReply) {
    EXPECT_GE(aReply.rc, 0) << aReply.allText();
    Reader r = aReply.answer;
    r.expect(kList);
    return r;
  }

  static std::string BuilderText(std::uint64_t aAddress = kBuilder) {
    return Value(Method(aAddress, "ToString", kIdNone)).str();
  }

  static void LoadTestAssembly() { Ok(Req("LoadAssembly").str(BinDir() + "/DuvolenTestEvents.dll")); }
};

TEST_F(Middle, PingsAndVersionsOfTheThreeTiers) {
  EXPECT_EQ(PingMiddle(), DuvolenPingAnswer);
  EXPECT_EQ(PingRight(), DuvolenPingAnswer);
  EXPECT_EQ(Ok(Req("Ping")).answer.i32(), DuvolenPingAnswer);
  EXPECT_EQ(Ok(Req("GetAsmVersion").str("DuvolenMiddle32")).answer.str(), "2.0.29");
  EXPECT_EQ(Ok(Req("GetAsmVersion").str("Oxbrel.Duvolen.Right")).answer.str(), "2.0.29");
  Ok(Req("LoadAssembly").str(BinDir() + "/Wrapforge.dll"));
  EXPECT_EQ(Ok(Req("GetAsmVersion").str("Wrapforge")).answer.str(), "1.4.0.0");
  EXPECT_EQ(Send(Req("GetAsmVersion").str("NoSuchAssembly")).firstClass(), "System.IO.FileNotFoundException");
  // Starting again in the same process keeps the running runtime.
  EXPECT_EQ(Initialize(1, u"./"), 0);
  EXPECT_EQ(LoadRight(), 0);
  EXPECT_EQ(Initialize(2, u"./"), -1);
}

TEST_F(Middle, LoadingAssembliesByPathUserPathAndName) {
  EXPECT_LT(Send(Req("GetAsmVersion").str("DuvolenTestEvents")).rc, 0) << "not loaded yet";
  // A relative path is taken from the user path.
  Ok(Req("SetUserPath").str(BinDir() + "/"));
  Ok(Req("LoadAssembly").str("DuvolenTestEvents.dll"));
  EXPECT_EQ(Ok(Req("GetAsmVersion").str("DuvolenTestEvents")).answer.str(), "0.0.0.0");
  Ok(Req("LoadAssemblyFromGAC").str("System.Xml"));
  EXPECT_EQ(Ok(Req("GetAsmVersion").str("System.Xml")).answer.str(), "4.0.0.0");
  Ok(Req("ObjectCreate").u64(0x8000).str("System.Xml.XmlDocument").i32(kIdNone).emptyList());
  EXPECT_EQ(Send(Req("LoadAssembly").str("/no/such/file.dll")).firstClass(),
            "System.IO.FileNotFoundException");
  EXPECT_EQ(Send(Req("LoadAssemblyFromGAC").str("No.Such.Assembly")).firstClass(),
            "System.IO.FileNotFoundException");
}

// Every malformed request gets a negative result and a well-formed error block, never a crash.
TEST_F(Middle, BadRequestsGetErrorAnswers) {
  struct Case {
    const char* name;
    Bytes request;
    const char* messagePart;
  };
  Bytes ping = Req("Ping").end().b;
  const std::vector<Case> cases = {
      {"empty request", {}, "truncated"},
      {"only a tag", {kString}, "truncated"},
      {"name cut short", Bytes(ping.begin(), ping.begin() + 6), "truncated"},
      {"no end item", Req("Ping").b, "truncated"},
      {"bytes after the end", Req("Ping").end().i32(1).b, "unexpected bytes"},
      {"operation name not a string", Req().i32(5).end().b, "Expected dtString"},
      {"null operation name", Req().null().end().b, "Expected dtString"},
      {"unknown tag in arguments", Req("GetAsmVersion").tag(77).end().b, "Expected dtString"},
      {"unknown tag as a value",
       Req("MethodCall").null().str("System.Math").str("Abs").i32(kIdInt32).list().tag(99).end().end().b,
       "unknown tag 99"},
      {"string length beyond the block", Req().tag(kString).raw(1000, 4).b, "truncated"},
      {"unknown operation", Req("Teleport").end().b, "Unknown operation"},
      {"address as a string", Req("ObjectCreate").str("x").str("System.Object").i32(0).emptyList().end().b,
       "Expected dtUInt64"},
      {"list left open", Req("ObjectCreate").u64(0x10).str("System.Object").i32(0).list().end().b,
       "truncated"},
      {"destroy by a plain number", Req("ObjectDestroy").u64(kBuilder).end().b, "dtObjectRef"},
      {"unknown address", Req("ObjectDestroy").ref(0xDEAD0).end().b, "0xDEAD0"},
      {"unknown id", Req("LinkDelphiObject").u64(123456).u64(0x20).end().b, "123456"},
      {"method on unknown address",
       Req("MethodCall").ref(0xBEEF0).str("").str("ToString").i32(0).emptyList().end().b, "0xBEEF0"},
      {"static member without a type",
       Req("MethodCall").null().str("").str("ToString").i32(0).emptyList().end().b, "type name"},
      {"unknown type", Req("ObjectCreate").u64(0x30).str("No.Such.Type").i32(0).emptyList().end().b,
       "Unknown .NET type"},
      {"not offered: ObjectMatch", Req("ObjectMatch").raw(0, 0).end().b, "\"ObjectMatch\" is not offered"},
      {"not offered: ObjectTransform", Req("ObjectTransform").end().b, "\"ObjectTransform\" is not offered"},
  };
  for (const Case& c : cases) {
    Reply r = SendRaw(c.request);
    EXPECT_EQ(r.rc, -1) << c.name;
    ASSERT_TRUE(r.hadBuffer) << c.name;
    ASSERT_NO_THROW(r.errors()) << c.name;
    EXPECT_NE(r.allText().find(c.messagePart), std::string::npos) << c.name << ": " << r.allText();
  }
  EXPECT_EQ(DuvolenOpenTransactions(), 0);
}

TEST_F(Middle, ExecuteWithoutOutParametersOrBuffer) {
  Bytes ping = Req("Ping").end().b;
  void* answer = nullptr;
  std::int32_t length = 0;
  std::int32_t tx = 0;
  EXPECT_EQ(Execute(ping.data(), static_cast<std::int32_t>(ping.size()), nullptr, &length, &tx), -1);
  EXPECT_EQ(Execute(nullptr, 10, &answer, &length, &tx), -1);
  EXPECT_NE(answer, nullptr);
  EXPECT_EQ(CloseTx(tx), 0);
  EXPECT_EQ(CloseTx(tx), -1) << "a transaction closes once";
  EXPECT_EQ(CloseTx(0), 0);
}

TEST_F(Middle, AnswerStaysValidUntilItsTransactionCloses) {
  Bytes req = Req("GetAsmVersion").str("Oxbrel.Duvolen.Right").end().b;
  void* first = nullptr;
  std::int32_t firstLength = 0;
  std::int32_t firstTx = 0;
  ASSERT_EQ(Execute(req.data(), static_cast<std::int32_t>(req.size()), &first, &firstLength, &firstTx), 0);
  Bytes copy(static_cast<std::uint8_t*>(first), static_cast<std::uint8_t*>(first) + firstLength);
  for (int i = 0; i < 50; ++i)
    Send(Req("GetAsmVersion").str("DuvolenMiddle32"));
  DuvolenCollectGarbage();
  EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(first), static_cast<std::uint8_t*>(first) + firstLength), copy);
  EXPECT_NE(firstTx, 0);
  EXPECT_EQ(CloseTx(firstTx), 0);
}

// An answer left open: its number, where it lies, and a copy of its bytes taken at once.
struct Held {
  std::int32_t tx = 0;
  const std::uint8_t* data = nullptr;
  Bytes copy;
  bool intact() const { return Bytes(data, data + copy.size()) == copy; }
};

// Int32.Parse(aValue) through Execute, its answer left open.
Held OpenParse(int aValue) {
  Bytes req = Req("MethodCall")
                  .null()
                  .str("System.Int32")
                  .str("Parse")
                  .i32(kIdString)
                  .list()
                  .str(std::to_string(aValue))
                  .end()
                  .end()
                  .b;
  Held h;
  void* answer = nullptr;
  std::int32_t length = 0;
  if (Execute(req.data(), static_cast<std::int32_t>(req.size()), &answer, &length, &h.tx) != 0)
    throw std::runtime_error("Parse failed");
  h.data = static_cast<const std::uint8_t*>(answer);
  h.copy.assign(h.data, h.data + length);
  Reader r{h.copy};
  r.expect(kList);
  if (r.i32() != aValue)
    throw std::runtime_error("Parse answered another value");
  return h;
}

// More answers open on one thread than one block of slots holds: every number differs, every answer
// stays as it was while others are closed and made, and each number closes once.
TEST_F(Middle, ManyOpenAnswersOfOneThreadStayApart) {
  std::vector<Held> held;
  for (int i = 0; i < 300; ++i)
    held.push_back(OpenParse(i));
  EXPECT_EQ(DuvolenOpenTransactions(), 300);
  std::set<std::int32_t> numbers;
  for (const Held& h : held)
    numbers.insert(h.tx);
  EXPECT_EQ(numbers.size(), held.size());
  for (std::size_t i = 1; i < held.size(); i += 2)
    EXPECT_EQ(CloseTx(held[i].tx), 0);
  for (int i = 0; i < 150; ++i)
    held[2 * i + 1] = OpenParse(1000 + i); // into the slots just given back
  for (std::size_t i = 0; i < held.size(); ++i)
    EXPECT_TRUE(held[i].intact()) << "answer " << i;
  for (const Held& h : held)
    EXPECT_EQ(CloseTx(h.tx), 0);
  for (std::int32_t tx : numbers)
    EXPECT_EQ(CloseTx(tx), -1) << "a number closed once, or whose slot is reused, closes nothing";
  EXPECT_EQ(DuvolenOpenTransactions(), 0);
}

// Answers short enough to be written straight into their slot and answers longer than that, or than
// what a thread keeps between requests, held open side by side on one thread: each comes back whole
// and stays as it was while the others are made in the slots that closed before.
TEST_F(Middle, AnswersOfEveryLengthStayWholeWhileOthersAreMade) {
  const std::size_t lengths[] = {0, 1, 248, 249, 250, 1000, 70000, 3, 249, 70000, 0};
  for (int round = 0; round < 2; ++round) {
    std::vector<Held> held;
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
      const std::uint64_t address = kBuilder + 0x100 * (i + 1);
      NewBuilder(address);
      std::string text(lengths[i], static_cast<char>('a' + i));
      ASSERT_GE(Method(address, "Append", kIdString, Req().str(text)).rc, 0);
      Bytes req = Req("MethodCall").ref(address).str("").str("ToString").i32(kIdNone).emptyList().end().b;
      Held h;
      void* answer = nullptr;
      std::int32_t length = 0;
      ASSERT_EQ(Execute(req.data(), static_cast<std::int32_t>(req.size()), &answer, &length, &h.tx), 0);
      h.data = static_cast<const std::uint8_t*>(answer);
      h.copy.assign(h.data, h.data + length);
      Reader r{h.copy};
      r.expect(kList);
      EXPECT_EQ(r.str(), text) << "length " << lengths[i];
      held.push_back(std::move(h));
      Ok(Req("ObjectDestroy").ref(address));
      if (round == 1 && i % 2 == 1) {
        EXPECT_EQ(CloseTx(held[i - 1].tx), 0); // the next answer may take that slot
      }
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
      if (round == 0 || i % 2 == 1 || i + 1 == held.size()) {
        EXPECT_TRUE(held[i].intact()) << "answer " << i;
        EXPECT_EQ(CloseTx(held[i].tx), 0);
      }
    }
    EXPECT_EQ(DuvolenOpenTransactions(), 0);
  }
}

// Answers closed on a thread other than their own, answers that outlive their thread, and a number
// closed by two threads at once.
TEST_F(Middle, AnswersCloseFromAnyThreadAndOutliveTheirThread) {
  // A thread ends with its answers open: they stay, and close from here.
  std::vector<Held> orphans;
  std::thread([&] {
    for (int i = 0; i < 100; ++i)
      orphans.push_back(OpenParse(i));
  }).join();
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(CloseTx(orphans[static_cast<std::size_t>(i)].tx), 0);
  // A new thread takes the slots over; the orphans still open are left alone.
  std::vector<Held> kept;
  std::thread([&] {
    for (int i = 0; i < 500; ++i)
      Send(Req("Ping"));
    for (int i = 0; i < 100; ++i)
      kept.push_back(OpenParse(2000 + i));
  }).join();
  for (std::size_t i = 50; i < orphans.size(); ++i) {
    EXPECT_TRUE(orphans[i].intact()) << "orphan " << i;
    EXPECT_EQ(CloseTx(orphans[i].tx), 0);
  }
  for (const Held& h : kept)
    EXPECT_TRUE(h.intact());

  // A live thread's answers closed here, while it goes on and reuses their slots.
  std::mutex lock;
  std::vector<Held> handed;
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread owner([&] {
    for (int i = 0; i < 2000; ++i) {
      Held h = OpenParse(i);
      std::lock_guard<std::mutex> g(lock);
      handed.push_back(h);
    }
    done = true;
  });
  for (bool last = false; !last;) {
    last = done;
    std::vector<Held> batch;
    {
      std::lock_guard<std::mutex> g(lock);
      batch.swap(handed);
    }
    for (const Held& h : batch) {
      if (!h.intact())
        ++wrong;
      if (CloseTx(h.tx) != 0)
        ++wrong;
    }
  }
  owner.join();
  EXPECT_EQ(wrong, 0);

  // Two threads close the same numbers at once: each closes once.
  std::vector<Held> shared;
  for (int i = 0; i < 200; ++i)
    shared.push_back(OpenParse(i));
  std::atomic<int> closed{0};
  auto closer = [&] {
    for (const Held& h : shared)
      if (CloseTx(h.tx) == 0)
        ++closed;
  };
  std::thread a(closer), b(closer);
  a.join();
  b.join();
  EXPECT_EQ(closed, 200);

  for (const Held& h : kept)
    EXPECT_EQ(CloseTx(h.tx), 0);
  EXPECT_EQ(DuvolenOpenTransactions(), 0);
}

TEST_F(Middle, BuilderMethodsReturnTheBuilderItself) {
  NewBuilder();
  Reader r = Value(Method(kBuilder, "Append", kIdInt32, Req().i32(42)));
  EXPECT_EQ(r.ref(), kBuilder);
  EXPECT_EQ(r.peek(), kEnd);
  Value(Method(kBuilder, "Append", kIdString, Req().str("-\xC3\xA9")));
  Value(Method(kBuilder, "Append", kIdBoolean, Req().boolean(true)));
  Value(Method(kBuilder, "Append", kIdDouble, Req().dbl("0.5")));
  Value(Method(kBuilder, "Append", kIdObject, Req().i32(7))); // a bare value where System.Object is declared
  EXPECT_EQ(BuilderText(), "42-\xC3\xA9True0.57");
  // A procedure answers an empty list.
  Reply clear = Method(kBuilder, "Clear", kIdNone);
  EXPECT_EQ(Value(clear).ref(), kBuilder);
  Ok(Req("ObjectDestroy").ref(kBuilder));
  EXPECT_LT(Method(kBuilder, "ToString", kIdNone).rc, 0) << "the address is no longer mapped";
}

// A repeated call with the same bytes reaches whatever the address names now: after a release, and
// after the address was given to another object, also when another thread changed the map.
TEST_F(Middle, RepeatedCallsFollowTheAddressMap) {
  constexpr std::uint64_t kAddress = 0x7100;
  auto text = [&] { return Method(kAddress, "ToString", kIdNone); };
  auto onOtherThread = [](Req aRequest) {
    Reply r;
    std::thread([&] { r = Send(std::move(aRequest)); }).join();
    EXPECT_GE(r.rc, 0) << r.allText();
  };
  NewBuilder(kAddress);
  Value(Method(kAddress, "Append", kIdInt32, Req().i32(1)));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Value(text()).str(), "1");
  Ok(Req("ObjectDestroy").ref(kAddress));
  EXPECT_EQ(text().firstClass(), "Oxbrel.Duvolen.Right.UnknownObjectException");
  Ok(Req("ObjectCreate").u64(kAddress).str("System.Object").i32(kIdNone).emptyList());
  EXPECT_EQ(Value(text()).str(), "System.Object");
  onOtherThread(Req("ObjectDestroy").ref(kAddress));
  onOtherThread(
      Req("ObjectCreate").u64(kAddress).str("System.Text.StringBuilder").i32(kIdInt32).list().i32(4).end());
  EXPECT_EQ(Value(text()).str(), "");
  Value(Method(kAddress, "Append", kIdInt32, Req().i32(2)));
  EXPECT_EQ(Value(text()).str(), "2");
  // The same member call with wrong arguments still fails as before.
  EXPECT_EQ(Method(kAddress, "Append", kIdInt32, Req().str("x")).firstClass(), "System.ArgumentException");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Value(Method(kAddress, "Append", kIdInt32, Req().i32(3))).ref(), kAddress);
  // One call site, results of other objects in turn.
  constexpr std::uint64_t kList = 0x7200;
  Ok(Req("ObjectCreate").u64(kList).str("System.Collections.ArrayList").i32(kIdNone).emptyList());
  Ok(Req("ObjectCreate").u64(0x7300).str("System.Object").i32(kIdNone).emptyList());
  Value(Method(kList, "Add", kIdObject, Req().ref(kAddress)));
  Value(Method(kList, "Add", kIdObject, Req().ref(0x7300)));
  for (std::uint64_t expected : {kAddress, std::uint64_t{0x7300}, kAddress, std::uint64_t{0x7300}})
    EXPECT_EQ(Value(Method(kList, "get_Item", kIdInt32, Req().i32(expected == kAddress ? 0 : 1))).ref(),
              expected);
  for (std::uint64_t a : {kAddress, kList, std::uint64_t{0x7300}})
    Ok(Req("ObjectDestroy").ref(a));
}

// Several proxies of one .NET object: the earliest mapped of those still there answers for it, also
// through a repeated call whose result the .NET side remembers, and when the release came from another
// thread. An address that a new object takes over before its release arrived hands the answer on too.
TEST_F(Middle, SeveralProxiesOfOneObjectAnswerInTheOrderTheyWereMapped) {
  struct Case {
    const char* name;
    std::vector<int> releases; // proxies by their link order; -1 takes the first one over
  };
  const std::vector<Case> cases = {
      {"first to last", {0, 1, 2, 3}},
      {"last to first", {3, 2, 1, 0}},
      {"middle ones first", {1, 2, 0, 3}},
      {"interleaved", {2, 0, 3, 1}},
      {"taken over, then the rest", {-1, 1, 2, 3}},
  };
  std::uint64_t base = 0x40000;
  for (const Case& c : cases) {
    base += 0x1000;
    const std::uint64_t list = base, builder = base + 0x10;
    Ok(Req("ObjectCreate").u64(list).str("System.Collections.ArrayList").i32(kIdNone).emptyList());
    NewBuilder(builder);
    Value(Method(builder, "Append", kIdString, Req().str("x")));
    for (int i = 0; i < 4; ++i)
      Value(Method(list, "Add", kIdObject, Req().ref(builder)));
    Ok(Req("ObjectDestroy").ref(builder));
    // Without a proxy each item is answered with an id of its own; each id gets a proxy.
    std::vector<std::uint64_t> ids, proxies;
    for (int i = 0; i < 4; ++i)
      ids.push_back(Value(Method(list, "get_Item", kIdInt32, Req().i32(i))).netObject());
    for (int i = 0; i < 4; ++i) {
      proxies.push_back(base + 0x100 * static_cast<std::uint64_t>(i + 1));
      Ok(Req("LinkDelphiObject").u64(ids[static_cast<std::size_t>(i)]).u64(proxies.back()));
    }
    std::vector<bool> live(4, true);
    auto answer = [&] {
      for (int i = 0; i < 4; ++i)
        if (live[static_cast<std::size_t>(i)])
          return proxies[static_cast<std::size_t>(i)];
      return std::uint64_t{0};
    };
    for (std::size_t step = 0; step <= c.releases.size(); ++step) {
      const std::string where = std::string(c.name) + ", step " + std::to_string(step);
      for (int repeat = 0; repeat < 3; ++repeat) {
        Reader r = Value(Method(list, "get_Item", kIdInt32, Req().i32(repeat)));
        if (answer() != 0) {
          EXPECT_EQ(r.ref(), answer()) << where;
        } else {
          EXPECT_EQ(r.peek(), kNetObject) << where;
        }
      }
      for (int i = 0; i < 4; ++i) {
        if (live[static_cast<std::size_t>(i)]) {
          EXPECT_EQ(BuilderText(proxies[static_cast<std::size_t>(i)]), "x") << where;
        }
      }
      if (step == c.releases.size())
        break;
      int which = c.releases[step];
      Req release = which < 0
                        ? Req("ObjectCreate").u64(proxies[0]).str("System.Object").i32(kIdNone).emptyList()
                        : Req("ObjectDestroy").ref(proxies[static_cast<std::size_t>(which)]);
      if (step % 2 == 1) {
        Reply r;
        std::thread([&] { r = Send(std::move(release)); }).join();
        EXPECT_EQ(r.rc, 0) << where << ": " << r.allText();
      } else {
        Ok(std::move(release));
      }
      live[static_cast<std::size_t>(which < 0 ? 0 : which)] = false;
    }
    if (c.releases[0] < 0) {
      EXPECT_EQ(BuilderText(proxies[0]), "System.Object") << c.name;
      Ok(Req("ObjectDestroy").ref(proxies[0]));
    }
    Ok(Req("ObjectDestroy").ref(list));
  }
}

// Many objects released in different orders: the ones left still answer, by their address and as a
// result, released ones are unknown, and the table ends as it was. Enough objects that the table has to
// grow and their entries collide.
TEST_F(Middle, ManyObjectsReleasedInDifferentOrders) {
  constexpr int kCount = 4096;
  struct Case {
    const char* name;
    int (*order)(int); // the i-th object to release
  };
  const std::vector<Case> cases = {
      {"as made", [](int i) { return i; }},
      {"reversed", [](int i) { return kCount - 1 - i; }},
      {"strided", [](int i) { return (i * 7) % kCount; }},
      {"from the middle out", [](int i) { return i % 2 == 0 ? kCount / 2 + i / 2 : kCount / 2 - 1 - i / 2; }},
  };
  auto address = [](int i) { return 0x200000 + 16 * static_cast<std::uint64_t>(i); };
  auto stats = [] {
    return Value(Send(Req("MethodCall")
                          .null()
                          .str("Oxbrel.Duvolen.Right.Bridge")
                          .str("Stats")
                          .i32(0)
                          .emptyList()))
        .str();
  };
  const std::string before = stats();
  for (const Case& c : cases) {
    for (int i = 0; i < kCount; ++i) {
      NewBuilder(address(i));
      Value(Method(address(i), "Append", kIdInt32, Req().i32(i)));
    }
    std::vector<bool> live(kCount, true);
    for (int k = 0; k < kCount; ++k) {
      int i = c.order(k);
      ASSERT_TRUE(live[static_cast<std::size_t>(i)]) << c.name << ": the order names " << i << " twice";
      Ok(Req("ObjectDestroy").ref(address(i)));
      live[static_cast<std::size_t>(i)] = false;
      if (k == kCount / 2) {
        for (int j = 0; j < kCount; ++j) {
          Reply r = Method(address(j), "ToString", kIdNone);
          if (live[static_cast<std::size_t>(j)]) {
            EXPECT_EQ(Value(r).str(), std::to_string(j)) << c.name;
            EXPECT_EQ(Value(Method(address(j), "Append", kIdString, Req().str(""))).ref(), address(j))
                << c.name;
          } else {
            EXPECT_EQ(r.firstClass(), "Oxbrel.Duvolen.Right.UnknownObjectException") << c.name;
          }
        }
      }
    }
    EXPECT_EQ(stats(), before) << c.name;
  }
}

TEST_F(Middle, OverloadsAreChosenBySignatureIdOnly) {
  NewBuilder();
  struct Case {
    const char* name;
    std::int32_t id;
    Req args;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"Int32 by its id", kIdInt32, Req().i32(5), true},
      {"Int32 value under the String id", kIdString, Req().i32(5), false},
      {"String under the Int32 id", kIdInt32, Req().str("x"), false},
      {"unknown id", 12345, Req().i32(5), false},
      {"id of a list the member lacks", static_cast<std::int32_t>(3567265667u), Req().i32(5), false},
      {"two values for a one-parameter list", kIdInt32, Req().i32(5).i32(6), false},
      {"no values for a one-parameter list", kIdInt32, Req(), false},
      {"Int64 value for the Int32 list", kIdInt32, Req().i64(5), false},
      {"Char*, Int32 by pointer", static_cast<std::int32_t>(3048449988u), Req(), true},
  };
  const char16_t text[] = u"ok";
  for (Case c : cases) {
    if (c.id == static_cast<std::int32_t>(3048449988u))
      c.args.ptr(text).i32(2);
    Reply r = Method(kBuilder, "Append", c.id, c.args);
    EXPECT_EQ(r.rc >= 0, c.ok) << c.name << ": " << (r.rc < 0 ? r.allText() : "");
  }
  EXPECT_EQ(BuilderText(), "5ok");
}

TEST_F(Middle, ListsOutsideTheTableUseTheDocumentedHash) {
  LoadTestAssembly();
  auto fnv = [](const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char ch : s)
      h = (h ^ ch) * 16777619u;
    return static_cast<std::int32_t>(h);
  };
  Reply a =
      Static("DuvolenTest.Ticker", "Join3", fnv("String, String, String"), Req().str("a").str("b").str("c"));
  EXPECT_EQ(Value(a).str(), "abc");
  Reply b =
      Static("DuvolenTest.Ticker", "Join3", fnv("String, Int32, String"), Req().str("a").i32(1).str("c"));
  EXPECT_EQ(Value(b).str(), "a1c");
  EXPECT_LT(Static("DuvolenTest.Ticker", "Join3", fnv("String, String"), Req().str("a").str("b")).rc, 0);
}

TEST_F(Middle, ErrorsNameEveryExceptionFromTheOutermostIn) {
  LoadTestAssembly();
  Reply r = Static("DuvolenTest.Ticker", "ThrowNested", kIdNone);
  ASSERT_EQ(r.rc, -1);
  auto e = r.errors();
  ASSERT_EQ(e.size(), 2u) << r.allText();
  EXPECT_EQ(e[0], (std::pair<std::string, std::string>{"System.InvalidOperationException", "outer"}));
  EXPECT_EQ(e[1], (std::pair<std::string, std::string>{"System.ArgumentException", "inner"}));

  NewBuilder();
  Reply remove = Method(kBuilder, "Remove", 268563088, Req().i32(5).i32(10));
  EXPECT_EQ(remove.firstClass(), "System.ArgumentOutOfRangeException");
  Reply parse = Static("System.DateTime", "Parse", kIdString, Req().str("not a date"));
  EXPECT_EQ(parse.firstClass(), "System.FormatException");
  // A member with an Int32 result, the second time as a repeated call.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Static("System.Int32", "Parse", kIdString, Req().str("x")).firstClass(),
              "System.FormatException");
    EXPECT_EQ(Value(Static("System.Int32", "Parse", kIdString, Req().str("-12"))).i32(), -12);
  }
  // A member called through reflection (pointer parameter) reports its own exception first.
  Reply ptr = Method(kBuilder, "Append", static_cast<std::int32_t>(3048449988u), Req().ptr(nullptr).i32(-1));
  EXPECT_EQ(ptr.firstClass(), "System.ArgumentOutOfRangeException") << ptr.allText();
}

TEST_F(Middle, NetBornObjectsGetIdsUntilLinked) {
  Reply parse = Static("System.DateTime", "Parse", kIdString, Req().str("2024-02-29 13:45:00"));
  Reader r = Value(parse);
  std::uint64_t id = r.netObject();
  Ok(Req("LinkDelphiObject").u64(id).u64(0x2000));
  EXPECT_LT(Send(Req("LinkDelphiObject").u64(id).u64(0x2008)).rc, 0) << "an id links once";
  auto prop = [](std::uint64_t obj, const char* name) {
    return Ok(Req("GetPropValue").ref(obj).str("").str(name).emptyList()).answer;
  };
  EXPECT_EQ(prop(0x2000, "Year").i32(), 2024);
  EXPECT_EQ(prop(0x2000, "DayOfYear").i32(), 60);
  EXPECT_EQ(prop(0x2000, "DayOfWeek").i32(), 4) << "an enumeration travels as Int32";
  // A TimeSpan result is a value type: it comes as a .NET object with an id.
  prop(0x2000, "TimeOfDay").netObject();
  // The same Type object twice: the second time it is the proxy already linked to it.
  Reply t1 = Method(0x2000, "GetType", kIdNone);
  std::uint64_t typeId = Value(t1).netObject();
  Ok(Req("LinkDelphiObject").u64(typeId).u64(0x2100));
  EXPECT_EQ(Value(Method(0x2000, "GetType", kIdNone)).ref(), 0x2100u);
  EXPECT_EQ(Ok(Req("GetPropValue").ref(0x2100).str("").str("FullName").emptyList()).answer.str(),
            "System.DateTime");
}

TEST_F(Middle, PropertiesFieldsAndIndexers) {
  NewBuilder();
  Value(Method(kBuilder, "Append", kIdString, Req().str("abc")));
  // The new value stands before the index list.
  Ok(Req("SetPropValue").ref(kBuilder).str("").str("Chars").chr(u'X').list().i32(1).end());
  EXPECT_EQ(Ok(Req("GetPropValue").ref(kBuilder).str("").str("Chars").list().i32(1).end()).answer.chr(),
            u'X');
  Ok(Req("SetPropValue").ref(kBuilder).str("").str("Capacity").i32(100).emptyList());
  EXPECT_EQ(Ok(Req("GetPropValue").ref(kBuilder).str("").str("Capacity").emptyList()).answer.i32(), 100);
  EXPECT_LT(Send(Req("SetPropValue").ref(kBuilder).str("").str("Capacity").str("big").emptyList()).rc, 0);
  EXPECT_LT(Send(Req("GetPropValue").ref(kBuilder).str("").str("Chars").emptyList()).rc, 0)
      << "an indexed property needs its index";
  EXPECT_LT(Send(Req("GetPropValue").ref(kBuilder).str("").str("NoSuch").emptyList()).rc, 0);
  EXPECT_EQ(Ok(Req("GetFieldValue").null().str("System.Type").str("Delimiter")).answer.chr(), u'.');
  Reply set = Send(Req("SetFieldValue").null().str("System.Type").str("Delimiter").chr(u'/'));
  EXPECT_EQ(set.firstClass(), "System.FieldAccessException");
  EXPECT_EQ(Ok(Req("GetFieldValue").null().str("System.Type").str("Delimiter")).answer.chr(), u'.');
  LoadTestAssembly();
  Ok(Req("SetFieldValue").null().str("DuvolenTest.Ticker").str("Counter").i32(9));
  EXPECT_EQ(Ok(Req("GetFieldValue").null().str("DuvolenTest.Ticker").str("Counter")).answer.i32(), 9);
  EXPECT_EQ(Ok(Req("GetPropValue").null().str("DuvolenTest.Ticker").str("Seven").emptyList()).answer.i32(),
            7);
  // DateTime.Now as a static property is a .NET object; MinValue a static field.
  Ok(Req("GetPropValue").null().str("System.DateTime").str("Now").emptyList()).answer.netObject();
  Ok(Req("GetFieldValue").null().str("System.DateTime").str("MinValue")).answer.netObject();
}

TEST_F(Middle, NullStringResultsAndArrays) {
  Ok(Req("ObjectCreate").u64(0x4000).str("System.String[]").i32(kIdInt32).list().i32(3).end());
  EXPECT_EQ(Ok(Req("GetPropValue").ref(0x4000).str("").str("Length").emptyList()).answer.i32(), 3);
  Value(Method(0x4000, "Set", static_cast<std::int32_t>(3299977311u), Req().i32(1).str("one")));
  Reader r0 = Value(Method(0x4000, "Get", kIdInt32, Req().i32(0)));
  EXPECT_EQ(r0.peek(), kNull) << "a null string element is dtNull";
  EXPECT_EQ(Value(Method(0x4000, "Get", kIdInt32, Req().i32(1))).str(), "one");
  EXPECT_LT(Method(0x4000, "Get", kIdInt32, Req().i32(3)).rc, 0);
  Ok(Req("ObjectCreate").u64(0x4100).str("System.Byte[]").i32(kIdInt32).list().i32(2).end());
  Value(Method(0x4100, "Set", static_cast<std::int32_t>(2361824849u), Req().i32(1).tag(kUInt8).tag(200)));
  Reader b = Value(Method(0x4100, "GetValue", kIdInt32, Req().i32(1)));
  b.expect(kUInt8);
  EXPECT_EQ(b.raw(1), 200u);
  EXPECT_LT(Send(Req("ObjectCreate").u64(0x4200).str("System.Int32[]").i32(kIdInt32).list().i32(-1).end()).rc,
            0);
  Reply clone = Method(0x4000, "Clone", kIdNone);
  Value(clone).netObject();
}

// Each row copies between a 16-byte .NET array and a 16-byte native buffer.
TEST_F(Middle, CopyOperationsCheckEveryRange) {
  Ok(Req("ObjectCreate").u64(0x5000).str("System.Byte[]").i32(kIdInt32).list().i32(16).end());
  struct Case {
    const char* name;
    int srcStart, destStart, length, nativeLength;
    bool ok;
    bool okFrom; // the native buffer is the source when copying from it
  };
  const std::vector<Case> cases = {
      {"whole array with -1", 0, 0, -1, 16, true, true},
      {"middle range", 4, 2, 8, 16, true, true},
      {"empty range at the end", 16, 16, 0, 16, true, true},
      {"source start negative", -1, 0, 1, 16, false, false},
      {"destination start negative", 0, -1, 1, 16, false, false},
      {"length below -1", 0, 0, -2, 16, false, false},
      {"beyond the source", 10, 0, 7, 16, false, false},
      {"beyond the destination", 0, 10, 7, 16, false, false},
      {"native buffer smaller", 0, 0, -1, 8, false, true},
      {"native length negative", 0, 0, 0, -1, false, false},
      {"start past the end", 17, 0, 0, 16, false, false},
  };
  for (const Case& c : cases) {
    Bytes native(16, 0xEE);
    Reply to = Send(Req("CopyToDelphiArray")
                        .ref(0x5000)
                        .ptr(native.data())
                        .i32(c.nativeLength)
                        .i32(c.srcStart)
                        .i32(c.destStart)
                        .i32(c.length));
    EXPECT_EQ(to.rc >= 0, c.ok) << "to: " << c.name << (to.rc < 0 ? to.allText() : "");
    if (!c.ok) {
      EXPECT_EQ(native, Bytes(16, 0xEE)) << "a refused copy writes nothing: " << c.name;
    }
    Reply from = Send(Req("CopyFromDelphiArray")
                          .ptr(native.data())
                          .i32(c.nativeLength)
                          .ref(0x5000)
                          .i32(c.srcStart)
                          .i32(c.destStart)
                          .i32(c.length));
    EXPECT_EQ(from.rc >= 0, c.okFrom) << "from: " << c.name;
  }
  // Bytes really move, both ways.
  Bytes src(16);
  for (int i = 0; i < 16; ++i)
    src[i] = static_cast<std::uint8_t>(i * 3);
  Ok(Req("CopyFromDelphiArray").ptr(src.data()).i32(16).ref(0x5000).i32(0).i32(0).i32(-1));
  Bytes back(16, 0);
  Ok(Req("CopyToDelphiArray").ref(0x5000).ptr(back.data()).i32(16).i32(4).i32(0).i32(4));
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 4), Bytes(src.begin() + 4, src.begin() + 8));
  // An empty native array comes as a null address with length 0.
  Ok(Req("CopyToDelphiArray").ref(0x5000).ptr(nullptr).i32(0).i32(0).i32(0).i32(0));
  EXPECT_LT(Send(Req("CopyToDelphiArray").ref(0x5000).ptr(nullptr).i32(16).i32(0).i32(0).i32(4)).rc, 0);
  // Only byte arrays take part.
  Ok(Req("ObjectCreate").u64(0x5100).str("System.Int32[]").i32(kIdInt32).list().i32(4).end());
  EXPECT_EQ(
      Send(Req("CopyToDelphiArray").ref(0x5100).ptr(back.data()).i32(16).i32(0).i32(0).i32(-1)).firstClass(),
      "System.ArgumentException");
}

TEST_F(Middle, EventsReachTheCallbackWithTheirArgumentBlock) {
  LoadTestAssembly();
  TakeEvents();
  Ok(Req("ObjectCreate").u64(0x6000).str("DuvolenTest.Ticker").i32(kIdNone).emptyList());
  Ok(Req("SetEvent").ref(0x6000).str("Tick").i32(3));
  Value(Method(0x6000, "RaiseHere", kIdInt32, Req().i32(5)));
  auto events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].object, 0x6000u);
  EXPECT_EQ(events[0].index, 3);
  EXPECT_EQ(events[0].block, Req().list().i32(5).str("here").end().end().b);
  // Subscribing again replaces the handler: still one event per raise, with the new index.
  Ok(Req("SetEvent").ref(0x6000).str("Tick").i32(4));
  Value(Method(0x6000, "RaiseHere", kIdInt32, Req().i32(6)));
  events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].index, 4);
  EXPECT_LT(Send(Req("SetEvent").ref(0x6000).str("NoSuchEvent").i32(0)).rc, 0);
}

TEST_F(Middle, AnErrorInTheNativeHandlerReachesTheRequest) {
  LoadTestAssembly();
  Ok(Req("ObjectCreate").u64(0x6100).str("DuvolenTest.Ticker").i32(kIdNone).emptyList());
  Ok(Req("SetEvent").ref(0x6100).str("Tick").i32(0));
  gThrowFromHandler = true;
  Reply r = Method(0x6100, "RaiseHere", kIdInt32, Req().i32(1));
  gThrowFromHandler = false;
  ASSERT_EQ(r.rc, -1);
  EXPECT_EQ(r.firstClass(), "Oxbrel.Duvolen.Right.NativeHandlerException") << r.allText();
  EXPECT_EQ(r.errors()[0].second, "handler refused the event");
  EXPECT_EQ(TakeEvents().size(), 1u);
}

// The handler's request runs while the raising thread's own request is still open: each gets its own
// answer, and the thread's next request answers normally.
TEST_F(Middle, ARequestFromAHandlerOnTheRaisingThreadLeavesTheOpenAnswerAlone) {
  LoadTestAssembly();
  Ok(Req("ObjectCreate").u64(0x6500).str("DuvolenTest.Ticker").i32(kIdNone).emptyList());
  Ok(Req("SetEvent").ref(0x6500).str("Tick").i32(0));
  for (int round = 0; round < 2; ++round) {
    gHandlerPing = 0;
    gPingFromHandler = true;
    Reply r = Method(0x6500, "RaiseHere", kIdInt32, Req().i32(round));
    gPingFromHandler = false;
    EXPECT_EQ(gHandlerPing, DuvolenPingAnswer);
    Reader v = Value(r);
    v.expect(kEnd);
    EXPECT_TRUE(v.atEnd()) << "the open request's answer carries nothing of the handler's";
    EXPECT_EQ(Send(Req("Ping")).answer.i32(), DuvolenPingAnswer);
  }
  EXPECT_EQ(TakeEvents().size(), 2u);
}

TEST_F(Middle, NoEventReachesAProxyAfterItsRelease) {
  LoadTestAssembly();
  Ok(Req("ObjectCreate").u64(0x6200).str("DuvolenTest.Ticker").i32(kIdNone).emptyList());
  Ok(Req("SetEvent").ref(0x6200).str("Tick").i32(0));
  // Keep a second proxy on the same .NET object, so that it can still be driven after the release.
  Ok(Req("ObjectCreate").u64(0x6300).str("System.Collections.ArrayList").i32(kIdNone).emptyList());
  Value(Method(0x6300, "Add", kIdObject, Req().ref(0x6200)));
  std::uint64_t id = Value(Method(0x6300, "get_Item", kIdInt32, Req().i32(0))).ref();
  EXPECT_EQ(id, 0x6200u);
  TakeEvents();
  Ok(Req("ObjectDestroy").ref(0x6200));
  Reply item = Method(0x6300, "get_Item", kIdInt32, Req().i32(0));
  std::uint64_t fresh = Value(item).netObject();
  Ok(Req("LinkDelphiObject").u64(fresh).u64(0x6400));
  Value(Method(0x6400, "RaiseHere", kIdInt32, Req().i32(1)));
  EXPECT_TRUE(TakeEvents().empty());
}

// One event of DuvolenTest.Shapes: how it is raised, what the raise answers (the handler's result is
// the default of its type; by-reference arguments keep their values) and the arguments it carries,
// read between the list's tag and its end.
struct ShapeCase {
  const char* name;
  const char* event;
  bool hidden; // on the object of the class that only the fixture assembly sees
  const char* raise;
  std::int32_t raiseId;
  Req raiseArgs;
  Bytes answer;
  std::function<void(Reader&)> arguments;
};

void PrintTo(const ShapeCase& aCase, std::ostream* aOut) {
  *aOut << aCase.name;
}

std::vector<ShapeCase> ShapeCases() {
  return {
      {"ByReferenceArgumentsAndALongResult", "Measure", false, "RaiseMeasure", kIdInt32, Req().i32(3),
       Req().list().str("0 3 before").end().b,
       [](Reader& r) {
         EXPECT_EQ(r.i32(), 3);
         EXPECT_EQ(r.str(), "before");
         r.expect(kDouble);
         EXPECT_EQ(r.rawStr(), "0.5");
       }},
      {"AStructAndAnEnumInAndAStructResult", "Step", false, "RaiseStep", kIdInt32, Req().i32(5),
       Req().list().i32(0).end().b,
       [](Reader& r) {
         r.netObject();
         EXPECT_EQ(r.i32(), 5); // DayOfWeek.Friday
       }},
      {"ACharInAndABooleanResult", "Ask", false, "RaiseAsk", kIdChar, Req().chr(u'x'),
       Req().list().boolean(false).end().b, [](Reader& r) { EXPECT_EQ(r.chr(), u'x'); }},
      {"NoArguments", "Bare", false, "RaiseBare", kIdNone, Req(), Req().list().end().b, [](Reader&) {}},
      {"TypesOnlyTheirAssemblySees", "Tell", true, "Raise", kIdInt32, Req().i32(7), Req().list().end().b,
       [](Reader& r) {
         r.netObject();
         EXPECT_EQ(r.i32(), 7);
       }},
  };
}

class EventForwarding : public Middle {
protected:
  // The one event that arrived since the last look, for aObject with aIndex.
  static void ExpectOneEvent(std::uint64_t aObject, std::int32_t aIndex,
                             const std::function<void(Reader&)>& aArguments) {
    auto events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].object, aObject);
    EXPECT_EQ(events[0].index, aIndex);
    Reader r{events[0].block};
    try {
      r.expect(kList);
      aArguments(r);
      r.expect(kEnd);
      r.expect(kEnd);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "event block: " << e.what();
    }
    EXPECT_TRUE(r.atEnd());
  }
};

class EventShapes : public EventForwarding, public ::testing::WithParamInterface<ShapeCase> {};

// Every subscription of a delegate type binds the forwarding method made at the first one.
TEST_P(EventShapes, ReachTheCallbackWithTheirArguments) {
  const ShapeCase& c = GetParam();
  constexpr std::uint64_t kShapes = 0x6600;
  LoadTestAssembly();
  if (c.hidden) {
    Reader made = Value(Static("DuvolenTest.Shapes", "MakeHidden", kIdNone));
    Ok(Req("LinkDelphiObject").u64(made.netObject()).u64(kShapes));
  } else {
    Ok(Req("ObjectCreate").u64(kShapes).str("DuvolenTest.Shapes").i32(kIdNone).emptyList());
  }
  TakeEvents();
  for (std::int32_t index : {3, 4}) {
    SCOPED_TRACE(index);
    Ok(Req("SetEvent").ref(kShapes).str(c.event).i32(index));
    Reply raised = Method(kShapes, c.raise, c.raiseId, c.raiseArgs);
    ASSERT_GE(raised.rc, 0) << raised.allText();
    EXPECT_EQ(raised.answer.b, c.answer);
    ExpectOneEvent(kShapes, index, c.arguments);
  }
  Ok(Req("ObjectDestroy").ref(kShapes));
}

INSTANTIATE_TEST_SUITE_P(Delegates, EventShapes, ::testing::ValuesIn(ShapeCases()),
                         [](const ::testing::TestParamInfo<ShapeCase>& aInfo) { return aInfo.param.name; });

// An argument without an object to stand for it: the subscription fails, naming the delegate, and the
// proxy keeps working, its other events included.
TEST_F(EventForwarding, DelegatesThatCannotBeForwardedAreRefusedAtTheSubscription) {
  constexpr std::uint64_t kShapes = 0x6700;
  LoadTestAssembly();
  Ok(Req("ObjectCreate").u64(kShapes).str("DuvolenTest.Shapes").i32(kIdNone).emptyList());
  struct Refused {
    const char* event;
    const char* delegate;
  };
  for (const Refused& c :
       {Refused{"Point", "DuvolenTest.Shapes+Pointed"}, Refused{"Spans", "DuvolenTest.Shapes+Spanned"}}) {
    SCOPED_TRACE(c.event);
    for (int attempt = 0; attempt < 2; ++attempt) {
      Reply r = Send(Req("SetEvent").ref(kShapes).str(c.event).i32(0));
      ASSERT_LT(r.rc, 0);
      EXPECT_EQ(r.firstClass(), "System.NotSupportedException") << r.allText();
      EXPECT_NE(r.allText().find(c.delegate), std::string::npos) << r.allText();
    }
  }
  TakeEvents();
  Ok(Req("SetEvent").ref(kShapes).str("Bare").i32(1));
  Value(Method(kShapes, "RaiseBare", kIdNone));
  ExpectOneEvent(kShapes, 1, [](Reader&) {});
  Ok(Req("ObjectDestroy").ref(kShapes));
}

// A subscription that replaces a handler returns only once a delivery of that handler, under way on a
// .NET thread, has ended: the release of the proxy that may follow waits only for the handlers it
// finds, so a delivery left behind would reach the proxy after its release.
TEST_F(Middle, EventsOfAReplacedHandlerEndBeforeTheNewSubscriptionReturns) {
  constexpr std::uint64_t kTicker = 0x6800;
  constexpr std::int32_t kId2Int32 = 268563088;
  LoadTestAssembly();
  TakeEvents();
  Ok(Req("ObjectCreate").u64(kTicker).str("DuvolenTest.Ticker").i32(kIdNone).emptyList());
  {
    std::lock_guard<std::mutex> g(gEventLock);
    gHeldIndex = 1;
  }
  Ok(Req("SetEvent").ref(kTicker).str("Tick").i32(1));
  Value(Method(kTicker, "Start", kId2Int32, Req().i32(1).i32(0)));
  {
    std::unique_lock<std::mutex> l(gEventLock);
    ASSERT_TRUE(gEventChanged.wait_for(l, std::chrono::seconds(60), [] { return gHeldEntered; }));
  }
  bool replaced = false;
  bool doneWhenReplaced = false;
  std::thread replacing([&] {
    Reply r = Send(Req("SetEvent").ref(kTicker).str("Tick").i32(2));
    EXPECT_EQ(r.rc, 0) << r.allText();
    std::lock_guard<std::mutex> g(gEventLock);
    doneWhenReplaced = gHeldDone;
    replaced = true;
    gEventChanged.notify_all();
  });
  {
    // A subscription that does not wait has the time to return before the delivery ends; one that
    // waits is let go after it.
    std::unique_lock<std::mutex> l(gEventLock);
    gEventChanged.wait_for(l, std::chrono::milliseconds(200), [&] { return replaced; });
    gLetGo = true;
    gEventChanged.notify_all();
  }
  replacing.join();
  EXPECT_TRUE(doneWhenReplaced);
  EXPECT_EQ(Value(Method(kTicker, "Join", kIdNone)).i32(), 1);
  Ok(Req("ObjectDestroy").ref(kTicker));
  auto events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].index, 1);
}

// A member's first calls go through reflection and its later ones through the path built for it:
// every call of a row, made several times in a row, answers exactly as its first call did, results
// and errors alike.
TEST_F(Middle, KeptCallsAnswerAsTheFirstCalls) {
  LoadTestAssembly();
  constexpr std::uint64_t kText = 0x9000, kInts = 0x9100, kTicker = 0x9300, kDate = 0x9500;
  NewBuilder(kText);
  Value(Method(kText, "Append", kIdString, Req().str("abc")));
  Ok(Req("ObjectCreate").u64(kInts).str("System.Int32[]").i32(kIdInt32).list().i32(3).end());
  Value(Method(kInts, "Set", 268563088, Req().i32(1).i32(7)));
  Ok(Req("ObjectCreate").u64(kTicker).str("DuvolenTest.Ticker").i32(kIdNone).emptyList());
  constexpr std::int32_t kId3Int32 = static_cast<std::int32_t>(3717399425u);
  constexpr std::int32_t kId2DateTime = static_cast<std::int32_t>(3454563987u);
  constexpr std::int32_t kIdInt64 = 101365639;
  auto call = [](std::uint64_t aTarget, const std::string& aName, std::int32_t aId, Req aArgs) {
    Req r("MethodCall");
    r.ref(aTarget).str("").str(aName).i32(aId).list();
    r.b.insert(r.b.end(), aArgs.b.begin(), aArgs.b.end());
    return r.end().end();
  };
  auto stat = [](const std::string& aType, const std::string& aName, std::int32_t aId, Req aArgs) {
    Req r("MethodCall");
    r.null().str(aType).str(aName).i32(aId).list();
    r.b.insert(r.b.end(), aArgs.b.begin(), aArgs.b.end());
    return r.end().end();
  };
  auto answer = [](Req aItems) { return aItems.b; };
  struct Case {
    const char* name;
    Req request;
    Bytes expected;    // the answer of a call that succeeds
    const char* error; // or the class of its error
  };
  const std::vector<Case> cases = {
      {"method, Int32 result", call(kInts, "GetLength", kIdInt32, Req().i32(0)),
       answer(Req().list().i32(3).end()), nullptr},
      {"method, String result", call(kText, "ToString", 268563088, Req().i32(1).i32(2)),
       answer(Req().list().str("bc").end()), nullptr},
      {"method, the builder itself", call(kText, "Append", kIdString, Req().str("")),
       answer(Req().list().ref(kText).end()), nullptr},
      {"static, three Int32", stat("System.Math", "Clamp", kId3Int32, Req().i32(5).i32(1).i32(3)),
       answer(Req().list().i32(3).end()), nullptr},
      {"static, Int64",
       stat("System.Math", "Max", static_cast<std::int32_t>(3429423925u), Req().i64(5).i64(9)),
       answer(Req().list().i64(9).end()), nullptr},
      {"static, Double", stat("System.Math", "Sqrt", kIdDouble, Req().dbl("2.25")),
       answer(Req().list().dbl("1.5").end()), nullptr},
      {"static, Boolean from null", stat("System.String", "IsNullOrEmpty", kIdString, Req().null()),
       answer(Req().list().boolean(true).end()), nullptr},
      {"static, null for DateTime", stat("System.DateTime", "Compare", kId2DateTime, Req().null().null()),
       answer(Req().list().i32(0).end()), nullptr},
      {"property", Req("GetPropValue").ref(kText).str("").str("Length").emptyList().end(),
       answer(Req().i32(3).end()), nullptr},
      {"indexed property", Req("GetPropValue").ref(kText).str("").str("Chars").list().i32(1).end().end(),
       answer(Req().chr(u'b').end()), nullptr},
      {"null index for Int32", Req("GetPropValue").ref(kText).str("").str("Chars").list().null().end().end(),
       answer(Req().chr(u'a').end()), nullptr},
      {"property write", Req("SetPropValue").ref(kText).str("").str("Capacity").i32(100).emptyList().end(),
       answer(Req().end()), nullptr},
      {"indexed property write",
       Req("SetPropValue").ref(kText).str("").str("Chars").chr(u'b').list().i32(1).end().end(),
       answer(Req().end()), nullptr},
      {"static property", Req("GetPropValue").null().str("DuvolenTest.Ticker").str("Seven").emptyList().end(),
       answer(Req().i32(7).end()), nullptr},
      {"static field", Req("GetFieldValue").null().str("System.Type").str("Delimiter").end(),
       answer(Req().chr(u'.').end()), nullptr},
      {"constant", Req("GetFieldValue").null().str("DuvolenTest.Ticker").str("Fixed").end(),
       answer(Req().i32(3).end()), nullptr},
      {"static field write",
       Req("SetFieldValue").null().str("DuvolenTest.Ticker").str("Counter").i32(5).end(), answer(Req().end()),
       nullptr},
      {"static field write, null for Int32",
       Req("SetFieldValue").null().str("DuvolenTest.Ticker").str("Counter").null().end(), answer(Req().end()),
       nullptr},
      {"static field after null", Req("GetFieldValue").null().str("DuvolenTest.Ticker").str("Counter").end(),
       answer(Req().i32(0).end()), nullptr},
      {"field write", Req("SetFieldValue").ref(kTicker).str("").str("Label").str("x").end(),
       answer(Req().end()), nullptr},
      {"field", Req("GetFieldValue").ref(kTicker).str("").str("Label").end(), answer(Req().str("x").end()),
       nullptr},
      {"create",
       Req("ObjectCreate").u64(0x9400).str("System.Text.StringBuilder").i32(kIdNone).emptyList().end(),
       answer(Req().end()), nullptr},
      {"create a value",
       Req("ObjectCreate")
           .u64(kDate)
           .str("System.DateTime")
           .i32(kId3Int32)
           .list()
           .i32(2024)
           .i32(2)
           .i32(29)
           .end()
           .end(),
       answer(Req().end()), nullptr},
      {"property of a value", Req("GetPropValue").ref(kDate).str("").str("DayOfYear").emptyList().end(),
       answer(Req().i32(60).end()), nullptr},
      {"create from null",
       Req("ObjectCreate").u64(0x9600).str("System.DateTime").i32(kIdInt64).list().null().end().end(),
       answer(Req().end()), nullptr},
      {"create an array",
       Req("ObjectCreate").u64(0x9700).str("System.Int32[]").i32(kIdInt32).list().i32(3).end().end(),
       answer(Req().end()), nullptr},
      {"create a default value",
       Req("ObjectCreate").u64(0x9800).str("DuvolenTest.Tally").i32(kIdNone).emptyList().end(),
       answer(Req().end()), nullptr},
      {"array element", call(kInts, "Get", kIdInt32, Req().i32(1)), answer(Req().list().i32(7).end()),
       nullptr},
      {"array element write", call(kInts, "Set", 268563088, Req().i32(1).i32(7)), answer(Req().list().end()),
       nullptr},
      {"argument of another type",
       call(kText, "ToString", 268563088, Req().i32(1).str("2")),
       {},
       "System.ArgumentException"},
      {"one argument too many",
       call(kInts, "GetLength", kIdInt32, Req().i32(0).i32(1)),
       {},
       "System.ArgumentException"},
      {"Int64 for Int32",
       stat("System.Math", "Clamp", kId3Int32, Req().i64(5).i32(1).i32(3)),
       {},
       "System.ArgumentException"},
      {"raised by the member",
       stat("System.Math", "Clamp", kId3Int32, Req().i32(5).i32(3).i32(1)),
       {},
       "System.ArgumentException"},
      {"bytes after the end",
       stat("System.Math", "Clamp", kId3Int32, Req().i32(5).i32(1).i32(3)).i32(0),
       {},
       "Oxbrel.Duvolen.Right.WireFormatException"},
      {"unknown address as an argument",
       call(kText, "Append", kIdObject, Req().ref(0xDEAD0)),
       {},
       "Oxbrel.Duvolen.Right.UnknownObjectException"},
      {"index missing",
       Req("GetPropValue").ref(kText).str("").str("Chars").emptyList().end(),
       {},
       "Oxbrel.Duvolen.Right.MemberNotFoundException"},
      {"index out of range",
       Req("GetPropValue").ref(kText).str("").str("Chars").list().i32(99).end().end(),
       {},
       "System.IndexOutOfRangeException"},
      {"value of another type",
       Req("SetPropValue").ref(kText).str("").str("Capacity").str("big").emptyList().end(),
       {},
       "System.ArgumentException"},
      {"read-only field",
       Req("SetFieldValue").null().str("System.Type").str("Delimiter").chr(u'/').end(),
       {},
       "System.FieldAccessException"},
      {"create at address 0",
       Req("ObjectCreate").u64(0).str("System.Text.StringBuilder").i32(kIdNone).emptyList().end(),
       {},
       "System.ArgumentException"},
      {"create refused",
       Req("ObjectCreate")
           .u64(0x9900)
           .str("System.DateTime")
           .i32(kId3Int32)
           .list()
           .i32(2023)
           .i32(2)
           .i32(29)
           .end()
           .end(),
       {},
       "System.ArgumentOutOfRangeException"},
      {"array element out of range",
       call(kInts, "Get", kIdInt32, Req().i32(3)),
       {},
       "System.IndexOutOfRangeException"},
  };
  for (const Case& c : cases) {
    Reply first = SendRaw(c.request.b);
    if (c.error == nullptr) {
      EXPECT_EQ(first.rc, 0) << c.name << ": " << (first.rc < 0 ? first.allText() : "");
      EXPECT_EQ(first.answer.b, c.expected) << c.name;
    } else {
      EXPECT_EQ(first.rc, -1) << c.name;
      if (first.rc < 0) {
        EXPECT_EQ(first.firstClass(), c.error) << c.name << ": " << first.allText();
      }
    }
    for (int i = 1; i < 5; ++i) {
      Reply again = SendRaw(c.request.b);
      EXPECT_EQ(again.rc, first.rc) << c.name << ", call " << i + 1;
      EXPECT_EQ(again.answer.b, first.answer.b)
          << c.name << ", call " << i + 1 << ": " << (again.rc < 0 ? again.allText() : "");
    }
  }
}

// Calls on a mapped value type change the mapped value itself, on the first calls and the later ones.
TEST_F(Middle, MembersOfAMappedValueChangeThatValue) {
  LoadTestAssembly();
  constexpr std::uint64_t kTally = 0x9A00;
  Ok(Req("ObjectCreate").u64(kTally).str("DuvolenTest.Tally").i32(kIdNone).emptyList());
  auto count = [&] { return Ok(Req("GetFieldValue").ref(kTally).str("").str("Count")).answer.i32(); };
  for (int i = 0; i < 5; ++i)
    Value(Method(kTally, "Add", kIdInt32, Req().i32(1)));
  EXPECT_EQ(count(), 5);
  for (int i = 0; i < 4; ++i)
    Ok(Req("SetPropValue").ref(kTally).str("").str("Total").i32(10 + i).emptyList());
  EXPECT_EQ(Ok(Req("GetPropValue").ref(kTally).str("").str("Total").emptyList()).answer.i32(), 13);
  for (int i = 0; i < 4; ++i)
    Ok(Req("SetFieldValue").ref(kTally).str("").str("Count").i32(20 + i));
  EXPECT_EQ(count(), 23);
}

// One request's bytes with other signature IDs reach other overloads, however often each was called.
TEST_F(Middle, KeptCallsKeepTheOverloadOfTheirSignatureId) {
  constexpr std::int32_t kId2Int32 = 268563088, kId2Int64 = static_cast<std::int32_t>(3429423925u);
  for (int round = 0; round < 4; ++round) {
    Reader narrow = Value(Static("System.Math", "Max", kId2Int32, Req().i32(round).i32(2)));
    EXPECT_EQ(narrow.i32(), std::max(round, 2));
    Reader wide = Value(Static("System.Math", "Max", kId2Int64, Req().i64(round).i64(2)));
    EXPECT_EQ(wide.i64(), std::max(round, 2));
    EXPECT_EQ(Static("System.Math", "Max", kId2Int64, Req().i32(round).i32(2)).firstClass(),
              "System.ArgumentException");
  }
}

// A kept request holds for a target of the same type only: once the address names an object of another
// type, the same bytes reach that type's member, and another object of the same type answers for itself.
TEST_F(Middle, KeptCallsFollowTheTargetsType) {
  LoadTestAssembly();
  constexpr std::uint64_t kAddress = 0x9B00;
  auto capacity = [&] {
    return Ok(Req("GetPropValue").ref(kAddress).str("").str("Capacity").emptyList()).answer.i32();
  };
  auto label = [&] { return Send(Req("GetFieldValue").ref(kAddress).str("").str("Label")); };
  Ok(Req("ObjectCreate").u64(kAddress).str("System.Text.StringBuilder").i32(kIdInt32).list().i32(40).end());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(capacity(), 40);
  Ok(Req("ObjectDestroy").ref(kAddress));
  Ok(Req("ObjectCreate").u64(kAddress).str("System.Collections.ArrayList").i32(kIdInt32).list().i32(7).end());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(capacity(), 7);
  EXPECT_EQ(label().firstClass(), "Oxbrel.Duvolen.Right.MemberNotFoundException");
  Ok(Req("ObjectDestroy").ref(kAddress));
  Ok(Req("ObjectCreate").u64(kAddress).str("DuvolenTest.Ticker").i32(kIdNone).emptyList());
  Ok(Req("SetFieldValue").ref(kAddress).str("").str("Label").str("first"));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(label().answer.str(), "first");
  Ok(Req("ObjectDestroy").ref(kAddress));
  EXPECT_EQ(label().firstClass(), "Oxbrel.Duvolen.Right.UnknownObjectException");
  Ok(Req("ObjectCreate").u64(kAddress).str("DuvolenTest.Ticker").i32(kIdNone).emptyList());
  EXPECT_EQ(label().answer.peek(), kNull) << "the new object's own field";
  Ok(Req("ObjectDestroy").ref(kAddress));
}

} // namespace

namespace {

// A copy of the middle library in a folder without the .NET side: loading it fails with the runtime's
// code for a managed exception in the text, and the library stays usable for error answers.
TEST(MiddleStart, MissingDotNetSideRaisesTheManagedExceptionCode) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(::testing::TempDir()) / ("duvolen-no-right-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(BinDir()) / "libDuvolenMiddle32.so", dir / "libDuvolenMiddle32.so",
                fs::copy_options::overwrite_existing);
  void* lib = dlopen((dir / "libDuvolenMiddle32.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto initialize = reinterpret_cast<decltype(&Initialize)>(dlsym(lib, "Initialize"));
  auto loadRight = reinterpret_cast<decltype(&LoadRight)>(dlsym(lib, "LoadRight"));
  auto pingRight = reinterpret_cast<decltype(&PingRight)>(dlsym(lib, "PingRight"));
  auto execute = reinterpret_cast<decltype(&Execute)>(dlsym(lib, "Execute"));
  ASSERT_TRUE(initialize && loadRight && pingRight && execute);
  EXPECT_EQ(loadRight(), -1) << "the .NET side cannot load before Initialize";
  ASSERT_EQ(initialize(1, u"./"), 0);
  try {
    loadRight();
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("E0434352"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Oxbrel.Duvolen.Right.dll"), std::string::npos) << e.what();
  }
  EXPECT_EQ(pingRight(), -1);
  Bytes ping = Req("Ping").end().b;
  void* answer = nullptr;
  std::int32_t length = 0;
  std::int32_t tx = 0;
  EXPECT_EQ(execute(ping.data(), static_cast<std::int32_t>(ping.size()), &answer, &length, &tx), -1);
  Reply r;
  r.answer.b.assign(static_cast<std::uint8_t*>(answer), static_cast<std::uint8_t*>(answer) + length);
  EXPECT_EQ(r.firstClass(), "System.InvalidOperationException");
  fs::remove_all(dir);
}

} // namespace

namespace {

// The suspend mode that Mono starts with: the user's, when the environment names one; preemptive
// otherwise. Mono reads the variable when it starts; each case is a process of its own.
struct SuspendCase {
  const char* name;
  const char* set; // nullptr: not in the environment
  const char* used;
};

void PrintTo(const SuspendCase& aCase, std::ostream* aOut) {
  *aOut << aCase.name;
}

class SuspendMode : public ::testing::TestWithParam<SuspendCase> {};

TEST_P(SuspendMode, InitializeKeepsTheUsersChoice) {
  const SuspendCase& c = GetParam();
  if (c.set != nullptr)
    setenv("MONO_THREADS_SUSPEND", c.set, 1);
  else
    unsetenv("MONO_THREADS_SUSPEND");
  StartBridge();
  const char* used = std::getenv("MONO_THREADS_SUSPEND");
  ASSERT_NE(used, nullptr);
  EXPECT_STREQ(used, c.used);
  // The bridge works in that mode, also through a full collection.
  EXPECT_EQ(DuvolenCollectGarbage(), 0);
  EXPECT_EQ(PingRight(), DuvolenPingAnswer);
}

INSTANTIATE_TEST_SUITE_P(Cases, SuspendMode,
                         ::testing::Values(SuspendCase{"Unset", nullptr, "preemptive"},
                                           SuspendCase{"Empty", "", "preemptive"},
                                           SuspendCase{"Hybrid", "hybrid", "hybrid"},
                                           SuspendCase{"Coop", "coop", "coop"},
                                           SuspendCase{"Preemptive", "preemptive", "preemptive"}),
                         [](const auto& aInfo) { return std::string(aInfo.param.name); });

} // namespace
