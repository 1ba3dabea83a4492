/*
 * Checks the conversions between numbers and text in two ways. Fixed tables pin the edge cases:
 * type limits, saturation, prefixes, whitespace and empty input. Seeded random sweeps then compare
 * each result with an independent source, such as printf, std::to_chars, std::from_chars, strtoll
 * or __int128 arithmetic. Thin wrappers turn the buffer writers into functions returning
 * std::string, and both kinds of test go through them. The parser tests compare the stored value
 * as well as the returned flag, because the integer parsers write a defined value even when they
 * fail.
 */
#include "zelk/strings/numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"

namespace {

using zelk::numbers_internal::FastIntToBuffer;
using zelk::numbers_internal::SixDigitsToBuffer;

// Outputs go to heap buffers of exactly the promised size (11 or 20
// characters and a NUL for integers, 13 and a NUL for six digits), so the
// sanitizer build catches any write past it.
template <typename T>
std::string IntText(T v) {
  std::vector<char> buf(sizeof(T) <= 4 ? 12 : 22);
  // The returned pointer must rest on the terminating NUL, not past it, since the text is taken as
  // everything from the buffer start up to that pointer.
  char* end = FastIntToBuffer(v, buf.data());
  EXPECT_EQ(*end, '\0');
  return std::string(buf.data(), end);
}

// Unlike the integer writer, this one returns a length, which leaves out the NUL. The longest text
// is a negative number with a three-digit exponent: "-1.79769e+308" has 13 characters, so 14 bytes
// just hold it.
std::string Six(double d) {
  std::vector<char> buf(14);
  size_t n = SixDigitsToBuffer(d, buf.data());
  EXPECT_EQ(buf[n], '\0');
  return std::string(buf.data(), n);
}

TEST(FastIntToBufferTest, EdgeValues) {
  EXPECT_EQ(IntText(int32_t{0}), "0");
  EXPECT_EQ(IntText(std::numeric_limits<int32_t>::min()), "-2147483648");
  EXPECT_EQ(IntText(std::numeric_limits<int32_t>::max()), "2147483647");
  EXPECT_EQ(IntText(std::numeric_limits<uint32_t>::max()), "4294967295");
  // Values where the digit count or the word size changes: 10^8 is the first nine-digit number,
  // 10^16 the first with seventeen digits, and 4294967296 is 2^32, the first that no longer fits
  // in 32 bits.
  EXPECT_EQ(IntText(uint32_t{100000000}), "100000000");
  EXPECT_EQ(IntText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(IntText(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(IntText(uint64_t{10000000000000000}), "10000000000000000");
  EXPECT_EQ(IntText(uint64_t{4294967296}), "4294967296");
  // Types narrower than int must print as numbers, not as characters.
  EXPECT_EQ(IntText(static_cast<int8_t>(-128)), "-128");
  EXPECT_EQ(IntText(static_cast<unsigned short>(65535)), "65535");
}

TEST(SixDigitsToBufferTest, EdgeValues) {
  // Fixed notation holds for decimal exponents from -4 to 5, so 0.0001 stays as it is while
  // 0.00001 becomes "1e-05". Exact ties go to the even sixth digit: 1000005 drops to 1.00000 and
  // prints "1e+06", 1000015 rises to 1.00002, and 999999.5 carries into the next decade. The sign
  // is kept for zero but dropped for NaN.
  const struct {
    double value;
    const char* text;
  } kCases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {100.0, "100"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {123456, "123456"},
      {1234.5, "1234.5"},
      {0.1, "0.1"},
      {1234567, "1.23457e+06"},
      {123456789, "1.23457e+08"},
      {1e100, "1e+100"},
      {1e300, "1e+300"},
      {999999.5, "1e+06"},
      {std::numeric_limits<double>::max(), "1.79769e+308"},
      {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {1000005, "1e+06"},
      {1000015, "1.00002e+06"},
      {-1234.05, "-1234.05"},
      {12.5, "12.5"},
      {-1.5e-300, "-1.5e-300"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Six(c.value), c.text) << c.value;
}

TEST(SafeStrtoTest, Base10Int32) {
  // The value column matters for failing rows too. Overflow stores the nearest limit, a bad
  // character stores what was read before it ("12a" gives 12), and text without digits stores 0.
  // In "99999999999999999999x" the overflow comes before the 'x', so the limit wins. Whitespace is
  // accepted around the number but not inside it.
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } kCases[] = {
      {" -2147483648 ", true, std::numeric_limits<int32_t>::min()},
      {"\t+2147483647\n", true, std::numeric_limits<int32_t>::max()},
      {"2147483648", false, std::numeric_limits<int32_t>::max()},
      {"-2147483649", false, std::numeric_limits<int32_t>::min()},
      {"99999999999999999999x", false, std::numeric_limits<int32_t>::max()},
      {"12a", false, 12},
      {"-12a", false, -12},
      {"", false, 0},
      {"   ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"1 2", false, 1},
      {"0", true, 0},
      {"-0", true, 0},
      {"007", true, 7},
      {"+-1", false, 0},
  };
  for (const auto& c : kCases) {
    // No row expects 12345, so a parser that returned without writing its output would be caught.
    int32_t v = 12345;
    EXPECT_EQ(zelk::numbers_internal::safe_strto32_base(c.text, &v, 10), c.ok)
        << '"' << c.text << '"';
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
  }
  // A view with a null data pointer and length zero counts as empty text: the call fails and still
  // overwrites the 1 with 0.
  int32_t v = 1;
  EXPECT_FALSE(zelk::numbers_internal::safe_strto32_base(std::string_view(nullptr, 0), &v, 10));
  EXPECT_EQ(v, 0);
}

TEST(SafeStrtoTest, Prefixes) {
  // Base 0 picks the base from the prefix, so "010" is octal 8 and "09" stops at the 9 with 0
  // stored. Base 16 takes "0x" as optional, while base 10 stops at the 'x'. A prefix without
  // digits fails, as do the bases 1 and 37, which lie outside 2 to 36. Letters count in either
  // case: "zz" in base 36 is 35 * 36 + 35 = 1295.
  const struct {
    const char* text;
    int base;
    bool ok;
    int32_t value;
  } kCases[] = {
      {"0x1F", 16, true, 31},
      {"0x1F", 0, true, 31},
      {"1f", 16, true, 31},
      {"-0X1f", 0, true, -31},
      {"0x", 0, false, 0},
      {"0x", 16, false, 0},
      {"010", 0, true, 8},
      {"09", 0, false, 0},
      {"0", 0, true, 0},
      {"-0", 0, true, 0},
      {"12", 0, true, 12},
      {"1", 1, false, 0},
      {"1", 37, false, 0},
      {"zz", 36, true, 1295},
      {"ZZ", 36, true, 1295},
      {"0x10", 10, false, 0},
      {"101", 2, true, 5},
      {"102", 2, false, 2},
      {"0x7fffffff", 0, true, 2147483647},
      {"-0x80000000", 16, true, std::numeric_limits<int32_t>::min()},
      {"0x80000000", 16, false, 2147483647},
  };
  for (const auto& c : kCases) {
    int32_t v = 12345;
    EXPECT_EQ(zelk::numbers_internal::safe_strto32_base(c.text, &v, c.base), c.ok)
        << '"' << c.text << "\" base " << c.base;
    EXPECT_EQ(v, c.value) << '"' << c.text << "\" base " << c.base;
  }
}

TEST(SafeStrtoTest, Unsigned) {
  uint32_t v = 7;
  // The unsigned parsers refuse a minus sign even before zero, and store 0. A plus sign is
  // accepted, as the third call shows.
  EXPECT_FALSE(zelk::numbers_internal::safe_strtou32_base("-0", &v, 10));
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(zelk::numbers_internal::safe_strtou32_base("4294967296", &v, 10));
  EXPECT_EQ(v, 4294967295u);
  EXPECT_TRUE(zelk::numbers_internal::safe_strtou32_base("+4294967295", &v, 10));
  EXPECT_EQ(v, 4294967295u);
  uint64_t w;
  EXPECT_TRUE(zelk::numbers_internal::safe_strtou64_base("0xffffffffffffffff", &w, 0));
  EXPECT_EQ(w, ~uint64_t{0});
  // The narrow outputs start uninitialized, so the checks on them rely on the parser storing a
  // value on failure as well: 256 saturates to 255, and -32769 to -32768 below.
  uint8_t b;
  EXPECT_FALSE(zelk::numbers_internal::safe_strtou8_base("256", &b, 10));
  EXPECT_EQ(b, 255);
  int8_t sb;
  EXPECT_TRUE(zelk::numbers_internal::safe_strto8_base("-128", &sb, 10));
  EXPECT_EQ(sb, -128);
  int16_t s16;
  EXPECT_FALSE(zelk::numbers_internal::safe_strto16_base("-32769", &s16, 10));
  EXPECT_EQ(s16, -32768);
}

TEST(SafeStrtoTest, Wide) {
  zelk::uint128 u;
  EXPECT_TRUE(zelk::SimpleAtoi("340282366920938463463374607431768211455", &u));
  EXPECT_EQ(u, zelk::Uint128Max());
  EXPECT_FALSE(zelk::SimpleAtoi("340282366920938463463374607431768211456", &u));
  EXPECT_EQ(u, zelk::Uint128Max());
  zelk::int128 i;
  EXPECT_TRUE(zelk::SimpleAtoi("-170141183460469231731687303715884105728", &i));
  EXPECT_EQ(i, zelk::Int128Min());
  EXPECT_FALSE(zelk::SimpleAtoi("-170141183460469231731687303715884105729", &i));
  EXPECT_EQ(i, zelk::Int128Min());
  EXPECT_TRUE(zelk::SimpleAtoi("170141183460469231731687303715884105727", &i));
  EXPECT_EQ(i, zelk::Int128Max());
  // One followed by sixteen hex zeros is 2^64, the smallest value that needs the high word, so a
  // carry lost between the halves would show here.
  EXPECT_TRUE(zelk::SimpleHexAtoi("0x10000000000000000", &u));
  EXPECT_EQ(u, zelk::MakeUint128(1, 0));
}

#if defined(ZELK_HAVE_INTRINSIC_INT128)
TEST(SimpleAtoiTest, CompilerInt128) {
  __int128 s;
  EXPECT_TRUE(zelk::SimpleAtoi("-170141183460469231731687303715884105728", &s));
  // The shift is done unsigned because 2^127 does not fit in the signed type; the cast then yields
  // the minimum.
  EXPECT_TRUE(s == static_cast<__int128>(static_cast<unsigned __int128>(1) << 127));
  EXPECT_TRUE(zelk::SimpleAtoi("-12345678901234567890123", &s));
  // An integer literal cannot hold 23 digits, so the expected value is put together as
  // -(12345678901234567890 * 1000) - 123.
  EXPECT_TRUE(s == -static_cast<__int128>(12345678901234567890ull) * 1000 - 123);
  unsigned __int128 u;
  // A one and 32 hex zeros make 2^128, one past the maximum, so the result saturates to all ones.
  EXPECT_FALSE(zelk::SimpleHexAtoi("1" + std::string(32, '0'), &u));
  EXPECT_TRUE(u == ~static_cast<unsigned __int128>(0));
}
#endif

// SimpleAtoi and SimpleHexAtoi pick the parser by width and signedness, so
// long behaves like the 32-bit parser on ILP32 and the 64-bit one on LP64.
TEST(SimpleAtoiTest, EveryIntegerType) {
  long l;
  // 2147483648 is 2^31, one past the 32-bit signed maximum, so success depends on the width of
  // long. The unsigned call below does the same with 2^32.
  EXPECT_EQ(zelk::SimpleAtoi("2147483648", &l), sizeof(long) == 8);
  unsigned long ul;
  EXPECT_EQ(zelk::SimpleAtoi("4294967296", &ul), sizeof(long) == 8);
  long long ll;
  EXPECT_TRUE(zelk::SimpleAtoi("-9223372036854775808", &ll));
  EXPECT_EQ(ll, std::numeric_limits<long long>::min());
  unsigned long long ull;
  EXPECT_TRUE(zelk::SimpleHexAtoi("FFFFFFFFFFFFFFFF", &ull));
  EXPECT_EQ(ull, ~0ull);
  signed char sc;
  EXPECT_TRUE(zelk::SimpleAtoi("-5", &sc));
  EXPECT_EQ(sc, -5);
  unsigned short us;
  EXPECT_FALSE(zelk::SimpleAtoi("65536", &us));
  EXPECT_EQ(us, 65535);
  // Plain char may be signed or unsigned depending on the platform; 100 fits both.
  char c;
  EXPECT_TRUE(zelk::SimpleAtoi("100", &c));
  EXPECT_EQ(c, 100);
  int h;
  EXPECT_TRUE(zelk::SimpleHexAtoi("-7f", &h));
  EXPECT_EQ(h, -127);
}

// SimpleAtoi takes short plain decimal text inline and everything else
// through safe_strto*_base; both routes must agree on the result and on the
// value stored, at every width and at the limits of the inline route.
template <typename T>
void CheckSimpleAtoiAgreesWithParser(std::mt19937_64& rng, long long n) {
  // The order matters: the first sixteen characters must be digits, because the common branch
  // below indexes with rng() % 16. The repeated nines make 9 come up seven times in sixteen, which
  // pushes values towards the limits.
  static const char kChars[] = "0123456789999999-+ x";
  for (long long i = 0; i < n; ++i) {
    std::string text;
    // Lengths run from 0 to 21, so empty text occurs, and so does text longer than the 20 digits
    // of the largest 64-bit value.
    const int length = static_cast<int>(rng() % 22);
    for (int k = 0; k < length; ++k) {
      // Mostly digits, a sign in front now and then, rarely anything else.
      const size_t pick = rng() % 64;
      text.push_back(pick < 60 ? kChars[rng() % 16] : kChars[rng() % (sizeof(kChars) - 1)]);
    }
    // Added on top of whatever was drawn, so a second sign can follow this one and both routes
    // must reject it alike.
    if (rng() % 3 == 0) text.insert(text.begin(), '-');
    // Both outputs start equal, so if just one route stores a value the difference shows unless
    // that value happens to be 1.
    T fast = 1, full = 1;
    const bool fast_ok = zelk::SimpleAtoi(text, &fast);
    const bool full_ok = zelk::numbers_internal::safe_strtoi_base(text, &full, 10);
    // A failed ASSERT leaves only this helper, which has to return void for that; the caller goes
    // on with the next type.
    ASSERT_EQ(fast_ok, full_ok) << '"' << text << '"';
    ASSERT_EQ(fast, full) << '"' << text << '"';
  }
}

TEST(SimpleAtoiTest, AgreesWithTheFullParser) {
  // One generator is passed by reference through all the calls below, so the texts tried for a
  // later type depend on the draws made for the earlier ones. Reordering the calls changes the
  // inputs a given seed produces.
  std::mt19937_64 rng(zelk_testing::TestSeed() + 3);
  const long long n = zelk_testing::SweepCount(20000, 2000000);
  CheckSimpleAtoiAgreesWithParser<signed char>(rng, n);
  CheckSimpleAtoiAgreesWithParser<unsigned char>(rng, n);
  CheckSimpleAtoiAgreesWithParser<char>(rng, n);
  CheckSimpleAtoiAgreesWithParser<short>(rng, n);
  CheckSimpleAtoiAgreesWithParser<unsigned short>(rng, n);
  CheckSimpleAtoiAgreesWithParser<int>(rng, n);
  CheckSimpleAtoiAgreesWithParser<unsigned>(rng, n);
  CheckSimpleAtoiAgreesWithParser<long>(rng, n);
  CheckSimpleAtoiAgreesWithParser<unsigned long>(rng, n);
  CheckSimpleAtoiAgreesWithParser<long long>(rng, n);
  CheckSimpleAtoiAgreesWithParser<unsigned long long>(rng, n);
  struct Case {
    const char* text;
    bool ok;
    long long value;
  };
  // The longest texts the inline route takes, and one digit more.
  for (const Case& c : std::vector<Case>{{"999999999", true, 999999999},
                                         {"-999999999", true, -999999999},
                                         {"2147483647", true, 2147483647},
                                         {"2147483648", false, 2147483647},
                                         {"-2147483648", true, -2147483648LL},
                                         {"-0", true, 0},
                                         {"-", false, 0},
                                         {"", false, 0}}) {
    int v = 1;
    EXPECT_EQ(zelk::SimpleAtoi(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  int8_t i8 = 1;
  EXPECT_FALSE(zelk::SimpleAtoi("-129", &i8));
  EXPECT_EQ(i8, -128);
  // The stored value is -128 in both this call and the one before, so only the returned flag tells
  // an exact minimum from a saturated one.
  EXPECT_TRUE(zelk::SimpleAtoi("-128", &i8));
  EXPECT_EQ(i8, -128);
  uint64_t u64 = 1;
  // Nineteen nines exceed the signed 64-bit maximum but stay below the unsigned one, so this must
  // succeed without saturating.
  EXPECT_TRUE(zelk::SimpleAtoi("9999999999999999999", &u64));
  EXPECT_EQ(u64, 9999999999999999999u);
  int64_t i64 = 1;
  EXPECT_FALSE(zelk::SimpleAtoi("9223372036854775808", &i64));
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::max());
  EXPECT_TRUE(zelk::SimpleAtoi("-9223372036854775808", &i64));
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(zelk::SimpleAtoi("-9223372036854775809", &i64));
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
  unsigned u = 1;
  EXPECT_FALSE(zelk::SimpleAtoi("-1", &u));
  EXPECT_EQ(u, 0u);
}

TEST(SimpleAtobTest, Words) {
  const struct {
    const char* text;
    bool ok;
    // Matching ignores case but takes whole words only, with no trimming: " true", "tru" and
    // "truex" all fail. In failing rows this field merely sets the starting value of the output.
    bool value;
  } kCases[] = {
      {"true", true, true}, {"T", true, true},       {"YES", true, true},     {"y", true, true},
      {"1", true, true},    {"False", true, false},  {"f", true, false},      {"nO", true, false},
      {"N", true, false},   {"0", true, false},      {" true", false, false}, {"2", false, false},
      {"", false, false},   {"truex", false, false}, {"tru", false, false},
  };
  for (const auto& c : kCases) {
    // Starting from the opposite value proves that a success really writes. On failure the output
    // must keep what it had, unlike the integer parsers, which store something either way.
    bool b = !c.value;
    const bool unchanged = b;
    EXPECT_EQ(zelk::SimpleAtob(c.text, &b), c.ok) << c.text;
    EXPECT_EQ(b, c.ok ? c.value : unchanged) << c.text;
  }
}

TEST(SimpleAtobDeathTest, NullOutput) {
  // The statement runs in a child process, so the abort does not end the test run. The message is
  // matched as a regular expression against the child's stderr.
  EXPECT_DEATH((void)zelk::SimpleAtob("true", nullptr),
               "Check out != nullptr failed: Output pointer must not be nullptr.");
}

TEST(HexTablesTest, Contents) {
  EXPECT_STREQ(zelk::numbers_internal::kHexChar, "0123456789abcdef");
  // Two characters for each of 256 byte values, with the entry for i at offset 2 * i: 10 is "0a"
  // at offset 20. This is an ASSERT because the loop below indexes on the strength of that length.
  ASSERT_EQ(std::strlen(zelk::numbers_internal::kHexTable), 512u);
  for (int i = 0; i < 256; ++i) {
    char want[3];
    std::snprintf(want, sizeof(want), "%02x", i);
    EXPECT_EQ(std::string(zelk::numbers_internal::kHexTable + 2 * i, 2), want);
  }
  // There is room for sixteen digits and no NUL, so the string below is built with an explicit
  // length. The leading zero of the input shows that padding is kept.
  char out[16];
  zelk::numbers_internal::FastHexToBufferZeroPad16(0x0123456789abcdefull, out);
  EXPECT_EQ(std::string(out, 16), "0123456789abcdef");
}

// ---------------------------------------------------------------------------
// Oracles: the C library and <charconv>.

std::string GlibcSixDigits(double d) {
  // printf may show the sign of a NaN, while SixDigitsToBuffer writes plain "nan" for either sign,
  // so NaN is settled before the C library is asked.
  if (std::isnan(d)) return "nan";
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%g", d);
  return buf;
}

double FromBits(uint64_t bits) {
  double d;
  // Copying the bytes keeps the exact bit pattern without breaking the aliasing rules, as a
  // pointer cast would.
  std::memcpy(&d, &bits, sizeof(d));
  return d;
}

TEST(SixDigitsToBufferOracleTest, RandomBitPatternsMatchPrintf) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const long long n = zelk_testing::SweepCount(300000, 12000000);
  // Mismatches are reported without stopping, and the loop ends after ten, so one systematic error
  // does not flood the log.
  int failures = 0;
  for (long long i = 0; i < n && failures < 10; ++i) {
    uint64_t bits = rng();
    // Every sixteenth pattern is subnormal, a rare class among random bits.
    if (i % 16 == 0) bits &= 0x800FFFFFFFFFFFFFull;
    const double d = FromBits(bits);
    const std::string want = GlibcSixDigits(d);
    const std::string got = Six(d);
    if (got != want) {
      ++failures;
      ADD_FAILURE() << std::hexfloat << d << ": got " << got << " want " << want;
    }
  }
}

// Values within a few ulps of (n + 1/2) * 10^k, where rounding to six digits
// is decided by the exact comparison, over the whole exponent range.
TEST(SixDigitsToBufferOracleTest, NearTiesMatchPrintf) {
  std::mt19937_64 rng(zelk_testing::TestSeed() + 1);
  const long long n = zelk_testing::SweepCount(30000, 1000000);
  int failures = 0;
  for (long long i = 0; i < n && failures < 10; ++i) {
    // Six random digits followed by a literal 5 give a decimal tie: 123456 with exponent -3
    // becomes "1234565e-3", or 1234.565, halfway between 1234.56 and 1234.57.
    const unsigned digits = 100000 + static_cast<unsigned>(rng() % 900000);
    const int exponent = static_cast<int>(rng() % 630) - 330;
    char text[64];
    std::snprintf(text, sizeof(text), "%u5e%d", digits, exponent);
    const double center = std::strtod(text, nullptr);
    // The smallest exponents underflow to zero, for example 1000005e-330, and leave no tie to look
    // at.
    if (!std::isfinite(center) || center == 0) continue;
    double d = center;
    // Two steps down and then five checks on the way up cover the tie's nearest double and two
    // neighbours on each side, except next to zero, where the walk down stops at 0.
    for (int k = 0; k < 2; ++k) d = std::nextafter(d, 0.0);
    for (int k = 0; k < 5; ++k, d = std::nextafter(d, HUGE_VAL)) {
      const std::string want = GlibcSixDigits(d);
      const std::string got = Six(d);
      if (got != want) {
        ++failures;
        ADD_FAILURE() << text << " step " << k << " (" << std::hexfloat << d << "): got " << got
                      << " want " << want;
      }
    }
  }
  // Where the decimal exponent changes: powers of ten, and 999999.5 * 10^k
  // which rounds up into the next decade.
  for (int k = -330; k <= 310; ++k) {
    // The second form is a tie that carries into the next decade; the third lies just under such a
    // tie and must stay at 9.99999.
    for (const char* format : {"1e%d", "9999995e%d", "99999949999e%d"}) {
      char text[32];
      std::snprintf(text, sizeof(text), format, k);
      double d = std::strtod(text, nullptr);
      if (!std::isfinite(d) || d == 0) continue;
      for (int step = 0; step < 3; ++step) d = std::nextafter(d, 0.0);
      for (int step = 0; step < 7; ++step, d = std::nextafter(d, HUGE_VAL)) {
        ASSERT_EQ(Six(d), GlibcSixDigits(d)) << text << " step " << step;
      }
    }
  }
  // Exact ties among small integers and halves, which round to even.
  for (int v = 1000000; v < 1000000 + zelk_testing::SweepCount(20000, 2000000); v += 5) {
    for (double d : {static_cast<double>(v), v / 10.0 + 0.05, v * 1e-7}) {
      ASSERT_EQ(Six(d), GlibcSixDigits(d)) << std::hexfloat << d;
      ASSERT_EQ(Six(-d), GlibcSixDigits(-d)) << std::hexfloat << -d;
    }
  }
}

template <typename T>
void CheckFastIntAgainstToChars(std::mt19937_64& rng, long long n) {
  for (long long i = 0; i < n; ++i) {
    // Spread the values over all bit lengths.
    const int bits = static_cast<int>(rng() % (8 * sizeof(T))) + 1;
    // A plain random draw would nearly always have close to the full number of digits; masking to
    // a random bit count brings in short numbers too. The test for 64 avoids a shift by the full
    // width, which is undefined. A signed T turns negative only when bits equals its whole width.
    uint64_t raw = rng();
    if (bits < 64) raw &= (uint64_t{1} << bits) - 1;
    const T v = static_cast<T>(raw);
    char want[32];
    const auto r = std::to_chars(want, want + sizeof(want), v);
    ASSERT_EQ(IntText(v), std::string(want, r.ptr)) << +v;
  }
}

TEST(FastIntToBufferOracleTest, MatchesToChars) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const long long n = zelk_testing::SweepCount(200000, 20000000);
  CheckFastIntAgainstToChars<int32_t>(rng, n);
  CheckFastIntAgainstToChars<uint32_t>(rng, n);
  CheckFastIntAgainstToChars<int64_t>(rng, n);
  CheckFastIntAgainstToChars<uint64_t>(rng, n);
  // Every power of two and its neighbours: the digit count is read from the
  // bit length.
  for (int bit = 0; bit < 64; ++bit) {
    const uint64_t p = uint64_t{1} << bit;
    for (uint64_t v : {p - 1, p, p + 1}) {
      char want[32];
      const auto r = std::to_chars(want, want + sizeof(want), v);
      EXPECT_EQ(IntText(v), std::string(want, r.ptr));
      // Values that fit are also sent through the 32-bit overload, up to 2^32 - 1, which arises as
      // p - 1 at bit 32.
      if (v <= 0xFFFFFFFFu) {
        const auto r32 = std::to_chars(want, want + sizeof(want), static_cast<uint32_t>(v));
        EXPECT_EQ(IntText(static_cast<uint32_t>(v)), std::string(want, r32.ptr));
      }
    }
  }
  // Every power of ten and its neighbours.
  for (uint64_t p = 1; p <= 1000000000000000000ull; p *= 10) {
    for (uint64_t v : {p - 1, p, p + 1}) {
      char want[32];
      const auto r = std::to_chars(want, want + sizeof(want), v);
      EXPECT_EQ(IntText(v), std::string(want, r.ptr));
      const int64_t s = -static_cast<int64_t>(v);
      const auto rs = std::to_chars(want, want + sizeof(want), s);
      EXPECT_EQ(IntText(s), std::string(want, rs.ptr));
    }
  }
}

// The expected result of a safe_strto call, built from std::from_chars on
// the digits alone: whitespace, sign and prefix are handled here as the
// parser documents, and overflow saturates.
template <typename T>
struct Expected {
  bool ok;
  // Compared even when ok is false, so it has to follow the parser's rules for failed input.
  T value;
};

template <typename T>
Expected<T> Reference(const std::string& body, bool negative, int base) {
  if (negative && std::is_unsigned<T>::value) return {false, T(0)};
  // from_chars stops at the first bad digit; the value up to it is what the
  // parser stores, unless an overflow comes first.
  std::string digits = body;
  size_t good = 0;
  while (good < digits.size()) {
    const char c = digits[good];
    // Letters count from 10 in either case, and 99 exceeds every base, so any other character ends
    // the digits.
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'z' ? c - 'a' + 10
            : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                   : 99;
    if (d >= base) break;
    ++good;
  }
  // The sign is put back before conversion so that the minimum, whose magnitude exceeds the
  // maximum, converts in one step.
  const std::string valid = (negative ? "-" : "") + digits.substr(0, good);
  T v = 0;
  if (good == 0) return {false, T(0)};
  const auto r = std::from_chars(valid.data(), valid.data() + valid.size(), v, base);
  // Only the digits before a bad character are converted, so overflow among them takes precedence:
  // "999x" as int8_t in base 10 gives 127 and false, while "12x" gives 12 and false.
  if (r.ec == std::errc::result_out_of_range) {
    return {false, negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max()};
  }
  return {good == digits.size(), v};
}

template <typename T>
bool Parse(std::string_view text, T* v, int base) {
  using zelk::numbers_internal::safe_strto16_base;
  using zelk::numbers_internal::safe_strto32_base;
  using zelk::numbers_internal::safe_strto64_base;
  using zelk::numbers_internal::safe_strto8_base;
  // The if constexpr branches discard the calls whose output pointer would not match T*. T must be
  // one of the eight fixed-width types listed, as nothing is returned for another.
  if constexpr (std::is_same<T, int8_t>::value) return safe_strto8_base(text, v, base);
  if constexpr (std::is_same<T, int16_t>::value) return safe_strto16_base(text, v, base);
  if constexpr (std::is_same<T, int32_t>::value) return safe_strto32_base(text, v, base);
  if constexpr (std::is_same<T, int64_t>::value) return safe_strto64_base(text, v, base);
  if constexpr (std::is_same<T, uint8_t>::value)
    return zelk::numbers_internal::safe_strtou8_base(text, v, base);
  if constexpr (std::is_same<T, uint16_t>::value)
    return zelk::numbers_internal::safe_strtou16_base(text, v, base);
  if constexpr (std::is_same<T, uint32_t>::value)
    return zelk::numbers_internal::safe_strtou32_base(text, v, base);
  if constexpr (std::is_same<T, uint64_t>::value)
    return zelk::numbers_internal::safe_strtou64_base(text, v, base);
}

template <typename T>
void CheckParserAgainstFromChars(std::mt19937_64& rng, long long n) {
  // The first 36 characters sit at the index equal to their digit value, so rng() % base picks a
  // valid digit. The capitals at the end are reached only by the rare branch.
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFXYZ";
  static const char* const kSpace[] = {"", "", "", " ", "\t", "\n ", "\v\f\r"};
  for (long long i = 0; i < n; ++i) {
    const int base = 2 + static_cast<int>(rng() % 35);
    const bool negative = rng() % 3 == 0;
    std::string body;
    // Up to three digits more than T has bits, so overflow can occur even in base 2.
    const int length = 1 + static_cast<int>(rng() % (sizeof(T) * 8 + 3));
    for (int k = 0; k < length; ++k) {
      // Mostly valid digits of the base, now and then any digit at all.
      body.push_back(rng() % 64 == 0 ? kDigits[rng() % (sizeof(kDigits) - 1)]
                                     : kDigits[rng() % base]);
    }
    // Reference receives only the body and the sign flag; the whitespace and the optional plus
    // added here must not affect the result.
    const std::string text = std::string(kSpace[rng() % 7]) +
                             (negative         ? "-"
                              : rng() % 4 == 0 ? "+"
                                               : "") +
                             body + kSpace[rng() % 7];
    // A leading "0x" would be taken as a prefix in base 16 and a leading '0'
    // has no meaning in the fixed bases checked here; both are exercised by
    // the tables above.
    if (base == 16 && body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
      // Reference knows no prefixes: for "0x1f" it would stop at the 'x' and expect a failure with
      // 0, where the parser reads 31.
      continue;
    }
    const Expected<T> want = Reference<T>(body, negative, base);
    T got = 1;
    const bool ok = Parse<T>(text, &got, base);
    ASSERT_EQ(ok, want.ok) << '"' << text << "\" base " << base;
    ASSERT_EQ(got, want.value) << '"' << text << "\" base " << base;
  }
}

TEST(SafeStrtoOracleTest, MatchesFromCharsInEveryBase) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const long long n = zelk_testing::SweepCount(40000, 4000000);
  CheckParserAgainstFromChars<int8_t>(rng, n);
  CheckParserAgainstFromChars<uint8_t>(rng, n);
  CheckParserAgainstFromChars<int16_t>(rng, n);
  CheckParserAgainstFromChars<uint16_t>(rng, n);
  CheckParserAgainstFromChars<int32_t>(rng, n);
  CheckParserAgainstFromChars<uint32_t>(rng, n);
  CheckParserAgainstFromChars<int64_t>(rng, n);
  CheckParserAgainstFromChars<uint64_t>(rng, n);
}

// Base detection against strtoll/strtoull, which detect "0x" and "0" the
// same way on valid input.
TEST(SafeStrtoOracleTest, BaseZeroMatchesStrtoll) {
  std::mt19937_64 rng(zelk_testing::TestSeed() + 7);
  const long long n = zelk_testing::SweepCount(40000, 2000000);
  for (long long i = 0; i < n; ++i) {
    // The random shift spreads the values over all magnitudes. Those above the signed range make
    // strtoll saturate, which checks the limits as well.
    uint64_t v = rng() >> (rng() % 64);
    char text[40];
    const char* sign = rng() % 2 ? "-" : "";
    switch (rng() % 3) {
      case 0:
        std::snprintf(text, sizeof(text), " %s%llu ", sign, static_cast<unsigned long long>(v));
        break;
      case 1:
        std::snprintf(text, sizeof(text), "%s0x%llX", sign, static_cast<unsigned long long>(v));
        break;
      default:
        std::snprintf(text, sizeof(text), "%s0%llo\n", sign, static_cast<unsigned long long>(v));
        break;
    }
    // strtoll sets errno on overflow but does not clear it on success, so a stale value would look
    // like a failure.
    errno = 0;
    const long long want = std::strtoll(text, nullptr, 0);
    const bool want_ok = errno == 0;
    int64_t got;
    ASSERT_EQ(zelk::numbers_internal::safe_strto64_base(text, &got, 0), want_ok) << text;
    ASSERT_EQ(got, want) << text;
    // strtoull accepts a minus sign and wraps the value around, whereas the unsigned parser
    // rejects it, so only unsigned text can be compared.
    if (*sign == '\0') {
      errno = 0;
      const unsigned long long uwant = std::strtoull(text, nullptr, 0);
      uint64_t ugot;
      ASSERT_EQ(zelk::numbers_internal::safe_strtou64_base(text, &ugot, 0), errno == 0) << text;
      ASSERT_EQ(ugot, uwant) << text;
    }
  }
}

#if defined(ZELK_HAVE_INTRINSIC_INT128)
// 128-bit parsing against __int128 arithmetic.
TEST(SafeStrtoOracleTest, Wide128MatchesBuiltinArithmetic) {
  std::mt19937_64 rng(zelk_testing::TestSeed() + 3);
  const long long n = zelk_testing::SweepCount(40000, 2000000);
  using U = unsigned __int128;
  const U umax = ~U{0};
  const U smax = umax >> 1;
  for (long long i = 0; i < n; ++i) {
    const int base = 2 + static_cast<int>(rng() % 35);
    const bool negative = rng() % 2 == 0;
    // Up to 140 digits, enough to pass 128 bits even in base 2.
    const int length = 1 + static_cast<int>(rng() % 140);
    std::string text = negative ? "-" : "";
    // Reference accumulation with exact overflow detection.
    U mag = 0;
    bool u_over = false, s_over = false;
    for (int k = 0; k < length; ++k) {
      const int d = static_cast<int>(rng() % base);
      text.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[d]);
      if (!u_over) {
        // Tests for overflow before multiplying, using the rounded-down quotient. With a limit of
        // 255 in base 10, the digit 5 allows a magnitude up to 25 (giving 255) and the digit 6
        // only up to 24. After an overflow the text keeps growing but mag stays frozen.
        if (mag > (umax - d) / base) {
          u_over = true;
        } else {
          mag = mag * base + d;
        }
      }
    }
    // A negative number may reach 2^127, one more than the positive limit.
    s_over = u_over || mag > smax + (negative ? 1 : 0);
    zelk::int128 s;
    const bool s_ok = zelk::numbers_internal::safe_strto128_base(text, &s, base);
    ASSERT_EQ(s_ok, !s_over) << text << " base " << base;
    __int128 want_s;
    if (s_over) {
      want_s = negative ? static_cast<__int128>(smax + 1) : static_cast<__int128>(smax);
    } else {
      // Negating 2^127 directly would overflow, so one is taken off first and subtracted again
      // afterwards: 5 becomes -4 - 1. For "-0" the unsigned mag - 1 wraps to all ones, which casts
      // to -1, and the result is 0.
      want_s = negative ? -static_cast<__int128>(mag - 1) - 1 : static_cast<__int128>(mag);
    }
    ASSERT_EQ(zelk::Int128High64(s), static_cast<int64_t>(want_s >> 64)) << text;
    ASSERT_EQ(zelk::Int128Low64(s), static_cast<uint64_t>(want_s)) << text;
    // The unsigned parser rejects a minus sign, so mag would be the wrong reference for negative
    // text.
    if (!negative) {
      zelk::uint128 u;
      ASSERT_EQ(zelk::numbers_internal::safe_strtou128_base(text, &u, base), !u_over) << text;
      const U want_u = u_over ? umax : mag;
      ASSERT_EQ(zelk::Uint128High64(u), static_cast<uint64_t>(want_u >> 64)) << text;
      ASSERT_EQ(zelk::Uint128Low64(u), static_cast<uint64_t>(want_u)) << text;
    }
  }
}
#endif

}  // namespace
