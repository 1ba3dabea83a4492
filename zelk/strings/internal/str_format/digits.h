// Decimal digits of unsigned integers up to 128 bits, shared by the integer
// and the floating-point conversions.

#ifndef ZELK_STRINGS_INTERNAL_STR_FORMAT_DIGITS_H_
#define ZELK_STRINGS_INTERNAL_STR_FORMAT_DIGITS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zelk/base/config.h"
#include "zelk/numeric/int128.h"
#include "zelk/strings/numbers.h"

ZELK_NAMESPACE_BEGIN
namespace str_format_internal {

// Room for the 39 decimal digits of any uint128 and a NUL.
inline constexpr int kUint128DecimalSize = 40;

// Writes the digits of v, exactly `width` of them (v < 10^width), ending at
// end; returns the start.
inline char* PutZeroPaddedDigits(uint64_t v, int width, char* end) {
  for (int k = 0; k < width; ++k) {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return end;
}

// Writes the decimal digits of v (no sign, no NUL) at buf; returns the end.
inline char* Uint128ToDecimal(uint128 v, char* buf) {
  if (Uint128High64(v) == 0) {
    return numbers_internal::FastIntToBuffer(Uint128Low64(v), buf);
  }
  char digits[int128_internal::kUint128MaxDecimalDigits];
  char* const end = digits + sizeof(digits);
  const char* const first = int128_internal::WriteUint128DecimalBackward(v, end);
  const size_t length = static_cast<size_t>(end - first);
  std::memcpy(buf, first, length);
  return buf + length;
}

}  // namespace str_format_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_STR_FORMAT_DIGITS_H_
