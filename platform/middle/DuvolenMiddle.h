// The middle library's exported interface: six entry points for the bridge runtime, and helpers.
#pragma once

#include <cstdint>

#define DUVOLEN_MIDDLE_EXPORT __attribute__((visibility("default")))

// The fixed ping answer shared by the three tiers, and this library's version.
inline constexpr std::int16_t DuvolenPingAnswer = 0x2D9A;
inline constexpr const char* DuvolenMiddleVersion = "2.0.29";

// The native event callback as the bridge runtime announces it with "SetEventHandler".
using DuvolenEventCallback = void (*)(std::uint64_t aObject, std::int32_t aEventIndex, std::uint64_t aData,
                                      std::int32_t aSize);

extern "C" {
DUVOLEN_MIDDLE_EXPORT std::int16_t PingMiddle();
// aFlags must be 1; aDirectory is the library's directory as the loader found it (UTF-16, zero-terminated).
DUVOLEN_MIDDLE_EXPORT std::int16_t Initialize(std::int32_t aFlags, const char16_t* aDirectory);
// A managed exception while the .NET side loads leaves as a C++ exception whose text holds "E0434352".
DUVOLEN_MIDDLE_EXPORT std::int16_t LoadRight();
DUVOLEN_MIDDLE_EXPORT std::int16_t PingRight();
DUVOLEN_MIDDLE_EXPORT std::int16_t Execute(const void* aRequest, std::int32_t aRequestLength, void** aAnswer,
                                           std::int32_t* aAnswerLength, std::int32_t* aTxID);
DUVOLEN_MIDDLE_EXPORT std::int16_t CloseTx(std::int32_t aTxID);

// Used by the .NET side to deliver an event; see DuvolenMiddle.cpp.
DUVOLEN_MIDDLE_EXPORT std::int32_t DuvolenRaiseEvent(std::uint64_t aCallback, std::uint64_t aObject,
                                                     std::int32_t aEventIndex, const void* aData,
                                                     std::int32_t aSize, char* aError,
                                                     std::int32_t aErrorCapacity);
// Diagnostics for tests: answers not yet closed, and a full collection on the calling thread.
DUVOLEN_MIDDLE_EXPORT std::int32_t DuvolenOpenTransactions();
DUVOLEN_MIDDLE_EXPORT std::int32_t DuvolenCollectGarbage();
}
