#include "zelk/random/internal/randen_round_keys.h"

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"

namespace {

using zelk::random_internal::kRandenRoundKeys;
using zelk::random_internal::RandenTraits;

// A fixed-point number: limb 0 is the integer part, the others the fraction,
// most significant first.
using Fixed = std::vector<uint32_t>;

void DivideInPlace(Fixed& x, uint32_t divisor) {
  uint64_t remainder = 0;
  for (uint32_t& limb : x) {
    const uint64_t current = remainder << 32 | limb;
    limb = static_cast<uint32_t>(current / divisor);
    remainder = current % divisor;
  }
}

bool IsZero(const Fixed& x) {
  for (uint32_t limb : x) {
    if (limb != 0) return false;
  }
  return true;
}

void AddScaled(Fixed& total, const Fixed& x, uint32_t factor, bool subtract) {
  // total += factor * x (or -=), limb by limb from the least significant.
  int64_t carry = 0;
  for (size_t i = x.size(); i-- > 0;) {
    const int64_t product = static_cast<int64_t>(uint64_t{x[i]} * factor);
    int64_t v = int64_t{total[i]} + (subtract ? -product : product) + carry;
    // Floor division by 2^32 keeps the limb in [0, 2^32).
    carry = v >> 32;
    total[i] = static_cast<uint32_t>(v);
  }
}

// total += weight * arctan(1/n), by the alternating series.
void AddArctanInverse(Fixed& total, uint32_t n, uint32_t weight, bool subtract) {
  Fixed power(total.size(), 0);
  power[0] = 1;
  DivideInPlace(power, n);
  for (uint32_t k = 0; !IsZero(power); ++k) {
    Fixed term = power;
    DivideInPlace(term, 2 * k + 1);
    AddScaled(total, term, weight, subtract != ((k & 1) != 0));
    DivideInPlace(power, n * n);
  }
}

TEST(RandenRoundKeys, AreTheHexDigitsOfPi) {
  constexpr size_t kFractionLimbs = RandenTraits::kKeyBytes / 4;
  Fixed pi(1 + kFractionLimbs + 2, 0);  // two guard limbs
  AddArctanInverse(pi, 5, 16, false);   // Machin: 16 atan(1/5) - 4 atan(1/239)
  AddArctanInverse(pi, 239, 4, true);
  ASSERT_EQ(pi[0], 3u);
  EXPECT_EQ(pi[1], 0x243F6A88u);
  EXPECT_EQ(pi[2], 0x85A308D3u);
  for (size_t i = 0; i < RandenTraits::kKeyBytes; ++i) {
    const uint32_t limb = pi[1 + i / 4];
    const auto expected = static_cast<unsigned char>(limb >> (24 - 8 * (i % 4)));
    ASSERT_EQ(kRandenRoundKeys[i], expected) << "byte " << i;
  }
}

TEST(RandenRoundKeys, AreAlignedForBlockLoads) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(kRandenRoundKeys) % 16, 0u);
  EXPECT_EQ(sizeof(kRandenRoundKeys), 2176u);
}

}  // namespace
