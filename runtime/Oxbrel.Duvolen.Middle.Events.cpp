// Delivery of .NET events to their proxies.
#include "Oxbrel.Duvolen.Middle.h"

extern "C" void MiddleEventCallback(std::uint64_t, std::int32_t, std::uint64_t, std::int32_t) {}
