// The proxy root: construction marks, the release request and the native instance's end.
#include "Oxbrel.Duvolen.BaseObject.h"

#include <atomic>
#include <mutex>

#include "Oxbrel.Duvolen.CallRight.h"
#include "Oxbrel.Duvolen.Right.h"

namespace Oxbrel::Duvolen {

namespace {

// The count of native instances is kept per thread, so that making and freeing an object writes
// nothing that other threads share: each thread adds to its own counter (its owner's plain load and
// store), LiveInstances adds them all up. An object freed on another thread than the one that made
// it leaves one counter up and the other down; the sum is right. A thread that ends hands its count
// over to Retired. The registry is made once and never destroyed, as threads may end after exit began.
struct TCounter {
  std::atomic<std::int64_t> Count{0};
  TCounter* Prev = nullptr;
  TCounter* Next = nullptr;
};

struct TRegistry {
  std::mutex Lock;
  TCounter* First = nullptr;
  std::atomic<std::int64_t> Retired{0}; // ended threads, and changes made while a thread ends
};

TRegistry& Registry() {
  static TRegistry* const registry = new TRegistry();
  return *registry;
}

// Plain data: it stays usable after the thread's cleanup ran, which closes it.
struct TCounterSlot {
  TCounter* Counter;
  bool Closed;
};
thread_local TCounterSlot CounterSlot{};

struct TCounterCleanup {
  TCounterCleanup() = default;
  TCounterCleanup(const TCounterCleanup&) = delete;
  TCounterCleanup& operator=(const TCounterCleanup&) = delete;
  ~TCounterCleanup() {
    TCounter* counter = CounterSlot.Counter;
    CounterSlot.Closed = true;
    CounterSlot.Counter = nullptr;
    if (counter == nullptr) {
      return;
    }
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    (counter->Prev != nullptr ? counter->Prev->Next : registry.First) = counter->Next;
    if (counter->Next != nullptr) {
      counter->Next->Prev = counter->Prev;
    }
    registry.Retired.fetch_add(counter->Count.load(std::memory_order_relaxed), std::memory_order_relaxed);
    delete counter;
  }
};
thread_local TCounterCleanup CounterCleanup;

// The thread's first count registers its counter; nullptr once the thread is ending.
[[gnu::noinline]] TCounter* RegisterCounter() {
  if (CounterSlot.Closed) {
    return nullptr;
  }
  (void)&CounterCleanup; // its first use registers the cleanup at the thread's exit
  auto* counter = new TCounter();
  TRegistry& registry = Registry();
  std::lock_guard guard(registry.Lock);
  counter->Next = registry.First;
  if (registry.First != nullptr) {
    registry.First->Prev = counter;
  }
  registry.First = counter;
  CounterSlot.Counter = counter;
  return counter;
}

void CountInstance(std::int64_t aDelta) noexcept {
  TCounter* counter = CounterSlot.Counter;
  if (counter == nullptr) {
    try {
      counter = RegisterCounter();
    } catch (...) {
      counter = nullptr; // no memory for a counter: the shared one takes the change
    }
    if (counter == nullptr) {
      Registry().Retired.fetch_add(aDelta, std::memory_order_relaxed);
      return;
    }
  }
  counter->Count.store(counter->Count.load(std::memory_order_relaxed) + aDelta, std::memory_order_relaxed);
}

} // namespace

TDVBaseObject::TDVBaseObject() : mCtorDone(true) {
  CountInstance(1);
}

TDVBaseObject::TDVBaseObject(TDVByRef) : mCtorDone(true) {
  CountInstance(1);
}

// Silent on purpose: the release request may fail, and no error may leave a destructor.
TDVBaseObject::~TDVBaseObject() {
  CountInstance(-1);
}

std::int64_t TDVBaseObject::LiveInstances() noexcept {
  TRegistry& registry = Registry();
  std::lock_guard guard(registry.Lock);
  std::int64_t live = registry.Retired.load(std::memory_order_relaxed);
  for (const TCounter* counter = registry.First; counter != nullptr; counter = counter->Next) {
    live += counter->Count.load(std::memory_order_relaxed);
  }
  return live;
}

void TDVBaseObject::Free() {
  try {
    DVUnlink();
  } catch (...) {
    delete this;
    throw;
  }
  delete this;
}

void TDVBaseObject::DVFireEvent(std::int32_t, TDVStreamReader*) {}

void TDVBaseObject::DVUnlink() {
  if (mCtorDone) {
    TRight::ObjectDestroy(this);
  }
}

void TDVBaseObject::DVCreate(std::string_view aTypeName, std::int32_t aCtorID, TDVStreamWriter* aParams) {
  mCtorDone = false;
  DVCreated(OpenObjectCreate(this, aTypeName, aCtorID, aParams));
}

void TDVBaseObject::DVCreate(std::string_view aTypeName, std::int32_t aCtorID,
                             const TDVArguments& aArguments) {
  mCtorDone = false;
  DVCreated(OpenObjectCreate(this, aTypeName, aCtorID, aArguments));
}

void TDVBaseObject::DVCreated(TCallRight* aCall) {
  try {
    aCall->Free();
  } catch (...) {
    // The .NET object exists and only the answer failed to close; the constructor raises all the same,
    // so the object is released first. The closing error is the one that reaches the caller.
    try {
      TRight::ObjectDestroy(this);
    } catch (...) {
    }
    throw;
  }
  mCtorDone = true;
}

} // namespace Oxbrel::Duvolen
