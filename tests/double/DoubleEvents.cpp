// The double's side of event delivery: calling the announced callback, in place or from a thread,
// and the object items that answers and event blocks carry.
#include <stdexcept>
#include <thread>

#include "MiddleDouble.h"

namespace middle_double {

namespace {

using TEventCallback = void (*)(std::uint64_t, std::int32_t, std::uint64_t, std::int32_t);

// The address is read under the state's lock, which is released before the pointer comes back, so
// a callback can make requests of its own without blocking on that lock.
TEventCallback AnnouncedCallback() {
  const void* address = EventHandler();
  if (address == nullptr) {
    throw std::logic_error("no event callback has been announced");
  }
  return reinterpret_cast<TEventCallback>(const_cast<void*>(address));
}

// The payload is written lowest byte first, nine bytes in all: tag 206 with id 258 gives 206, 2, 1
// and six zeros.
std::string TaggedPayload(unsigned char aTag, std::uint64_t aPayload) {
  std::string item(1, static_cast<char>(aTag));
  for (int i = 0; i < 8; ++i) {
    item.push_back(static_cast<char>(aPayload >> (8 * i)));
  }
  return item;
}

} // namespace

std::string ObjectRefItem(const void* aObject) {
  return TaggedPayload(202, reinterpret_cast<std::uintptr_t>(aObject));
}

std::string NetObjectItem(std::uint64_t aID) {
  return TaggedPayload(206, aID);
}

std::string NullItem() {
  return std::string(1, static_cast<char>(207));
}

std::string EventBlock(const std::string& aItems) {
  return static_cast<char>(205) + aItems + std::string(2, '\0');
}

void FireEvent(std::uint64_t aObject, std::int32_t aEventIndex, std::uint64_t aData, std::int32_t aSize) {
  AnnouncedCallback()(aObject, aEventIndex, aData, aSize);
}

TEventOutcome FireEventOnThread(std::uint64_t aObject, std::int32_t aEventIndex, std::uint64_t aData,
                                std::int32_t aSize) {
  // Looked up before the thread starts, so a missing callback throws in the caller instead of
  // landing in Error.
  const TEventCallback callback = AnnouncedCallback();
  TEventOutcome outcome;
  std::thread thread([&] {
    outcome.Thread = std::this_thread::get_id();
    try {
      callback(aObject, aEventIndex, aData, aSize);
    } catch (...) {
      // An exception leaving the thread function would end the process through std::terminate.
      outcome.Error = std::current_exception();
    }
  });
  // The join also orders the thread's unlocked writes to outcome before the return reads them.
  thread.join();
  return outcome;
}

} // namespace middle_double
