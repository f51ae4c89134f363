// The x87 control word.
#include "rtl/Fpu.h"

namespace rtl {

// Sets and reads the x87 control word with one inline instruction each; the operands are in memory
// because fldcw has no register form.
void Set8087CW(std::uint16_t aControlWord) noexcept {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("fldcw %0" : : "m"(aControlWord));
#else
  (void)aControlWord;
#endif
}

std::uint16_t Get8087CW() noexcept {
#if defined(__i386__) || defined(__x86_64__)
  std::uint16_t word = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
#else
  return DefaultFPUControlWord;
#endif
}

} // namespace rtl
