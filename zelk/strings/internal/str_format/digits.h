// Decimal digits of unsigned integers up to 128 bits, shared by the integer
// and the floating-point conversions.

#ifndef ZELK_STRINGS_INTERNAL_STR_FORMAT_DIGITS_H_
#define ZELK_STRINGS_INTERNAL_STR_FORMAT_DIGITS_H_

#include <cstdint>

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
  constexpr uint64_t k1e19 = 10000000000000000000u;
  const uint64_t low = Uint128Low64(v % k1e19);
  v /= k1e19;
  uint64_t middle = 0;
  bool has_middle = false;
  if (Uint128High64(v) != 0) {
    middle = Uint128Low64(v % k1e19);
    v /= k1e19;
    has_middle = true;
  }
  char* p = numbers_internal::FastIntToBuffer(Uint128Low64(v), buf);
  if (has_middle) {
    p += 19;
    PutZeroPaddedDigits(middle, 19, p);
  }
  p += 19;
  PutZeroPaddedDigits(low, 19, p);
  return p;
}

}  // namespace str_format_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_STR_FORMAT_DIGITS_H_
