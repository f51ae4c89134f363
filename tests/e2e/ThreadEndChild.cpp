// A program whose threads make requests in the last moments of their lives: from a thread-exit destructor
// of a key made after their first request, so that it runs after the bridge's own end of the thread and
// after Mono's. Each such destructor makes requests over several passes of the thread's end; every answer
// is checked. Run by ExitE2ETest.cpp; exits 0 with nothing on its error output when all went well.
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.Linker.h"
#include "Oxbrel.Duvolen.Right.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

using namespace Oxbrel::Duvolen;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 5;
// Passes of the thread's end that make late requests: the destructor sets its key again for the next one,
// as many times as the C library runs the destructors of a thread's keys.
constexpr int kPasses = 3;

pthread_key_t gLateKey;
std::atomic<int> gLateDone{0};
std::atomic<int> gFailures{0};

void Fail(const std::string& aWhat) {
  ++gFailures;
  std::fprintf(stderr, "%s\n", aWhat.c_str());
}

// What a thread does in its life and at its end alike: a ping, and a proxy made, called and freed.
void Work(const char* aWhen) {
  try {
    if (TRight::Ping() <= 0)
      Fail(std::string(aWhen) + ": the ping answered " + std::to_string(TRight::Ping()));
    auto* text = new NET::mscorlib::StringBuilder("late");
    text->Append(std::int32_t{7});
    const std::string value = text->ToString();
    text->Free();
    if (value != "late7")
      Fail(std::string(aWhen) + ": the builder answered \"" + value + "\"");
  } catch (const std::exception& e) {
    Fail(std::string(aWhen) + ": " + e.what());
  }
}

// A proxy made in the thread's life and freed at its end, as a cache of the thread's would free it.
struct Late {
  NET::mscorlib::StringBuilder* kept = new NET::mscorlib::StringBuilder("kept");
  int passes = 0;
};

void LateWork(void* aLate) {
  auto* late = static_cast<Late*>(aLate);
  Work("a request from the thread's end");
  if (late->kept != nullptr) {
    try {
      if (const std::string value = late->kept->ToString(); value != "kept")
        Fail("the proxy of the thread's life answered \"" + value + "\" at its end");
      late->kept->Free();
    } catch (const std::exception& e) {
      Fail(std::string("the proxy of the thread's life at its end: ") + e.what());
    }
    late->kept = nullptr;
  }
  ++gLateDone;
  if (++late->passes < kPasses)
    pthread_setspecific(gLateKey, late);
  else
    delete late;
}

using OpenTransactions = std::int32_t (*)();
using CollectGarbage = std::int32_t (*)();

} // namespace

int main() {
  InitializeUnits();
  // The bridge starts with this first request, and the key is made after it.
  Work("the first request");
  void* middle = dlopen("libDuvolenMiddle32.so", RTLD_NOW | RTLD_NOLOAD);
  auto* collect = middle ? reinterpret_cast<CollectGarbage>(dlsym(middle, "DuvolenCollectGarbage")) : nullptr;
  auto* open =
      middle ? reinterpret_cast<OpenTransactions>(dlsym(middle, "DuvolenOpenTransactions")) : nullptr;
  if (collect == nullptr || open == nullptr) {
    std::fprintf(stderr, "the middle library's diagnostics cannot be found\n");
    return 1;
  }
  if (pthread_key_create(&gLateKey, &LateWork) != 0) {
    std::fprintf(stderr, "no key for the thread's end\n");
    return 1;
  }
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([] {
        Work("a request of the thread's life");
        pthread_setspecific(gLateKey, new Late());
      });
    for (std::thread& t : threads)
      t.join();
    // A collection stops every thread that Mono knows: one that ended while Mono still counted it would
    // stop this one.
    collect();
    Work("a request after the round");
  }
  const int expected = kRounds * kThreads * kPasses;
  if (gLateDone != expected)
    Fail("late requests made: " + std::to_string(gLateDone.load()) + " of " + std::to_string(expected));
  // Every answer was closed, the late ones too.
  if (const std::int32_t n = open(); n != 0)
    Fail("answers left open: " + std::to_string(n));
  return gFailures == 0 ? 0 : 1;
}
