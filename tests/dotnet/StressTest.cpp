// Eight threads making requests at once while a .NET thread raises events and collections are forced:
// every answer arrives and is right, every transaction closes, nothing deadlocks.
#include "RawWire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace rawwire;

namespace {

constexpr std::int32_t kIdInt32 = 1453052650;
constexpr std::uint64_t kTicker = 0x7000;
constexpr int kMinimumRounds = 100; // per worker; round 0 also forces a collection

std::atomic<int> gEvents{0};
std::atomic<int> gBadEvents{0};
std::atomic<int> gNestedFailures{0};

// Runs on the .NET thread that raises the event; every tenth event makes a request of its own from there.
void Callback(std::uint64_t aObject, std::int32_t aIndex, std::uint64_t aData, std::int32_t aSize) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(aData));
  if (aObject != kTicker || aIndex != 1 || p == nullptr || aSize < 4 || p[0] != kList || p[aSize - 1] != kEnd)
    ++gBadEvents;
  int n = ++gEvents;
  // Now and then the handler blocks in native code for a while; collections must go on meanwhile.
  if (n % 500 == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  if (n % 10 == 0) {
    Reply r = Send(Req("Ping"));
    if (r.rc != 0 || r.answer.i32() != DuvolenPingAnswer)
      ++gNestedFailures;
  }
}

Reply Call(std::uint64_t aTarget, const char* aName, std::int32_t aId, Req aArgs = Req()) {
  Req r("MethodCall");
  if (aTarget)
    r.ref(aTarget);
  else
    r.null();
  r.str(aTarget ? "" : "DuvolenTest.Ticker").str(aName).i32(aId).list();
  r.b.insert(r.b.end(), aArgs.b.begin(), aArgs.b.end());
  return Send(r.end());
}

TEST(Stress, EightThreadsEventsAndForcedCollections) {
  StartBridge(&Callback);
  // A deadlock fails the test instead of hanging the run.
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 1200 && !finished; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!finished) {
      std::fprintf(stderr, "stress test: no progress for 120 s, deadlock\n");
      std::abort();
    }
  });
  ASSERT_EQ(Send(Req("LoadAssembly").str(BinDir() + "/DuvolenTestEvents.dll")).rc, 0);
  ASSERT_EQ(Send(Req("ObjectCreate").u64(kTicker).str("DuvolenTest.Ticker").i32(0).emptyList()).rc, 0);
  ASSERT_EQ(Send(Req("SetEvent").ref(kTicker).str("Tick").i32(1)).rc, 0);
  ASSERT_GE(Call(kTicker, "Start", static_cast<std::int32_t>(268563088), Req().i32(3000).i32(0)).rc, 0);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::atomic<long> answers{0};
  std::atomic<int> wrong{0};
  std::atomic<bool> stop{false};
  std::atomic<int> collections{0};
  std::thread collector([&] {
    while (!stop) {
      DuvolenCollectGarbage();
      ++collections;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  // An attached thread that then sleeps in native code: it must never hold up a collection. It
  // sleeps until two more collections have completed, so one of them began and ended while it slept;
  // a collection it held up would never complete, and the bound only ends that wait for the check.
  std::atomic<int> collectionsWhileBlocked{-1};
  std::thread blocked([&] {
    Send(Req("Ping"));
    const int before = collections;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (collections - before < 2 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    collectionsWhileBlocked = collections - before;
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      std::uint64_t base = 0x100000 * static_cast<std::uint64_t>(t + 1);
      // A fixed share of work however slow the machine, then more until the deadline.
      for (int i = 0; i < kMinimumRounds || std::chrono::steady_clock::now() < deadline; ++i) {
        std::uint64_t addr = base + static_cast<std::uint64_t>(i % 64) * 16;
        bool ok =
            Send(Req("ObjectCreate").u64(addr).str("System.Text.StringBuilder").i32(0).emptyList()).rc == 0;
        Reply a = Call(addr, "Append", kIdInt32, Req().i32(i));
        Reader ar = a.answer;
        ok = ok && a.rc == 0 && (ar.expect(kList), ar.ref() == addr);
        Reply s = Call(addr, "ToString", 0);
        Reader sr = s.answer;
        ok = ok && s.rc == 0 && (sr.expect(kList), sr.str() == std::to_string(i));
        ok = ok && Send(Req("ObjectDestroy").ref(addr)).rc == 0;
        if (i % 100 == 0)
          ok = ok && Call(0, "Collect", 0).rc == 0;
        if (!ok)
          ++wrong;
        answers += 5;
      }
    });
  }
  for (auto& w : workers)
    w.join();
  blocked.join();
  stop = true;
  collector.join();
  Reply joined = Call(kTicker, "Join", 0);
  Reader jr = joined.answer;
  jr.expect(kList);
  int raised = jr.i32();
  finished = true;
  watchdog.join();

  EXPECT_EQ(wrong, 0);
  EXPECT_GE(collectionsWhileBlocked, 2)
      << "a collection began and completed while an attached thread slept in native code";
  EXPECT_EQ(raised, 3000);
  EXPECT_EQ(gEvents, raised) << "every event raised on the .NET thread reached the callback";
  EXPECT_EQ(gBadEvents, 0);
  EXPECT_EQ(gNestedFailures, 0);
  EXPECT_EQ(DuvolenOpenTransactions(), 0);
  // Only the ticker is still mapped, and nothing waits for a link.
  Reply stats =
      Send(Req("MethodCall").null().str("Oxbrel.Duvolen.Right.Bridge").str("Stats").i32(0).emptyList());
  Reader st = stats.answer;
  st.expect(kList);
  EXPECT_EQ(st.str(), "1 0 1");
  std::printf("stress: %ld answers, %d events\n", answers.load(), gEvents.load());
}

} // namespace
