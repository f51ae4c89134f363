// The six entry points of the middle-library double, forwarding to the control library.
// Built twice: once complete, once without "LoadRight" (DOUBLE_WITHOUT_LOADRIGHT).
#include "Entries.h"

namespace detail = middle_double::detail;

extern "C" {

// C linkage leaves the symbol name unmangled, so it can be looked up as plain "PingMiddle". The
// qualified call in the body reaches the control library's function instead of calling itself.
__attribute__((visibility("default"))) std::int16_t PingMiddle() {
  return detail::PingMiddle();
}

__attribute__((visibility("default"))) std::int16_t Initialize(std::int32_t aFlag,
                                                               const char16_t* aDirectory) {
  return detail::Initialize(aFlag, aDirectory);
}

// Not declared noexcept, so a TForeignException from the control library passes through to the
// caller.
__attribute__((visibility("default"))) std::int16_t Execute(const void* aRequest, std::int32_t aRequestLength,
                                                            void** aAnswer, std::int32_t* aAnswerLength,
                                                            std::int32_t* aTxID) {
  return detail::Execute(aRequest, aRequestLength, aAnswer, aAnswerLength, aTxID);
}

__attribute__((visibility("default"))) std::int16_t CloseTx(std::int32_t aTxID) {
  return detail::CloseTx(aTxID);
}

__attribute__((visibility("default"))) std::int16_t PingRight() {
  return detail::PingRight();
}

#ifndef DOUBLE_WITHOUT_LOADRIGHT
// Leaving this out removes only the exported symbol; the control library still has its LoadRight.
__attribute__((visibility("default"))) std::int16_t LoadRight() {
  return detail::LoadRight();
}
#endif

} // extern "C"

namespace {
// The constructor of this static object runs when the library is loaded and the destructor when it
// is unloaded, which keeps EntryPointsLoaded current.
struct TLoadNote {
  TLoadNote() { detail::NoteLoaded(true); }
  ~TLoadNote() { detail::NoteLoaded(false); }
} gLoadNote;
} // namespace
