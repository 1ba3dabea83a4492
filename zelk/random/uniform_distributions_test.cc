/*
 * Tests the uniform and Bernoulli distributions, and the wide multiplication used for integers, in
 * three ways. Exact cases fix the results at interval ends, at type limits and for empty or NaN
 * input. Frequency cases sort many draws into cells and require the p-value against the expected
 * shares to exceed a common floor. The remaining cases check parameters and their text form. Most
 * tests build their own engine from a fixed seed, so one test's draws do not shift another's.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/random/distributions.h"
#include "zelk/random/internal/frequency_test.h"
#include "zelk/random/internal/randen_engine.h"
#include "zelk/random/internal/wide_multiply.h"

namespace {

using Engine = zelk::random_internal::randen_engine<uint64_t>;
using zelk_random_testing::FrequencyPValue;
using zelk_random_testing::kPValueFloor;

// Sample sizes for the frequency tests pass through here, so they scale together. 20 * n is
// computed as an int, so n must stay below about 107 million.
int Draws(int n) { return static_cast<int>(zelk_testing::SweepCount(n, 20 * n)); }

TEST(WideMultiply, MatchesTheDefinition) {
  using zelk::random_internal::WideMultiply;
  // The largest possible product: (2^64 - 1)^2 = (2^64 - 2) * 2^64 + 1, so a lost carry between
  // partial products would show in hi.
  const auto p = WideMultiply<uint64_t>(~uint64_t{0}, ~uint64_t{0});
  EXPECT_EQ(p.hi, ~uint64_t{0} - 1);
  EXPECT_EQ(p.lo, 1u);
  const auto q = WideMultiply<uint64_t>(0x123456789ABCDEF0u, 0x0FEDCBA987654321u);
  EXPECT_EQ(q.hi, 0x121FA00AD77D742u);  // from Python's integers
  EXPECT_EQ(q.lo, 0x2236D88FE5618CF0u);
  // 3 * (2^32 - 1) = 2 * 2^32 + (2^32 - 3), which gives hi 2 and lo 0xFFFFFFFD.
  const auto r = WideMultiply<uint32_t>(0xFFFFFFFFu, 3u);
  EXPECT_EQ(r.hi, 2u);
  EXPECT_EQ(r.lo, 0xFFFFFFFDu);
}

TEST(Uniform, IntegerIntervalsRespectTheirTags) {
  Engine gen(1);
  struct Case {
    int lo, hi;
    int min, max;  // the values the tag allows
    int tag;       // 0 [], 1 [), 2 (], 3 ()
  };
  const Case kCases[] = {
      {1, 6, 1, 6, 0},     {1, 6, 1, 5, 1},   {1, 6, 2, 6, 2}, {1, 6, 2, 5, 3},
      {-5, -5, -5, -5, 0}, {-3, 3, -3, 2, 1}, {0, 2, 1, 1, 3},
  };
  for (const Case& c : kCases) {
    std::set<int> seen;
    // With at most six possible values, the chance that 400 draws miss a given one is (5/6)^400,
    // about 2e-32, so seen should hold the whole range.
    for (int i = 0; i < 400; ++i) {
      int v = 0;
      switch (c.tag) {
        case 0:
          v = zelk::Uniform(zelk::IntervalClosed, gen, c.lo, c.hi);
          break;
        case 1:
          v = zelk::Uniform(gen, c.lo, c.hi);
          break;
        case 2:
          v = zelk::Uniform(zelk::IntervalOpenClosed, gen, c.lo, c.hi);
          break;
        default:
          v = zelk::Uniform(zelk::IntervalOpen, gen, c.lo, c.hi);
          break;
      }
      seen.insert(v);
    }
    EXPECT_EQ(*seen.begin(), c.min) << c.lo << " " << c.hi << " tag " << c.tag;
    EXPECT_EQ(*seen.rbegin(), c.max) << c.lo << " " << c.hi << " tag " << c.tag;
    // Together with the two ends, the count proves there is no gap: 1 to 6 needs six distinct
    // values.
    EXPECT_EQ(static_cast<int>(seen.size()), c.max - c.min + 1);
  }
  // Empty intervals yield lo.
  EXPECT_EQ(zelk::Uniform(gen, 5, 5), 5);
  // No integer lies strictly between 5 and 6, and in the next line the bounds are reversed; both
  // count as empty.
  EXPECT_EQ(zelk::Uniform(zelk::IntervalOpen, gen, 5, 6), 5);
  EXPECT_EQ(zelk::Uniform(zelk::IntervalClosed, gen, 9, 3), 9);
  // Mixed bound types and an explicit result type.
  const size_t index = zelk::Uniform<size_t>(gen, 0, 10u);
  EXPECT_LT(index, 10u);
  const int64_t wide = zelk::Uniform(gen, int64_t{-1}, 7);
  EXPECT_GE(wide, -1);
  EXPECT_LT(wide, 7);
}

TEST(Uniform, FullRangesOfEveryWidth) {
  Engine gen(2);
  bool low = false, high = false;
  // Each end has probability 1/256 per draw, so 4000 draws miss a given one with a chance of about
  // 1.6e-7.
  for (int i = 0; i < 4000; ++i) {
    const auto v = zelk::Uniform(zelk::IntervalClosed, gen, int8_t{-128}, int8_t{127});
    low |= v == -128;
    high |= v == 127;
  }
  EXPECT_TRUE(low && high);
  // ored gathers the bits that were ever set and anded keeps those that were never clear, so a
  // stuck bit shows in one of them. This range has 2^64 values, a count that does not fit uint64_t
  // itself.
  uint64_t ored = 0, anded = ~uint64_t{0};
  for (int i = 0; i < 200; ++i) {
    const uint64_t v = zelk::Uniform(zelk::IntervalClosed, gen, uint64_t{0}, ~uint64_t{0});
    ored |= v;
    anded &= v;
  }
  EXPECT_EQ(ored, ~uint64_t{0});
  EXPECT_EQ(anded, 0u);
  // Each int64_t is a valid result, so there is nothing to assert. The case matters because hi -
  // lo does not fit a signed 64-bit type.
  const int64_t big = zelk::Uniform(zelk::IntervalClosed, gen, std::numeric_limits<int64_t>::min(),
                                    std::numeric_limits<int64_t>::max());
  (void)big;
  EXPECT_LE(zelk::Uniform<uint16_t>(gen), 0xFFFFu);
}

// A range of 3·2^(w-2) values: reducing w random bits modulo it would make
// the lowest third twice as likely as the others.
template <typename T, int kBits = 8 * sizeof(T)>
void ExpectNoModuloBias() {
  Engine gen(3);
  const T third = T{1} << (kBits - 2);
  // With 32 bits, third is 2^30 and hi is 3 * 2^30 - 1, so v / third is 0, 1 or 2. For int64_t
  // kBits must stay below 64, because 3 * 2^62 does not fit it.
  const T hi = static_cast<T>(3 * third - 1);
  std::vector<double> counts(3, 0);
  for (int i = 0; i < Draws(30000); ++i) {
    const T v = zelk::uniform_int_distribution<T>(0, hi)(gen);
    counts[v / third] += 1;
  }
  // Plain modulo reduction would fill the cells in the shares 1/2, 1/4, 1/4 instead of equal
  // thirds.
  EXPECT_GT(FrequencyPValue(counts, {1 / 3.0, 1 / 3.0, 1 / 3.0}), kPValueFloor);
}

TEST(UniformIntDistribution, IsUnbiasedOnRangesThatDoNotDivideThePowerOfTwo) {
  ExpectNoModuloBias<uint32_t>();
  ExpectNoModuloBias<uint64_t>();
  ExpectNoModuloBias<uint64_t, 32>();  // a 64-bit type on the 32-bit path
  ExpectNoModuloBias<int64_t, 32>();
}

TEST(UniformIntDistribution, RangesAtTheWidthBoundaries) {
  Engine gen(31);
  // These tops sit on the branch limits of UniformUpTo: 2^32 - 2 is the last range drawn in 32
  // bits, the next two need the 64-bit path, and 2^64 - 2 is the largest range for which range + 1
  // does not wrap to 0.
  for (uint64_t hi :
       {uint64_t{0xFFFFFFFE}, uint64_t{0xFFFFFFFF}, uint64_t{0x100000000}, ~uint64_t{0} - 1}) {
    zelk::uniform_int_distribution<uint64_t> dist(0, hi);
    bool above_half = false;
    for (int i = 0; i < 200; ++i) {
      const uint64_t v = dist(gen);
      ASSERT_LE(v, hi);
      // About half of the draws should pass the middle; results cut to too few bits would not get
      // there.
      above_half |= v > hi / 2;
    }
    EXPECT_TRUE(above_half) << hi;
  }
  // The bound -3 is held as an unsigned number and the offset, 0 to 6, is added modulo 2^64:
  // offset 5 wraps round to 2.
  zelk::uniform_int_distribution<int64_t> negative(-3, 3);
  for (int i = 0; i < 100; ++i) {
    const int64_t v = negative(gen);
    ASSERT_TRUE(v >= -3 && v <= 3);
  }
}

TEST(UniformIntDistribution, FrequenciesOfSmallRanges) {
  Engine gen(4);
  for (int n : {2, 6, 7, 100, 1000}) {
    zelk::uniform_int_distribution<int> dist(-3, n - 4);
    std::vector<double> counts(n, 0);
    // The range starts at -3, so adding 3 gives an index from 0 to n - 1. The requested count
    // grows with n to keep cells filled: 22000 draws over 1000 values average 22 each.
    for (int i = 0; i < Draws(20 * n + 2000); ++i) counts[dist(gen) + 3] += 1;
    EXPECT_GT(FrequencyPValue(counts, std::vector<double>(n, 1.0 / n)), kPValueFloor) << n;
  }
  // Works with a generator whose range is not a power of two.
  std::minstd_rand narrow(5);
  // This generator gives 30 whole bits per call, so even the 32-bit draws used for the range 0 to
  // 9 must combine several calls.
  std::vector<double> counts(10, 0);
  for (int i = 0; i < Draws(10000); ++i) {
    counts[zelk::uniform_int_distribution<uint64_t>(0, 9)(narrow)] += 1;
  }
  EXPECT_GT(FrequencyPValue(counts, std::vector<double>(10, 0.1)), kPValueFloor);
}

TEST(UniformRealDistribution, FrequenciesAndBounds) {
  Engine gen(6);
  zelk::uniform_real_distribution<double> dist(-3.0, 5.0);
  std::vector<double> counts(40, 0);
  for (int i = 0; i < Draws(40000); ++i) {
    const double x = dist(gen);
    ASSERT_GE(x, -3.0);
    ASSERT_LT(x, 5.0);
    // The interval is 8 wide, so steps of 0.2 make 40 cells: 4.9 gives 39.5 and lands in cell 39.
    // The assertions above come first because an x out of bounds would index outside counts.
    counts[static_cast<int>((x + 3.0) / 0.2)] += 1;
  }
  EXPECT_GT(FrequencyPValue(counts, std::vector<double>(40, 1 / 40.0)), kPValueFloor);
  zelk::uniform_real_distribution<float> unit_float;
  for (int i = 0; i < 1000; ++i) {
    const float f = unit_float(gen);
    ASSERT_TRUE(f >= 0.0f && f < 1.0f);
  }
}

TEST(Uniform, RealIntervalTagsAtTheSmallestScale) {
  Engine gen(7);
  // lo, next and next2 are adjacent doubles, so each interval below holds just one or two values
  // and its exact set of results can be listed.
  const double lo = 1.0, next = std::nextafter(1.0, 2.0);
  const double next2 = std::nextafter(next, 2.0);
  std::set<double> closed, open, half;
  for (int i = 0; i < 200; ++i) {
    closed.insert(zelk::Uniform(zelk::IntervalClosed, gen, lo, next));
    open.insert(zelk::Uniform(zelk::IntervalOpen, gen, lo, next2));
    half.insert(zelk::Uniform(gen, lo, next));
  }
  EXPECT_EQ(closed, (std::set<double>{lo, next}));
  EXPECT_EQ(open, (std::set<double>{next}));
  EXPECT_EQ(half, (std::set<double>{lo}));
  // Empty, infinite and NaN intervals give lo; the widest finite one works.
  EXPECT_EQ(zelk::Uniform(gen, 2.0, 2.0), 2.0);
  // No double lies strictly between lo and next, so this open interval is empty.
  EXPECT_EQ(zelk::Uniform(zelk::IntervalOpen, gen, lo, next), lo);
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(zelk::Uniform(gen, 0.0, inf), 0.0);
  EXPECT_TRUE(std::isnan(zelk::Uniform(gen, std::nan(""), 1.0)));
  // max - (-max) overflows to infinity, so scaling by the width would not give finite results.
  const double max = std::numeric_limits<double>::max();
  for (int i = 0; i < 100; ++i) {
    const double x = zelk::Uniform(gen, -max, max);
    ASSERT_TRUE(std::isfinite(x));
  }
}

TEST(Bernoulli, FrequenciesAndCertainties) {
  Engine gen(8);
  for (double p : {0.5, 0.3, 0.01}) {
    std::vector<double> counts(2, 0);
    // A bool indexes counts, so cell 0 counts false and cell 1 true, matching the order {1 - p,
    // p}.
    for (int i = 0; i < Draws(20000); ++i) counts[zelk::Bernoulli(gen, p)] += 1;
    EXPECT_GT(FrequencyPValue(counts, {1 - p, p}), kPValueFloor) << p;
  }
  // These outcomes must be certain, not merely likely, hence the repetition. NaN behaves like 0,
  // and a p above 1 like 1.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_FALSE(zelk::Bernoulli(gen, 0.0));
    ASSERT_FALSE(zelk::Bernoulli(gen, std::nan("")));
    ASSERT_TRUE(zelk::Bernoulli(gen, 1.0));
    ASSERT_TRUE(zelk::Bernoulli(gen, 2.0));
  }
}

// Reads the text into a default-constructed object, so the parameters have to come from the text.
// Equality is exact: a double such as 2.0 / 3 survives only if enough digits are written, up to
// 17.
template <typename Distribution>
void ExpectTextRoundTrip(const Distribution& d) {
  std::stringstream text;
  text << d;
  Distribution parsed;
  text >> parsed;
  EXPECT_EQ(parsed, d) << text.str();
}

TEST(UniformDistributions, ParametersAndTextForm) {
  // Streams treat int8_t as a character by default, which makes it a special case; the uint64_t
  // maximum below needs all 20 digits.
  ExpectTextRoundTrip(zelk::uniform_int_distribution<int8_t>(-7, 100));
  ExpectTextRoundTrip(zelk::uniform_int_distribution<uint64_t>(3, ~uint64_t{0}));
  ExpectTextRoundTrip(zelk::uniform_real_distribution<double>(0.1, 2.0 / 3));
  ExpectTextRoundTrip(zelk::bernoulli_distribution(1.0 / 3));
  zelk::uniform_int_distribution<int> d(2, 9);
  EXPECT_EQ(d.a(), 2);
  EXPECT_EQ(d.b(), 9);
  EXPECT_EQ((d.min)(), 2);
  EXPECT_EQ((d.max)(), 9);
  zelk::uniform_int_distribution<int>::param_type p(0, 1);
  Engine gen(9);
  // Parameters passed with the call apply to that draw alone. A result of at most 1 shows that p
  // was used, since d itself still starts at 2.
  EXPECT_LE(d(gen, p), 1);
  d.param(p);
  EXPECT_EQ(d.param(), p);
}

}  // namespace
