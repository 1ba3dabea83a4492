/*
 * Tests the generator from seeding to output: fresh and repeatable construction, use with standard
 * algorithms and distributions, byte frequencies, and access through a reference wrapper.
 * Repeatability is checked by running two equally seeded generators in step, not against stored
 * values. The frequency checks use fixed seeds, so a given sample size gives the same verdict each
 * run.
 */
#include "zelk/random/random.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/random/bit_gen_ref.h"
#include "zelk/random/internal/frequency_test.h"

namespace {

using zelk_random_testing::FrequencyPValue;
using zelk_random_testing::kPValueFloor;

TEST(BitGen, DefaultGeneratorsAreFreshlySeeded) {
  zelk::BitGen a, b;
  EXPECT_NE(a, b);
  EXPECT_NE(a(), b());
  static_assert((zelk::BitGen::min)() == 0, "");
  static_assert((zelk::BitGen::max)() == ~uint64_t{0}, "");
  static_assert(!std::is_copy_constructible<zelk::BitGen>::value, "");
  zelk::BitGen moved = std::move(a);
  (void)moved();
}

TEST(BitGen, SeedSequencesMakeItReproducible) {
  std::seed_seq s1{1, 2, 3}, s2{1, 2, 3}, s3{1, 2, 4};
  zelk::BitGen a(s1), b(s2), c(s3);
  EXPECT_EQ(a, b);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a(), b());
  // Skipping 1000 values must leave the same state as drawing them, so the generators compare
  // equal again.
  a.discard(1000);
  for (int i = 0; i < 1000; ++i) b();
  EXPECT_EQ(a, b);
  EXPECT_NE(a(), c());
  // Child generators from a seeded parent are reproducible too.
  zelk::BitGen p1(std::seed_seq{9}), p2(std::seed_seq{9});
  // Both parents stand at the same position, so the children get equal material. The per-process
  // salt is the same for both too, but the children's values would differ in another process.
  zelk::SeedSeq c1 = zelk::CreateSeedSeqFrom(&p1);
  zelk::SeedSeq c2 = zelk::CreateSeedSeqFrom(&p2);
  zelk::BitGen g1(c1), g2(c2);
  EXPECT_EQ(g1(), g2());
}

TEST(BitGen, WorksWithTheStandardLibrary) {
  zelk::BitGen gen(std::seed_seq{5});
  std::vector<int> v(100);
  std::iota(v.begin(), v.end(), 0);
  std::shuffle(v.begin(), v.end(), gen);
  EXPECT_FALSE(std::is_sorted(v.begin(), v.end()));
  std::sort(v.begin(), v.end());
  EXPECT_EQ(v.front(), 0);
  EXPECT_EQ(v.back(), 99);
  std::normal_distribution<double> normal;
  (void)normal(gen);
  EXPECT_GE(zelk::Uniform(gen, 0, 10), 0);
  EXPECT_LE(zelk::Gaussian(gen, 0.0, 1.0), 100.0);
}

// Every byte value of the output is equally likely, and so is every pair
// of consecutive bytes.
TEST(BitGen, OutputBytesAreUniform) {
  zelk::BitGen gen(std::seed_seq{6});
  std::vector<double> singles(256, 0), pairs(65536, 0);
  // With 150000 words, each byte value is expected about 4688 times and each pair about 9 times.
  // Pairs are the four non-overlapping 16-bit pieces of a word.
  const long long words = zelk_testing::SweepCount(150000, 3000000);
  for (long long i = 0; i < words; ++i) {
    const uint64_t w = gen();
    for (int b = 0; b < 8; ++b) singles[(w >> (8 * b)) & 0xFF] += 1;
    for (int b = 0; b < 4; ++b) pairs[(w >> (16 * b)) & 0xFFFF] += 1;
  }
  EXPECT_GT(FrequencyPValue(singles, std::vector<double>(256, 1 / 256.0)), kPValueFloor);
  EXPECT_GT(FrequencyPValue(pairs, std::vector<double>(65536, 1 / 65536.0)), kPValueFloor);
}

// Taking the wrapper by value lets callers pass any generator it converts from, such as the narrow
// one below.
int RollDie(zelk::BitGenRef gen) { return zelk::Uniform(zelk::IntervalClosed, gen, 1, 6); }

TEST(BitGenRef, DrawsFromTheReferencedGenerator) {
  zelk::BitGen a(std::seed_seq{7}), b(std::seed_seq{7});
  zelk::BitGenRef ref(a);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(ref(), b());
  EXPECT_EQ(a, b) << "the reference advanced the generator itself";
  // A narrow generator still gives 64 uniform bits per call.
  std::minstd_rand narrow(3);
  zelk::BitGenRef narrow_ref(narrow);
  uint64_t ored = 0;
  for (int i = 0; i < 64; ++i) ored |= narrow_ref();
  // This engine yields less than 31 bits per call, so the high bits would stay zero if its output
  // were passed on unwidened. With uniform bits, a given bit stays clear through 64 draws with
  // chance 2^-64.
  EXPECT_EQ(ored, ~uint64_t{0});
  std::vector<double> counts(6, 0);
  // Rolls of 1 to 6 map to slots 0 to 5.
  for (int i = 0; i < 6000; ++i) counts[RollDie(narrow) - 1] += 1;
  EXPECT_GT(FrequencyPValue(counts, std::vector<double>(6, 1 / 6.0)), kPValueFloor);
  zelk::BitGenRef copy = ref;
  (void)copy();
}

}  // namespace
