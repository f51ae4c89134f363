// The bridge's own exception classes.
#pragma once

#include <cstdint>
#include <string>

#include <rtl/Exception.h>

namespace Oxbrel::Duvolen {

class EDVException : public rtl::Exception {
public:
  using rtl::Exception::Exception;
};

// An error that the .NET side or the middle library reported through Execute.
class EDVRightException : public EDVException {
public:
  EDVRightException(std::int16_t aCode, std::string aNetClass, std::string aMsg);
  std::int16_t Code() const noexcept { return mCode; }
  const std::string& NetClass() const noexcept { return mNetClass; }

private:
  std::int16_t mCode;
  std::string mNetClass;
};

class EDVGenericException : public EDVException {
public:
  using EDVException::EDVException;
};
class EDVDotNETException : public EDVException {
public:
  using EDVException::EDVException;
};
class EDVDotNetNotInstalled : public EDVException {
public:
  using EDVException::EDVException;
};
class EDVDllPathException : public EDVException {
public:
  using EDVException::EDVException;
};
class EDVNullString : public EDVException {
public:
  using EDVException::EDVException;
};

} // namespace Oxbrel::Duvolen
