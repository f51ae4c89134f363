// The runtime on eight threads against real .NET: the first requests race into the lazy start, then
// proxies are made, used and freed while a .NET thread raises events into a proxy and collections run.
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.BaseObject.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Linker.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.Right.h"
#include "Oxbrel.Duvolen.Streams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace Oxbrel::Duvolen;

namespace {

// The test assembly's event source, by hand: Tick(n, text) arrives as DVFireEvent.
class TTicker : public TDVBaseObject {
public:
  TTicker() { DVCreate("DuvolenTest.Ticker", 0, nullptr); }
  std::atomic<int> ticks{0};
  std::atomic<int> wrong{0};
  void DVFireEvent(std::int32_t aEventID, TDVStreamReader* aParams) override {
    std::int32_t n = aParams->ReadInt32();
    if (aEventID != 5 || aParams->ReadString() != "tick " + std::to_string(n))
      ++wrong;
    ++ticks;
  }
};

constexpr int kMinimumRounds = 50; // per thread; round 0 also forces a collection

void Call(const TDVBaseObject* aObj, const std::string& aClass, const std::string& aName, std::int32_t aId,
          TDVStreamWriter* aParams) {
  TRight::MethodCall(aObj, aClass, aName, aId, aParams)->Free();
}

TEST(Concurrency, EightThreadsThroughTheRuntime) {
  InitializeUnits();
  TMiddle::AddAssembly(std::string(DUVOLEN_TEST_BIN_DIR) + "/DuvolenTestEvents.dll");
  std::atomic<int> started{0};
  std::atomic<int> failures{0};
  std::atomic<long> calls{0};
  TTicker* ticker = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      try {
        // Every thread's first request may be the one that starts the bridge.
        if (TRight::Ping() == 0x2D9A)
          ++started;
        // A fixed share of work however slow the machine, then more until the deadline.
        for (int i = 0; i < kMinimumRounds || std::chrono::steady_clock::now() < deadline; ++i) {
          auto* sb = new NET::mscorlib::StringBuilder(std::to_string(t));
          if (sb->Append(std::int32_t{i}) != sb || sb->ToString() != std::to_string(t) + std::to_string(i))
            ++failures;
          sb->Free();
          if (i % 200 == 0)
            Call(nullptr, "DuvolenTest.Ticker", "Collect", 0, nullptr);
          calls += 4;
        }
      } catch (const std::exception& e) {
        ADD_FAILURE() << "thread " << t << ": " << e.what();
        ++failures;
      }
    });
    if (t == 0) {
      // Events from a .NET thread while the others work.
      ticker = new TTicker();
      TRight::SetEvent(ticker, "Tick", 5);
      auto* w = new TDVStreamWriter();
      w->Write(std::int32_t{2000});
      w->Write(std::int32_t{0});
      Call(ticker, "", "Start", 268563088, w);
    }
  }
  for (auto& th : threads)
    th.join();
  TCallRight* joined = TRight::MethodCall(ticker, "", "Join", 0, nullptr);
  std::int32_t raised = joined->Answer().ReadInt32();
  joined->Free();
  EXPECT_EQ(started, 8);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(raised, 2000);
  EXPECT_EQ(ticker->ticks, 2000);
  EXPECT_EQ(ticker->wrong, 0);
  std::printf("concurrency: %ld calls\n", calls.load());
  ticker->Free();
  FinalizeUnits();
}

} // namespace
