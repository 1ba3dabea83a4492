/*
 * Checks the table of 128-bit powers of ten in three ways: against exact big-integer arithmetic,
 * against a floating-point logarithm for the exponents, and against plain 64-bit products for the
 * small powers.
 */
#include "zelk/strings/internal/pow10_table.h"

#include <cmath>
#include <cstdint>

#include "gtest/gtest.h"
#include "zelk/strings/internal/charconv_bigint.h"

namespace {

using zelk::strings_internal::BigUnsigned;
using zelk::strings_internal::kPower10MantissaHigh;
using zelk::strings_internal::kPower10MantissaLow;
using zelk::strings_internal::kPower10TableMax;
using zelk::strings_internal::kPower10TableMin;
using zelk::strings_internal::Power10Exponent;

using Big = BigUnsigned<84>;

// Joins the two 64-bit halves into the mantissa M, plus add, so 0 and 1 give the lower and upper
// bounds that must enclose the true power.
Big Entry(int k, uint64_t add) {
  const int i = k - kPower10TableMin;
  Big m(kPower10MantissaHigh[i]);
  m.ShiftLeft(64);
  m.AddWithCarry(0, kPower10MantissaLow[i]);
  m.AddWithCarry(0, add);
  return m;
}

// Every entry is the truncation of 10^k scaled into [2^127, 2^128):
// M * 2^(E - 128) <= 10^k < (M + 1) * 2^(E - 128).
TEST(Pow10Table, EntriesAreTruncatedPowersOfTen) {
  for (int k = kPower10TableMin; k <= kPower10TableMax; ++k) {
    SCOPED_TRACE(k);
    ASSERT_GE(kPower10MantissaHigh[k - kPower10TableMin], uint64_t{1} << 63);
    // Negative shifts are moved to the other side of the comparison so that everything stays an
    // integer. For k = 0 the exponent is 1 and the shift -127, so power becomes 2^127, which
    // equals M and is below M + 1.
    const int shift = Power10Exponent(k) - 128;
    Big low = Entry(k, 0);
    Big high = Entry(k, 1);
    Big power(uint64_t{1});
    if (k >= 0) {
      power.MultiplyByTenToTheNth(k);
    } else {
      // 10^k <=> 1 / 10^-k: multiply both sides by 10^-k.
      low.MultiplyByTenToTheNth(-k);
      high.MultiplyByTenToTheNth(-k);
    }
    if (shift >= 0) {
      low.ShiftLeft(shift);
      high.ShiftLeft(shift);
    } else {
      power.ShiftLeft(-shift);
    }
    ASSERT_LE(zelk::strings_internal::Compare(low, power), 0);
    ASSERT_LT(zelk::strings_internal::Compare(power, high), 0);
  }
}

TEST(Pow10Table, ExponentIsFloorOfLog2) {
  for (int k = kPower10TableMin; k <= kPower10TableMax; ++k) {
    // 2^(E-1) <= 10^k < 2^E, checked in long double where it is wider; the
    // exact check above covers the rest.
    const long double log2 = static_cast<long double>(k) * std::log2(10.0L);
    EXPECT_EQ(Power10Exponent(k) - 1, static_cast<int>(std::floor(log2))) << k;
  }
}

TEST(Pow10Table, SmallPowersAreExact) {
  // 10^19 is the largest power of ten that fits in 64 bits, so the low half must be zero. For k =
  // 1, 10 has 60 leading zeros and the high half is 10 << 60.
  for (int k = 0; k <= 19; ++k) {
    uint64_t p = 1;
    for (int j = 0; j < k; ++j) p *= 10;
    const int i = k - kPower10TableMin;
    EXPECT_EQ(kPower10MantissaHigh[i], p << __builtin_clzll(p)) << k;
    EXPECT_EQ(kPower10MantissaLow[i], 0u) << k;
  }
}

}  // namespace
