/*
 * Checks Duration at hand-picked values: the ends of its range, the infinities, signs, rounding
 * and the conversions to and from integers, doubles, timespec, timeval and std::chrono. Expected
 * values are mostly spelled as whole seconds plus quarter-nanosecond ticks through one small
 * helper, so that a result is compared with its representation and not with another computed
 * value. The tests share only constants and can run in any order. Some checks are static_asserts,
 * which fail the build instead of the run. The last test replaces fixed values with a random sweep
 * that uses std::chrono as the reference.
 */
#include "zelk/time/duration.h"

#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/time/internal/test_oracle.h"

namespace {

using zelk::Duration;
using zelk::InfiniteDuration;
using zelk::ZeroDuration;
using zelk::time_internal::GetRepHi;
using zelk::time_internal::GetRepLo;
using zelk::time_internal::MakeDuration;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
// Ticks in one second, four to the nanosecond. The value fits uint32_t but not int32_t, so tick
// arithmetic here has to stay unsigned.
constexpr uint32_t kTicks = 4000000000u;
constexpr Duration kInf = InfiniteDuration();
constexpr Duration kNegInf = -InfiniteDuration();

// Builds the value hi seconds plus lo ticks. The ticks always count upward, so a negative value
// has its seconds rounded down: -1 ns is D(-1, kTicks - 4), and a single tick below zero is D(-1,
// kTicks - 1).
constexpr Duration D(int64_t hi, uint32_t lo) { return MakeDuration(hi, lo); }
using zelk_time_testing::BoundaryDurations;

TEST(DurationLayout, TwelveBytesOfThreeWords) {
  // An alignment of 4 rules out a plain 8-byte-aligned int64_t member, which would also pad the
  // type to 16 bytes.
  static_assert(sizeof(Duration) == 12 && alignof(Duration) == 4, "");
  const Duration d = D(0x0102030405060708, 0x11223344u);
  uint32_t words[3];
  // Copying the bytes out avoids reading the object through a pointer of another type. Comparing
  // whole 32-bit words makes the expectation independent of the byte order within a word.
  std::memcpy(words, &d, sizeof(words));
  EXPECT_EQ(words[0], 0x05060708u);  // low half of the seconds first
  EXPECT_EQ(words[1], 0x01020304u);
  EXPECT_EQ(words[2], 0x11223344u);
}

TEST(DurationFactories, ConstantEvaluableWithTheDocumentedRepresentation) {
  static_assert(GetRepHi(zelk::Hours(1)) == 3600 && GetRepLo(zelk::Hours(1)) == 0, "");
  static_assert(GetRepHi(zelk::Minutes(1)) == 60, "");
  static_assert(GetRepHi(zelk::Seconds(1)) == 1, "");
  static_assert(GetRepHi(zelk::Milliseconds(1)) == 0 && GetRepLo(zelk::Milliseconds(1)) == 4000000,
                "");
  static_assert(GetRepLo(zelk::Microseconds(1)) == 4000, "");
  static_assert(GetRepLo(zelk::Nanoseconds(1)) == 4, "");
  static_assert(zelk::Nanoseconds(-1) == D(-1, kTicks - 4), "");
  // -1.5 s is stored as -2 s plus half a second of ticks.
  static_assert(zelk::Milliseconds(-1500) == D(-2, kTicks / 2), "");
  static_assert(zelk::Seconds(1) + zelk::Milliseconds(500) == D(1, kTicks / 2), "");
  // 2^63 seconds is one more than INT64_MAX, so the negation has no finite result.
  static_assert(-zelk::Seconds(kMin) == kInf, "");
  static_assert(zelk::AbsDuration(zelk::Nanoseconds(-3)) == zelk::Nanoseconds(3), "");
  // Truncation toward zero gives -1 although the stored seconds are -2, so the conversion cannot
  // simply return the high part.
  static_assert(zelk::ToInt64Seconds(zelk::Milliseconds(-1500)) == -1, "");
  static_assert(kNegInf < D(kMin, 0) && D(kMax, kTicks - 1) < kInf, "");
}

TEST(DurationFactories, IntegerCountsOfEveryTypeSaturate) {
  // INT64_MAX ns is 9223372036 s and 854775807 ns, which makes 3419103228 ticks and still fits 32
  // bits.
  EXPECT_EQ(zelk::Nanoseconds(kMax), D(kMax / 1000000000, (kMax % 1000000000) * 4));
  // Division truncates to -9223372036 with remainder -854775808. One second is borrowed to make
  // the ticks positive, giving -9223372037 s and 145224192 ns.
  EXPECT_EQ(zelk::Nanoseconds(kMin),
            D(kMin / 1000000000 - 1, (1000000000 + kMin % 1000000000) * 4));
  EXPECT_EQ(zelk::Microseconds(-1), D(-1, kTicks - 4000));
  EXPECT_EQ(zelk::Seconds(kMin), D(kMin, 0));
  // The last count that fits: kMax / 60 minutes is 9223372036854775800 s, and one minute more
  // passes INT64_MAX.
  EXPECT_EQ(zelk::Minutes(kMax / 60), D(kMax / 60 * 60, 0));
  EXPECT_EQ(zelk::Minutes(kMax / 60 + 1), kInf);
  EXPECT_EQ(zelk::Minutes(kMin / 60 - 1), kNegInf);
  EXPECT_EQ(zelk::Minutes(kMin / 60), D(kMin / 60 * 60, 0));
  EXPECT_EQ(zelk::Hours(kMax), kInf);
  EXPECT_EQ(zelk::Hours(kMin), kNegInf);
  EXPECT_EQ(zelk::Hours(kMax / 3600), D(kMax / 3600 * 3600, 0));
  // Unsigned counts keep their full magnitude: above INT64_MAX whole seconds
  // are +inf, sub-second units are still in range; narrow types widen first.
  constexpr uint64_t kUMax = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(zelk::Seconds(kUMax), kInf);
  EXPECT_EQ(zelk::Minutes(kUMax), kInf);
  // 2^63 has no int64_t form, so a factory that converted to signed first would return a negative
  // duration.
  EXPECT_EQ(zelk::Nanoseconds(uint64_t{1} << 63), zelk::Nanoseconds(1) * (uint64_t{1} << 63));
  // 18446744073709551615 ns splits into 18446744073 s and 709551615 ns. The next two lines split
  // the same digits at the microsecond and millisecond places.
  static_assert(zelk::Nanoseconds(kUMax) == D(18446744073, 709551615u * 4), "");
  static_assert(zelk::Microseconds(kUMax) == D(18446744073709, 551615u * 4000), "");
  static_assert(zelk::Milliseconds(kUMax) == D(18446744073709551, 615u * 4000000), "");
  EXPECT_EQ(zelk::Seconds(uint64_t{kMax}), D(kMax, 0));
  EXPECT_EQ(zelk::Seconds(static_cast<signed char>(-5)), D(-5, 0));
  EXPECT_EQ(zelk::Seconds(static_cast<unsigned char>(200)), D(200, 0));
  EXPECT_EQ(zelk::Milliseconds(static_cast<short>(-1)), zelk::Milliseconds(-1));
  // The product with 3600 exceeds 32 bits, so both the factory and the expected value have to
  // widen before multiplying.
  EXPECT_EQ(zelk::Hours(std::numeric_limits<uint32_t>::max()), D(int64_t{0xFFFFFFFF} * 3600, 0));
  // With a 64-bit long the count in minutes is far below the range; with a 32-bit long it is -2^31
  // minutes and stays finite.
  EXPECT_EQ(zelk::Minutes(std::numeric_limits<long>::min()),
            sizeof(long) == 8 ? kNegInf : D(int64_t{std::numeric_limits<long>::min()} * 60, 0));
}

TEST(DurationFactories, FloatingPointCounts) {
  EXPECT_EQ(zelk::Seconds(1.5), D(1, kTicks / 2));
  EXPECT_EQ(zelk::Seconds(-1.5), D(-2, kTicks / 2));
  EXPECT_EQ(zelk::Nanoseconds(0.25), D(0, 1));
  // A quarter nanosecond is exactly one tick, so this is the value just below zero.
  EXPECT_EQ(zelk::Nanoseconds(-0.25), D(-1, kTicks - 1));
  EXPECT_EQ(zelk::Milliseconds(2.5f), D(0, 10000000));
  EXPECT_EQ(zelk::Hours(0.5), zelk::Minutes(30));
  EXPECT_EQ(zelk::Seconds(1e300), kInf);
  EXPECT_EQ(zelk::Seconds(-1e300), kNegInf);
  EXPECT_EQ(zelk::Seconds(9.2233720368547758e18), kInf);  // 2^63 is out of range
  EXPECT_EQ(zelk::Seconds(-0x1p63), D(kMin, 0));          // but -2^63 is not
  EXPECT_EQ(zelk::Minutes(-0x1p63), kNegInf);
  EXPECT_EQ(zelk::Nanoseconds(-0x1p63), zelk::Nanoseconds(kMin));
  EXPECT_EQ(zelk::Seconds(std::numeric_limits<double>::infinity()), kInf);
  EXPECT_EQ(zelk::Seconds(-std::numeric_limits<double>::infinity()), kNegInf);
  // NaN has no sign to follow; it maps to negative infinity, and the double scaling test expects
  // the same.
  EXPECT_EQ(zelk::Seconds(std::nan("")), kNegInf);
  // 1e17 minutes is 6e18 s, below the limit of about 9.22e18. Ten times as many is above it.
  EXPECT_EQ(zelk::Minutes(1e17), zelk::Seconds(int64_t{6000000000000000000}));
  EXPECT_EQ(zelk::Minutes(1e18), kInf);
  // Integral counts are exact however large; fractions round to a tick.
  EXPECT_EQ(zelk::Milliseconds(1700000000123.0), zelk::Milliseconds(int64_t{1700000000123}));
  // 2^53 + 1 is not a double, so the literal itself rounds to -9007199254740992 before the factory
  // sees it.
  EXPECT_EQ(zelk::Nanoseconds(-9007199254740993.0), zelk::Nanoseconds(int64_t{-9007199254740992}));
  // The count exceeds INT64_MAX, but the duration is only 1e10 s, so a range check on the count
  // alone would wrongly saturate.
  EXPECT_EQ(zelk::Nanoseconds(1e19), zelk::Seconds(int64_t{10000000000}));
  EXPECT_EQ(zelk::Microseconds(-2.5), zelk::Nanoseconds(-2500));
  // The double nearest 0.1 is off by about 5.6e-18, which over an hour is less than a thousandth
  // of a tick. Rounding to a tick therefore gives exactly six minutes.
  EXPECT_EQ(zelk::Hours(-0.1), zelk::Minutes(-6));
}

TEST(DurationCompare, BoundaryOperandsAreTotallyOrdered) {
  // Strictly increasing.
  const Duration ordered[] = {kNegInf,
                              D(kMin, 0),
                              D(kMin, 1),
                              D(kMin, kTicks - 1),
                              D(kMin + 1, 0),
                              D(-1, 0),
                              D(-1, kTicks - 1),
                              ZeroDuration(),
                              D(0, 1),
                              D(1, 0),
                              D(kMax, 0),
                              D(kMax, kTicks - 2),
                              D(kMax, kTicks - 1),
                              kInf};
  const size_t n = sizeof(ordered) / sizeof(ordered[0]);
  // Positions in the list serve as the expected order, and crossing the whole list covers both
  // operand orders as well as equality.
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      const Duration a = ordered[i];
      const Duration b = ordered[j];
      EXPECT_EQ(a < b, i < j) << i << " " << j;
      EXPECT_EQ(a > b, i > j) << i << " " << j;
      EXPECT_EQ(a <= b, i <= j) << i << " " << j;
      EXPECT_EQ(a >= b, i >= j) << i << " " << j;
      EXPECT_EQ(a == b, i == j) << i << " " << j;
      EXPECT_EQ(a != b, i != j) << i << " " << j;
    }
  }
}

TEST(DurationArithmetic, InfinitiesAndTheEndsOfTheRange) {
  EXPECT_EQ(kInf - kInf, kInf);  // an infinite left operand is kept
  EXPECT_EQ(kNegInf + kInf, kNegInf);
  EXPECT_EQ(ZeroDuration() - kInf, kNegInf);
  EXPECT_EQ(ZeroDuration() - kNegInf, kInf);
  EXPECT_EQ(zelk::Seconds(1) + kNegInf, kNegInf);
  EXPECT_EQ(D(kMax, 0) + zelk::Seconds(1), kInf);
  // The carry out of the ticks is what overflows here, not the sum of the seconds.
  EXPECT_EQ(D(kMax, kTicks - 1) + D(0, 1), kInf);
  EXPECT_EQ(D(kMin, 0) - D(0, 1), kNegInf);
  // D(-1, kTicks - 1) is minus one tick, so this addition must saturate just as the subtraction
  // above does.
  EXPECT_EQ(D(kMin, 0) + D(-1, kTicks - 1), kNegInf);
  EXPECT_EQ(D(kMin, 1) - D(0, 1), D(kMin, 0));
  // The range is lopsided: -2^63 s has no finite opposite, while one tick above it negates to the
  // largest finite value, as checked below.
  EXPECT_EQ(-D(kMin, 0), kInf);
  EXPECT_EQ(-kInf, kNegInf);
  EXPECT_EQ(-kNegInf, kInf);
  EXPECT_EQ(-D(kMin, 1), D(kMax, kTicks - 1));
  EXPECT_EQ(zelk::AbsDuration(kNegInf), kInf);
  Duration d = zelk::Seconds(5);
  // Takes more than the value holds, in both seconds and ticks, so the subtraction has to borrow
  // and cross zero.
  d -= zelk::Milliseconds(7500);
  EXPECT_EQ(d, zelk::Milliseconds(-2500));
}

TEST(DurationScaling, IntegerFactorsAndDivisors) {
  EXPECT_EQ(zelk::Seconds(3) * 2, zelk::Seconds(6));
  EXPECT_EQ(2 * zelk::Nanoseconds(-3), zelk::Nanoseconds(-6));
  EXPECT_EQ(zelk::Seconds(1) / 3, D(0, kTicks / 3));
  // The expected value is the negated positive quotient of 1333333333 ticks; rounding down would
  // be one tick lower.
  EXPECT_EQ(zelk::Seconds(-1) / 3, -D(0, kTicks / 3));  // truncates toward zero
  // Division by integer zero gives an infinity with the sign of the dividend, and a zero dividend
  // counts as positive.
  EXPECT_EQ(ZeroDuration() / 0, kInf);
  EXPECT_EQ(zelk::Nanoseconds(-1) / 0, kNegInf);
  // An infinite operand stays infinite even when multiplied by zero; only the sign of the factor
  // can change it.
  EXPECT_EQ(kInf * 0, kInf);
  EXPECT_EQ(kInf * -1, kNegInf);
  EXPECT_EQ(kNegInf / -2, kInf);
  EXPECT_EQ(zelk::Seconds(kMax) * 2, kInf);
  EXPECT_EQ(zelk::Seconds(kMax) * -2, kNegInf);
  // 2^62 times -2 is exactly -2^63 s, the lowest finite value. The positive counterpart on the
  // next line is just out of range.
  EXPECT_EQ(zelk::Seconds(int64_t{1} << 62) * -2, D(kMin, 0));
  EXPECT_EQ(zelk::Seconds(int64_t{1} << 62) * 2, kInf);
  EXPECT_EQ(D(kMax, kTicks - 1) * kMax, kInf);
  EXPECT_EQ(D(kMin, 0) * kMin, kInf);
  EXPECT_EQ(zelk::Seconds(1) * std::numeric_limits<uint64_t>::max(), kInf);
  // The factor is above 32 bits and unsigned, yet the result is small, so a large factor alone
  // must not cause saturation.
  EXPECT_EQ(zelk::Nanoseconds(1) * uint64_t{5000000000}, zelk::Seconds(5));
  EXPECT_EQ(D(kMin, 0) / -1, kInf);
  EXPECT_EQ(D(kMin, 0) / 1, D(kMin, 0));
  Duration d = zelk::Milliseconds(10);
  // Compound operators must accept narrow signed and unsigned types: 10 ms times 3 is 30 ms,
  // divided by -2 is -15 ms.
  d *= static_cast<unsigned short>(3);
  d /= static_cast<signed char>(-2);
  EXPECT_EQ(d, zelk::Milliseconds(-15));
}

TEST(DurationScaling, DoubleFactors) {
  EXPECT_EQ(zelk::Seconds(1) * 1.5, zelk::Milliseconds(1500));
  EXPECT_EQ(0.5 * zelk::Seconds(-3), zelk::Milliseconds(-1500));
  EXPECT_EQ(zelk::Seconds(3) / 2.0, zelk::Milliseconds(1500));
  // The sign of a floating-point zero counts, unlike for the integer zero divisor above.
  EXPECT_EQ(zelk::Seconds(1) / -0.0, kNegInf);
  EXPECT_EQ(zelk::Seconds(1) / 0.0, kInf);
  EXPECT_EQ(zelk::Seconds(-1) / 0.0, kNegInf);
  // NaN gives negative infinity whatever the sign of the duration, as the next two lines confirm
  // for a negative one and for division.
  EXPECT_EQ(zelk::Seconds(1) * std::nan(""), kNegInf);
  EXPECT_EQ(zelk::Seconds(-1) * std::nan(""), kNegInf);
  EXPECT_EQ(zelk::Seconds(1) / std::nan(""), kNegInf);
  EXPECT_EQ(zelk::Seconds(5) / std::numeric_limits<double>::infinity(), ZeroDuration());
  EXPECT_EQ(kInf * 0.0, kInf);
  EXPECT_EQ(kInf * -0.5, kNegInf);
  // As a double, INT64_MAX rounds up to 2^63, which is already past the end, so even a factor of
  // 1.0 saturates.
  EXPECT_EQ(zelk::Seconds(kMax) * 1.0, kInf);  // INT64_MAX s is not a double
  EXPECT_EQ(D(kMin, 0) * 1.0, D(kMin, 0));     // INT64_MIN s is
  EXPECT_EQ(D(kMin, 0) / -1.0, kInf);
  EXPECT_EQ(zelk::Seconds(int64_t{1} << 62) * -2.0, D(kMin, 0));
  EXPECT_EQ(D(kMin, 0) * 1.0000001, kNegInf);
  // Large factors on negative durations: both scaled parts leave the double
  // range or grow past 2^63 seconds, and the sign must survive.
  const double big[] = {1e30, 1e100, 1e300, 1.7976931348623157e308};
  // D(-1, kTicks - 1) is the hard case: its seconds scale to -r and its ticks to almost +r, two
  // huge values of opposite sign whose sum must still come out negative. The divisions use 1 / r,
  // which stays nonzero even for the largest double.
  for (double r : big) {
    EXPECT_EQ(zelk::Nanoseconds(-1) * r, kNegInf) << r;
    EXPECT_EQ(D(-1, kTicks - 1) * r, kNegInf) << r;
    EXPECT_EQ(D(kMin, 1) * r, kNegInf) << r;
    EXPECT_EQ(D(-1, kTicks - 1) * -r, kInf) << r;
    EXPECT_EQ(D(0, 1) * r, kInf) << r;
    EXPECT_EQ(D(-1, kTicks - 1) / (1 / r), kNegInf) << r;
    EXPECT_EQ(D(kMax, kTicks - 1) / -(1 / r), kNegInf) << r;
  }
  EXPECT_EQ(zelk::Nanoseconds(-1) / 5e-324, kNegInf);
}

TEST(DurationDivision, DocumentedCases) {
  Duration rem;
  // -3.000000001 s over 2 s truncates to -1, which leaves -3.000000001 + 2 = -1.000000001 s. The
  // remainder keeps the sign of the dividend.
  EXPECT_EQ(zelk::IDivDuration(zelk::Seconds(-3) - zelk::Nanoseconds(1), zelk::Seconds(2), &rem),
            -1);
  EXPECT_EQ(rem, zelk::Seconds(-1) - zelk::Nanoseconds(1));
  // A quotient above INT64_MAX saturates and leaves the excess in *rem;
  // operator% keeps the exact remainder.
  const Duration num = D(kMax, 0);
  const Duration den = D(0, 3);
  // The true quotient is about 4000000000 / 3 times INT64_MAX, hence the clamp.
  EXPECT_EQ(zelk::IDivDuration(num, den, &rem), kMax);
  EXPECT_EQ(rem, num - den * kMax);
  EXPECT_EQ(num % den, D(0, 1));  // (2^63 - 1) * 4e9 = 1 (mod 3)
  EXPECT_EQ(zelk::IDivDuration(-num, den, &rem), kMin);
  // A zero divisor saturates both outputs, the quotient and the remainder, by the sign of the
  // dividend.
  EXPECT_EQ(zelk::IDivDuration(zelk::Seconds(1), ZeroDuration(), &rem), kMax);
  EXPECT_EQ(rem, kInf);
  EXPECT_EQ(zelk::IDivDuration(zelk::Seconds(-1), ZeroDuration(), &rem), kMin);
  EXPECT_EQ(rem, kNegInf);
  EXPECT_EQ(zelk::IDivDuration(ZeroDuration(), ZeroDuration(), &rem), kMax);
  // The quotient's sign comes from both operands, the remainder's only from the dividend, so the
  // two infinite results differ in sign.
  EXPECT_EQ(zelk::IDivDuration(kNegInf, zelk::Seconds(-1), &rem), kMax);
  EXPECT_EQ(rem, kNegInf);
  // A finite value goes zero times into an infinite one and is left over whole.
  EXPECT_EQ(zelk::IDivDuration(zelk::Seconds(7), kNegInf, &rem), 0);
  EXPECT_EQ(rem, zelk::Seconds(7));
  EXPECT_EQ(zelk::Milliseconds(2500) / zelk::Seconds(1), 2);
  EXPECT_EQ(zelk::Hours(1) / zelk::Minutes(7), 8);
  EXPECT_EQ(zelk::Hours(1) % zelk::Minutes(7), zelk::Minutes(4));
  EXPECT_EQ(zelk::Seconds(1) % ZeroDuration(), kInf);
  EXPECT_EQ(zelk::Seconds(1) % kInf, zelk::Seconds(1));
  EXPECT_EQ(zelk::FDivDuration(zelk::Seconds(3), zelk::Seconds(2)), 1.5);
  EXPECT_EQ(zelk::FDivDuration(ZeroDuration(), ZeroDuration()),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(zelk::FDivDuration(zelk::Seconds(-1), ZeroDuration()),
            -std::numeric_limits<double>::infinity());
  EXPECT_EQ(zelk::FDivDuration(kInf, zelk::Seconds(-1)), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(zelk::FDivDuration(zelk::Seconds(1), kInf), 0.0);
}

TEST(DurationRounding, TruncFloorCeil) {
  // One row holds the operand, the unit and the three expected results in the order Trunc, Floor,
  // Ceil.
  struct Case {
    Duration d, unit, trunc, floor, ceil;
  };
  const Duration ms = zelk::Milliseconds(1);
  // The unit's sign changes nothing, as the second and third rows show. With an infinite unit the
  // only multiples are zero and the infinities, so Floor of -5 s is negative infinity. In the last
  // two rows the largest value has no whole second above it and rounds up to infinity, while the
  // lowest can still round down to D(kMin, 0).
  const Case cases[] = {
      {zelk::Microseconds(1500), ms, ms, ms, 2 * ms},
      {zelk::Microseconds(-1500), ms, -ms, -2 * ms, -ms},
      {zelk::Microseconds(-1500), -ms, -ms, -2 * ms, -ms},
      {zelk::Milliseconds(3), ms, 3 * ms, 3 * ms, 3 * ms},
      {zelk::Seconds(7), zelk::Seconds(2), zelk::Seconds(6), zelk::Seconds(6), zelk::Seconds(8)},
      {zelk::Seconds(-7), zelk::Seconds(2), zelk::Seconds(-6), zelk::Seconds(-8),
       zelk::Seconds(-6)},
      {kInf, ms, kInf, kInf, kInf},
      {kNegInf, ms, kNegInf, kNegInf, kNegInf},
      {zelk::Seconds(5), kInf, ZeroDuration(), ZeroDuration(), kInf},
      {zelk::Seconds(-5), kInf, ZeroDuration(), kNegInf, ZeroDuration()},
      {D(kMax, kTicks - 1), zelk::Seconds(1), D(kMax, 0), D(kMax, 0), kInf},
      {D(kMin, 1), zelk::Seconds(1), D(kMin + 1, 0), D(kMin, 0), D(kMin + 1, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zelk::Trunc(c.d, c.unit), c.trunc) << zelk::FormatDuration(c.d);
    EXPECT_EQ(zelk::Floor(c.d, c.unit), c.floor) << zelk::FormatDuration(c.d);
    EXPECT_EQ(zelk::Ceil(c.d, c.unit), c.ceil) << zelk::FormatDuration(c.d);
  }
}

TEST(DurationConversion, IntegerAndDoubleCounts) {
  // One nanosecond past -90 s, so conversions to coarser units must drop it toward zero, not step
  // down to the next count.
  const Duration d = zelk::Seconds(-90) - zelk::Nanoseconds(1);
  EXPECT_EQ(zelk::ToInt64Nanoseconds(d), -90000000001);
  EXPECT_EQ(zelk::ToInt64Microseconds(d), -90000000);
  EXPECT_EQ(zelk::ToInt64Milliseconds(d), -90000);
  EXPECT_EQ(zelk::ToInt64Seconds(d), -90);
  EXPECT_EQ(zelk::ToInt64Minutes(d), -1);
  EXPECT_EQ(zelk::ToInt64Hours(d), 0);
  EXPECT_EQ(zelk::ToInt64Nanoseconds(D(0, 3)), 0);
  // This is -3 ticks, or -0.75 ns. Rounding down would give -1.
  EXPECT_EQ(zelk::ToInt64Nanoseconds(D(-1, kTicks - 3)), 0);
  for (Duration inf : {kInf, kNegInf}) {
    const int64_t want = inf == kInf ? kMax : kMin;
    EXPECT_EQ(zelk::ToInt64Nanoseconds(inf), want);
    EXPECT_EQ(zelk::ToInt64Microseconds(inf), want);
    EXPECT_EQ(zelk::ToInt64Milliseconds(inf), want);
    EXPECT_EQ(zelk::ToInt64Seconds(inf), want);
    EXPECT_EQ(zelk::ToInt64Minutes(inf), want);
    EXPECT_EQ(zelk::ToInt64Hours(inf), want);
    const double dwant = inf == kInf ? HUGE_VAL : -HUGE_VAL;
    EXPECT_EQ(zelk::ToDoubleNanoseconds(inf), dwant);
    EXPECT_EQ(zelk::ToDoubleHours(inf), dwant);
  }
  // The duration is finite, but 9223372037 s is more nanoseconds than int64_t can hold, so the
  // count clamps.
  EXPECT_EQ(zelk::ToInt64Nanoseconds(zelk::Seconds(kMax / 1000000000 + 1)), kMax);
  EXPECT_EQ(zelk::ToInt64Nanoseconds(zelk::Seconds(kMin / 1000000000 - 1)), kMin);
  EXPECT_EQ(zelk::ToDoubleMilliseconds(zelk::Microseconds(1500)), 1.5);
  EXPECT_EQ(zelk::ToDoubleNanoseconds(D(0, 1)), 0.25);
  EXPECT_EQ(zelk::ToDoubleMinutes(zelk::Seconds(-90)), -1.5);
  // Compared exactly: the result must be the double nearest 0.1, with no leftover error from
  // combining seconds and ticks.
  EXPECT_EQ(zelk::ToDoubleSeconds(zelk::Milliseconds(100)), 0.1);
  EXPECT_EQ(zelk::ToDoubleMicroseconds(zelk::Nanoseconds(1)), 0.001);
}

TEST(DurationConversion, TimespecAndTimevalClampToTheirSecondsType) {
  using Sec = decltype(timespec{}.tv_sec);
  // The limits are held as int64_t so that the same table works for a 32-bit and a 64-bit tv_sec.
  constexpr int64_t kSecMax = std::numeric_limits<Sec>::max();
  constexpr int64_t kSecMin = std::numeric_limits<Sec>::min();
  struct Case {
    Duration d;
    int64_t ts_sec;
    long ts_nsec;
    int64_t tv_sec;
    long tv_usec;
  };
  // Truncation happens at each type's own resolution: -1 ns is {-1, 999999999} as a timespec, but
  // less than a microsecond and so {0, 0} as a timeval. Likewise -1500 ns truncates to -1 us
  // before it is split into {-1, 999999}. Rows with kMax pick their fraction by sizeof(Sec),
  // because the clamp to the last instant applies only when tv_sec is narrower than 64 bits.
  const Case cases[] = {
      {ZeroDuration(), 0, 0, 0, 0},
      {zelk::Nanoseconds(-1), -1, 999999999, 0, 0},
      {D(-1, kTicks - 1), 0, 0, 0, 0},  // -0.25 ns
      {zelk::Nanoseconds(1500), 0, 1500, 0, 1},
      {zelk::Nanoseconds(-1500), -1, 999998500, -1, 999999},
      {zelk::Microseconds(-1), -1, 999999000, -1, 999999},
      {zelk::Seconds(-2) + D(0, 3), -2, 1, -2, 1},  // -1.99999999925 s
      {kInf, kSecMax, 999999999, kSecMax, 999999},
      {kNegInf, kSecMin, 0, kSecMin, 0},
      {D(kSecMax, kTicks - 1), kSecMax, 999999999, kSecMax, 999999},
      {D(kSecMin, 0), kSecMin, 0, kSecMin, 0},
      {D(kMax, 0), kSecMax, sizeof(Sec) == 8 ? 0 : 999999999, kSecMax,
       sizeof(Sec) == 8 ? 0 : 999999},
      {D(kMin, 0), kSecMin, 0, kSecMin, 0},
  };
  for (const Case& c : cases) {
    const timespec ts = zelk::ToTimespec(c.d);
    EXPECT_EQ(ts.tv_sec, c.ts_sec) << zelk::FormatDuration(c.d);
    EXPECT_EQ(ts.tv_nsec, c.ts_nsec) << zelk::FormatDuration(c.d);
    const timeval tv = zelk::ToTimeval(c.d);
    EXPECT_EQ(tv.tv_sec, c.tv_sec) << zelk::FormatDuration(c.d);
    EXPECT_EQ(tv.tv_usec, c.tv_usec) << zelk::FormatDuration(c.d);
  }
  // 2^31 seconds does not fit a 32-bit tv_sec.
  const timespec big = zelk::ToTimespec(zelk::Seconds(int64_t{1} << 31));
  if (sizeof(Sec) == 4) {
    EXPECT_EQ(big.tv_sec, kSecMax);
    EXPECT_EQ(big.tv_nsec, 999999999);
    // One nanosecond below the lowest 32-bit second, so the floor of the seconds is out of range
    // and clamps.
    EXPECT_EQ(zelk::ToTimespec(zelk::Seconds(-(int64_t{1} << 31)) - zelk::Nanoseconds(1)).tv_sec,
              kSecMin);
  } else {
    EXPECT_EQ(big.tv_sec, int64_t{1} << 31);
    EXPECT_EQ(big.tv_nsec, 0);
  }
}

TEST(DurationConversion, FromTimespecAndTimeval) {
  timespec ts{};
  ts.tv_sec = -3;
  ts.tv_nsec = 250;
  EXPECT_EQ(zelk::DurationFromTimespec(ts), zelk::Seconds(-3) + zelk::Nanoseconds(250));
  ts.tv_nsec = -1;  // not normalized: still the sum
  EXPECT_EQ(zelk::DurationFromTimespec(ts), zelk::Seconds(-3) - zelk::Nanoseconds(1));
  // Two full seconds in the nanosecond field must carry into the seconds. The value still fits a
  // 32-bit long.
  ts.tv_nsec = 2000000000;
  EXPECT_EQ(zelk::DurationFromTimespec(ts), zelk::Seconds(-3) + zelk::Nanoseconds(ts.tv_nsec));
  timeval tv{};
  tv.tv_sec = 5;
  tv.tv_usec = 1500000;
  EXPECT_EQ(zelk::DurationFromTimeval(tv), zelk::Milliseconds(6500));
  tv.tv_usec = 999999;
  EXPECT_EQ(zelk::DurationFromTimeval(tv), zelk::Seconds(5) + zelk::Microseconds(999999));
  // Whole nanoseconds inside the tv_sec range come back exactly; anything
  // else comes back truncated toward zero or clamped.
  for (Duration d : BoundaryDurations()) {
    const Duration again = zelk::DurationFromTimespec(zelk::ToTimespec(d));
    // A multiple of four ticks is a whole number of nanoseconds, which timespec can hold without
    // loss.
    const bool representable =
        !zelk::time_internal::IsInfiniteDuration(d) && GetRepLo(d) % 4 == 0 &&
        GetRepHi(d) >= std::numeric_limits<decltype(timespec{}.tv_sec)>::min() &&
        GetRepHi(d) <= std::numeric_limits<decltype(timespec{}.tv_sec)>::max();
    if (representable) {
      EXPECT_EQ(again, d) << zelk::FormatDuration(d);
    } else {
      // Truncation and clamping both move toward zero, so the magnitude may shrink but not grow.
      EXPECT_LE(zelk::AbsDuration(again), zelk::AbsDuration(d)) << zelk::FormatDuration(d);
      // The sign survives unless the value became zero, as a single tick below zero does.
      EXPECT_EQ(again < ZeroDuration(), d < ZeroDuration() && again != ZeroDuration());
    }
  }
}

TEST(DurationChrono, BothWaysWithSaturation) {
  using std::chrono::hours;
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  using std::chrono::minutes;
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  EXPECT_EQ(zelk::FromChrono(nanoseconds(-7)), zelk::Nanoseconds(-7));
  EXPECT_EQ(zelk::FromChrono(microseconds(3)), zelk::Microseconds(3));
  EXPECT_EQ(zelk::FromChrono(milliseconds(-3)), zelk::Milliseconds(-3));
  EXPECT_EQ(zelk::FromChrono(seconds(kMin)), D(kMin, 0));
  EXPECT_EQ(zelk::FromChrono(minutes(minutes::max())), kInf);
  EXPECT_EQ(zelk::FromChrono(hours(hours::min())), kNegInf);
  EXPECT_EQ(zelk::FromChrono(std::chrono::duration<double>(1.5)), zelk::Milliseconds(1500));
  EXPECT_EQ(zelk::FromChrono(std::chrono::duration<double, std::milli>(-2.5)),
            zelk::Microseconds(-2500));
  // Floating-point counts are exact in their integral part, like the factories.
  EXPECT_EQ(zelk::FromChrono(std::chrono::duration<double, std::milli>(1700000000123.0)),
            zelk::Milliseconds(int64_t{1700000000123}));
  EXPECT_EQ(zelk::FromChrono(std::chrono::duration<double, std::micro>(-1700000000123457.0)),
            zelk::Microseconds(int64_t{-1700000000123457}));
  EXPECT_EQ(zelk::FromChrono(std::chrono::duration<double, std::ratio<1, 3>>(-3e9)),
            zelk::Seconds(-1000000000));
  // -7/3 s is -2 s and a third, and a third of a second is 1333333333.33 ticks, cut to 1333333333.
  EXPECT_EQ(zelk::FromChrono(std::chrono::duration<int, std::ratio<1, 3>>(-7)),
            zelk::Seconds(-2) - D(0, kTicks / 3));  // -7/3 s truncated to a tick
  // 1001 ps is 4.004 ticks, which truncates to 4.
  EXPECT_EQ(zelk::FromChrono(std::chrono::duration<int64_t, std::pico>(-1001)), -D(0, 4));
  // Counts whose product with the period's numerator leaves the range.
  using TwoThirds = std::chrono::duration<int64_t, std::ratio<2, 3>>;
  // Twice INT64_MAX overflows 64 bits although the result fits. Two thirds of it is
  // 6148914691236517204 and 2/3 s, and 2/3 s truncates to 2666666666 ticks.
  EXPECT_EQ(zelk::FromChrono(TwoThirds(kMax)), D(6148914691236517204, 2666666666u));
  EXPECT_EQ(zelk::FromChrono(TwoThirds(-kMax)), -D(6148914691236517204, 2666666666u));
  // 18446744073709551615 ps is 18446744 s and 73709551615 ps; at 250 ps a tick the rest is
  // 294838206 whole ticks.
  EXPECT_EQ(zelk::FromChrono(std::chrono::duration<uint64_t, std::pico>(UINT64_MAX)),
            D(18446744, 294838206u));
  EXPECT_EQ(zelk::FromChrono(std::chrono::duration<int64_t, std::ratio<86400>>(2)),
            zelk::Hours(48));
  EXPECT_EQ(zelk::FromChrono(std::chrono::duration<uint64_t, std::nano>(UINT64_MAX)),
            zelk::Nanoseconds(1) * uint64_t{UINT64_MAX});

  // -7.25 ns loses the quarter toward zero.
  EXPECT_EQ(zelk::ToChronoNanoseconds(zelk::Nanoseconds(-7) - D(0, 1)), nanoseconds(-7));
  EXPECT_EQ(zelk::ToChronoMicroseconds(zelk::Nanoseconds(-1999)), microseconds(-1));
  EXPECT_EQ(zelk::ToChronoMilliseconds(zelk::Seconds(2)), milliseconds(2000));
  EXPECT_EQ(zelk::ToChronoSeconds(zelk::Milliseconds(-2500)), seconds(-2));
  EXPECT_EQ(zelk::ToChronoMinutes(zelk::Seconds(-119)), minutes(-1));
  EXPECT_EQ(zelk::ToChronoHours(zelk::Minutes(150)), hours(2));
  EXPECT_EQ(zelk::ToChronoNanoseconds(zelk::Seconds(kMax / 1000000000 + 1)), nanoseconds::max());
  EXPECT_EQ(zelk::ToChronoNanoseconds(kNegInf), nanoseconds::min());
  EXPECT_EQ(zelk::ToChronoSeconds(kInf), seconds::max());
  EXPECT_EQ(zelk::ToChronoHours(kNegInf), hours::min());
  EXPECT_EQ(zelk::ToChronoMinutes(kInf), minutes::max());
  // Counts narrower than 64 bits clamp to their own range.
  using minutes32 = std::chrono::duration<int32_t, std::ratio<60>>;
  // 2^31 minutes is one above the int32_t maximum. A plain narrowing cast would give a negative
  // count instead of the clamp; the next check shows that the maximum itself passes unchanged.
  EXPECT_EQ(zelk::time_internal::ToChronoDuration<minutes32>(zelk::Minutes(int64_t{1} << 31)),
            minutes32::max());
  EXPECT_EQ(zelk::time_internal::ToChronoDuration<minutes32>(zelk::Minutes((int64_t{1} << 31) - 1)),
            minutes32((int64_t{1} << 31) - 1));
  EXPECT_EQ(
      zelk::time_internal::ToChronoDuration<minutes32>(zelk::Minutes(-(int64_t{1} << 31) - 1)),
      minutes32::min());
  using thirds = std::chrono::duration<int64_t, std::ratio<1, 3>>;
  EXPECT_EQ(zelk::time_internal::ToChronoDuration<thirds>(zelk::Seconds(-2)), thirds(-6));
  using fsec = std::chrono::duration<double>;
  // With a floating-point count the fraction is kept, not truncated.
  EXPECT_EQ(zelk::time_internal::ToChronoDuration<fsec>(zelk::Milliseconds(-250)), fsec(-0.25));
  // Long chrono minute and hour counts saturate to the 64-bit range.
  EXPECT_EQ(zelk::ToChronoMinutes(D(kMax, 0)).count(), kMax / 60);
}

// std::chrono as an oracle for nanosecond counts that fit int64.
TEST(DurationChrono, ArithmeticAgreesWithChronoNanoseconds) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const long long n = zelk_testing::SweepCount(20000, 2000000);
  for (long long i = 0; i < n; ++i) {
    // Shifts of up to 61 bits mix large and small counts. Even the strongest shift leaves the
    // values -4 to 3, so zero and one turn up as divisors.
    const int shift = static_cast<int>(rng() % 62);
    const int64_t a = static_cast<int64_t>(rng()) >> shift;
    const int64_t b = static_cast<int64_t>(rng()) >> (static_cast<int>(rng() % 62));
    // Yields factors from -1000 to 1000, so that many products with a still fit int64_t.
    const int64_t r = static_cast<int64_t>(rng() % 2001) - 1000;
    const std::chrono::nanoseconds ca(a), cb(b);
    const Duration da = zelk::Nanoseconds(a), db = zelk::Nanoseconds(b);
    int64_t sum;
    // The range of Duration is wider than 64-bit nanoseconds, and signed overflow in chrono would
    // be undefined. The sum, and the product below, are therefore compared only where chrono can
    // represent them.
    if (!__builtin_add_overflow(a, b, &sum)) {
      ASSERT_EQ(zelk::ToChronoNanoseconds(da + db), ca + cb) << a << " " << b;
    }
    int64_t product;
    if (!__builtin_mul_overflow(a, r, &product)) {
      ASSERT_EQ(zelk::ToInt64Nanoseconds(da * r), product) << a << " " << r;
    }
    // INT64_MIN / -1 does not fit int64_t and would be undefined in the reference. The continue
    // also passes over the conversion checks below for that sample.
    const bool quotient_overflows = a == kMin && (r == -1 || b == -1);
    if (quotient_overflows) continue;
    if (r != 0) {
      ASSERT_EQ(zelk::ToChronoNanoseconds(da / r), ca / r) << a << " " << r;
    }
    if (b != 0) {
      ASSERT_EQ(da / db, ca / cb) << a << " " << b;
      ASSERT_EQ(zelk::ToChronoNanoseconds(da % db), ca % cb) << a << " " << b;
    }
    ASSERT_EQ(zelk::ToChronoMicroseconds(da),
              std::chrono::duration_cast<std::chrono::microseconds>(ca));
    ASSERT_EQ(zelk::ToChronoMilliseconds(da),
              std::chrono::duration_cast<std::chrono::milliseconds>(ca));
    ASSERT_EQ(zelk::ToChronoSeconds(da), std::chrono::duration_cast<std::chrono::seconds>(ca));
    ASSERT_EQ(zelk::ToChronoMinutes(da), std::chrono::duration_cast<std::chrono::minutes>(ca));
    // Below 2^51 ns the count is under 2^53 ticks and thus exact as a double. Beyond that the two
    // sides may round differently, and an exact comparison would not be justified.
    if (a > -(int64_t{1} << 51) && a < (int64_t{1} << 51)) {  // exact tick counts
      ASSERT_EQ(zelk::ToDoubleSeconds(da), std::chrono::duration<double>(ca).count()) << a;
    }
  }
}

}  // namespace
