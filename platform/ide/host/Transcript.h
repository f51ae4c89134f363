// The host's transcript: every line it prints goes through here, whole lines under one lock.
#pragma once

#include <exception>
#include <mutex>
#include <ostream>
#include <string>

namespace DuvolenIde {

class TTranscript {
public:
  explicit TTranscript(std::ostream& aOut) : mOut(aOut) {}

  void Line(const std::string& aText);

private:
  std::mutex mLock;
  std::ostream& mOut;
};

// "<class>: <message>" for an exception, the class demangled ("rtl::EIntfCastError").
std::string DescribeException(const std::exception& aError);
// The same for the exception being handled (use inside a catch block).
std::string DescribeCurrentException();

} // namespace DuvolenIde
