// The run-time library's exception hierarchy.
#include "rtl/Exception.h"

#include <utility>

namespace rtl {

// Keeps the message in the base class and composes the operating-system text: code 126 gives
// "System Error.  Code: 126.", a line break, then aSystemText directly followed by aAdditional.
Exception::Exception(std::string aMessage) : mMessage(std::move(aMessage)) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept {
  return mMessage.c_str();
}

EOSError::EOSError(std::int32_t aErrorCode, std::string aMessage)
    : Exception(std::move(aMessage)), mErrorCode(aErrorCode) {}

void RaiseOSError(std::int32_t aCode, const std::string& aSystemText, const std::string& aAdditional) {
  // Code 0 drops both texts for one fixed message.
  if (aCode == 0) {
    throw EOSError(0, "A call to an OS function failed");
  }
  throw EOSError(aCode, "System Error.  Code: " + std::to_string(aCode) + ".\n" + aSystemText + aAdditional);
}

} // namespace rtl
