// The double's side of event delivery: calling the announced callback, in place or from a thread.
#include <stdexcept>
#include <thread>

#include "MiddleDouble.h"

namespace middle_double {

namespace {

using TEventCallback = void (*)(std::uint64_t, std::int32_t, std::uint64_t, std::int32_t);

TEventCallback AnnouncedCallback() {
  const void* address = EventHandler();
  if (address == nullptr) {
    throw std::logic_error("no event callback has been announced");
  }
  return reinterpret_cast<TEventCallback>(const_cast<void*>(address));
}

} // namespace

void FireEvent(std::uint64_t aObject, std::int32_t aEventIndex, std::uint64_t aData, std::int32_t aSize) {
  AnnouncedCallback()(aObject, aEventIndex, aData, aSize);
}

TEventOutcome FireEventOnThread(std::uint64_t aObject, std::int32_t aEventIndex, std::uint64_t aData,
                                std::int32_t aSize) {
  const TEventCallback callback = AnnouncedCallback();
  TEventOutcome outcome;
  std::thread thread([&] {
    outcome.Thread = std::this_thread::get_id();
    try {
      callback(aObject, aEventIndex, aData, aSize);
    } catch (...) {
      outcome.Error = std::current_exception();
    }
  });
  thread.join();
  return outcome;
}

} // namespace middle_double
