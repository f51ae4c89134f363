// The x87 floating-point control word of the calling thread.
#pragma once

#include <cstdint>

namespace rtl {

// The control word that a host expects on entry to foreign code: all exceptions masked, 64-bit
// precision, round to nearest.
inline constexpr std::uint16_t DefaultFPUControlWord = 0x037F;

// Sets the calling thread's x87 control word (fldcw); does nothing on other processors.
void Set8087CW(std::uint16_t aControlWord) noexcept;
// The calling thread's x87 control word (fnstcw); DefaultFPUControlWord on other processors.
std::uint16_t Get8087CW() noexcept;

} // namespace rtl
