/*
 * Checks the checksum functions, the engines and the copying variants against references that
 * share no code with them. A bit-at-a-time loop serves as the reference for data, and
 * square-and-multiply arithmetic for zero extension at lengths no buffer could hold. The bitwise
 * loop is itself pinned to published vectors, so the random comparisons that use it rest on known
 * answers. Each randomized test seeds its own generator from the shared test seed plus a different
 * offset, so its input does not depend on which other tests ran.
 */
#include "zelk/crc/crc32c.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/crc/internal/cpu_detect.h"
#include "zelk/crc/internal/crc.h"
#include "zelk/crc/internal/crc_internal.h"
#include "zelk/crc/internal/crc_memcpy.h"

#if defined(ZELK_TEST_HAVE_ISAL)
#include <isa-l/crc.h>
#endif

namespace {

using zelk::crc32c_t;
// Reflected form: bit 31 is the coefficient of x^0 and the x^32 term is implicit. The helpers
// below therefore shift right to multiply by x.
constexpr uint32_t kPoly = 0x82F63B78;

// The definition: one bit at a time, with the customary inversions.
crc32c_t BitwiseCrc(crc32c_t initial, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t c = ~static_cast<uint32_t>(initial);
  for (size_t i = 0; i < n; ++i) {
    // The byte enters at the low end, where the highest degrees sit. Each of the eight steps
    // multiplies by x, and a 1 leaving at bit 0 is an x^32 term that is folded back by XORing in
    // the polynomial.
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
  }
  return crc32c_t{~c};
}

// Independent modular arithmetic for the zero-extension oracle: a * b and
// x^e modulo the polynomial, reflected, by square-and-multiply.
uint32_t MulMod(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  // Walks a from x^0 at bit 31 upwards while b is multiplied by x each round, so b always matches
  // the degree being tested. With a = 0x40000000, which is x, only the second round adds to the
  // product, and it adds b times x.
  for (int i = 0; i < 32; ++i) {
    if (a & (0x80000000u >> i)) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kPoly : b >> 1;
  }
  return product;
}
uint32_t PowX(uint64_t e) {
  uint32_t result = 0x80000000u, base = 0x40000000u;  // 1 and x
  // One squaring per bit of e. For e = 5 (binary 101) the result picks up x, skips x^2 and picks
  // up x^4; for e = 0 the loop never runs and the result is 1.
  for (; e != 0; e >>= 1, base = MulMod(base, base)) {
    if (e & 1) result = MulMod(result, base);
  }
  return result;
}
// The checksum of data with checksum `crc` followed by n zero bytes.
crc32c_t ZeroExtendOracle(crc32c_t crc, uint64_t n) {
  // Works on the inverted checksum, because the register is what gets multiplied. The product 8 *
  // n must fit in 64 bits, so n has to stay below 2^61.
  return crc32c_t{~MulMod(~static_cast<uint32_t>(crc), PowX(8 * n))};
}

std::string RandomBytes(std::mt19937_64& rng, size_t n) {
  std::string s(n, '\0');
  // One generator draw per byte, of which the low eight bits are kept.
  for (auto& ch : s) ch = static_cast<char>(rng());
  return s;
}

TEST(Crc32c, Rfc3720Vectors) {
  std::string zeros(32, '\0'), ones(32, '\xff'), up(32, '\0'), down(32, '\0');
  for (int i = 0; i < 32; ++i) {
    up[i] = static_cast<char>(i);
    down[i] = static_cast<char>(31 - i);
  }
  const struct {
    std::string data;
    uint32_t crc;
  } kCases[] = {
      {"", 0},          {"123456789", 0xE3069283}, {zeros, 0x8A9136AA}, {ones, 0x62A8AB43},
      {up, 0x46DD794E}, {down, 0x113FDB5C},
  };
  for (const auto& c : kCases) {
    // Library and reference are both held to the vectors. Otherwise an error common to the two
    // would go unnoticed in the tests that compare only one with the other.
    EXPECT_EQ(zelk::ComputeCrc32c(c.data), crc32c_t{c.crc}) << c.data.size();
    EXPECT_EQ(BitwiseCrc(crc32c_t{0}, c.data.data(), c.data.size()), crc32c_t{c.crc});
  }
}

TEST(Crc32c, TypeAndText) {
  // is_convertible looks at implicit conversions only, so these hold although the explicit casts
  // used below compile.
  static_assert(!std::is_convertible<uint32_t, crc32c_t>::value, "");
  static_assert(!std::is_convertible<crc32c_t, uint32_t>::value, "");
  constexpr crc32c_t a{0xE3069283};
  static_assert(static_cast<uint32_t>(a) == 0xE3069283, "");
  static_assert(a == crc32c_t{0xE3069283} && a != crc32c_t{0}, "");
  EXPECT_EQ(crc32c_t{}, crc32c_t{0});
  std::ostringstream os;
  // The small value checks that leading zeros are printed, giving eight digits for 0x1a as well.
  os << a << " " << crc32c_t{0x1a};
  EXPECT_EQ(os.str(), "e3069283 0000001a");
  EXPECT_EQ(zelk::Crc32cToHex(crc32c_t{0xFFFFFFFF}), "ffffffff");
}

// Every alignment and every length through the prologue, the 64-, 16- and
// 4-byte stages and the tail, from a non-zero starting checksum as well.
TEST(Crc32c, MatchesBitwiseAtEveryAlignmentAndLength) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  // The 8 spare bytes leave room for the largest start: alignment 7 plus length 600 ends at 607 of
  // 608.
  const std::string buffer = RandomBytes(rng, 600 + 8);
  for (size_t align = 0; align < 8; ++align) {
    for (size_t n = 0; n <= 600; ++n) {
      std::string_view data(buffer.data() + align, n);
      ASSERT_EQ(zelk::ComputeCrc32c(data), BitwiseCrc(crc32c_t{0}, data.data(), n))
          << "align " << align << " length " << n;
      ASSERT_EQ(zelk::ExtendCrc32c(crc32c_t{0x12345678}, data),
                BitwiseCrc(crc32c_t{0x12345678}, data.data(), n));
    }
  }
}

TEST(Crc32c, LargeRandomBuffersAndSplits) {
  std::mt19937_64 rng(zelk_testing::TestSeed() + 1);
  const int count = static_cast<int>(zelk_testing::SweepCount(12, 300));
  for (int i = 0; i < count; ++i) {
    // The length can come out as 0, which is why the split below tests for it before taking a
    // remainder by n.
    const size_t n = rng() % (zelk_testing::LongTests() ? (4u << 20) : (256u << 10));
    const std::string data = RandomBytes(rng, n);
    const crc32c_t expected = BitwiseCrc(crc32c_t{0}, data.data(), n);
    ASSERT_EQ(zelk::ComputeCrc32c(data), expected) << n;
    // For non-empty data the split is below n, so the first part may be empty but the second never
    // is.
    const size_t split = n == 0 ? 0 : rng() % n;
    const std::string_view view(data);
    EXPECT_EQ(zelk::ExtendCrc32c(zelk::ComputeCrc32c(view.substr(0, split)), view.substr(split)),
              expected);
  }
}

#if defined(ZELK_TEST_HAVE_ISAL)
constexpr bool kHaveIsal = true;
uint32_t IsalCrc(const std::string& s) {
  // ISA-L works on the raw register: the inversions are the caller's.
  return ~crc32_iscsi(reinterpret_cast<unsigned char*>(const_cast<char*>(s.data())),
                      static_cast<int>(s.size()), 0xFFFFFFFFu);
}
#else
constexpr bool kHaveIsal = false;
uint32_t IsalCrc(const std::string&) { return 0; }
#endif

TEST(Crc32c, AgreesWithIsal) {
  if (!kHaveIsal) GTEST_SKIP() << "ISA-L not found";
  // Confirms the inversions in the wrapper on a known vector before any random comparison relies
  // on them.
  ASSERT_EQ(IsalCrc("123456789"), 0xE3069283u);
  std::mt19937_64 rng(zelk_testing::TestSeed() + 2);
  const int count = static_cast<int>(zelk_testing::SweepCount(2000, 100000));
  for (int i = 0; i < count; ++i) {
    // The first 1000 rounds take each length from 0 to 999 in turn; later ones draw lengths up to
    // 69999.
    const size_t n = i < 1000 ? static_cast<size_t>(i) : rng() % 70000;
    const std::string data = RandomBytes(rng, n);
    ASSERT_EQ(static_cast<uint32_t>(zelk::ComputeCrc32c(data)), IsalCrc(data)) << n;
  }
}

// Accelerated engines (where the processor has one) must give the portable
// engine's results, whether or not this build selects them.
TEST(Crc32c, EnginesAgreeWithPortableEngine) {
  auto portable = std::make_unique<zelk::crc_internal::CRC32>();
  // The constructor alone is not enough here: Extend and ExtendByZeroes read tables that this call
  // fills.
  portable->InitTables();
  // Holds borrowed pointers. Entry 0 is the engine this build selected, and the rest belong to the
  // accelerated list, which has to outlive the loop.
  std::vector<const zelk::crc_internal::CRC*> engines = {zelk::crc_internal::CRC::Crc32c()};
  auto accelerated = zelk::crc_internal::NewCRC32AcceleratedX86ARMCombinedAll();
  for (const auto& e : accelerated) engines.push_back(e.get());

  std::mt19937_64 rng(zelk_testing::TestSeed() + 3);
  const std::string buffer = RandomBytes(rng, 1 << 17);
  const int count = static_cast<int>(zelk_testing::SweepCount(3000, 100000));
  for (int i = 0; i < count; ++i) {
    const size_t offset = rng() % 64;
    // Both branches stay inside the buffer: the sequential lengths end at 2047, far below its
    // 131072 bytes, and the random ones are less than what remains after the offset.
    const size_t n = i < 2048 ? static_cast<size_t>(i) : rng() % (buffer.size() - offset);
    const uint32_t initial = static_cast<uint32_t>(rng());
    // Engines take the raw register, so no inversion is applied and any 32-bit start value will
    // do.
    uint32_t want = initial;
    portable->Extend(&want, buffer.data() + offset, n);
    for (size_t e = 0; e < engines.size(); ++e) {
      uint32_t got = initial;
      engines[e]->Extend(&got, buffer.data() + offset, n);
      ASSERT_EQ(got, want) << "engine " << e << " offset " << offset << " length " << n;
      // Starts again from the initial register, so that an error in zero extension is not mixed up
      // with one in Extend.
      got = initial;
      engines[e]->ExtendByZeroes(&got, n);
      uint32_t zeros_want = initial;
      portable->ExtendByZeroes(&zeros_want, n);
      ASSERT_EQ(got, zeros_want);
    }
  }
}

TEST(Crc32c, ExtendByZeroesMatchesZeroBytes) {
  const std::string zeros(70000, '\0');
  std::mt19937_64 rng(zelk_testing::TestSeed() + 4);
  // The portable engine consumes the length four bits at a time and skips zero nibbles. 15 uses
  // the last entry of the first nibble, 16 only the second nibble, 17 both, and 65536 only the
  // fifth.
  for (size_t n : {0, 1, 2, 3, 4, 15, 16, 17, 255, 256, 4095, 4096, 65536, 69999}) {
    const crc32c_t start{static_cast<uint32_t>(rng())};
    EXPECT_EQ(zelk::ExtendCrc32cByZeroes(start, n),
              zelk::ExtendCrc32c(start, std::string_view(zeros.data(), n)))
        << n;
  }
}

// Zero extension and its inverse at lengths far beyond any buffer, against
// square-and-multiply arithmetic.
TEST(Crc32c, ExtendAndUnextendByZeroesAtAnyLength) {
  // 0xFFFFFFFF has eight nibbles of 15, while 0x100000000 has a single non-zero nibble above 32
  // bits. The last entry, 2^61 - 1, is the largest length whose bit count the oracle can hold.
  std::vector<uint64_t> lengths = {0,
                                   1,
                                   15,
                                   16,
                                   255,
                                   256,
                                   0xFFFFFFFFull,
                                   0x100000000ull,
                                   (1ull << 40) + 3,
                                   0xFFFFFFFFFFFFFFFFull >> 3};
  std::mt19937_64 rng(zelk_testing::TestSeed() + 5);
  const int count = static_cast<int>(zelk_testing::SweepCount(300, 30000));
  // Shifting by 3 to 63 bits spreads the lengths over all magnitudes while keeping them below the
  // oracle's limit of 2^61.
  for (int i = 0; i < count; ++i) lengths.push_back(rng() >> (3 + rng() % 61));
  for (uint64_t length : lengths) {
    if (length > SIZE_MAX) continue;  // 32-bit size_t
    const size_t n = static_cast<size_t>(length);
    const crc32c_t c{static_cast<uint32_t>(rng())};
    const crc32c_t extended = zelk::ExtendCrc32cByZeroes(c, n);
    ASSERT_EQ(extended, ZeroExtendOracle(c, n)) << n;
    ASSERT_EQ(zelk::crc_internal::UnextendCrc32cByZeroes(extended, n), c) << n;
    // The inverse is also tried first, on a checksum that need not come from data ending in zeros.
    // Both orders must return c, since each direction is a one-to-one map on 32-bit values.
    ASSERT_EQ(zelk::ExtendCrc32cByZeroes(zelk::crc_internal::UnextendCrc32cByZeroes(c, n), n), c)
        << n;
  }
}

TEST(Crc32c, ConcatAndRemovePrefixAndSuffix) {
  std::mt19937_64 rng(zelk_testing::TestSeed() + 6);
  const std::string data = RandomBytes(rng, 5000);
  const std::string_view all(data);
  // Pairs of len(A) and len(B), including empty parts on either side. Each pair must add up to at
  // most the 5000 bytes of data; the last one uses them all.
  const size_t kSizes[][2] = {{0, 0}, {0, 1},    {1, 0},    {0, 4999},  {4999, 0},
                              {1, 1}, {17, 300}, {300, 17}, {64, 4096}, {2500, 2500}};
  for (const crc32c_t seed : {crc32c_t{0}, crc32c_t{0xDEADBEEF}}) {
    for (const auto& size : kSizes) {
      const std::string_view a = all.substr(0, size[0]);
      const std::string_view b = all.substr(size[0], size[1]);
      // crc(A) may itself extend a checksum; crc(B) always starts from 0.
      const crc32c_t crc_a = zelk::ExtendCrc32c(seed, a);
      const crc32c_t crc_b = zelk::ComputeCrc32c(b);
      // A and B are adjacent in the buffer, so one pass over both gives the expected value without
      // using the algebra under test.
      const crc32c_t crc_ab = zelk::ExtendCrc32c(seed, all.substr(0, a.size() + b.size()));
      EXPECT_EQ(zelk::ConcatCrc32c(crc_a, crc_b, b.size()), crc_ab);
      EXPECT_EQ(zelk::RemoveCrc32cPrefix(crc_a, crc_ab, b.size()), crc_b);
      EXPECT_EQ(zelk::RemoveCrc32cSuffix(crc_ab, crc_b, b.size()), crc_a);
    }
  }
}

TEST(Crc32c, ScrambleIsABijection) {
  const auto* engine = zelk::crc_internal::CRC::Crc32c();
  std::mt19937_64 rng(zelk_testing::TestSeed() + 7);
  for (int i = 0; i < 1000; ++i) {
    // The first two values are the extremes: 0, and 1 negated in unsigned arithmetic, which wraps
    // to 0xFFFFFFFF.
    const uint32_t v = i < 2 ? -static_cast<uint32_t>(i) : static_cast<uint32_t>(rng());
    uint32_t s = v;
    engine->Scramble(&s);
    EXPECT_NE(s, v);
    EXPECT_EQ(zelk::crc_internal::ScrambleCrc32c(crc32c_t{v}), crc32c_t{s});
    // Getting v back for every value tried shows that scrambling loses no information about it.
    engine->Unscramble(&s);
    EXPECT_EQ(s, v);
  }
}

// Copies land byte for byte and the checksum is that of the source, at the
// chunk boundaries and at odd destination alignments, for every engine.
TEST(MemcpyCrc32c, CopiesAndChecksums) {
  using zelk::crc_internal::CrcMemcpy;
  using zelk::crc_internal::CrcMemcpyEngine;
  std::vector<std::unique_ptr<CrcMemcpyEngine>> engines;
  engines.push_back(CrcMemcpy::GetTestEngine(3, 0));
  // Constructed directly, so these engines run whatever the library's own selection would pick.
  engines.push_back(std::make_unique<zelk::crc_internal::CrcNonTemporalMemcpyEngine>());
  engines.push_back(std::make_unique<zelk::crc_internal::CrcNonTemporalMemcpyAVXEngine>());

  std::mt19937_64 rng(zelk_testing::TestSeed() + 8);
  const std::string src = RandomBytes(rng, 40000);
  // The spare 64 bytes cover the largest offset, 31, and the guard byte that is read just past the
  // copy.
  std::vector<char> dst(40000 + 64);
  for (size_t n : {0, 1, 63, 64, 65, 200, 8191, 8192, 8193, 16384, 16385, 40000 - 7}) {
    for (size_t offset : {0, 1, 7, 31}) {
      const crc32c_t seed{static_cast<uint32_t>(rng())};
      // Taken from the source by the plain extension path, so a copy that checksums the wrong
      // bytes cannot agree with it by construction.
      const crc32c_t want = zelk::ExtendCrc32c(seed, std::string_view(src.data(), n));
      const auto check = [&](crc32c_t got, const char* who) {
        EXPECT_EQ(got, want) << who << " length " << n << " offset " << offset;
        EXPECT_EQ(std::memcmp(dst.data() + offset, src.data(), n), 0) << who;
        // The fill value acts as a guard on both sides of the copy. At offset 0 there is no byte
        // in front to look at.
        EXPECT_EQ(dst[offset + n], '\x5a') << who << ": wrote past the end";
        EXPECT_TRUE(offset == 0 || dst[offset - 1] == '\x5a') << who;
      };
      // Has to run before each copy: the previous one left the right bytes in place, and they
      // would hide an engine that wrote nothing.
      const auto reset = [&] { std::fill(dst.begin(), dst.end(), '\x5a'); };
      reset();
      check(zelk::MemcpyCrc32c(dst.data() + offset, src.data(), n, seed), "MemcpyCrc32c");
      reset();
      check(CrcMemcpy::CrcAndCopy(dst.data() + offset, src.data(), n, seed, true),
            "non-temporal CrcAndCopy");
      for (const auto& engine : engines) {
        reset();
        check(engine->Compute(dst.data() + offset, src.data(), n, seed), "engine");
      }
    }
  }
  // With length 0 null pointers are accepted, and the default initial checksum comes back.
  EXPECT_EQ(zelk::MemcpyCrc32c(nullptr, nullptr, 0), crc32c_t{0});
}

TEST(CpuDetect, ReportsNothingWithoutHardwareCrc) {
  using zelk::crc_internal::CpuType;
  // With hardware CRC enabled the vendor depends on the machine, so the call is only made, not
  // compared. The fixed expectations further down apply to builds that leave it off.
  if (ZELK_OPTION_HARDWARE_CRC32C) {
    // The vendor is whatever the processor says; ARM instructions never
    // appear on other processors.
    zelk::crc_internal::GetCpuType();
#if !defined(__arm__) && !defined(__aarch64__)
    EXPECT_FALSE(zelk::crc_internal::SupportsArmCRC32PMULL());
#endif
    return;
  }
  EXPECT_EQ(zelk::crc_internal::GetCpuType(), CpuType::kUnknown);
  EXPECT_FALSE(zelk::crc_internal::SupportsArmCRC32PMULL());
}

}  // namespace
