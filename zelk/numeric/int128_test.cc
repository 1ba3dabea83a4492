/*
 * Checks uint128 and int128 against fixed expected values, from the order of the words in memory
 * through arithmetic and division to floating-point conversion and text. Expected values beyond 64
 * bits are largely put together from two words with MakeUint128 and MakeInt128, so those functions
 * and operator== underlie much of the rest. Some results are also asserted at compile time, which
 * requires the operators involved to work in constant expressions. The tests do not depend on each
 * other's order; the one that replaces the global locale puts it back.
 */
#include "zelk/numeric/int128.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <locale>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>

#include "gtest/gtest.h"

namespace {

using zelk::int128;
using zelk::Int128High64;
using zelk::Int128Low64;
using zelk::MakeInt128;
using zelk::MakeUint128;
using zelk::uint128;
using zelk::Uint128High64;
using zelk::Uint128Low64;

// As a low word this is 2^64 - 1, the last value before a carry into the high word.
constexpr uint64_t kAllOnes = ~uint64_t{0};

// memcpy reads the words in memory order, so code that copies the raw bytes of a value can count
// on what is asserted here. The copy is well defined because both types are trivially copyable.
TEST(Int128Layout, LowWordFirstThenHighWord) {
  static_assert(sizeof(uint128) == 16 && sizeof(int128) == 16, "two 64-bit words");
  static_assert(alignof(uint128) == alignof(uint64_t), "natural alignment of the words");
  static_assert(alignof(int128) == alignof(uint64_t), "natural alignment of the words");
  static_assert(std::is_trivially_copyable<uint128>::value, "");
  static_assert(std::is_trivially_copyable<int128>::value, "");
  // Every byte differs, so exchanged words or bytes would show.
  const uint128 u = MakeUint128(0x0102030405060708u, 0x1112131415161718u);
  uint64_t words[2];
  std::memcpy(words, &u, sizeof(words));
  EXPECT_EQ(words[0], 0x1112131415161718u);
  EXPECT_EQ(words[1], 0x0102030405060708u);
  // The high word is signed and the low word is not: the value is -2 * 2^64 + 7.
  const int128 s = MakeInt128(-2, 7);
  std::memcpy(words, &s, sizeof(words));
  EXPECT_EQ(words[0], 7u);
  EXPECT_EQ(words[1], static_cast<uint64_t>(-2));
}

// The signedness of the source decides how the high word is filled: with copies of the sign bit
// for signed types, with zeros for unsigned ones.
TEST(Int128Construction, FromIntegersSignExtends) {
  EXPECT_EQ(uint128(-1), zelk::Uint128Max());
  EXPECT_EQ(uint128(static_cast<signed char>(-2)), MakeUint128(kAllOnes, kAllOnes - 1));
  EXPECT_EQ(uint128(std::numeric_limits<long long>::min()),
            MakeUint128(kAllOnes, uint64_t{1} << 63));
  // The top bit of the 32-bit source is set, but the type is unsigned, so the high word stays 0.
  EXPECT_EQ(uint128(4000000000u), MakeUint128(0, 4000000000u));
  EXPECT_EQ(int128(-5), MakeInt128(-1, static_cast<uint64_t>(-5)));
  // 2^64 - 1 stays positive, as int128 has room for it.
  EXPECT_EQ(int128(kAllOnes), MakeInt128(0, kAllOnes));
  EXPECT_EQ(Int128High64(int128(-1L)), -1);
  // Conversion between the two types keeps the bit pattern in both directions.
  EXPECT_EQ(int128(uint128(-1)), int128(-1));
  EXPECT_EQ(uint128(int128(-3)), uint128(-3));
  static_assert(std::numeric_limits<uint128>::max() == zelk::Uint128Max(), "");
  static_assert(std::numeric_limits<int128>::min() == zelk::Int128Min(), "");
  static_assert(zelk::Int128Max() + 1 == zelk::Int128Min(), "wraps");
  // digits leaves out the sign bit, hence 127 for int128.
  static_assert(
      std::numeric_limits<int128>::digits == 127 && std::numeric_limits<uint128>::digits == 128,
      "");
}

TEST(Int128Conversion, ToIntegersTruncates) {
  // No integer result below may contain anything of the high word, 0xaaaa.
  const uint128 v = MakeUint128(0xaaaa, 0x8877665544332211u);
  EXPECT_EQ(static_cast<uint8_t>(v), 0x11);
  EXPECT_EQ(static_cast<int16_t>(v), 0x2211);
  EXPECT_EQ(static_cast<uint32_t>(v), 0x44332211u);
  EXPECT_EQ(static_cast<int64_t>(v), static_cast<int64_t>(0x8877665544332211u));
  // Conversion to bool must look at both words. Truncating to the low word, as the integer
  // conversions do, would give false here.
  EXPECT_TRUE(static_cast<bool>(MakeUint128(1, 0)));
  EXPECT_FALSE(static_cast<bool>(uint128(0)));
  EXPECT_TRUE(static_cast<bool>(MakeInt128(-1, 0)));
  EXPECT_EQ(static_cast<int>(int128(-7)), -7);
}

TEST(Int128Arithmetic, CarriesAndWraps) {
  EXPECT_EQ(uint128(kAllOnes) + 1, MakeUint128(1, 0));
  EXPECT_EQ(MakeUint128(1, 0) - 1, uint128(kAllOnes));
  EXPECT_EQ(zelk::Uint128Max() + 1, 0);
  EXPECT_EQ(uint128(0) - 1, zelk::Uint128Max());
  // (2^64 - 1)^2 = 2^128 - 2^65 + 1, that is 2^64 - 2 in the high word and 1 in the low word.
  EXPECT_EQ(uint128(kAllOnes) * kAllOnes, MakeUint128(kAllOnes - 1, 1));
  // The cross products 3 * 11 and 5 * 7 add up to 68 in the high word. The product of the high
  // words, 21 * 2^128, falls outside the type and is dropped.
  EXPECT_EQ(MakeUint128(3, 5) * MakeUint128(7, 11), MakeUint128(3 * 11 + 5 * 7, 55));
  // 2^127 does not fit int128 and wraps back to the minimum.
  EXPECT_EQ(-zelk::Int128Min(), zelk::Int128Min());
  EXPECT_EQ(int128(-3) * int128(7), int128(-21));
  uint128 x = 5;
  // The postfix forms return the value from before the step: x goes 5, 6, 7, 6, 5 while the checks
  // see 5, 7, 7, 5.
  EXPECT_EQ(x++, 5);
  EXPECT_EQ(++x, 7);
  EXPECT_EQ(x--, 7);
  EXPECT_EQ(--x, 5);
  x += 10;
  x *= 3;
  x -= 1;
  EXPECT_EQ(x, 44);
}

TEST(Int128Shift, AcrossTheWordBoundary) {
  const uint128 one = 1;
  // Shifts by 0 and by 64 are edge cases for a shift built from two words: moving bits between
  // them must not shift a 64-bit word by 64, which is undefined.
  EXPECT_EQ(one << 0, one);
  EXPECT_EQ(one << 63, MakeUint128(0, uint64_t{1} << 63));
  EXPECT_EQ(one << 64, MakeUint128(1, 0));
  EXPECT_EQ(one << 127, MakeUint128(uint64_t{1} << 63, 0));
  EXPECT_EQ(MakeUint128(1, 0) >> 1, MakeUint128(0, uint64_t{1} << 63));
  EXPECT_EQ(zelk::Uint128Max() >> 127, one);
  // Right shifts of int128 copy the sign bit, so the minimum shifted by 127 is -1, where the
  // uint128 above gives 1.
  EXPECT_EQ(zelk::Int128Min() >> 127, int128(-1));
  EXPECT_EQ(int128(-8) >> 2, int128(-2));
  EXPECT_EQ(int128(-1) >> 64, int128(-1));
  // The high word -4 moves down one word and one bit to become -2, and the new high word is filled
  // with ones.
  EXPECT_EQ(MakeInt128(-4, 0) >> 65, int128(-2));
  EXPECT_EQ(zelk::Int128Max() >> 126, int128(1));
}

TEST(Int128Comparison, HighWordFirstSignedForInt128) {
  // The low word is at its largest on the left and 0 on the right, so a comparison that looked at
  // the low words first would get this wrong.
  EXPECT_LT(uint128(kAllOnes), MakeUint128(1, 0));
  EXPECT_GT(MakeUint128(1, 0), uint128(kAllOnes));
  EXPECT_LT(int128(-1), int128(0));
  EXPECT_LT(zelk::Int128Min(), MakeInt128(-1, 0));
  // With equal high words the low words decide: -2^64 is less than -2^64 + 1.
  EXPECT_LT(MakeInt128(-1, 0), MakeInt128(-1, 1));
  EXPECT_LE(int128(3), int128(3));
  EXPECT_GE(uint128(3), uint128(3));
  EXPECT_NE(MakeUint128(1, 0), uint128(1));
  // Mixed signedness converts to uint128, as built-in integers do.
  EXPECT_GT(int128(-1) + uint128(0), uint128(0));
}

TEST(Int128Division, Cases) {
  // Constant expressions, as with the built-in types.
  static_assert(zelk::Uint128Max() / 10 == MakeUint128(0x1999999999999999u, 0x9999999999999999u),
                "");
  // 2^128 ends in the digit 6, so 2^128 - 1 leaves 5.
  static_assert(zelk::Uint128Max() % 10 == 5, "");
  // Quotients truncate toward zero and the remainder takes the sign of the dividend: -7 = -3 * 2 -
  // 1, and 7 = -3 * -2 + 1.
  static_assert(int128(-7) / 2 == -3 && int128(-7) % 2 == -1 && int128(7) % -2 == 1, "");
  static_assert(zelk::Int128Min() / -1 == zelk::Int128Min() && zelk::Int128Min() % -1 == 0, "");
  // The high words alone suggest a quotient of 5, but 5 * (2^64 + 1) exceeds the dividend by 2.
  // The quotient is therefore 4, and the remainder is 2^64 + 1 - 2 = 2^64 - 1.
  static_assert(
      zelk::int128_internal::ConstantDivMod(MakeUint128(5, 3), MakeUint128(1, 1)).quotient == 4,
      "");
  static_assert(
      zelk::int128_internal::ConstantDivMod(MakeUint128(5, 3), MakeUint128(1, 1)).remainder ==
          MakeUint128(0, kAllOnes),
      "");
  // Compound assignment needs a variable, which the lambda supplies inside the constant
  // expression. x goes 1000, 142, 2, and y mirrors it with negative signs.
  static_assert(
      [] {
        uint128 x = 1000;
        x /= 7;
        x %= 5;
        int128 y = -1000;
        y /= 7;
        y %= 5;
        return x == 2 && y == -2;
      }(),
      "");
  uint128 q = zelk::Uint128Max() / 10;
  EXPECT_EQ(q.ToString(), "34028236692093846346337460743176821145");
  EXPECT_EQ(zelk::Uint128Max() % 10, 5);
  EXPECT_EQ(int128(-7) / 2, -3);
  EXPECT_EQ(int128(-7) % 2, -1);
  EXPECT_EQ(int128(7) % -2, 1);
  EXPECT_EQ(int128(7) / -2, -3);
  EXPECT_EQ(zelk::Int128Min() / -1, zelk::Int128Min());
  EXPECT_EQ(zelk::Int128Min() % -1, 0);
  EXPECT_EQ(zelk::Int128Min() / 1, zelk::Int128Min());
  int128 sq, sr;  // the out-of-line form, which platforms without __int128 use
  zelk::int128_internal::DivMod(zelk::Int128Min(), int128(-1), &sq, &sr);
  EXPECT_EQ(sq, zelk::Int128Min());
  EXPECT_EQ(sr, 0);
  zelk::int128_internal::DivMod(int128(-7), int128(2), &sq, &sr);
  EXPECT_EQ(sq, -3);
  EXPECT_EQ(sr, -1);
  // A dividend smaller than the divisor gives quotient 0 and comes back unchanged as the
  // remainder.
  EXPECT_EQ(uint128(5) / 7, 0);
  EXPECT_EQ(uint128(5) % 7, 5);
  EXPECT_EQ(MakeUint128(9, 9) / MakeUint128(9, 9), 1);
  uint128 x = 100;
  x /= 7;
  EXPECT_EQ(x, 14);
  x %= 5;
  EXPECT_EQ(x, 4);
}

// EXPECT_DEATH runs each statement in a child process, so the trap does not end the test program.
TEST(Int128DivisionDeathTest, ByZeroTraps) {
  // volatile makes the compiler load the divisor at run time, so it cannot evaluate the division
  // by a known zero while compiling.
  volatile int zero = 0;
  EXPECT_DEATH(static_cast<void>(uint128(1) / uint128(zero)), "");
  EXPECT_DEATH(static_cast<void>(int128(1) % int128(zero)), "");
  uint128 q, r;
  EXPECT_DEATH(zelk::int128_internal::PortableDivMod(1, uint128(zero), &q, &r), "");
}

TEST(Int128Float, FromFloatingPointTruncates) {
  EXPECT_EQ(uint128(18446744073709551616.0), MakeUint128(1, 0));
  EXPECT_EQ(uint128(1.9), 1);
  EXPECT_EQ(uint128(0.5f), 0);
  // Toward zero, not down to -2.
  EXPECT_EQ(int128(-1.5), -1);
  const int128 big = int128(-1267650600228229401496703205376.0);  // -2^100
  // 2^100 = 2^36 * 2^64, so the high word is -2^36 and the low word is empty.
  EXPECT_EQ(Int128High64(big), -(int64_t{1} << 36));
  EXPECT_EQ(Int128Low64(big), 0u);
  EXPECT_EQ(int128(-170141183460469231731687303715884105728.0), zelk::Int128Min());
  // The largest finite float is 2^128 - 2^104: its 24 significant bits are the top 24 bits of the
  // result.
  EXPECT_EQ(uint128(340282346638528859811704183484516925440.0f),
            MakeUint128(0xffffff0000000000u, 0));
  EXPECT_EQ(uint128(3.0e20L), MakeUint128(16, 0x43561a8829300000u));
}

// A float-to-integer conversion outside the target's range is undefined
// behaviour for the built-in types; these saturate instead.
TEST(Int128Float, OutOfRangeSourcesSaturate) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double two128 = 340282366920938463463374607431768211456.0;
  const double two127 = 170141183460469231731687303715884105728.0;
  // NaN gives 0 for both types. 2^127 fits uint128 but is one too large for int128, so only the
  // signed result saturates, while -2^127 is exactly the minimum. Negative sources give 0 for
  // uint128, unlike negative integers, which wrap.
  const struct {
    double v;
    uint128 unsigned_result;
    int128 signed_result;
  } cases[] = {
      {nan, 0, 0},
      {-nan, 0, 0},
      {inf, zelk::Uint128Max(), zelk::Int128Max()},
      {-inf, 0, zelk::Int128Min()},
      {1e300, zelk::Uint128Max(), zelk::Int128Max()},
      {-1e300, 0, zelk::Int128Min()},
      {two128, zelk::Uint128Max(), zelk::Int128Max()},
      {two127, MakeUint128(uint64_t{1} << 63, 0), zelk::Int128Max()},
      {-two127, 0, zelk::Int128Min()},
      {-two127 * 2, 0, zelk::Int128Min()},
      {-1.0, 0, -1},
      {-0.75, 0, 0},
      {-0.0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uint128(c.v), c.unsigned_result) << c.v;
    EXPECT_EQ(int128(c.v), c.signed_result) << c.v;
    // Narrowing to float can change the value (1e300 becomes infinity), so the result is compared
    // with the conversion of that same float as a double, not with the table. long double holds
    // every double exactly, so the table applies to it directly.
    EXPECT_EQ(uint128(static_cast<float>(c.v)),
              uint128(static_cast<double>(static_cast<float>(c.v))))
        << c.v;
    EXPECT_EQ(int128(static_cast<float>(c.v)), int128(static_cast<double>(static_cast<float>(c.v))))
        << c.v;
    EXPECT_EQ(uint128(static_cast<long double>(c.v)), c.unsigned_result) << c.v;
    EXPECT_EQ(int128(static_cast<long double>(c.v)), c.signed_result) << c.v;
  }
  EXPECT_EQ(uint128(std::numeric_limits<float>::infinity()), zelk::Uint128Max());
  // In range, so this converts exactly and does not saturate.
  EXPECT_EQ(uint128(std::numeric_limits<float>::max()), MakeUint128(0xffffff0000000000u, 0));
  EXPECT_EQ(uint128(std::numeric_limits<long double>::max()), zelk::Uint128Max());
  EXPECT_EQ(int128(-std::numeric_limits<long double>::max()), zelk::Int128Min());
}

TEST(Int128Float, ToFloatingPointRoundsToNearestEven) {
  // Usable in constant expressions, like the built-in conversions.
  static_assert(static_cast<double>(MakeUint128(1, 0)) == 18446744073709551616.0, "");
  static_assert(
      static_cast<float>(zelk::Int128Min()) == -170141183460469231731687303715884105728.0f, "");
  static_assert(static_cast<long double>(int128(-3)) == -3.0L, "");
  // 2^64 + 2^63 + 2^11 + 1 lies just above the midpoint of two doubles:
  // converting the low word first (to 2^63 + 2^11) and then adding 2^64 would
  // round twice and land on the even neighbour below.
  EXPECT_EQ(static_cast<double>(MakeUint128(1, (uint64_t{1} << 63) + 2049)),
            27670116110564331520.0);
  // Doubles between 2^64 and 2^65 are 4096 apart. 2049 is just past the midpoint and rounds up to
  // 2^64 + 4096; 2048 is the midpoint itself and goes to the even neighbour, 2^64.
  EXPECT_EQ(static_cast<double>(MakeUint128(1, 2049)), 18446744073709555712.0);
  EXPECT_EQ(static_cast<double>(MakeUint128(1, 2048)), 18446744073709551616.0);  // tie: even
  EXPECT_EQ(static_cast<double>(zelk::Uint128Max()), 340282366920938463463374607431768211456.0);
  // The value rounds to 2^128, which double can hold but float cannot.
  EXPECT_EQ(static_cast<float>(zelk::Uint128Max()), std::numeric_limits<float>::infinity());
  EXPECT_EQ(static_cast<double>(zelk::Int128Min()), -170141183460469231731687303715884105728.0);
  EXPECT_EQ(static_cast<double>(int128(-3)), -3.0);
  // Floats are 2^41 apart here, so 2^40 + 1 lies just above the midpoint and rounds up to 2^64 +
  // 2^41. Converting to double first would lose the final 1 and leave a tie, which rounds down to
  // 2^64.
  EXPECT_EQ(static_cast<float>(MakeUint128(1, (uint64_t{1} << 40) + 1)), 18446746272732807168.0f);
#ifdef ZELK_LONG_DOUBLE_IS_WIDER
  // An 80-bit long double holds 64 significant bits exactly.
  EXPECT_EQ(static_cast<long double>(MakeUint128(kAllOnes, 0)),
            18446744073709551615.0L * 18446744073709551616.0L);
  EXPECT_EQ(uint128(static_cast<long double>(MakeUint128(kAllOnes, 0))), MakeUint128(kAllOnes, 0));
  // The magnitude is (2^62 + 1) * 2^64, whose 63 significant bits would not survive a trip through
  // a 53-bit double.
  EXPECT_EQ(int128(static_cast<long double>(MakeInt128(-(int64_t{1} << 62) - 1, 0))),
            MakeInt128(-(int64_t{1} << 62) - 1, 0));
#endif
}

TEST(Int128Text, ToString) {
  EXPECT_EQ(zelk::Uint128Max().ToString(), "340282366920938463463374607431768211455");
  EXPECT_EQ(uint128(0).ToString(), "0");
  EXPECT_EQ((uint128(10000000000000000000u)).ToString(), "10000000000000000000");
  // 10^38 ends in 38 zeros; a conversion that works through groups of digits has to pad each lower
  // group with them.
  EXPECT_EQ((uint128(10000000000000000000u) * 10000000000000000000u).ToString(),
            "100000000000000000000000000000000000000");
  // The magnitude, 2^127, does not exist as a positive int128, so the sign cannot be removed by
  // negating within the type.
  EXPECT_EQ(zelk::Int128Min().ToString(), "-170141183460469231731687303715884105728");
  EXPECT_EQ(zelk::Int128Max().ToString(), "170141183460469231731687303715884105727");
  EXPECT_EQ(int128(-1).ToString(), "-1");
}

// Formats one value on a fresh stream with exactly the given flags. The width must be back at 0
// afterwards, as it is after output of a built-in integer; a failure of that check is reported in
// the test that called.
std::string Show(const uint128& v, std::ios_base::fmtflags flags, int width = 0, char fill = ' ') {
  std::ostringstream os;
  os.flags(flags);
  os.width(width);
  os.fill(fill);
  os << v;
  EXPECT_EQ(os.width(), 0);
  return os.str();
}

// A separate overload, so that an int128 reaches its own operator<< and keeps its sign.
std::string Show(const int128& v, std::ios_base::fmtflags flags, int width = 0, char fill = ' ') {
  std::ostringstream os;
  os.flags(flags);
  os.width(width);
  os.fill(fill);
  os << v;
  EXPECT_EQ(os.width(), 0);
  return os.str();
}

TEST(Int128Stream, BeyondSixtyFourBits) {
  using std::ios;
  EXPECT_EQ(Show(MakeUint128(1, 0), ios::hex | ios::showbase), "0x10000000000000000");
  // 64 = 21 * 3 + 1, so 2^64 in octal is a 2 followed by 21 zeros, and showbase puts one more 0 in
  // front.
  EXPECT_EQ(Show(MakeUint128(1, 0), ios::oct | ios::showbase), "02000000000000000000000");
  EXPECT_EQ(Show(zelk::Uint128Max(), ios::hex | ios::uppercase), std::string(32, 'F'));
  EXPECT_EQ(Show(int128(-1), ios::hex), std::string(32, 'f'));
  // 128 = 42 * 3 + 2: the leading octal digit holds only two bits, which makes it 3, and 42 sevens
  // follow.
  EXPECT_EQ(Show(int128(-1), ios::oct), "3" + std::string(42, '7'));
  EXPECT_EQ(Show(int128(5), ios::dec | ios::showpos), "+5");
  EXPECT_EQ(Show(int128(-5), ios::dec | ios::showpos), "-5");
  // Internal adjustment puts the fill after the sign, or after the 0x prefix in the next case: 1 +
  // 7 + 2 characters make up the width of 10.
  EXPECT_EQ(Show(int128(-42), ios::internal, 10, '*'), "-*******42");
  EXPECT_EQ(Show(uint128(255), ios::hex | ios::showbase | ios::internal, 10, '*'), "0x******ff");
  // No adjustment bit is set, so the fill goes on the left: 40 characters in a width of 42 leave
  // two dots.
  EXPECT_EQ(Show(zelk::Int128Min(), ios::dec, 42, '.'),
            "..-170141183460469231731687303715884105728");
  EXPECT_EQ(Show(zelk::Uint128Max(), ios::hex | ios::oct),
            "340282366920938463463374607431768211455");
  EXPECT_EQ(Show(uint128(5), ios::dec | ios::showpos), "5");  // unsigned: no '+'
}

TEST(Int128Stream, IgnoresTheGlobalLocale) {
  // A facet that separates groups of three digits with commas; a built-in integer would print as
  // 1,234,567 under it.
  struct Grouping : std::numpunct<char> {
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return ','; }
  };
  // The locale takes ownership of the facet, so it is not deleted here. The stream has to be
  // created after this call, because a stream takes the global locale at the time of its
  // construction.
  const std::locale previous = std::locale::global(std::locale(std::locale(), new Grouping));
  std::ostringstream os;
  os << uint128(1234567) << " " << int128(-1234567);
  // Put back before the check, so that other tests run with the locale they started with.
  std::locale::global(previous);
  EXPECT_EQ(os.str(), "1234567 -1234567");
}

}  // namespace
