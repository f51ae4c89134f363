// Measures calls through the bridge side by side with the same .NET calls through Mono's unmanaged thunk
// and mono_runtime_invoke, ByteArray copies against memcpy, throughput on 1 to 8 threads and the first
// call as a whole process; prints the figures, the ratios and the targets they are held to.
#include "BenchSource.h"
#include "NET.mscorlib.h"
#include "Oxbrel.Duvolen.BaseObject.h"
#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Linker.h"
#include "Oxbrel.Duvolen.Middle.h"
#include "Oxbrel.Duvolen.Right.h"
#include "Oxbrel.Duvolen.Streams.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Times pairs of equivalent operations, one through the proxies and one straight on the Mono
// runtime that the bridge started, so both sides share a process and a JIT. main first builds
// matching objects on both sides, looks up methods and thunks, and checks that every path gives
// the expected answers before timing any of them. NanosPerCall then turns each loop body into a
// median, PrintCallRow prints it beside its rivals, and Verdict marks the targets. HashWorkers
// does the same for several threads, and ProcessNanos for whole programs that stand next to this
// one. The order in main matters: InitializeUnits and a first request come before any direct Mono
// call, and proxies are freed before FinalizeUnits.
extern char** environ;

using namespace Oxbrel::Duvolen;

namespace {

using Clock = std::chrono::steady_clock;

// Sent with the requests whose argument list is a single Int32: Raise in the event check and
// Append in the ready-made request.
constexpr std::int32_t kIdInt32 = 1453052650;
constexpr std::uint32_t kIdInt32Int32Int32 = 3717399425;
constexpr int kRepetitions = 5;         // every figure is the median of this many
constexpr double kRepetitionNs = 100e6; // a repetition stops short of its call count after this
constexpr double kWarmUpNs = 50e6;      // at most this long of warm-up calls per row
constexpr int kAliveObjects = 50000;    // the other proxies alive in the second create + free row
// Has to be a power of two: the throughput loop doubles from 1 and fills the last line's figures
// only when it lands on this value exactly. With 6 it would visit 1, 2 and 4 and leave them zero.
constexpr int kMaxThreads = 8;
constexpr double kThroughputSeconds = 0.1; // one throughput repetition
constexpr int kProcessRuns = 5;            // whole-process runs per program in the first-call row

// No proxy names System.Math: static calls through it are what a generated one would send.
struct MathNET {
  static std::string DVFullTypeName() { return "System.Math"; }
};

// The unmanaged thunks: the managed signature, the object first for instance methods (a boxed value
// for a value type's own methods, which the thunk unboxes in place), primitives as themselves, and the
// exception last.
using TObjectInt32Thunk = std::int32_t (*)(MonoObject*, MonoException**);
using TObjectCharAtThunk = char16_t (*)(MonoObject*, std::int32_t, MonoException**);
using TObjectInt32AtThunk = std::int32_t (*)(MonoObject*, std::int32_t, MonoException**);
using TAppendThunk = MonoObject* (*)(MonoObject*, std::int32_t, MonoException**);
using TCharThunk = char16_t (*)(MonoException**);
using TClampThunk = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, MonoException**);
using TCtorThunk = void (*)(MonoObject*, MonoException**);
using TDateCtorThunk = void (*)(MonoObject*, std::int32_t, std::int32_t, std::int32_t, MonoException**);
using TAddRemoveThunk = void (*)(MonoObject*, MonoException**);

// The empty asm claims to read the value and to touch memory, so the optimizer can neither drop
// the call that produced it nor merge calls across iterations. It adds no instruction of its own
// beyond placing the value.
template <class T> void Keep(const T& aValue) {
  asm volatile("" : : "r,m"(aValue) : "memory");
}

// Uses the steady clock, so adjustments of the system time cannot distort or reverse an interval.
double Since(Clock::time_point aStart) {
  return std::chrono::duration<double, std::nano>(Clock::now() - aStart).count();
}

// Takes the list by value because it sorts it. For five runs it returns index 2, the true middle;
// for an even count it would return the upper of the two middle values. The list must not be
// empty.
double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  return aValues[aValues.size() / 2];
}

// Nanoseconds per call: the median of kRepetitions runs of up to aCalls calls each, after a warm-up
// (a member's first calls may take a slower path) that also sizes the runs to the time budget.
template <class F> double NanosPerCall(long aCalls, F&& aBody) {
  // The clock is read once around the whole loop, not per call, so its cost is spread over aCount
  // calls.
  auto timed = [&](long aCount) {
    auto t0 = Clock::now();
    for (long i = 0; i < aCount; ++i)
      aBody();
    return Since(t0);
  };
  auto warm0 = Clock::now();
  // Warm-up is a twentieth of the calls, but between 10 and 2000, and ends early once its time is
  // used up. With 200000 calls that is 2000, with 1000 calls 50, with 100 calls 10.
  for (long i = 0; i < std::max(10L, std::min(aCalls / 20, 2000L)) && Since(warm0) < kWarmUpNs; ++i)
    aBody();
  long probe = 1;
  double probeNs = timed(probe);
  // Doubles the probe until it lasts 2 ms, long enough for a usable estimate, or reaches the call
  // limit. A body of 1000 ns stops at 2048 calls.
  while (probeNs < 2e6 && probe < aCalls) {
    probe *= 2;
    probeNs = timed(probe);
  }
  // Fits one repetition into the time budget. At 1000 ns per call the budget allows 100000 calls,
  // which is below a limit of 200000 and is used; at 100 ns it would allow 1000000, so the limit
  // applies. The lower bound of 1 keeps a very slow body measurable.
  long count = std::clamp(static_cast<long>(kRepetitionNs / (probeNs / static_cast<double>(probe))), 1L,
                          std::max(1L, aCalls));
  std::vector<double> runs;
  for (int r = 0; r < kRepetitions; ++r)
    runs.push_back(timed(count) / static_cast<double>(count));
  return Median(runs);
}

// Raises instead of using assert, so the checks also hold in builds with NDEBUG.
void Check(bool aCondition, const char* aWhat) {
  if (!aCondition)
    throw std::runtime_error(std::string("benchmark check failed: ") + aWhat);
}

// Two overloads because mono_runtime_invoke reports an exception as a MonoObject and the thunks as
// a MonoException; both only test for null.
void CheckNoException(MonoObject* aExc) {
  if (aExc != nullptr)
    throw std::runtime_error("a direct Mono call raised");
}

void CheckNoException(MonoException* aExc) {
  CheckNoException(reinterpret_cast<MonoObject*>(aExc));
}

// The method aName of aClass whose parameters have exactly the types aParams.
MonoMethod* FindMethod(MonoClass* aClass, const char* aName, std::initializer_list<int> aParams) {
  // Mono keeps its position in iter, which must start as null. Only methods declared by aClass
  // itself are visited, so an inherited method has to be looked up on the class that declares it.
  void* iter = nullptr;
  while (MonoMethod* m = mono_class_get_methods(aClass, &iter)) {
    MonoMethodSignature* sig = mono_method_signature(m);
    if (std::strcmp(mono_method_get_name(m), aName) != 0 ||
        mono_signature_get_param_count(sig) != aParams.size())
      continue;
    // Compares type kinds one by one, which separates overloads such as Append(Int32) from the
    // other Append methods. MONO_TYPE_CLASS says only that a parameter is some class, not which
    // one.
    void* it = nullptr;
    bool same = true;
    for (int type : aParams)
      same = same && mono_type_get_type(mono_signature_get_params(sig, &it)) == type;
    if (same)
      return m;
  }
  // A missing method raises here, so callers use the result without testing it for null.
  throw std::runtime_error(std::string("method not found: ") + mono_class_get_name(aClass) + "." + aName);
}

// T has to match the managed signature plus the trailing exception pointer. The cast hides a
// mismatch from the compiler, which would then pass the arguments wrongly.
template <class T> T Thunk(MonoMethod* aMethod) {
  return reinterpret_cast<T>(mono_method_get_unmanaged_thunk(aMethod));
}

std::string OwnDirectory() {
  std::vector<char> path(4096);
  // readlink writes no terminating zero, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  Check(n > 0, "own path");
  std::string self(path.data(), static_cast<std::size_t>(n));
  // Keeps the trailing slash, so callers append a bare file name: /opt/b/bench gives /opt/b/.
  return self.substr(0, self.rfind('/') + 1);
}

// Wall time of a whole process, from its start to its exit, in nanoseconds.
double ProcessNanos(const std::string& aPath) {
  char* argv[] = {const_cast<char*>(aPath.c_str()), nullptr};
  auto t0 = Clock::now();
  pid_t pid = 0;
  // posix_spawn returns its error instead of setting errno and does not search PATH, so aPath must
  // name the file itself. The child gets this process's environment.
  if (posix_spawn(&pid, aPath.c_str(), nullptr, nullptr, argv, environ) != 0)
    throw std::runtime_error("cannot start " + aPath);
  int status = 0;
  // A signal can interrupt the wait, in which case it is repeated; any other error raises.
  while (waitpid(pid, &status, 0) < 0)
    Check(errno == EINTR, "waitpid");
  double ns = Since(t0);
  // A run that crashed or returned nonzero is rejected, since its time would say nothing about the
  // work.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(aPath + " failed");
  return ns;
}

// Only text for the report: a missed target does not stop the run, and main still returns 0.
const char* Verdict(bool aMet) {
  return aMet ? "met" : "MISSED";
}

void PrintHeader(const char* aTitle) {
  std::printf("\n%-46s %9s %9s %9s %11s %11s\n", aTitle, "bridge", "thunk", "invoke", "b/thunk", "b/invoke");
}

// One row of member calls: the bridge, the thunk and runtime_invoke, and the ratios.
void PrintCallRow(const char* aName, double aBridge, double aThunk, double aInvoke) {
  // Ends without a newline, so the caller either continues the line with its target or prints the
  // line break itself. The ratios are bridge time over the other time, so 2.00x means the bridge
  // takes twice as long.
  std::printf("  %-44s %9.0f %9.1f %9.0f %10.2fx %10.2fx", aName, aBridge, aThunk, aInvoke, aBridge / aThunk,
              aBridge / aInvoke);
}

// Eight worker threads, each with an object of its own (a proxy and a Mono object), that call
// Object.GetHashCode through the bridge or the thunk until told to stop.
class HashWorkers {
public:
  // Starts the threads and returns only once each has finished its setup, so no measurement
  // includes the attaching or the creation of objects.
  HashWorkers(MonoDomain* aDomain, TObjectInt32Thunk aThunk) : mDomain(aDomain), mThunk(aThunk) {
    // The slots must exist before the first thread starts, because each worker later writes to its
    // own index without a lock.
    mCounts.resize(kMaxThreads);
    for (int i = 0; i < kMaxThreads; ++i)
      mThreads.emplace_back([this, i] { Run(i); });
    // Workers count themselves ready even when their setup failed, so this wait ends in either
    // case.
    while (mReady.load() < kMaxThreads)
      std::this_thread::yield();
    // Readable without the lock: a worker records its error before it raises mReady, and all eight
    // have done so by now. The destructor does not run for a constructor that throws, so the
    // threads are joined here; destroying a joinable std::thread would terminate the process.
    if (!mError.empty()) {
      Quit();
      throw std::runtime_error(mError);
    }
  }

  ~HashWorkers() { Quit(); }

  HashWorkers(const HashWorkers&) = delete;
  HashWorkers& operator=(const HashWorkers&) = delete;

  // Calls per second of aThreads threads together.
  double CallsPerSecond(bool aBridge, int aThreads, double aSeconds) {
    // The counters and flags can be reset without the lock because the previous call returned only
    // after its active workers had raised mDone, and no worker touches them again before it sees a
    // new generation.
    mReady = 0;
    mDone = 0;
    mGo = false;
    mStop = false;
    {
      // The path, the thread count and the generation change together under the lock, so a woken
      // worker never combines settings of two runs.
      std::lock_guard<std::mutex> g(mLock);
      mBridge = aBridge;
      mActive = aThreads;
      ++mGeneration;
    }
    mWake.notify_all();
    // Waits until the active workers stand at the gate. Wake-up delays therefore fall before t0.
    while (mReady.load() < aThreads)
      std::this_thread::yield();
    auto t0 = Clock::now();
    mGo.store(true, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::duration<double>(aSeconds));
    // The interval is taken right after the stop flag is set. Workers may still finish a started
    // batch, at most 8 calls each that way, which is negligible against the run's total.
    mStop.store(true, std::memory_order_relaxed);
    double ns = Since(t0);
    // The acquire pairs with the workers' release on mDone, which makes their plain writes to
    // mCounts visible before they are summed.
    while (mDone.load(std::memory_order_acquire) < aThreads)
      std::this_thread::yield();
    Check(mError.empty(), mError.c_str());
    long total = 0;
    for (int i = 0; i < aThreads; ++i)
      total += mCounts[static_cast<std::size_t>(i)];
    // Calls over nanoseconds, scaled to seconds: 1000000 calls in 100000000 ns give 10000000 calls
    // per second.
    return static_cast<double>(total) / ns * 1e9;
  }

private:
  // The life of one worker: attach and create its objects, then sleep until a new generation, take
  // part if its index is below the active count, and repeat until told to quit. It releases its
  // objects on this same thread.
  void Run(int aIndex) {
    // A thread must be attached to the runtime before it touches managed objects, hence ahead of
    // mono_object_new and the thunk.
    mono_thread_attach(mDomain);
    NET::mscorlib::TDVObject* proxy = nullptr;
    MonoObject* object = nullptr;
    std::uint32_t handle = 0;
    try {
      proxy = new NET::mscorlib::TDVObject();
      object = mono_object_new(mDomain, mono_get_object_class());
      mono_runtime_object_init(object);
      handle = mono_gchandle_new(object, true); // pinned: the thunk is handed the bare pointer
      // Runs both paths 1000 times on this thread, so first-call work is done before any
      // throughput run.
      for (int i = 0; i < 1000; ++i) {
        MonoException* exc = nullptr;
        Keep(proxy->GetHashCode());
        Keep(mThunk(object, &exc));
        CheckNoException(exc);
      }
    } catch (const std::exception& e) {
      Fail(e.what());
    }
    mReady.fetch_add(1);
    int seen = 0;
    for (;;) {
      bool bridge = false;
      int active = 0;
      {
        std::unique_lock<std::mutex> l(mLock);
        // The predicate covers spurious wake-ups and a notification sent before this thread began
        // to wait. seen starts at 0 like mGeneration, so the first run, generation 1, is noticed.
        mWake.wait(l, [&] { return mQuit || mGeneration != seen; });
        if (mQuit)
          break;
        seen = mGeneration;
        bridge = mBridge;
        active = mActive;
      }
      // Idle workers leave before touching mReady or mDone; CallsPerSecond waits for exactly the
      // active number on both.
      if (aIndex >= active)
        continue;
      mReady.fetch_add(1);
      while (!mGo.load(std::memory_order_acquire))
        std::this_thread::yield();
      long calls = 0;
      try {
        if (bridge) {
          while (!mStop.load(std::memory_order_relaxed)) {
            // Calls in batches of 8 so that reading the stop flag weighs little on each call. The
            // path is chosen outside the loop for the same reason.
            for (int i = 0; i < 8; ++i)
              Keep(proxy->GetHashCode());
            calls += 8;
          }
        } else {
          MonoException* exc = nullptr;
          while (!mStop.load(std::memory_order_relaxed)) {
            for (int i = 0; i < 8; ++i)
              Keep(mThunk(object, &exc));
            calls += 8;
          }
          CheckNoException(exc);
        }
      } catch (const std::exception& e) {
        Fail(e.what());
      }
      // The count is kept in a local and stored once at the end, so threads do not contend for the
      // cache lines of mCounts while being timed.
      mCounts[static_cast<std::size_t>(aIndex)] = calls;
      // Reached after a failure too; otherwise CallsPerSecond would wait forever for this worker
      // instead of reporting the error.
      mDone.fetch_add(1, std::memory_order_release);
    }
    // Setup may have stopped partway, so the handle and the proxy are each released only if they
    // were made.
    if (handle != 0)
      mono_gchandle_free(handle);
    if (proxy != nullptr)
      proxy->Free();
  }

  void Quit() {
    {
      // mQuit changes under the lock, so a worker between testing the predicate and going to sleep
      // cannot miss the notification.
      std::lock_guard<std::mutex> g(mLock);
      mQuit = true;
    }
    mWake.notify_all();
    for (auto& thread : mThreads)
      if (thread.joinable())
        thread.join();
  }

  // Keeps the first error only; later ones are often its consequences.
  void Fail(const char* aWhat) {
    std::lock_guard<std::mutex> g(mLock);
    if (mError.empty())
      mError = aWhat;
  }

  MonoDomain* mDomain;
  TObjectInt32Thunk mThunk;
  std::mutex mLock;
  std::condition_variable mWake;
  // Numbers the runs; a worker compares it with the last one it saw to tell a new run from a stray
  // wake-up.
  int mGeneration = 0;
  bool mQuit = false;
  bool mBridge = true;
  int mActive = 0;
  std::string mError;
  // Used twice: for the end of the setup of all workers, then in each run for the active ones that
  // have reached the gate.
  std::atomic<int> mReady{0};
  std::atomic<int> mDone{0};
  std::atomic<bool> mGo{false};
  std::atomic<bool> mStop{false};
  std::vector<long> mCounts;
  std::vector<std::thread> mThreads;
};

} // namespace

int main(int argc, char** argv) {
  // The optional argument caps the calls per repetition. Text that is not a number reads as 0 and
  // is raised to 1.
  long calls = argc > 1 ? std::atol(argv[1]) : 200000;
  if (calls < 1)
    calls = 1;
  InitializeUnits();
  // The helpers' assembly is loaded by the bridge too: the subscription row's event source is in it.
  TMiddle::AddAssembly(OwnDirectory() + "DuvolenBenchGetters.dll");
  // The first request starts the bridge (Mono, the .NET side, the handshake).
  std::printf("bridge versions: middle %s, right %s\n", TRight::GetAsmVersion("DuvolenMiddle32").c_str(),
              TRight::GetAsmVersion("Oxbrel.Duvolen.Right").c_str());
  std::printf("every figure is the median of %d repetitions of up to %ld calls (each at most %.1f s)\n",
              kRepetitions, calls, kRepetitionNs / 1e9);

  // The objects of the bridge rows: proxies, as native code uses them.
  auto* obj = new NET::mscorlib::TDVObject();
  auto* sb = new NET::mscorlib::StringBuilder();
  auto* text = new NET::mscorlib::StringBuilder(std::string("benchmark"));
  auto* ints = new NET::mscorlib::Int32Array(16);
  ints->SetMethod(3, 42);

  // The same objects and members directly, on the runtime that the bridge started.
  MonoDomain* domain = mono_get_root_domain();
  mono_thread_attach(domain);
  MonoImage* corlib = mono_get_corlib();
  MonoClass* objectClass = mono_get_object_class();
  MonoClass* sbClass = mono_class_from_name(corlib, "System.Text", "StringBuilder");
  MonoClass* mathClass = mono_class_from_name(corlib, "System", "Math");
  MonoClass* typeClass = mono_class_from_name(corlib, "System", "Type");
  MonoClass* dateClass = mono_class_from_name(corlib, "System", "DateTime");
  Check(sbClass && mathClass && typeClass && dateClass, "mscorlib classes");
  MonoAssembly* gettersAssembly =
      mono_domain_assembly_open(domain, (OwnDirectory() + "DuvolenBenchGetters.dll").c_str());
  Check(gettersAssembly != nullptr, "DuvolenBenchGetters.dll next to the benchmark");
  MonoClass* gettersClass =
      mono_class_from_name(mono_assembly_get_image(gettersAssembly), "Oxbrel.Duvolen.Bench", "Getters");
  MonoClass* sourceClass =
      mono_class_from_name(mono_assembly_get_image(gettersAssembly), "Oxbrel.Duvolen.Bench", "Source");
  MonoClass* subscriptionsClass =
      mono_class_from_name(mono_assembly_get_image(gettersAssembly), "Oxbrel.Duvolen.Bench", "Subscriptions");
  Check(gettersClass != nullptr && sourceClass != nullptr && subscriptionsClass != nullptr,
        "Oxbrel.Duvolen.Bench helpers");

  MonoObject* o = mono_object_new(domain, objectClass);
  mono_runtime_object_init(o);
  MonoObject* b = mono_object_new(domain, sbClass);
  mono_runtime_object_init(b);
  MonoObject* t = mono_object_new(domain, sbClass);
  {
    // A reference argument is passed as the object pointer itself, whereas a value such as an
    // Int32 is passed as a pointer to it.
    void* args[1] = {mono_string_new(domain, "benchmark")};
    MonoObject* exc = nullptr;
    mono_runtime_invoke(FindMethod(sbClass, ".ctor", {MONO_TYPE_STRING}), t, args, &exc);
    CheckNoException(exc);
  }
  // Same length and same element as the proxy's array, so the element check can expect 42 from
  // every path.
  MonoArray* a = mono_array_new(domain, mono_get_int32_class(), 16);
  mono_array_set(a, std::int32_t, 3, 42);
  // Pinned handles: the thunks and runtime_invoke are handed the bare pointers in the loops below.
  std::vector<std::uint32_t> pins = {mono_gchandle_new(o, true), mono_gchandle_new(b, true),
                                     mono_gchandle_new(t, true),
                                     mono_gchandle_new(reinterpret_cast<MonoObject*>(a), true)};

  // mono_runtime_invoke does no virtual dispatch, so the method for the object's actual class is
  // resolved first.
  MonoMethod* hash = mono_object_get_virtual_method(o, FindMethod(objectClass, "GetHashCode", {}));
  MonoMethod* length = FindMethod(sbClass, "get_Length", {});
  MonoMethod* chars = FindMethod(sbClass, "get_Chars", {MONO_TYPE_I4});
  MonoMethod* append = FindMethod(sbClass, "Append", {MONO_TYPE_I4});
  MonoMethod* clear = FindMethod(sbClass, "Clear", {});
  MonoMethod* clamp = FindMethod(mathClass, "Clamp", {MONO_TYPE_I4, MONO_TYPE_I4, MONO_TYPE_I4});
  MonoMethod* delimiter = FindMethod(gettersClass, "Delimiter", {});
  // Looked up on the array's own class, where the runtime supplies Get; its Int32 parameter is the
  // index.
  MonoMethod* element =
      FindMethod(mono_object_get_class(reinterpret_cast<MonoObject*>(a)), "Get", {MONO_TYPE_I4});
  MonoMethod* sbCtor = FindMethod(sbClass, ".ctor", {});
  MonoMethod* dateCtor = FindMethod(dateClass, ".ctor", {MONO_TYPE_I4, MONO_TYPE_I4, MONO_TYPE_I4});
  MonoMethod* sourceCtor = FindMethod(sourceClass, ".ctor", {});
  MonoMethod* addRemove = FindMethod(subscriptionsClass, "AddRemove", {MONO_TYPE_CLASS});
  MonoClassField* delimiterField = mono_class_get_field_from_name(typeClass, "Delimiter");
  // Static fields live per domain, so reading one needs the class's vtable in this domain as well
  // as the field.
  MonoVTable* typeVTable = mono_class_vtable(domain, typeClass);
  Check(delimiterField != nullptr && typeVTable != nullptr, "Type.Delimiter");

  auto hashThunk = Thunk<TObjectInt32Thunk>(hash);
  auto lengthThunk = Thunk<TObjectInt32Thunk>(length);
  auto charsThunk = Thunk<TObjectCharAtThunk>(chars);
  auto appendThunk = Thunk<TAppendThunk>(append);
  auto clampThunk = Thunk<TClampThunk>(clamp);
  auto delimiterThunk = Thunk<TCharThunk>(delimiter);
  auto elementThunk = Thunk<TObjectInt32AtThunk>(element);
  auto sbCtorThunk = Thunk<TCtorThunk>(sbCtor);
  auto dateCtorThunk = Thunk<TDateCtorThunk>(dateCtor);
  auto sourceCtorThunk = Thunk<TCtorThunk>(sourceCtor);
  auto addRemoveThunk = Thunk<TAddRemoveThunk>(addRemove);

  // runtime_invoke with the arguments as pointers to their values and a boxed result.
  auto invoke = [](MonoMethod* aMethod, void* aThis, void** aArgs) {
    MonoObject* exc = nullptr;
    MonoObject* result = mono_runtime_invoke(aMethod, aThis, aArgs, &exc);
    CheckNoException(exc);
    return result;
  };
  auto unboxInt32 = [](MonoObject* aBox) { return *static_cast<std::int32_t*>(mono_object_unbox(aBox)); };
  auto unboxChar = [](MonoObject* aBox) { return *static_cast<char16_t*>(mono_object_unbox(aBox)); };

  // Every path gives the same answers before any of them is timed.
  {
    MonoException* exc = nullptr;
    // Hash codes differ between objects, so the bridge is compared with itself and the thunk with
    // runtime_invoke on o.
    Check(obj->GetHashCode() == obj->GetHashCode(), "bridge hash");
    Check(hashThunk(o, &exc) == unboxInt32(invoke(hash, o, nullptr)), "direct hash");
    Check(text->LengthRead() == 9 && lengthThunk(t, &exc) == 9 && unboxInt32(invoke(length, t, nullptr)) == 9,
          "StringBuilder.Length");
    std::int32_t index = 2;
    void* indexArgs[1] = {&index};
    Check(text->CharsRead(2) == u'n' && charsThunk(t, 2, &exc) == u'n' &&
              unboxChar(invoke(chars, t, indexArgs)) == u'n',
          "StringBuilder.Chars");
    char16_t field = 0;
    mono_field_static_get_value(typeVTable, delimiterField, &field);
    Check(NET::mscorlib::TypeNET::DelimiterRead() == u'.' && delimiterThunk(&exc) == u'.' &&
              unboxChar(invoke(delimiter, nullptr, nullptr)) == u'.' && field == u'.',
          "Type.Delimiter");
    std::int32_t lo = 0, hi = 10, v = 12;
    void* clampArgs[3] = {&v, &lo, &hi};
    // 12 limited to the range 0 to 10 must come out as 10 on all three paths.
    Check(NET::Kind::StaticMethod<std::int32_t, MathNET>("Clamp", kIdInt32Int32Int32, v, lo, hi) == 10 &&
              clampThunk(v, lo, hi, &exc) == 10 && unboxInt32(invoke(clamp, nullptr, clampArgs)) == 10,
          "Math.Clamp");
    index = 3;
    Check(ints->Items(3) == 42 && elementThunk(reinterpret_cast<MonoObject*>(a), 3, &exc) == 42 &&
              unboxInt32(invoke(element, a, indexArgs)) == 42,
          "Int32[] element");
    // Append and Clear both return the builder they were called on, so the pointers can be
    // compared; b is empty again afterwards.
    Check(appendThunk(b, 7, &exc) == b && invoke(clear, b, nullptr) == b, "StringBuilder.Append");
    MonoObject* d1 = mono_object_new(domain, dateClass);
    MonoObject* d2 = mono_object_new(domain, dateClass);
    std::int32_t y = 2024, m = 5, d = 17;
    void* dateArgs[3] = {&y, &m, &d};
    // The thunk takes the boxed object, while runtime_invoke below takes the address inside the
    // box. Equal nonzero contents show that both constructors wrote to the right place.
    dateCtorThunk(d1, y, m, d, &exc);
    invoke(dateCtor, mono_object_unbox(d2), dateArgs);
    std::int64_t ticks1 = 0, ticks2 = 0;
    std::memcpy(&ticks1, mono_object_unbox(d1), sizeof ticks1);
    std::memcpy(&ticks2, mono_object_unbox(d2), sizeof ticks2);
    Check(ticks1 != 0 && ticks1 == ticks2, "DateTime(y, m, d)");
    // A subscription delivers the event raised on the request's thread; its release delivers no more.
    auto* source = new TBenchSource();
    auto raise = [&] {
      auto* w = new TDVStreamWriter();
      w->Write(std::int32_t{1});
      TRight::MethodCall(source, "", "Raise", kIdInt32, w)->Free();
    };
    TRight::SetEvent(source, "Changed", 0);
    raise();
    // Exactly 1 means that the event arrived once, and before raise returned, since nothing waits
    // in between.
    Check(source->received == 1, "an event through the subscription");
    source->Free();
    CheckNoException(exc);
  }

  PrintHeader("member calls, ns per call");

  MonoException* exc = nullptr; // the thunks' exception slot; checked after each row
  double bridgeHash = NanosPerCall(calls, [&] { Keep(obj->GetHashCode()); });
  double thunkHash = NanosPerCall(calls, [&] { Keep(hashThunk(o, &exc)); });
  double invokeHash = NanosPerCall(calls, [&] { Keep(invoke(hash, o, nullptr)); });
  CheckNoException(exc);
  PrintCallRow("instance method Object.GetHashCode", bridgeHash, thunkHash, invokeHash);
  std::printf("  target bridge/thunk <= 4x: %s\n", Verdict(bridgeHash / thunkHash <= 4.0));

  // The other member kinds are held to the bridge's own GetHashCode of this run.
  auto kindRow = [&](const char* aName, auto&& aBridge, auto&& aThunk, auto&& aInvoke) {
    double bridgeNs = NanosPerCall(calls, aBridge);
    double thunkNs = NanosPerCall(calls, aThunk);
    double invokeNs = NanosPerCall(calls, aInvoke);
    CheckNoException(exc);
    PrintCallRow(aName, bridgeNs, thunkNs, invokeNs);
    std::printf("  %.2fx GetHashCode, target <= 1.5x: %s\n", bridgeNs / bridgeHash,
                Verdict(bridgeNs / bridgeHash <= 1.5));
  };
  kindRow(
      "property read StringBuilder.Length", [&] { Keep(text->LengthRead()); },
      [&] { Keep(lengthThunk(t, &exc)); }, [&] { Keep(invoke(length, t, nullptr)); });
  // Timed apart because a field has no method to make a thunk of; the figure is printed as a
  // footnote to the row marked with an asterisk.
  double fieldGet = NanosPerCall(calls, [&] {
    char16_t value = 0;
    mono_field_static_get_value(typeVTable, delimiterField, &value);
    Keep(value);
  });
  kindRow(
      "static field read Type.Delimiter (*)", [&] { Keep(NET::mscorlib::TypeNET::DelimiterRead()); },
      [&] { Keep(delimiterThunk(&exc)); }, [&] { Keep(invoke(delimiter, nullptr, nullptr)); });
  std::int32_t clampValue = 12, clampLow = 0, clampHigh = 10;
  void* clampArgs[3] = {&clampValue, &clampLow, &clampHigh};
  kindRow(
      "static method Math.Clamp(Int32, Int32, Int32)",
      [&] {
        Keep(NET::Kind::StaticMethod<std::int32_t, MathNET>("Clamp", kIdInt32Int32Int32, clampValue, clampLow,
                                                            clampHigh));
      },
      [&] { Keep(clampThunk(clampValue, clampLow, clampHigh, &exc)); },
      [&] { Keep(invoke(clamp, nullptr, clampArgs)); });
  std::int32_t elementIndex = 3;
  void* elementArgs[1] = {&elementIndex};
  kindRow(
      "indexed read Int32Array.Items(3) (\"Get\")", [&] { Keep(ints->Items(3)); },
      [&] { Keep(elementThunk(reinterpret_cast<MonoObject*>(a), 3, &exc)); },
      [&] { Keep(invoke(element, a, elementArgs)); });
  std::int32_t charIndex = 2;
  void* charArgs[1] = {&charIndex};
  kindRow(
      "indexed property read StringBuilder.Chars[2]", [&] { Keep(text->CharsRead(2)); },
      [&] { Keep(charsThunk(t, 2, &exc)); }, [&] { Keep(invoke(chars, t, charArgs)); });
  std::printf(
      "  (*) thunk and invoke call a managed getter of the field; mono_field_static_get_value: %.1f ns\n",
      fieldGet);

  long appended = 0;
  double bridgeAppend = NanosPerCall(calls, [&] {
    // Tests on every call that the bridge answers with the existing proxy and not a second one for
    // the same object; the comparison is part of the timed body.
    if (sb->Append(std::int32_t{7}) != sb)
      throw std::runtime_error("Append did not return the builder");
    // Each append adds one character, so clearing at every 10000th keeps the builder from growing
    // with the call count, and the cost of Clear is spread over 10000 calls.
    if (++appended % 10000 == 0)
      sb->Clear();
  });
  long thunkAppended = 0;
  double thunkAppend = NanosPerCall(calls, [&] {
    Keep(appendThunk(b, 7, &exc));
    if (++thunkAppended % 10000 == 0)
      invoke(clear, b, nullptr);
  });
  long invokeAppended = 0;
  std::int32_t appendValue = 7;
  void* appendArgs[1] = {&appendValue};
  double invokeAppend = NanosPerCall(calls, [&] {
    Keep(invoke(append, b, appendArgs));
    if (++invokeAppended % 10000 == 0)
      invoke(clear, b, nullptr);
  });
  CheckNoException(exc);
  PrintCallRow("StringBuilder.Append(Int32)", bridgeAppend, thunkAppend, invokeAppend);
  std::printf("\n");

  // The middle library and the .NET side alone: the same requests, composed once, straight to Execute.
  auto* middle = dlopen("libDuvolenMiddle32.so", RTLD_NOW | RTLD_NOLOAD);
  auto execute = reinterpret_cast<TExecuteProc>(dlsym(middle, "Execute"));
  auto closeTx = reinterpret_cast<TCloseTxProc>(dlsym(middle, "CloseTx"));
  if (execute == nullptr || closeTx == nullptr)
    throw std::runtime_error("middle library not loaded");
  // Writes the fields in a fixed order: request name, target, an empty string, member name, id,
  // the argument list and the end mark. The bytes are copied out before the writer is deleted. The
  // target is written in at this point, so obj and sb must outlive every use of their requests.
  auto request = [](const TDVBaseObject* aTarget, const std::string& aName, std::int32_t aId, bool aInt) {
    auto* w = new TDVStreamWriter();
    w->Write(std::string("MethodCall"));
    w->Write(aTarget);
    w->Write(std::string(""));
    w->Write(aName);
    w->Write(aId);
    auto* args = new TDVStreamWriter();
    if (aInt)
      args->Write(std::int32_t{7});
    w->WriteObjectList(args);
    delete args;
    w->WriteEnd();
    auto* stream = static_cast<rtl::TMemoryStream*>(w->Stream());
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(stream->Memory()),
                                    static_cast<const std::uint8_t*>(stream->Memory()) + stream->Size());
    delete w;
    return bytes;
  };
  auto raw = [&](const std::vector<std::uint8_t>& aRequest) {
    void* answer = nullptr;
    std::int32_t answerLength = 0;
    std::int32_t tx = 0;
    // A negative result is a failure. The answer is deliberately not decoded, which leaves
    // proxy-side work out of the figure, but each transaction is closed as part of the timed cost.
    if (execute(aRequest.data(), static_cast<std::int32_t>(aRequest.size()), &answer, &answerLength, &tx) < 0)
      throw std::runtime_error("raw request failed");
    closeTx(tx);
  };
  std::vector<std::uint8_t> hashRequest = request(obj, "GetHashCode", 0, false);
  std::vector<std::uint8_t> appendRequest = request(sb, "Append", kIdInt32, true);
  double rawHash = NanosPerCall(calls, [&] { raw(hashRequest); });
  double rawAppend = NanosPerCall(calls, [&] {
    raw(appendRequest);
    // Continues the counter of the bridge's Append row, as both fill the same builder sb.
    if (++appended % 10000 == 0)
      sb->Clear();
  });
  std::printf("of which middle library and .NET side (Execute of a ready request):\n");
  PrintCallRow("Object.GetHashCode", rawHash, thunkHash, invokeHash);
  std::printf("\n");
  PrintCallRow("StringBuilder.Append(Int32)", rawAppend, thunkAppend, invokeAppend);
  std::printf("\n");

  // Create + free: the proxy's constructor and Free() against mono_object_new, the constructor and a GC
  // handle made and freed, as the .NET side keeps the objects it hands out.
  PrintHeader("create + free, ns per object");
  // Kept as a named body because the alive-objects comparison below must time exactly the same
  // work.
  auto createFreeBuilder = [&] { (new NET::mscorlib::StringBuilder())->Free(); };
  double bridgeSb = NanosPerCall(calls, createFreeBuilder);
  double thunkSb = NanosPerCall(calls, [&] {
    MonoObject* x = mono_object_new(domain, sbClass);
    sbCtorThunk(x, &exc);
    // An ordinary handle, not a pinned one, made and freed within the iteration; the object is
    // then left to the collector.
    mono_gchandle_free(mono_gchandle_new(x, false));
  });
  double invokeSb = NanosPerCall(calls, [&] {
    MonoObject* x = mono_object_new(domain, sbClass);
    invoke(sbCtor, x, nullptr);
    mono_gchandle_free(mono_gchandle_new(x, false));
  });
  CheckNoException(exc);
  PrintCallRow("new StringBuilder() + Free()", bridgeSb, thunkSb, invokeSb);
  std::printf("  target b/invoke <= 3x: %s\n", Verdict(bridgeSb / invokeSb <= 3.0));
  std::int32_t year = 2024, month = 5, day = 17;
  void* dateArgs[3] = {&year, &month, &day};
  double bridgeDate = NanosPerCall(calls, [&] { (new NET::mscorlib::DateTime(year, month, day))->Free(); });
  double thunkDate = NanosPerCall(calls, [&] {
    MonoObject* x = mono_object_new(domain, dateClass);
    dateCtorThunk(x, year, month, day, &exc);
    mono_gchandle_free(mono_gchandle_new(x, false));
  });
  double invokeDate = NanosPerCall(calls, [&] {
    MonoObject* x = mono_object_new(domain, dateClass);
    // runtime_invoke wants the address of the DateTime inside its box, unlike the thunk above,
    // which is given the box.
    invoke(dateCtor, mono_object_unbox(x), dateArgs);
    mono_gchandle_free(mono_gchandle_new(x, false));
  });
  CheckNoException(exc);
  PrintCallRow("new DateTime(y, m, d) + Free()", bridgeDate, thunkDate, invokeDate);
  std::printf("  target b/invoke <= 3x: %s\n", Verdict(bridgeDate / invokeDate <= 3.0));

  // Create + free of a StringBuilder again, with none and with kAliveObjects other proxies alive.
  double noneAlive = NanosPerCall(calls, createFreeBuilder);
  std::vector<NET::mscorlib::TDVObject*> alive;
  // Reserved up front so that growing the vector does not count towards the creation time.
  alive.reserve(kAliveObjects);
  auto made0 = Clock::now();
  for (int i = 0; i < kAliveObjects; ++i)
    alive.push_back(new NET::mscorlib::TDVObject());
  double madeNs = Since(made0);
  double manyAlive = NanosPerCall(calls, createFreeBuilder);
  auto freed0 = Clock::now();
  for (auto* p : alive)
    p->Free();
  double freedNs = Since(freed0);
  std::printf("new StringBuilder() + Free() with other proxies alive: none %.0f ns, %d %.0f ns, ratio %.2fx, "
              "target <= 2x: %s\n",
              noneAlive, kAliveObjects, manyAlive, manyAlive / noneAlive,
              Verdict(manyAlive / noneAlive <= 2.0));
  std::printf("  (making the %d took %.1f ms, freeing them %.1f ms)\n", kAliveObjects, madeNs / 1e6,
              freedNs / 1e6);

  // Subscribe + release: a proxy of a fresh Source, its Changed event subscribed ("SetEvent") and the
  // proxy freed, which drops the subscription; directly, a fresh Source whose Changed event gets a
  // delegate of its own added and removed (+= and -=). The same rows without the subscription show
  // what the subscription itself adds.
  PrintHeader("subscribe + release, ns per subscription");
  // The handle keeps the new source alive while aUse works on it. The variant after it differs
  // only in running the constructor through runtime_invoke.
  auto directSource = [&](auto&& aUse) {
    MonoObject* x = mono_object_new(domain, sourceClass);
    sourceCtorThunk(x, &exc);
    std::uint32_t handle = mono_gchandle_new(x, false);
    aUse(x);
    mono_gchandle_free(handle);
  };
  auto invokedSource = [&](auto&& aUse) {
    MonoObject* x = mono_object_new(domain, sourceClass);
    invoke(sourceCtor, x, nullptr);
    std::uint32_t handle = mono_gchandle_new(x, false);
    aUse(x);
    mono_gchandle_free(handle);
  };
  // Gives the baseline rows the same create and release path with nothing done in between, so the
  // subtraction below isolates the subscription.
  auto noUse = [](MonoObject*) {};
  auto thunkAddRemove = [&](MonoObject* aSource) { addRemoveThunk(aSource, &exc); };
  auto invokeAddRemove = [&](MonoObject* aSource) {
    // AddRemove is static and takes the source as its only argument, passed as the object pointer
    // itself.
    void* args[1] = {aSource};
    invoke(addRemove, nullptr, args);
  };
  double bridgePlain = NanosPerCall(calls, [&] { (new TBenchSource())->Free(); });
  double thunkPlain = NanosPerCall(calls, [&] { directSource(noUse); });
  double invokePlain = NanosPerCall(calls, [&] { invokedSource(noUse); });
  CheckNoException(exc);
  PrintCallRow("new Source() + Free()", bridgePlain, thunkPlain, invokePlain);
  std::printf("\n");
  double bridgeSubscribe = NanosPerCall(calls, [&] {
    auto* source = new TBenchSource();
    TRight::SetEvent(source, "Changed", 0);
    source->Free();
  });
  double thunkSubscribe = NanosPerCall(calls, [&] { directSource(thunkAddRemove); });
  double invokeSubscribe = NanosPerCall(calls, [&] { invokedSource(invokeAddRemove); });
  CheckNoException(exc);
  PrintCallRow("subscribe + release (+ SetEvent; += and -=)", bridgeSubscribe, thunkSubscribe,
               invokeSubscribe);
  // For example, 900 ns with the subscription and 600 ns without give 300 ns for the subscription
  // alone. The two operands come from separate timings, so noise in either shows up in the
  // difference.
  std::printf("\n  the subscription alone (less the row before): bridge %.0f ns, direct += and -= %.1f ns, "
              "ratio %.2fx\n",
              bridgeSubscribe - bridgePlain, thunkSubscribe - thunkPlain,
              (bridgeSubscribe - bridgePlain) / (thunkSubscribe - thunkPlain));

  // ByteArray copies of 1 MiB, both ways, against memcpy of the same size. Every buffer holds written
  // data before it is timed: a page never written reads as the kernel's one zero page, which is faster
  // than memory.
  constexpr std::int32_t kMiB = 1 << 20;
  auto* bytes = new NET::mscorlib::ByteArray(kMiB);
  std::vector<std::uint8_t> source(kMiB), dest(kMiB, 0xA5);
  // The second term makes every 4096-byte page differ: the first alone repeats every 256 bytes.
  // Byte 0 is 0 and byte 4096 is 1, so a misplaced page fails the round-trip check.
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
  // The round trip confirms that -1 as the last argument copies the whole array, and it also
  // leaves all three buffers written before the timing.
  bytes->CopyFromDelphiArray(source, 0, 0, -1);
  bytes->CopyToDelphiArray(dest, 0, 0, -1);
  Check(dest == source, "ByteArray round trip");
  // Each copy moves a whole MiB, so far fewer are needed: 200000 calls give 400 copies, and small
  // call counts still give up to 200.
  long copies = std::max(200L, calls / 500);
  double toNative = NanosPerCall(copies, [&] { bytes->CopyToDelphiArray(dest, 0, 0, -1); });
  double fromNative = NanosPerCall(copies, [&] { bytes->CopyFromDelphiArray(source, 0, 0, -1); });
  double plain = NanosPerCall(copies, [&] {
    std::memcpy(dest.data(), source.data(), kMiB);
    // Hands the compiler the buffer's address and a memory clobber, so the memcpy counts as used
    // and is not removed.
    asm volatile("" : : "r"(dest.data()) : "memory");
  });
  // 1048576 bytes in 104858 ns come to about 10 bytes per ns, or 10 GB/s.
  auto gbps = [](double ns) { return static_cast<double>(kMiB) / ns; }; // bytes per ns = GB/s
  std::printf("\nByteArray 1 MiB: to native %.2f GB/s, from native %.2f GB/s, memcpy %.2f GB/s; "
              "share of memcpy %.2f / %.2f, target >= 0.9: %s\n",
              gbps(toNative), gbps(fromNative), gbps(plain), plain / toNative, plain / fromNative,
              Verdict(plain / toNative >= 0.9 && plain / fromNative >= 0.9));

  // Throughput of Object.GetHashCode on 1 to 8 threads, each on an object of its own.
  {
    // Lives only in this block: its destructor joins the threads, which free their own proxies,
    // well before FinalizeUnits.
    HashWorkers workers(domain, hashThunk);
    std::printf("\nObject.GetHashCode, millions of calls/s (each thread on an object of its own):\n");
    std::array<double, 2> one{}, eight{};
    for (int threads = 1; threads <= kMaxThreads; threads *= 2) {
      std::array<double, 2> rate{};
      for (int path = 0; path < 2; ++path) {
        // A quarter-length run with its result discarded, so that the first timed run does not pay
        // for the change of path or thread count.
        workers.CallsPerSecond(path == 0, threads, kThroughputSeconds / 4); // warm-up
        std::vector<double> runs;
        for (int r = 0; r < kRepetitions; ++r)
          runs.push_back(workers.CallsPerSecond(path == 0, threads, kThroughputSeconds));
        rate[static_cast<std::size_t>(path)] = Median(runs);
      }
      if (threads == 1)
        one = rate;
      if (threads == kMaxThreads)
        eight = rate;
      std::printf("  %d thread%s: bridge %8.2f, thunk %8.2f\n", threads, threads == 1 ? " " : "s",
                  rate[0] / 1e6, rate[1] / 1e6);
    }
    // Scaling of each path against itself: 2 million calls/s on one thread and 9 million on eight
    // give 4.50x.
    std::printf("  %d threads against 1: bridge %.2fx, thunk %.2fx; target bridge >= 4x: %s\n", kMaxThreads,
                eight[0] / one[0], eight[1] / one[1], Verdict(eight[0] / one[0] >= 4.0));
  }

  // The first call, as a whole process: start, create a StringBuilder, Append(Int32), exit.
  {
    std::string dir = OwnDirectory();
    std::string bridgeProgram = dir + "duvolen-bench-dotnet-first-bridge";
    std::string directProgram = dir + "duvolen-bench-dotnet-first-direct";
    ProcessNanos(bridgeProgram); // warm-up: files in the page cache
    ProcessNanos(directProgram);
    std::vector<double> bridgeRuns, directRuns;
    // The two programs take turns, so a slow phase of the machine affects both and not just one
    // side of the ratio.
    for (int r = 0; r < kProcessRuns; ++r) {
      bridgeRuns.push_back(ProcessNanos(bridgeProgram));
      directRuns.push_back(ProcessNanos(directProgram));
    }
    double bridgeFirst = Median(bridgeRuns), directFirst = Median(directRuns);
    std::printf(
        "\nfirst call, whole process (start, new StringBuilder, Append(Int32), exit): bridge %.1f ms, "
        "direct %.1f ms, ratio %.2fx, target <= 3x: %s\n",
        bridgeFirst / 1e6, directFirst / 1e6, bridgeFirst / directFirst,
        Verdict(bridgeFirst / directFirst <= 3.0));
  }

  // The handles are released and the proxies freed while the runtime and the bridge are still up;
  // FinalizeUnits comes last.
  for (std::uint32_t pin : pins)
    mono_gchandle_free(pin);
  bytes->Free();
  ints->Free();
  text->Free();
  sb->Free();
  obj->Free();
  FinalizeUnits();
  return 0;
}
