// The full product of two unsigned integers of up to 64 bits, as a high and
// a low half, for Lemire's multiply-and-reject uniform integers.
//
//   WideProduct<uint64_t> p = WideMultiply<uint64_t>(a, b);   // p.hi, p.lo

#ifndef ZELK_RANDOM_INTERNAL_WIDE_MULTIPLY_H_
#define ZELK_RANDOM_INTERNAL_WIDE_MULTIPLY_H_

#include <cstdint>
#include <type_traits>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

template <typename U>
struct WideProduct {
  U hi;
  U lo;
};

template <typename U>
inline WideProduct<U> WideMultiply(U a, U b) {
  static_assert(std::is_unsigned<U>::value && sizeof(U) <= 8, "unsigned");
  if constexpr (sizeof(U) <= 4) {
    const uint64_t p = uint64_t{a} * uint64_t{b};
    constexpr int kBits = 8 * sizeof(U);
    return {static_cast<U>(p >> kBits), static_cast<U>(p)};
  } else {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Wide;
    const Wide p = static_cast<Wide>(a) * b;
    return {static_cast<U>(p >> 64), static_cast<U>(p)};
#else
    const uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32;
    const uint64_t b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
    const uint64_t lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo;
    const uint64_t lo_hi = a_lo * b_hi, hi_hi = a_hi * b_hi;
    const uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFFu) + lo_hi;
    return {hi_hi + (hi_lo >> 32) + (middle >> 32), (middle << 32) | (lo_lo & 0xFFFFFFFFu)};
#endif
  }
}

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_WIDE_MULTIPLY_H_
