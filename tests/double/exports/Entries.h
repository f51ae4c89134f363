// What the double's entry points forward to; implemented by the control library.
#pragma once

#include <cstdint>

namespace middle_double::detail {

std::int16_t PingMiddle();
std::int16_t Initialize(std::int32_t aFlag, const char16_t* aDirectory);
std::int16_t Execute(const void* aRequest, std::int32_t aRequestLength, void** aAnswer,
                     std::int32_t* aAnswerLength, std::int32_t* aTxID);
std::int16_t CloseTx(std::int32_t aTxID);
std::int16_t PingRight();
std::int16_t LoadRight();
void NoteLoaded(bool aLoaded);

} // namespace middle_double::detail
