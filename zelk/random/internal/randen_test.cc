/*
 * Checks that Randen matches direct calls to RandenSlow, and that randen_engine turns the sponge
 * state into its output stream. Engine equality covers both state and position, so it serves to
 * compare seeding, discarding and text round trips. The typed tests run for four output widths,
 * which place the same number of calls differently within a sponge step: 30 outputs for uint64_t,
 * 240 for uint8_t.
 */
#include "zelk/random/internal/randen.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>

#include "gtest/gtest.h"
#include "zelk/random/internal/randen_engine.h"
#include "zelk/random/internal/randen_slow.h"

namespace {

using zelk::random_internal::Randen;
using zelk::random_internal::randen_engine;
using zelk::random_internal::RandenSlow;

// Bytes 16 to 23 of the all-zero state after one step, 8d 02 b1 9e bb 2a 6b 30, read as a
// little-endian word.
constexpr uint64_t kEngineZeroFirstOutput = 0x306B2ABB9EB1028Dull;

TEST(Randen, ForwardsToThePortableImplementation) {
  alignas(16) unsigned char a[256], b[256];
  unsigned char seed[240];
  // A nonzero starting capacity makes its XOR into the result visible.
  for (int i = 0; i < 256; ++i) a[i] = b[i] = static_cast<unsigned char>(i * 31);
  for (int i = 0; i < 240; ++i) seed[i] = static_cast<unsigned char>(i);
  Randen randen;
  randen.Absorb(seed, a);
  randen.Generate(a);
  RandenSlow::Absorb(seed, b);
  RandenSlow::Generate(RandenSlow::GetKeys(), b);
  EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
}

TEST(RandenEngine, OutputIsTheOuterStateOfEachSpongeStep) {
  randen_engine<uint64_t> engine(0);
  alignas(16) unsigned char state[256] = {};
  for (int step = 0; step < 3; ++step) {
    RandenSlow::Generate(RandenSlow::GetKeys(), state);
    // Words 0 and 1 are the 16 capacity bytes, so each step gives 30 outputs.
    for (int i = 2; i < 32; ++i) {
      uint64_t expected;
      std::memcpy(&expected, state + 8 * i, 8);  // little-endian hosts
      ASSERT_EQ(engine(), expected) << "step " << step << " word " << i;
    }
  }
}

template <typename T>
class RandenEngineTyped : public testing::Test {};
using ResultTypes = testing::Types<uint8_t, uint16_t, uint32_t, uint64_t>;
TYPED_TEST_SUITE(RandenEngineTyped, ResultTypes);

TYPED_TEST(RandenEngineTyped, SatisfiesTheEngineRequirements) {
  using E = randen_engine<TypeParam>;
  E a(7), b(7), c(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  std::seed_seq seq{1, 2, 3};
  E d(seq);
  std::seed_seq seq2{1, 2, 3};
  c.seed(seq2);
  EXPECT_EQ(c, d) << "seeding replaces the whole state";
  // discard(n) equals n calls, also across sponge steps.
  for (unsigned n : {0u, 1u, 29u, 30u, 31u, 500u}) {
    // For uint64_t, 29, 30 and 31 fall just before, at and just after the end of a step.
    E x(3), y(3);
    x.discard(n);
    for (unsigned i = 0; i < n; ++i) y();
    EXPECT_EQ(x, y) << n;
    EXPECT_EQ(x(), y());
  }
  // The text form round-trips mid-block.
  a.discard(5);
  std::stringstream text;
  text << a;
  E restored;
  text >> restored;
  EXPECT_FALSE(text.fail());
  EXPECT_EQ(restored, a);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(restored(), a());
  // The fourth read fails; operator>> parses into a temporary, so the target keeps its state.
  std::stringstream bad("1 2 3");
  E untouched(9), reference(9);
  bad >> untouched;
  EXPECT_TRUE(bad.fail());
  EXPECT_EQ(untouched, reference);
  EXPECT_EQ((E::min)(), 0u);
  EXPECT_EQ((E::max)(), static_cast<TypeParam>(~TypeParam{0}));
}

TEST(RandenEngine, SeedValueSelectsTheStream) {
  randen_engine<uint32_t> a, b(0), c(1);
  EXPECT_EQ(a, b);
  EXPECT_NE(a(), c());
  // Pinned first outputs of engine(0), so streams stay reproducible.
  randen_engine<uint64_t> pinned(0);
  const uint64_t first = pinned();
  EXPECT_EQ(first, kEngineZeroFirstOutput);
}

}  // namespace
