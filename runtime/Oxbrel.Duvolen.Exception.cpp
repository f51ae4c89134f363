// The bridge's own exception classes.
#include "Oxbrel.Duvolen.Exception.h"

#include <utility>

namespace Oxbrel::Duvolen {

EDVRightException::EDVRightException(std::int16_t aCode, std::string aNetClass, std::string aMsg)
    : EDVException(std::move(aMsg)), mCode(aCode), mNetClass(std::move(aNetClass)) {}

} // namespace Oxbrel::Duvolen
