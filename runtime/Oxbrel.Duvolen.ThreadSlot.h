// One object kept per thread between the requests that make and free it once each: the request's
// memory, its streams, a parameter list's buffer. Internal to the runtime.
#pragma once

#include <cstddef>
#include <new>

#include <sanitizer/asan_interface.h>

namespace Oxbrel::Duvolen::Detail {

// A slot per thread for one T, told apart by TTag; TDispose frees what the slot still holds when
// the thread ends. The slot itself is plain data, so it stays usable after that cleanup ran: it is
// closed then, and keeps nothing more.
template <class TTag, class T, void (*TDispose)(T*) noexcept> class TThreadSlot {
public:
  // The kept object, or nullptr; the slot is empty afterwards.
  static T* Take() noexcept {
    T* kept = sSlot.Kept;
    sSlot.Kept = nullptr;
    return kept;
  }

  // Keeps aObject for the thread's next Take; false, keeping nothing, when the slot is taken or
  // the thread is ending.
  static bool Keep(T* aObject) noexcept {
    if (sSlot.Kept != nullptr || sSlot.Closed) {
      return false;
    }
    if (!sSlot.CleanupArmed) {
      sSlot.CleanupArmed = true;
      (void)&sCleanup; // its first use registers the cleanup at the thread's exit
    }
    sSlot.Kept = aObject;
    return true;
  }

private:
  struct TSlot {
    T* Kept;
    bool CleanupArmed;
    bool Closed;
  };
  struct TCleanup {
    TCleanup() = default;
    TCleanup(const TCleanup&) = delete;
    TCleanup& operator=(const TCleanup&) = delete;
    ~TCleanup() {
      sSlot.Closed = true;
      if (T* kept = Take()) {
        TDispose(kept);
      }
    }
  };

  static inline thread_local TSlot sSlot{};
  static inline thread_local TCleanup sCleanup;
};

// The memory of a class made and freed once per request: operator new and delete of T go through
// these, with blocks of exactly sizeof(T) kept one per thread. A kept block is poisoned while it
// waits, so the address sanitizer still reports a use of the freed object; without the sanitizer
// the poisoning does nothing.
template <class T> class TThreadBlock {
public:
  static void* Allocate(std::size_t aSize) {
    if (aSize == sizeof(T)) {
      if (void* block = TSlot::Take()) {
        ASAN_UNPOISON_MEMORY_REGION(block, sizeof(T));
        return block;
      }
    }
    return ::operator new(aSize);
  }
  static void Release(void* aBlock, std::size_t aSize) noexcept {
    if (aBlock == nullptr) {
      return;
    }
    if (aSize == sizeof(T) && TSlot::Keep(aBlock)) {
      ASAN_POISON_MEMORY_REGION(aBlock, sizeof(T));
      return;
    }
    ::operator delete(aBlock);
  }

private:
  static void DisposeKept(void* aBlock) noexcept {
    ASAN_UNPOISON_MEMORY_REGION(aBlock, sizeof(T));
    ::operator delete(aBlock);
  }
  using TSlot = TThreadSlot<T, void, &TThreadBlock::DisposeKept>;
};

} // namespace Oxbrel::Duvolen::Detail
