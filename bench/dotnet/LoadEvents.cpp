// A long load for the memory of event subscriptions: sixteen threads create, call and free proxies
// while two others subscribe to an event that .NET threads raise, free their proxies with events still
// in flight and start over with fresh ones. It prints the resident size, the native heap and the
// managed heap as it runs, and once more after its threads have ended. With "resubscribe" every other proxy
// is subscribed twice (the second subscription replaces the first while its events go on); with "none" the
// two threads do the same work without subscribing.
//
//   duvolen-load-events [seconds, 600] [subscribe|resubscribe|none] [seconds between reports, 30]
#include "BenchSource.h"
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.BaseObject.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Linker.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.Right.h"
#include "Oxbrel.Duvolen.Streams.h"

#include <malloc.h>
#include <mono/metadata/mono-gc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace Oxbrel::Duvolen;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWorkers = 16;
constexpr int kSubscribers = 2;
constexpr std::int32_t kIdObject = 1923550299;

// The helpers' raiser: a .NET thread that raises Changed on the source it is pointed at.
class TRaiser : public TDVBaseObject {
public:
  TRaiser() { DVCreate("Oxbrel.Duvolen.Bench.Raiser", 0, nullptr); }
  void Point(const TDVBaseObject* aSource) {
    auto* w = new TDVStreamWriter();
    w->Write(aSource);
    TRight::MethodCall(this, "", "Point", kIdObject, w)->Free();
  }
  std::int64_t Stop() { return ReadInt64("Stop"); }
  std::int64_t Failed() { return ReadInt64("get_Failed"); }

private:
  std::int64_t ReadInt64(const char* aMethod) {
    TCallRight* call = TRight::MethodCall(this, "", aMethod, 0, nullptr);
    std::int64_t value = call->Answer().ReadInt64();
    call->Free();
    return value;
  }
};

std::string OwnDirectory() {
  std::vector<char> path(4096);
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  std::string self(path.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1);
}

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Bytes in use in the C library's heap, its own arenas and the chunks it mapped alone.
double NativeHeapMiB() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1 << 20);
}

// The managed heap, which Mono maps outside the C library's heap.
double ManagedHeapMiB() {
  return static_cast<double>(mono_gc_get_heap_size()) / (1 << 20);
}

struct Counts {
  std::atomic<long> calls{0};
  std::atomic<long> sources{0};
  std::atomic<long> received{0};
  std::atomic<long> failures{0};
};

void Fail(Counts& aCounts, const char* aWho, const std::exception& aError) {
  if (aCounts.failures++ < 10)
    std::fprintf(stderr, "%s: %s\n", aWho, aError.what());
}

// Creates, calls and frees StringBuilders until told to stop.
void Work(int aIndex, const std::atomic<bool>& aStop, Counts& aCounts) {
  try {
    const std::string prefix = std::to_string(aIndex);
    for (long i = 0; !aStop.load(std::memory_order_relaxed); ++i) {
      auto* sb = new NET::mscorlib::StringBuilder(prefix);
      if (sb->Append(static_cast<std::int32_t>(i % 1000)) != sb ||
          sb->ToString() != prefix + std::to_string(i % 1000))
        aCounts.failures++;
      sb->Free();
      aCounts.calls += 4;
    }
  } catch (const std::exception& e) {
    Fail(aCounts, "worker", e);
  }
}

enum class TMode { Subscribe, Resubscribe, None };

// A raiser of its own; each round a fresh source, subscribed (as the mode says), raised on for a
// millisecond and freed while the raises go on.
void Subscribe(TMode aMode, const std::atomic<bool>& aStop, Counts& aCounts) {
  try {
    auto* raiser = new TRaiser();
    for (long round = 0; !aStop.load(std::memory_order_relaxed); ++round) {
      auto* source = new TBenchSource();
      if (aMode != TMode::None)
        TRight::SetEvent(source, "Changed", 0);
      raiser->Point(source);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (aMode == TMode::Resubscribe && round % 2 == 1)
        TRight::SetEvent(source, "Changed", 1);
      long received = source->received;
      source->Free();
      aCounts.sources++;
      aCounts.received += received;
    }
    raiser->Point(nullptr);
    raiser->Stop();
    if (raiser->Failed() != 0)
      aCounts.failures++;
    raiser->Free();
  } catch (const std::exception& e) {
    Fail(aCounts, "subscriber", e);
  }
}

} // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
  const std::string modeName = argc > 2 ? argv[2] : "subscribe";
  const TMode mode = modeName == "none"          ? TMode::None
                     : modeName == "resubscribe" ? TMode::Resubscribe
                                                 : TMode::Subscribe;
  const double every = argc > 3 ? std::max(1.0, std::atof(argv[3])) : 30;
  try {
    InitializeUnits();
    TMiddle::AddAssembly(OwnDirectory() + "DuvolenBenchGetters.dll");
    static const char* const kModes[] = {"subscribing to events", "subscribing twice to events",
                                         "without subscriptions"};
    std::printf(
        "load of %d workers and %d threads %s, %.0f s; at start: RSS %.1f MiB, native heap %.1f MiB\n",
        kWorkers, kSubscribers, kModes[static_cast<int>(mode)], seconds, ResidentMiB(), NativeHeapMiB());
    std::printf("%8s %9s %9s %9s %12s %10s %10s %9s\n", "seconds", "RSS MiB", "heap MiB", "GC MiB", "calls",
                "sources", "events", "failures");
    std::fflush(stdout);
    Counts counts;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWorkers; ++i)
      threads.emplace_back(Work, i, std::cref(stop), std::ref(counts));
    for (int i = 0; i < kSubscribers; ++i)
      threads.emplace_back(Subscribe, mode, std::cref(stop), std::ref(counts));
    const auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    auto report = [&](const char* aWhen) {
      std::printf("%8.0f %9.1f %9.1f %9.1f %12ld %10ld %10ld %9ld%s\n", elapsed(), ResidentMiB(),
                  NativeHeapMiB(), ManagedHeapMiB(), counts.calls.load(), counts.sources.load(),
                  counts.received.load(), counts.failures.load(), aWhen);
      std::fflush(stdout);
    };
    for (double next = every; next <= seconds; next += every) {
      std::this_thread::sleep_until(
          start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(next)));
      report("");
    }
    stop = true;
    for (auto& t : threads)
      t.join();
    report("  (after the threads ended)");
    FinalizeUnits();
    return counts.failures == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "duvolen-load-events: %s\n", e.what());
    return 1;
  }
}
