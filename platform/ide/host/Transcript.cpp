// Transcript lines and exception descriptions.
#include "Transcript.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace DuvolenIde {

void TTranscript::Line(const std::string& aText) {
  std::lock_guard<std::mutex> lock(mLock);
  mOut << aText << '\n';
  mOut.flush();
}

namespace {

std::string Demangle(const char* aName) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(aName, nullptr, nullptr, &status),
                                                    &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(aName);
}

} // namespace

std::string DescribeException(const std::exception& aError) {
  return Demangle(typeid(aError).name()) + ": " + aError.what();
}

std::string DescribeCurrentException() {
  try {
    throw;
  } catch (const std::exception& error) {
    return DescribeException(error);
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type != nullptr ? Demangle(type->name()) + ": (no message)" : "unknown exception";
  }
}

} // namespace DuvolenIde
