// Real numbers from random bits: the top 53 (double) or 24 (float) bits of
// a 64-bit word scaled into [0, 1), every value a multiple of 2^-53 (2^-24),
// each equally likely.
//
//   double u = GenerateRealFromBits<double>(bits);          // [0, 1)
//   double v = GenerateRealFromBits<double, true>(bits);    // (0, 1]

#ifndef ZELK_RANDOM_INTERNAL_GENERATE_REAL_H_
#define ZELK_RANDOM_INTERNAL_GENERATE_REAL_H_

#include <cstdint>
#include <limits>
#include <type_traits>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

template <typename RealType, bool kExcludeZero = false>
inline RealType GenerateRealFromBits(uint64_t bits) {
  static_assert(std::is_floating_point<RealType>::value, "a real type");
  // float and double use their own mantissa width; long double gets 64 bits.
  constexpr int kDigits =
      std::numeric_limits<RealType>::digits < 64 ? std::numeric_limits<RealType>::digits : 64;
  const uint64_t top = kDigits == 64 ? bits : bits >> (64 - kDigits % 64);
  constexpr RealType scale = [] {
    RealType s = 1;
    for (int i = 0; i < kDigits; ++i) s /= 2;
    return s;
  }();
  if constexpr (kExcludeZero) {
    return (static_cast<RealType>(top) + 1) * scale;
  } else {
    return static_cast<RealType>(top) * scale;
  }
}

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_GENERATE_REAL_H_
