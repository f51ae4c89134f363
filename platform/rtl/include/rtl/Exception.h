// The run-time library's exception hierarchy: every error the bridge and the IDE layer raise derives from it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace rtl {

// The base class. A "plain exception" is an instance of this class itself; callers tell such
// failures apart only by the exact type and the message.
class Exception : public std::exception {
public:
  explicit Exception(std::string aMessage);
  ~Exception() override;
  const char* what() const noexcept override;
  const std::string& Message() const noexcept { return mMessage; }

private:
  std::string mMessage;
};

// An operating-system or loader failure. Message: "System Error.  Code: %d." then a line break, then
// the system's text and any additional text; for code 0 "A call to an OS function failed".
class EOSError : public Exception {
public:
  EOSError(std::int32_t aErrorCode, std::string aMessage);
  std::int32_t ErrorCode() const noexcept { return mErrorCode; }

private:
  std::int32_t mErrorCode;
};

class EConvertError : public Exception {
public:
  using Exception::Exception;
};

class EStreamError : public Exception {
public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// A foreign exception that crossed native code (for instance a managed exception leaving the middle
// library); the message carries its text.
class EExternalException : public Exception {
public:
  using Exception::Exception;
};

class EAssertionFailed : public Exception {
public:
  using Exception::Exception;
};

// A checked interface cast that the object does not offer.
class EIntfCastError : public Exception {
public:
  using Exception::Exception;
};

class ERegistryException : public Exception {
public:
  using Exception::Exception;
};

// Raises EOSError for aCode with the system's text for it followed by aAdditional.
[[noreturn]] void RaiseOSError(std::int32_t aCode, const std::string& aSystemText,
                               const std::string& aAdditional = {});

} // namespace rtl
