/*
 * Checks RandenSlow's AES round and sponge step against separate sources: the standard's cipher
 * example, the processor's AES instruction and a plain rewrite of the step. Round and
 * HardwareRound share one signature, so either can drive ReferenceGenerate. Random blocks come
 * from a SplitMix64 stream whose state starts at TestSeed and passes by reference through each
 * draw. On a host without AES instructions the instruction test is skipped and the reference uses
 * Round itself, so there it checks the sponge structure but not the round.
 */
#include "zelk/random/internal/randen_slow.h"

#include <cstdint>
#include <cstring>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/random/internal/randen_round_keys.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using zelk::random_internal::RandenSlow;
using zelk::random_internal::RandenTraits;

struct Block16 {
  unsigned char b[16];
  bool operator==(const Block16& o) const { return std::memcmp(b, o.b, 16) == 0; }
};

std::string Hex(const Block16& x) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : x.b) {
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}

// Needs at least 32 lowercase hexadecimal digits and checks nothing. 'd' gives 13, but 'A' would
// give 65 - 97 + 10 = -22.
Block16 FromHex(const char* hex) {
  Block16 out{};
  for (int i = 0; i < 16; ++i) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    out.b[i] = static_cast<unsigned char>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
  return out;
}

Block16 Round(const Block16& state, const Block16& key) {
  Block16 out;
  RandenSlow::AesRound(state.b, key.b, out.b);
  return out;
}

// The state at the start of rounds 1 to 4 of the AES-128 cipher example of
// FIPS-197, Appendix B, and the round keys of rounds 1 to 3.
TEST(AesRound, MatchesTheStandardsCipherExample) {
  const char* const kStarts[] = {
      "193de3bea0f4e22b9ac68d2ae9f84808", "a49c7ff2689f352b6b5bea43026a5049",
      "aa8f5f0361dde3ef82d24ad26832469a", "486c4eee671d9d0d4de3b138d65f58e7"};
  const char* const kKeys[] = {"a0fafe1788542cb123a339392a6c7605",
                               "f2c295f27a96b9435935807a7359f67f",
                               "3d80477d4716fe3e1e237e446d7a883b"};
  // Each start is the expected output of one round and the input of the next, so three keys need
  // four starts.
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(Hex(Round(FromHex(kStarts[r]), FromHex(kKeys[r]))), kStarts[r + 1])
        << "round " << r + 1;
  }
  // All bytes S(0) = 0x63; MixColumns maps a constant column to itself.
  EXPECT_EQ(Hex(Round(Block16{}, Block16{})), "63636363636363636363636363636363");
}

TEST(AesRound, OutputMayOverwriteInput) {
  Block16 x = FromHex("193de3bea0f4e22b9ac68d2ae9f84808");
  // AesRound builds its result in a local block before storing it, which is what lets block and
  // out be the same.
  RandenSlow::AesRound(x.b, FromHex("a0fafe1788542cb123a339392a6c7605").b, x.b);
  EXPECT_EQ(Hex(x), "a49c7ff2689f352b6b5bea43026a5049");
}

uint64_t SplitMix64(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

Block16 RandomBlock(uint64_t& s) {
  Block16 x;
  // The low half is drawn first. Its bytes follow host order, which does not matter because both
  // sides of a comparison get the same block.
  const uint64_t lo = SplitMix64(s), hi = SplitMix64(s);
  std::memcpy(x.b, &lo, 8);
  std::memcpy(x.b + 8, &hi, 8);
  return x;
}

constexpr char kZeroStateOutputBlock1[] = "8d02b19ebb2a6b304b3a575ddc2e0333";

using RoundFn = Block16 (*)(const Block16&, const Block16&);

#if defined(__x86_64__)
// The target attribute enables the AES intrinsics for this function alone. Call it only after
// HostHasAes() returns true, or the processor may meet an instruction it lacks.
__attribute__((target("aes,sse2"))) Block16 HardwareRound(const Block16& state,
                                                          const Block16& key) {
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.b));
  const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key.b));
  Block16 out;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.b), _mm_aesenc_si128(s, k));
  return out;
}

bool HostHasAes() { return __builtin_cpu_supports("aes"); }
#else
// Keeps the tests compiling on other processors; it is not reached, because HostHasAes() is false
// here.
Block16 HardwareRound(const Block16&, const Block16&) { return Block16{}; }
bool HostHasAes() { return false; }
#endif

TEST(AesRound, MatchesTheHostsAesInstruction) {
  if (!HostHasAes()) GTEST_SKIP() << "no AES instructions on this host";
  uint64_t seed = zelk_testing::TestSeed();
  for (int i = 0; i < 1000000; ++i) {
    const Block16 state = RandomBlock(seed), key = RandomBlock(seed);
    ASSERT_EQ(Hex(Round(state, key)), Hex(HardwareRound(state, key)))
        << "state " << Hex(state) << " key " << Hex(key);
  }
}

// The sponge step written out plainly over a given AES round.
void ReferenceGenerate(RoundFn round, const unsigned char* keys, unsigned char* state) {
  static const int kShuffle[16] = {7, 2, 13, 4, 11, 8, 3, 6, 15, 0, 9, 10, 1, 14, 5, 12};
  Block16 blocks[16];
  std::memcpy(blocks, state, sizeof(blocks));
  const Block16 capacity = blocks[0];
  for (int r = 0; r < 17; ++r) {
    // The two loops visit even = 0, 2, ..., 14, so a round takes 8 keys and 17 rounds take 17 * 8
    // * 16 = 2176 bytes, the whole table.
    for (int b = 0; b < 16; b += 4) {
      for (int even = b; even < b + 4; even += 2) {
        Block16 key;
        std::memcpy(key.b, keys, 16);
        keys += 16;
        // The odd block serves as the second round's key, so it is XORed in last, while the even
        // block stays unchanged.
        blocks[even + 1] = round(round(blocks[even], key), blocks[even + 1]);
      }
    }
    Block16 shuffled[16];
    // Shuffling in place would overwrite blocks still to be read. Old block 0 lands at index 9,
    // since kShuffle[9] is 0.
    for (int i = 0; i < 16; ++i) shuffled[i] = blocks[kShuffle[i]];
    std::memcpy(blocks, shuffled, sizeof(blocks));
  }
  for (int i = 0; i < 16; ++i) blocks[0].b[i] ^= capacity.b[i];
  std::memcpy(state, blocks, sizeof(blocks));
}

TEST(RandenSlow, GenerateMatchesThePlainSpongeStep) {
  const RoundFn oracle = HostHasAes() ? HardwareRound : Round;
  const auto* keys = static_cast<const unsigned char*>(RandenSlow::GetKeys());
  uint64_t seed = zelk_testing::TestSeed();
  for (int trial = 0; trial < 20; ++trial) {
    alignas(16) unsigned char state[256], expected[256];
    for (int i = 0; i < 16; ++i) {
      const Block16 b = RandomBlock(seed);
      std::memcpy(state + 16 * i, b.b, 16);
    }
    std::memcpy(expected, state, sizeof(state));
    RandenSlow::Generate(keys, state);
    ReferenceGenerate(oracle, keys, expected);
    ASSERT_EQ(std::memcmp(state, expected, sizeof(state)), 0) << "trial " << trial;
  }
}

TEST(RandenSlow, GenerateIsDeterministicAndMixesEveryBlock) {
  alignas(16) unsigned char a[256] = {}, b[256] = {};
  RandenSlow::Generate(RandenSlow::GetKeys(), a);
  RandenSlow::Generate(RandenSlow::GetKeys(), b);
  EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
  // A one-bit change anywhere reaches every output block.
  alignas(16) unsigned char c[256] = {};
  c[255] = 1;
  RandenSlow::Generate(RandenSlow::GetKeys(), c);
  for (int block = 0; block < 16; ++block) {
    EXPECT_NE(std::memcmp(a + 16 * block, c + 16 * block, 16), 0) << block;
  }
  // Pinned output of the all-zero state, the same on every host.
  Block16 first_output;
  std::memcpy(first_output.b, a + 16, 16);
  EXPECT_EQ(Hex(first_output), kZeroStateOutputBlock1);
}

TEST(RandenSlow, AbsorbXorsSeedIntoTheOuterPartOnly) {
  alignas(16) unsigned char state[256], seed[240];
  for (int i = 0; i < 256; ++i) state[i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 240; ++i) seed[i] = static_cast<unsigned char>(7 * i + 1);
  RandenSlow::Absorb(seed, state);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(state[i], i);
  for (int i = 16; i < 256; ++i) {
    // For i = 53 the seed byte is 7 * 37 + 1 = 260, stored as 4, and 53 ^ 4 = 49; the cast drops
    // the same high bits here.
    ASSERT_EQ(state[i], static_cast<unsigned char>(i ^ (7 * (i - 16) + 1))) << i;
  }
}

TEST(RandenSlow, KeysAreThePiTable) {
  // Compares addresses, not contents.
  EXPECT_EQ(RandenSlow::GetKeys(), zelk::random_internal::kRandenRoundKeys);
}

}  // namespace
