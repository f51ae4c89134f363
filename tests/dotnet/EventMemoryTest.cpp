// The memory of event subscriptions: what a subscription takes comes back with the release of its
// proxy, also when one thread subscribes and releases over and over (Mono keeps what a compilation
// makes until a thread attaches or ends, so a subscription must compile nothing of its own).
#include "RawWire.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <fstream>
#include <sstream>

// The address sanitizer's count of the bytes in live heap blocks, from its run-time library (declared
// here: not every compiler installation has its header).
#if defined(__SANITIZE_ADDRESS__)
#define DUVOLEN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DUVOLEN_TEST_ASAN 1
#endif
#endif
#ifdef DUVOLEN_TEST_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace rawwire;

namespace {

std::atomic<int> gEvents{0};

void Callback(std::uint64_t, std::int32_t, std::uint64_t, std::int32_t) {
  ++gEvents;
}

constexpr std::uint64_t kTicker = 0x7000;
constexpr std::int32_t kIdNone = 0;
constexpr std::int32_t kIdInt32 = 1453052650;
// Enough for the managed heap to reach its size and for everything that the first subscriptions make
// once (the forwarding method, the look-ups, the request paths) to be there before the measurement.
constexpr int kWarmUp = 4000;
constexpr int kSubscriptions = 20000;
constexpr long kMaxGrowth = 4L << 20;

// The resident size. Under the address sanitizer the test runs with no quarantine (tests/dotnet/
// CMakeLists.txt), so that freed memory does not stay resident there.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The request's error text, or empty when it succeeded.
std::string Failure(Req aRequest) {
  Reply r = Send(std::move(aRequest));
  return r.rc < 0 ? r.allText() : std::string();
}

void Collect() {
  ASSERT_EQ(
      Failure(Req("MethodCall").null().str("DuvolenTest.Ticker").str("Collect").i32(kIdNone).emptyList()),
      "");
}

// aCount times: a fresh proxy of a Ticker, its Tick event subscribed, the proxy released.
void SubscribeAndRelease(int aCount) {
  for (int i = 0; i < aCount; ++i) {
    std::string error =
        Failure(Req("ObjectCreate").u64(kTicker).str("DuvolenTest.Ticker").i32(kIdNone).emptyList());
    if (error.empty())
      error = Failure(Req("SetEvent").ref(kTicker).str("Tick").i32(i));
    if (error.empty())
      error = Failure(Req("ObjectDestroy").ref(kTicker));
    ASSERT_EQ(error, "") << "subscription " << i;
  }
}

// The live subscriptions, the last of the .NET side's figures.
int LiveSubscriptions() {
  Reply r =
      Send(Req("MethodCall").null().str("Oxbrel.Duvolen.Right.Bridge").str("Stats").i32(kIdNone).emptyList());
  EXPECT_EQ(r.rc, 0) << r.allText();
  r.answer.expect(kList);
  std::istringstream figures(r.answer.str());
  int proxies = 0, ids = 0, subscriptions = -1;
  figures >> proxies >> ids >> subscriptions;
  return subscriptions;
}

TEST(EventMemory, SubscribingAndReleasingOnOneThreadKeepsTheResidentSize) {
  StartBridge(&Callback);
  ASSERT_EQ(Failure(Req("LoadAssembly").str(BinDir() + "/DuvolenTestEvents.dll")), "");
  ASSERT_NO_FATAL_FAILURE(SubscribeAndRelease(kWarmUp));
  ASSERT_NO_FATAL_FAILURE(Collect());
  const long before = ResidentBytes();
#ifdef DUVOLEN_TEST_ASAN
  // What the C heap holds in live blocks, which no quarantine changes.
  const auto liveBefore = static_cast<long>(__sanitizer_get_current_allocated_bytes());
#endif
  ASSERT_NO_FATAL_FAILURE(SubscribeAndRelease(kSubscriptions));
  ASSERT_NO_FATAL_FAILURE(Collect());
  const long grown = ResidentBytes() - before;
  EXPECT_LT(grown, kMaxGrowth) << kSubscriptions << " subscriptions grew the process by " << grown
                               << " bytes";
#ifdef DUVOLEN_TEST_ASAN
  const long liveGrown = static_cast<long>(__sanitizer_get_current_allocated_bytes()) - liveBefore;
  EXPECT_LT(liveGrown, kMaxGrowth) << kSubscriptions << " subscriptions left " << liveGrown
                                   << " bytes in live blocks";
#endif
  EXPECT_EQ(LiveSubscriptions(), 0);
  // The subscriptions made so far share what the first one made; a new one still delivers.
  ASSERT_EQ(Failure(Req("ObjectCreate").u64(kTicker).str("DuvolenTest.Ticker").i32(kIdNone).emptyList()), "");
  ASSERT_EQ(Failure(Req("SetEvent").ref(kTicker).str("Tick").i32(0)), "");
  gEvents = 0;
  ASSERT_EQ(
      Failure(Req("MethodCall").ref(kTicker).str("").str("RaiseHere").i32(kIdInt32).list().i32(1).end()), "");
  EXPECT_EQ(gEvents, 1);
  ASSERT_EQ(Failure(Req("ObjectDestroy").ref(kTicker)), "");
}

} // namespace
