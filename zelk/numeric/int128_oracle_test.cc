// uint128 and int128 against independent oracles over many operands: the
// compiler's own 128-bit integers (where it has them) for every operator and
// conversion, and libstdc++'s stream output of 64-bit integers for every
// combination of format flags.  ZELK_LONG_TESTS=1 runs millions of operands.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/numeric/int128.h"

namespace {

using zelk::int128;
using zelk::MakeUint128;
using zelk::uint128;

// Operands: boundary values, and random values of every bit length so that
// short and long operands, equal high words and near-equal values all occur.
class OperandSource {
 public:
  // The boundary grid crosses 7 high words with 10 low words, giving 70 operands that do not
  // depend on the seed. The values on both sides of 2^63 and 2^64 are where carries, borrows and
  // sign bits change.
  explicit OperandSource(uint64_t seed) : rng_(seed) {
    const uint64_t ones = ~uint64_t{0};
    const uint64_t top = uint64_t{1} << 63;
    for (uint64_t hi : {uint64_t{0}, uint64_t{1}, top - 1, top, top + 1, ones - 1, ones}) {
      for (uint64_t lo : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{10}, top - 1, top,
                          top + 1, ones - 1, ones, uint64_t{10000000000000000000u}}) {
        boundary_.push_back(MakeUint128(hi, lo));
      }
    }
  }

  // One call in eight returns a boundary value. The others shift a random 128-bit value right, so
  // that the length of the operand, not just its bits, is random. Zero can come out, so callers
  // that divide have to test for it.
  uint128 Next() {
    const uint64_t pick = rng_() % 8;
    if (pick == 0) return boundary_[rng_() % boundary_.size()];
    const uint128 v = MakeUint128(rng_(), rng_());
    // bits runs from 0 to 128 and is an upper limit on the length, since the top bit kept may
    // itself be 0. For bits = 1 the shift is 127 and leaves 0 or 1; for bits = 128 the shift is 0.
    // Zero bits would need a shift by 128, one past the largest shift count used in these tests,
    // hence the separate case.
    const int bits = static_cast<int>(rng_() % 129);
    uint128 r = bits == 0 ? uint128(0) : v >> (128 - bits);
    // A short value turns into one with many leading ones: with bits = 4, at least the top 124
    // bits are set. Read as int128, that is a small negative number.
    if (pick == 1) r = ~r;  // long runs of ones
    return r;
  }

  // Handed out by reference so that shift counts and random floats advance the same sequence as
  // the operands, and one seed reproduces a whole run.
  std::mt19937_64& rng() { return rng_; }

 private:
  std::mt19937_64 rng_;
  // Filled in the constructor and not changed afterwards. Next() takes a remainder by its size, so
  // it must not be empty.
  std::vector<uint128> boundary_;
};

// Gives 32 digits with leading zeros, 33 bytes with the terminator. ToStringAndWideStreamDigits
// counts on this fixed width when it strips the zeros.
std::string Hex(uint128 v) {
  char buf[40];
  snprintf(buf, sizeof(buf), "%016llx%016llx",
           static_cast<unsigned long long>(zelk::Uint128High64(v)),
           static_cast<unsigned long long>(zelk::Uint128Low64(v)));
  return buf;
}

int64_t Iterations(int64_t default_count, int64_t long_count) {
  return zelk_testing::SweepCount(default_count, long_count);
}

// The mantissa has no more bits than T holds, so its conversion to T is exact. For double and
// max_exponent 128 it is below 2^53 and the exponent runs from -61 to 75, so the product stays
// below 2^53 * 2^75 = 2^128. The lowest exponents give values below 1, which must truncate to
// zero.
template <typename T>
T RandomFloatBelow(std::mt19937_64& rng, int max_exponent) {
  // A random mantissa scaled into [0, 2^max_exponent), with a bias toward
  // integers near powers of two and toward values with fraction bits.
  const int digits = std::numeric_limits<T>::digits;
  const uint64_t mantissa = rng() >> (64 - (digits < 64 ? digits : 64));
  const int exponent = static_cast<int>(rng() % static_cast<uint64_t>(max_exponent + 9)) - 8 -
                       (digits < 64 ? digits : 64);
  T v = std::ldexp(static_cast<T>(mantissa), exponent);
  if (v >= std::ldexp(static_cast<T>(1), max_exponent)) v = std::nextafter(v, T(0)) / 2;
  return v;
}

#ifdef ZELK_HAVE_INTRINSIC_INT128

using U = unsigned __int128;
using S = __int128;

uint128 FromU(U v) { return MakeUint128(static_cast<uint64_t>(v >> 64), static_cast<uint64_t>(v)); }
// The high word is widened to U before the shift, because shifting a 64-bit word by 64 is
// undefined. Only the word accessors of uint128 are used, so the operators under test have no part
// in building the oracle's operands.
U ToU(uint128 v) { return (U{zelk::Uint128High64(v)} << 64) | zelk::Uint128Low64(v); }

// The operands' text is built only when a check fails.
#define EXPECT_U(ours, oracle) \
  EXPECT_EQ(ours, FromU(oracle)) << "operands " << Hex(uint128(a)) << " " << Hex(uint128(b))
// Both macros read variables named a and b from the scope where they are used. Here the two sides
// are compared as unsigned bit patterns, so a signed result is right only if all 128 bits agree.
#define EXPECT_S(ours, oracle)                            \
  EXPECT_EQ(uint128(ours), FromU(static_cast<U>(oracle))) \
      << "operands " << Hex(uint128(a)) << " " << Hex(uint128(b))

// The portable multiplication and division are also called by name, so they are checked here
// whichever implementation the operators use. Unsigned arithmetic wraps modulo 2^128 on both
// sides, so no operand pair has to be excluded except a zero divisor.
TEST(Int128Oracle, UnsignedOperators) {
  OperandSource source(zelk_testing::TestSeed());
  const int64_t n = Iterations(100000, 5000000);
  for (int64_t i = 0; i < n; ++i) {
    const uint128 a = source.Next(), b = source.Next();
    const U ua = ToU(a), ub = ToU(b);
    EXPECT_U(a + b, ua + ub);
    EXPECT_U(a - b, ua - ub);
    EXPECT_U(a * b, ua * ub);
    EXPECT_U(zelk::int128_internal::PortableMultiply(a, b), ua * ub);
    EXPECT_U(a & b, ua & ub);
    EXPECT_U(a | b, ua | ub);
    EXPECT_U(a ^ b, ua ^ ub);
    EXPECT_U(-a, -ua);
    EXPECT_U(~a, ~ua);
    // Stays within 0 to 127: a shift by the full width is undefined for the compiler's type.
    const int shift = static_cast<int>(source.rng()() % 128);
    EXPECT_U(a << shift, ua << shift);
    EXPECT_U(a >> shift, ua >> shift);
    EXPECT_EQ(a < b, ua < ub);
    EXPECT_EQ(a <= b, ua <= ub);
    EXPECT_EQ(a > b, ua > ub);
    EXPECT_EQ(a >= b, ua >= ub);
    EXPECT_EQ(a == b, ua == ub);
    EXPECT_EQ(a != b, ua != ub);
    if (ub != 0) {
      EXPECT_U(a / b, ua / ub);
      EXPECT_U(a % b, ua % ub);
      uint128 q, r;
      zelk::int128_internal::PortableDivMod(a, b, &q, &r);
      EXPECT_U(q, ua / ub);
      EXPECT_U(r, ua % ub);
      zelk::int128_internal::DivMod(a, b, &q, &r);
      EXPECT_U(q, ua / ub);
      EXPECT_U(r, ua % ub);
      // The form that constant expressions can use returns both results in a struct instead of
      // through pointers; here it runs on run-time operands against the same oracle.
      const auto constant = zelk::int128_internal::ConstantDivMod(a, b);
      EXPECT_U(constant.quotient, ua / ub);
      EXPECT_U(constant.remainder, ua % ub);
    }
    // Each compound assignment works on the result of the one before, so one check at the end
    // covers the chain. With a = 3, b = 2 and shift = 1, c goes 5, 10, 7, 5, 10.
    uint128 c = a;
    c += b;
    c *= b;
    c -= a;
    c ^= b;
    c <<= shift;
    EXPECT_U(c, ((((ua + ub) * ub) - ua) ^ ub) << shift);
  }
}

TEST(Int128Oracle, SignedOperators) {
  // The offset added to the seed differs from test to test, so that each one draws its own
  // sequence.
  OperandSource source(zelk_testing::TestSeed() + 1);
  const int64_t n = Iterations(100000, 5000000);
  for (int64_t i = 0; i < n; ++i) {
    // The unsigned patterns are reinterpreted, so 2^127 becomes the minimum and all ones becomes
    // -1.
    const int128 a = int128(source.Next()), b = int128(source.Next());
    const S sa = static_cast<S>(ToU(uint128(a))), sb = static_cast<S>(ToU(uint128(b)));
    // The oracle's + - * would overflow (undefined) where ours wraps, so it
    // computes them unsigned.
    EXPECT_S(a + b, static_cast<U>(sa) + static_cast<U>(sb));
    EXPECT_S(a - b, static_cast<U>(sa) - static_cast<U>(sb));
    EXPECT_S(a * b, static_cast<U>(sa) * static_cast<U>(sb));
    // Negated as unsigned for the same reason: the minimum has no positive counterpart in S.
    EXPECT_S(-a, -static_cast<U>(sa));
    EXPECT_S(a & b, sa & sb);
    EXPECT_S(a | b, sa | sb);
    EXPECT_S(a ^ b, sa ^ sb);
    EXPECT_S(~a, ~sa);
    const int shift = static_cast<int>(source.rng()() % 128);
    // Both sides must fill with copies of the sign bit, so a negative value stays negative.
    EXPECT_S(a >> shift, sa >> shift);
    // Shifted as unsigned, because shifting a negative value left is undefined before C++20.
    EXPECT_S(a << shift, static_cast<U>(sa) << shift);
    EXPECT_EQ(a < b, sa < sb);
    EXPECT_EQ(a <= b, sa <= sb);
    EXPECT_EQ(a > b, sa > sb);
    EXPECT_EQ(a >= b, sa >= sb);
    EXPECT_EQ(a == b, sa == sb);
    // The true quotient is 2^127, one more than S can hold, so the compiler's division is
    // undefined here. The pair does occur, since both patterns are among the boundary values.
    const bool overflow = a == zelk::Int128Min() && b == -1;
    if (sb != 0 && !overflow) {
      EXPECT_S(a / b, sa / sb);
      EXPECT_S(a % b, sa % sb);
      int128 q, r;
      zelk::int128_internal::DivMod(a, b, &q, &r);  // the out-of-line form
      EXPECT_S(q, sa / sb);
      EXPECT_S(r, sa % sb);
    }
    // Narrowing keeps the low bits of the two's complement pattern, for signed and unsigned
    // targets alike.
    EXPECT_EQ(static_cast<int64_t>(a), static_cast<int64_t>(sa));
    EXPECT_EQ(static_cast<int32_t>(a), static_cast<int32_t>(sa));
    EXPECT_EQ(static_cast<uint16_t>(a), static_cast<uint16_t>(sa));
  }
}

// Every operand bit pattern converts the way the compiler's own conversions
// (correctly rounded, to nearest-even) do.
TEST(Int128Oracle, ToFloatingPoint) {
  OperandSource source(zelk_testing::TestSeed() + 2);
  const int64_t n = Iterations(100000, 5000000);
  for (int64_t i = 0; i < n; ++i) {
    const uint128 u = source.Next();
    const int128 s = int128(u);
    const U uu = ToU(u);
    const S ss = static_cast<S>(uu);
    // Compared for exact equality, so a rounding difference in the last bit fails. The largest
    // operands round up to 2^128 as float, which is infinity on both sides and still compares
    // equal.
    EXPECT_EQ(static_cast<double>(u), static_cast<double>(uu)) << Hex(u);
    EXPECT_EQ(static_cast<float>(u), static_cast<float>(uu)) << Hex(u);
    EXPECT_EQ(static_cast<long double>(u), static_cast<long double>(uu)) << Hex(u);
    EXPECT_EQ(static_cast<double>(s), static_cast<double>(ss)) << Hex(u);
    EXPECT_EQ(static_cast<float>(s), static_cast<float>(ss)) << Hex(u);
    EXPECT_EQ(static_cast<long double>(s), static_cast<long double>(ss)) << Hex(u);
  }
}

// Sources stay inside the target's range, because the oracle's cast is undefined outside it: below
// 2^128 for uint128 and below 2^127 in magnitude for int128.
template <typename T>
void CheckFromFloat(std::mt19937_64& rng, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const T v = RandomFloatBelow<T>(rng, 128);
    EXPECT_EQ(uint128(v), FromU(static_cast<U>(v))) << static_cast<double>(v);
    // The oracle casts to S first and then to U, as a direct cast of a value of -1 or less to an
    // unsigned type is undefined.
    const T w = RandomFloatBelow<T>(rng, 127) * ((rng() & 1) ? -1 : 1);
    EXPECT_EQ(int128(w), int128(FromU(static_cast<U>(static_cast<S>(w)))))
        << static_cast<double>(w);
  }
  // The edges of the ranges.
  const T two127 = std::ldexp(static_cast<T>(1), 127);
  // For float this is infinity, since 2^128 is past its range. nextafter toward zero then gives
  // the largest finite float, 2^128 - 2^104, which is still a valid source.
  const T two128 = std::ldexp(static_cast<T>(1), 128);
  for (T v : {T(0), std::nextafter(T(1), T(0)), std::ldexp(T(1), 64),
              std::nextafter(std::ldexp(T(1), 64), T(0)), two127, std::nextafter(two128, T(0))}) {
    EXPECT_EQ(uint128(v), FromU(static_cast<U>(v))) << static_cast<double>(v);
  }
  // The range is lopsided: -2^127 converts exactly, but +2^127 is already too large, so the upper
  // edge is tested with the next value below it. For double that is 2^127 - 2^74.
  EXPECT_EQ(int128(-two127), zelk::Int128Min());
  EXPECT_EQ(int128(std::nextafter(two127, T(0))),
            int128(FromU(static_cast<U>(static_cast<S>(std::nextafter(two127, T(0)))))));
}

// The generator is passed by reference, so each type carries on where the previous one stopped.
TEST(Int128Oracle, FromFloatingPoint) {
  std::mt19937_64 rng(zelk_testing::TestSeed() + 3);
  const int64_t n = Iterations(50000, 2000000);
  CheckFromFloat<float>(rng, n);
  CheckFromFloat<double>(rng, n);
  CheckFromFloat<long double>(rng, n);
}

// Decimal digits by repeated division of the compiler's type.
std::string OracleDecimal(U v) {
  std::string digits;
  // Division yields the last digit first, so each digit goes in at the front: 120 gives "0", "20",
  // "120". The body runs once even for zero, which therefore prints as "0".
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return digits;
}

TEST(Int128Oracle, ToStringAndWideStreamDigits) {
  OperandSource source(zelk_testing::TestSeed() + 4);
  const int64_t n = Iterations(20000, 1000000);
  for (int64_t i = 0; i < n; ++i) {
    const uint128 u = source.Next();
    const U uu = ToU(u);
    EXPECT_EQ(u.ToString(), OracleDecimal(uu));
    const S ss = static_cast<S>(uu);
    // Negating the unsigned pattern gives the magnitude even for the minimum, where it is 2^127
    // and -ss would overflow.
    const std::string magnitude = OracleDecimal(ss < 0 ? -uu : uu);
    EXPECT_EQ(int128(u).ToString(), (ss < 0 ? "-" : "") + magnitude);
    std::ostringstream hex;
    hex << std::hex << u;
    std::string expected_hex = Hex(u);
    // At most 31 zeros are removed, so zero keeps one digit; there the search finds nothing and
    // returns npos, which the minimum cuts down to 31. For 255 the first other digit is at index
    // 30 and "ff" remains.
    expected_hex.erase(0, std::min(expected_hex.find_first_not_of('0'), size_t{31}));
    EXPECT_EQ(hex.str(), expected_hex);
  }
}

#endif  // ZELK_HAVE_INTRINSIC_INT128

// The C library as an oracle on every platform (32-bit ARM included): its
// decimal-to-binary conversions round correctly, and printf prints an
// integral floating value exactly.
template <typename T>
T ParseFloat(const std::string& text) {
  // Each type has its own parser because reading as a wider type and then narrowing would round
  // twice.
  if (std::is_same<T, float>::value) return static_cast<T>(std::strtof(text.c_str(), nullptr));
  if (std::is_same<T, double>::value) return static_cast<T>(std::strtod(text.c_str(), nullptr));
  return static_cast<T>(std::strtold(text.c_str(), nullptr));
}

// The argument must already be integral, since %.0Lf would round a fraction where the conversions
// truncate; callers pass it through std::trunc. Widening to long double is exact. A 39-digit value
// with sign and terminator takes 41 of the 64 bytes.
template <typename T>
std::string PrintIntegral(T v) {
  char buf[64];
  // Truncating -0.5 gives -0.0, which compares equal to zero.
  if (v == 0) return "0";  // not "-0"
  snprintf(buf, sizeof(buf), "%.0Lf", static_cast<long double>(v));
  return buf;
}

// Both directions go through decimal text, so ToString() is part of what is compared. A failing
// ASSERT leaves this function only, and the calling test goes on with the next type.
template <typename T>
void CheckFloatConversionsAgainstCLibrary(OperandSource& source, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const uint128 u = source.Next();
    ASSERT_EQ(static_cast<T>(u), ParseFloat<T>(u.ToString())) << Hex(u);
    const int128 s = int128(u);
    ASSERT_EQ(static_cast<T>(s), ParseFloat<T>(s.ToString())) << Hex(u);

    const T v = RandomFloatBelow<T>(source.rng(), 128);
    ASSERT_EQ(uint128(v).ToString(), PrintIntegral(std::trunc(v)));
    T w = RandomFloatBelow<T>(source.rng(), 127);
    if (source.rng()() & 1) w = -w;
    ASSERT_EQ(int128(w).ToString(), PrintIntegral(std::trunc(w)));
  }
}

TEST(Int128Oracle, FloatConversionsAgainstTheCLibrary) {
  OperandSource source(zelk_testing::TestSeed() + 7);
  const int64_t n = Iterations(20000, 1000000);
  CheckFloatConversionsAgainstCLibrary<float>(source, n);
  CheckFloatConversionsAgainstCLibrary<double>(source, n);
  CheckFloatConversionsAgainstCLibrary<long double>(source, n);
}

// Division self-check on every platform (32-bit ARM has no oracle type):
// a = q * b + r with r < b, and the signed rules.
TEST(Int128Oracle, DivisionIdentity) {
  OperandSource source(zelk_testing::TestSeed() + 5);
  const int64_t n = Iterations(50000, 2000000);
  for (int64_t i = 0; i < n; ++i) {
    const uint128 a = source.Next(), b = source.Next();
    if (b == 0) continue;
    uint128 q, r;
    zelk::int128_internal::PortableDivMod(a, b, &q, &r);
    const auto constant = zelk::int128_internal::ConstantDivMod(a, b);
    EXPECT_EQ(constant.quotient, q);
    EXPECT_EQ(constant.remainder, r);
    // Together with the identity below and the bound on the product, this leaves only one possible
    // quotient.
    EXPECT_LT(r, b);
    // For a = 1 and b = 3, q = (2^129 + 1) / 3 with r = 0 would satisfy this, because q * b wraps
    // round to 1. The bound that follows rejects it: the product as double is about 2^129, against
    // a limit of about 2. The factor 1 + 1e-12 leaves room for the rounding of the double
    // arithmetic.
    EXPECT_EQ(q * b + r, a) << Hex(a) << " / " << Hex(b);
    // The identity holds modulo 2^128 also for some wrong quotients; the
    // product must not wrap.
    EXPECT_LE(static_cast<double>(q) * static_cast<double>(b),
              static_cast<double>(a) * (1 + 1e-12) + 1);
    EXPECT_EQ(a / b, q);
    EXPECT_EQ(a % b, r);
    // The minimum divided by -1 is not excluded here: its quotient wraps to the minimum and its
    // remainder is 0, which still satisfies the identity.
    const int128 sa = int128(a), sb = int128(b);
    const int128 sq = sa / sb, sr = sa % sb;
    EXPECT_EQ(sq * sb + sr, sa);
    // A nonzero remainder takes the sign of the dividend; zero has no sign to compare.
    if (sr != 0) {
      EXPECT_EQ(sr < 0, sa < 0);
    }
    // Magnitudes are taken in uint128, because that of the minimum, 2^127, does not fit int128.
    const uint128 mag_r = sr < 0 ? -uint128(sr) : uint128(sr);
    const uint128 mag_b = sb < 0 ? -uint128(sb) : uint128(sb);
    EXPECT_LT(mag_r, mag_b);
  }
}

// Stream output of values that fit in 64 bits matches libstdc++'s output of
// the 64-bit types for every combination of base, showbase, uppercase,
// showpos, adjustment, width and fill.
TEST(Int128Oracle, StreamFlagsMatchTheBuiltInIntegers) {
  using std::ios;
  // The last two entries set two base bits at once. The manipulators do not produce that state,
  // but flags() can.
  const ios::fmtflags bases[] = {ios::fmtflags{},     ios::dec,           ios::hex, ios::oct,
                                 ios::hex | ios::oct, ios::dec | ios::hex};
  const ios::fmtflags adjusts[] = {ios::fmtflags{}, ios::left, ios::right, ios::internal,
                                   ios::left | ios::right};
  // The longest 64-bit output is 23 characters, 22 octal digits and the base prefix, so width 25
  // pads every value, while 0 pads none.
  const int widths[] = {0, 1, 3, 8, 25};
  const char fills[] = {' ', '*'};
  std::vector<uint64_t> values = {0,           1, 7, 8, 10, 15, 16, 255, 1000000, uint64_t{1} << 63,
                                  ~uint64_t{0}};
  std::mt19937_64 rng(zelk_testing::TestSeed() + 6);
  for (int i = 0; i < zelk_testing::SweepCount(4, 200); ++i)
    values.push_back(rng() >> (rng() % 64));
  std::vector<int64_t> signed_values = {
      0, 1, -1, 42, -42, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  // Values with the top bit set turn negative here. This has to follow the loop that adds the
  // random values, so that they are covered as signed numbers too.
  for (uint64_t v : values) signed_values.push_back(static_cast<int64_t>(v));

  auto format = [](auto value, ios::fmtflags flags, int width, char fill) {
    std::ostringstream os;
    // Replaces all flags, including the stream's default dec, so the empty entry of bases really
    // runs with no base bit set.
    os.flags(flags);
    os.width(width);
    os.fill(fill);
    os << value << "|";  // the width applies to one output only
    return os.str();
  };
  for (ios::fmtflags base : bases) {
    // The three bits of extras switch the flags independently: 5 means showbase and showpos
    // without uppercase.
    for (int extras = 0; extras < 8; ++extras) {
      ios::fmtflags flags = base;
      if (extras & 1) flags |= ios::showbase;
      if (extras & 2) flags |= ios::uppercase;
      if (extras & 4) flags |= ios::showpos;
      for (ios::fmtflags adjust : adjusts) {
        for (int width : widths) {
          for (char fill : fills) {
            const ios::fmtflags f = flags | adjust;
            for (uint64_t v : values) {
              ASSERT_EQ(format(uint128(v), f, width, fill), format(v, f, width, fill))
                  << std::hex << "flags " << f << " width " << std::dec << width;
            }
            // Decimal is whatever is not exactly hex or exactly oct, so no base bit and two base
            // bits both count as decimal.
            const bool decimal =
                (f & ios::basefield) != ios::hex && (f & ios::basefield) != ios::oct;
            for (int64_t v : signed_values) {
              // Non-decimal output of a negative value shows its 128-bit
              // pattern, which no 64-bit type has.
              if (v < 0 && !decimal) continue;
              ASSERT_EQ(format(int128(v), f, width, fill), format(v, f, width, fill))
                  << std::hex << "flags " << f << " width " << std::dec << width << " v " << v;
            }
          }
        }
      }
    }
  }
}

}  // namespace
