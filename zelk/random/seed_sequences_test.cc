/*
 * Checks that seed sequences give back what they were built from and that raw generator output
 * becomes evenly filled words. The salted sequence is compared with a std::seed_seq whose output
 * is mixed with the salt by hand, and two equally seeded engines must yield the same seed words.
 * Generators with awkward ranges then go through FastUniformBits, whose results are compared with
 * hand-worked values or counted bit by bit.
 */
#include "zelk/random/seed_sequences.h"

#include <cstdint>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/random/internal/fast_uniform_bits.h"
#include "zelk/random/internal/seed_material.h"

namespace {

using zelk::random_internal::FastUniformBits;
using zelk::random_internal::Span;

TEST(SaltedSeedSeq, IsTheInnerSequenceWithTheSaltMixedIn) {
  const std::vector<uint32_t> seed = {1, 2, 3, 0xFFFFFFFF};
  zelk::SeedSeq salted(seed.begin(), seed.end());
  std::seed_seq plain(seed.begin(), seed.end());
  std::vector<uint32_t> got(10), expected(10);
  salted.generate(got.begin(), got.end());
  plain.generate(expected.begin(), expected.end());
  // The comparison holds only if this call returns the salt that generate() mixed in, so the salt
  // must stay constant within the process.
  const auto salt = zelk::random_internal::GetSaltMaterial();
  ASSERT_TRUE(salt.has_value());
  const uint32_t salt_word = *salt;
  zelk::random_internal::MixIntoSeedMaterial(Span<const uint32_t>(&salt_word, 1),
                                             Span<uint32_t>(expected));
  EXPECT_EQ(got, expected);

  EXPECT_EQ(salted.size(), 4u);
  std::vector<uint32_t> param(4);
  salted.param(param.begin());
  EXPECT_EQ(param, seed);
  // The move must carry the seed words along: the output depends on them and the salt alone, so
  // the new owner repeats the same ten words.
  zelk::SeedSeq moved = std::move(salted);
  std::vector<uint32_t> again(10);
  moved.generate(again.begin(), again.end());
  EXPECT_EQ(again, got);
}

TEST(CreateSeedSeqFrom, IsReproducibleFromASeededGenerator) {
  std::mt19937_64 a(5), b(5);
  zelk::SeedSeq sa = zelk::CreateSeedSeqFrom(&a);
  zelk::SeedSeq sb = zelk::CreateSeedSeqFrom(&b);
  std::vector<uint32_t> wa(8), wb(8);
  sa.param(wa.begin());
  sb.param(wb.begin());
  EXPECT_EQ(wa, wb);
  EXPECT_EQ(sa.size(), 8u);
}

// Counts 0, 1, ..., 5, 0, ...: a range of six values, of which the
// composition may use only 0 to 3 (two bits).
struct SixValues {
  using result_type = uint8_t;
  // The minimum is not zero, so it has to be subtracted before any bits are used: 10, 11, 12, 13
  // count as 0, 1, 2, 3.
  static constexpr uint8_t(min)() { return 10; }
  static constexpr uint8_t(max)() { return 15; }
  uint8_t next = 0;
  uint8_t operator()() {
    const uint8_t v = next;
    next = static_cast<uint8_t>((next + 1) % 6);
    return static_cast<uint8_t>(v + 10);
  }
};

TEST(FastUniformBits, CombinesWholeBitsAndRejectsTheRest) {
  SixValues g;
  FastUniformBits<uint8_t> bits8;
  // Draws 0, 1, 2, 3 -> 0b11'10'01'00; then 4 and 5 are rejected.
  EXPECT_EQ(bits8(g), 0xE4);
  // The first call stopped with next at 4, so this one rejects 4 and 5, wraps to 0 and sees the
  // same four draws.
  EXPECT_EQ(bits8(g), 0xE4);
  FastUniformBits<uint16_t> bits16;
  g.next = 0;
  EXPECT_EQ(bits16(g), 0xE4E4);
}

TEST(FastUniformBits, FillsEveryBitFromNarrowGenerators) {
  std::minstd_rand narrow(1);  // 1 .. 2^31 - 2: 30 whole bits per call
  std::mt19937 exact32(1);
  FastUniformBits<uint64_t> bits;
  int ones_narrow[64] = {}, ones_exact[64] = {};
  constexpr int kDraws = 4000;
  for (int i = 0; i < kDraws; ++i) {
    // Filling 64 bits takes at least three 30-bit calls of narrow but just two 32-bit calls of
    // exact32, so uneven and even splits are both covered.
    const uint64_t a = bits(narrow), b = bits(exact32);
    for (int k = 0; k < 64; ++k) {
      ones_narrow[k] += (a >> k) & 1;
      ones_exact[k] += (b >> k) & 1;
    }
  }
  // Each bit is set in half the draws, within 5 standard deviations (~158).
  for (int k = 0; k < 64; ++k) {
    EXPECT_NEAR(ones_narrow[k], kDraws / 2, 160) << "bit " << k;
    EXPECT_NEAR(ones_exact[k], kDraws / 2, 160) << "bit " << k;
  }
}

}  // namespace
