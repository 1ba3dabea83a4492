// Every Duration operation against exact 128-bit tick arithmetic, over the
// boundary operands crossed with each other and with random values.

#include <sys/time.h>
#include <time.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/time/duration.h"
#include "zelk/time/internal/test_oracle.h"

namespace {

using zelk::Duration;
using zelk::time_internal::IsInfiniteDuration;
using namespace zelk_time_testing;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Returns finite values only, because the checks convert each operand with Ticks and compute on
// the result as an ordinary integer. The boundary values come first, and the caller's rng is
// advanced for the random ones, so later draws in a test depend on random_count.
std::vector<Duration> FiniteOperands(std::mt19937_64& rng, long long random_count) {
  std::vector<Duration> v;
  for (Duration d : BoundaryDurations()) {
    if (!IsInfiniteDuration(d)) v.push_back(d);
  }
  for (long long i = 0; i < random_count; ++i) v.push_back(RandomDuration(rng));
  return v;
}

// Compares the operators with the same arithmetic on 128-bit tick counts. The expected value goes
// through FromTicks, so a sum past either end of the range is expected as an infinity, not a
// wrapped value. A failed ASSERT leaves only this function, so the caller has to look for it.
void CheckPair(Duration a, Duration b) {
  const i128 ta = Ticks(a);
  const i128 tb = Ticks(b);
  ASSERT_EQ(a + b, FromTicks(ta + tb));
  ASSERT_EQ(a - b, FromTicks(ta - tb));
  ASSERT_EQ(a < b, ta < tb);
  ASSERT_EQ(a == b, ta == tb);
  // The steps below divide by tb, which is undefined for zero in the oracle itself. Sum,
  // difference and order are already checked by then.
  if (tb == 0) return;
  const i128 q = ta / tb;  // truncates toward zero
  // Tick counts reach about 2^95, so dividing by a divisor of a single tick gives a quotient far
  // outside int64_t.
  const int64_t q_sat = ClampToInt64(q);
  Duration rem;
  ASSERT_EQ(zelk::IDivDuration(a, b, &rem), q_sat);
  // The remainder belongs to the clamped quotient: when q was clamped, the excess stays in rem,
  // which can then be larger than b. The % check below uses the unclamped remainder instead.
  ASSERT_EQ(rem, FromTicks(ta - static_cast<i128>(q_sat) * tb));
  ASSERT_EQ(a / b, q_sat);
  ASSERT_EQ(a % b, FromTicks(ta % tb));
  // Rounding direction does not depend on the sign of the unit, so the steps use its magnitude.
  const i128 m = tb < 0 ? -tb : tb;
  // C++ % takes the sign of the dividend, hence the second + m and % m. For ta = -7 and tb = 2: -7
  // % 2 is -1, (-1 + 2) % 2 is 1, so floor is -8, Ceil expects -6 and Trunc expects -6.
  const i128 floor = ta - ((ta % m) + m) % m;
  ASSERT_EQ(zelk::Trunc(a, b), FromTicks(ta - ta % tb));
  ASSERT_EQ(zelk::Floor(a, b), FromTicks(floor));
  ASSERT_EQ(zelk::Ceil(a, b), FromTicks(floor == ta ? floor : floor + m));
  const long double exact = static_cast<long double>(ta) / static_cast<long double>(tb);
  const double got = zelk::FDivDuration(a, b);
  // The tolerance is relative, so a zero dividend must give exactly zero.
  ASSERT_LE(std::fabs(static_cast<long double>(got) - exact), std::fabs(exact) * 4 * DBL_EPSILON)
      << static_cast<double>(exact);
}

TEST(DurationOracle, SumsDifferencesQuotientsAndRounding) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  // The operands are crossed with themselves, so the work grows with the square of this count.
  // That is why it is much smaller than in the tests that make one pass over the operands.
  const std::vector<Duration> ops = FiniteOperands(rng, zelk_testing::SweepCount(150, 1500));
  for (Duration a : ops) {
    for (Duration b : ops) {
      CheckPair(a, b);
      // Without this test the loops would go on after a failed pair and repeat the report for
      // later ones. The two representation words are printed so that the pair can be rebuilt
      // exactly.
      if (HasFatalFailure()) {
        ADD_FAILURE() << "a = (" << zelk::time_internal::GetRepHi(a) << ", "
                      << zelk::time_internal::GetRepLo(a) << ") b = ("
                      << zelk::time_internal::GetRepHi(b) << ", "
                      << zelk::time_internal::GetRepLo(b) << ")";
        return;
      }
    }
  }
}

// a * r and a / r for integer r: exact products that saturate.
Duration ExpectedProduct(i128 ta, i128 r) {
  // Leaving early for r == 0 also keeps mr nonzero for the division below.
  if (ta == 0 || r == 0) return zelk::ZeroDuration();
  const i128 ma = ta < 0 ? -ta : ta;
  const i128 mr = r < 0 ? -r : r;
  // Tests for overflow by dividing, before anything is multiplied. Finite durations stay within
  // about 2^95 ticks, so a product above 2^126 is surely out of range and only its sign matters.
  // Smaller products fit i128, and FromTicks saturates those that are still too large.
  if (ma > (static_cast<i128>(1) << 126) / mr) {
    return (ta < 0) != (r < 0) ? -zelk::InfiniteDuration() : zelk::InfiniteDuration();
  }
  return FromTicks(ta * r);
}

TEST(DurationOracle, IntegerScalingAndConversions) {
  // The tests here add different offsets to the seed, so they do not repeat each other's random
  // sequence.
  std::mt19937_64 rng(zelk_testing::TestSeed() + 1);
  const std::vector<Duration> ops = FiniteOperands(rng, zelk_testing::SweepCount(3000, 100000));
  std::vector<int64_t> factors = {0,    1,    -1,       2,          -2,         3,
                                  -3,   7,    1000,     1000000000, 4000000000, int64_t{1} << 32,
                                  kMax, kMin, kMin + 1, kMax - 1};
  // Shifting by 0 to 63 bits spreads the factors over all magnitudes. Unshifted draws would nearly
  // all be close to the ends of int64_t.
  for (int i = 0; i < 40; ++i) factors.push_back(static_cast<int64_t>(rng()) >> (rng() % 64));
  for (Duration a : ops) {
    const i128 ta = Ticks(a);
    for (int64_t r : factors) {
      ASSERT_EQ(a * r, ExpectedProduct(ta, r)) << Str(ta / kT128) << " * " << r;
      ASSERT_EQ(r * a, ExpectedProduct(ta, r));
      if (r != 0) {
        ASSERT_EQ(a / r, FromTicks(ta / r)) << Str(ta / kT128) << " / " << r;
      }
    }
    // About half of these draws lie above INT64_MAX. They are widened straight to i128, since a
    // detour through int64_t would turn them negative.
    const uint64_t ur = rng();
    ASSERT_EQ(a * ur, ExpectedProduct(ta, static_cast<i128>(ur)));
    if (ur != 0) {
      ASSERT_EQ(a / ur, FromTicks(ta / static_cast<i128>(ur)));
    }

    // Four ticks make a nanosecond. The division truncates toward zero before the clamp, so -3
    // ticks give 0, not -1.
    ASSERT_EQ(zelk::ToInt64Nanoseconds(a), ClampToInt64(ta / 4)) << Str(ta);
    ASSERT_EQ(zelk::ToInt64Microseconds(a), ClampToInt64(ta / 4000)) << Str(ta);
    ASSERT_EQ(zelk::ToInt64Milliseconds(a), ClampToInt64(ta / 4000000)) << Str(ta);
    ASSERT_EQ(zelk::ToInt64Seconds(a), ClampToInt64(ta / kT128)) << Str(ta);
    ASSERT_EQ(zelk::ToInt64Minutes(a), ClampToInt64(ta / (60 * kT128))) << Str(ta);
    ASSERT_EQ(zelk::ToInt64Hours(a), ClampToInt64(ta / (3600 * kT128))) << Str(ta);
    ASSERT_EQ(-a, FromTicks(-ta));
    ASSERT_EQ(zelk::AbsDuration(a), FromTicks(ta < 0 ? -ta : ta));

    // timespec/timeval: truncated toward zero, normalized, clamped.
    using Sec = decltype(timespec{}.tv_sec);
    // The order matters: truncate to whole nanoseconds first, then split with a floor so that sub
    // lies in [0, 1000000000). One tick below zero gives ns = 0 and thus {0, 0}, while -1 ns gives
    // {-1, 999999999}.
    const i128 ns = ta / 4;
    i128 sec = FloorDiv(ns, 1000000000);
    i128 sub = ns - sec * 1000000000;
    // Both fields are clamped together, to the last or first representable instant. With a 64-bit
    // Sec a finite operand reaches neither branch; with a 32-bit one many do.
    if (sec > std::numeric_limits<Sec>::max()) {
      sec = std::numeric_limits<Sec>::max();
      sub = 999999999;
    } else if (sec < std::numeric_limits<Sec>::min()) {
      sec = std::numeric_limits<Sec>::min();
      sub = 0;
    }
    const timespec ts = zelk::ToTimespec(a);
    ASSERT_EQ(ts.tv_sec, static_cast<Sec>(sec)) << Str(ta);
    ASSERT_EQ(ts.tv_nsec, static_cast<long>(sub)) << Str(ta);
    // The same two steps at microsecond resolution, starting again from the ticks, with sub in [0,
    // 1000000).
    const i128 us = ta / 4000;
    sec = FloorDiv(us, 1000000);
    sub = us - sec * 1000000;
    if (sec > std::numeric_limits<Sec>::max()) {
      sec = std::numeric_limits<Sec>::max();
      sub = 999999;
    } else if (sec < std::numeric_limits<Sec>::min()) {
      sec = std::numeric_limits<Sec>::min();
      sub = 0;
    }
    const timeval tv = zelk::ToTimeval(a);
    ASSERT_EQ(tv.tv_sec, static_cast<Sec>(sec)) << Str(ta);
    ASSERT_EQ(tv.tv_usec, static_cast<long>(sub)) << Str(ta);
  }
}

// Scaling by a double: the result is the exact product rounded to about
// double precision, the infinity of the right sign beyond the range, and
// never of the wrong sign.
void CheckDoubleScaling(Duration a, double r, bool multiply) {
  const Duration got = multiply ? a * r : a / r;
  const long double exact_ticks =
      multiply ? static_cast<long double>(Ticks(a)) * r : static_cast<long double>(Ticks(a)) / r;
  // The magnitude of 2^63 seconds in ticks, where the finite range ends.
  const long double limit = 0x1p63L * kTicksPerSecond;
  if (exact_ticks == 0) {
    ASSERT_EQ(got, zelk::ZeroDuration());
    return;
  }
  const bool negative = exact_ticks < 0;
  const long double magnitude = negative ? -exact_ticks : exact_ticks;
  // Within a relative 2^-45 of the limit, about 2^18 seconds, double rounding may fall on either
  // side. Above that band the result must be infinite; inside it both a finite value and an
  // infinity pass.
  if (magnitude > limit * (1 + 0x1p-45L)) {
    ASSERT_EQ(got, negative ? -zelk::InfiniteDuration() : zelk::InfiniteDuration())
        << static_cast<double>(exact_ticks);
    return;
  }
  if (IsInfiniteDuration(got)) {
    // An infinity that was not required is accepted only from the lower edge of the band upward,
    // and still needs the right sign.
    ASSERT_GE(magnitude, limit * (1 - 0x1p-45L)) << static_cast<double>(exact_ticks);
    ASSERT_EQ(got < zelk::ZeroDuration(), negative);
    return;
  }
  const long double error = std::fabs(static_cast<long double>(Ticks(got)) - exact_ticks);
  // The allowance is a relative 2^-48 plus one tick for rounding to the tick grid. At 2^50 ticks
  // that is 4 + 1 = 5 ticks.
  ASSERT_LE(error, magnitude * 0x1p-48L + 1)
      << static_cast<double>(exact_ticks) << " got " << static_cast<double>(Ticks(got));
}

TEST(DurationOracle, DoubleScalingKeepsTheSignAndPrecision) {
  std::mt19937_64 rng(zelk_testing::TestSeed() + 2);
  const std::vector<Duration> ops = FiniteOperands(rng, zelk_testing::SweepCount(2000, 100000));
  // Runs from the smallest subnormal to the largest double, in both signs. Zero and NaN are not in
  // this list, because the oracle's own division or comparison would give no usable expectation.
  std::vector<double> factors = {1.0,      -1.0,    0.5,    -0.5,    3.0,    1e-9,
                                 1e9,      0x1p63,  1e19,   1e300,   -1e300, DBL_MAX,
                                 -DBL_MAX, DBL_MIN, 5e-324, -5e-324, 1.0 / 3};
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  for (int i = 0; i < 40; ++i) {
    const int exponent = static_cast<int>(rng() % 2100) - 1074;
    factors.push_back(std::ldexp(mantissa(rng), exponent) * (rng() % 2 == 0 ? 1 : -1));
  }
  for (Duration a : ops) {
    for (double r : factors) {
      CheckDoubleScaling(a, r, true);
      CheckDoubleScaling(a, r, false);
      if (HasFatalFailure()) {
        ADD_FAILURE() << "a = " << static_cast<double>(Ticks(a)) << " ticks, r = " << r;
        return;
      }
    }
  }
}

// Chrono periods that are no whole number of ticks, both ways: counts
// truncate toward zero and clamp, durations truncate to a tick and saturate.
template <typename Period>
void CheckChronoPeriod(const std::vector<Duration>& ops, std::mt19937_64& rng) {
  using T = std::chrono::duration<int64_t, Period>;
  const i128 num = static_cast<i128>(Period::num);
  const i128 den = static_cast<i128>(Period::den);
  // Kept as a fraction because the quotient need not be whole: a third of a second is 4000000000 /
  // 3 ticks. Multiplying first and dividing once at the end truncates only once.
  const i128 ticks_num = num * kT128;  // ticks per period = ticks_num / den
  for (Duration a : ops) {
    const i128 ta = Ticks(a);
    const i128 limit = static_cast<i128>(1) << 125;
    // Bounds ta * den by 2^125. For std::atto, with den = 10^18, this leaves durations up to
    // roughly 10^10 seconds.
    if ((ta < 0 ? -ta : ta) > limit / den) continue;  // the oracle's product would overflow
    ASSERT_EQ(zelk::time_internal::ToChronoDuration<T>(a).count(),
              ClampToInt64(ta * den / ticks_num))
        << Str(ta) << " ticks in " << Period::num << "/" << Period::den;
  }
  std::vector<int64_t> counts = {0, 1, -1, 2, -2, 3, kMax, kMin, kMax - 1, kMin + 1};
  for (int i = 0; i < 2000; ++i) counts.push_back(static_cast<int64_t>(rng()) >> (rng() % 64));
  for (int64_t count : counts) {
    // No guard is needed here: the largest numerator used, 31536001, times 4000000000 ticks and a
    // 64-bit count stays below 2^120.
    ASSERT_EQ(zelk::FromChrono(T(count)), FromTicks(static_cast<i128>(count) * ticks_num / den))
        << count << " x " << Period::num << "/" << Period::den;
  }
}

TEST(DurationOracle, ChronoPeriodsOfNoWholeTickCount) {
  std::mt19937_64 rng(zelk_testing::TestSeed() + 4);
  std::vector<Duration> ops = FiniteOperands(rng, zelk_testing::SweepCount(3000, 300000));
  // The periods range from tiny fractions of a tick, where small counts truncate to zero, to about
  // 52 days, where large counts saturate.
  CheckChronoPeriod<std::ratio<1, 3>>(ops, rng);
  CheckChronoPeriod<std::ratio<2, 3>>(ops, rng);
  CheckChronoPeriod<std::pico>(ops, rng);
  CheckChronoPeriod<std::atto>(ops, rng);
  CheckChronoPeriod<std::ratio<1000003, 999999937>>(ops, rng);
  CheckChronoPeriod<std::ratio<86400 * 365 + 1, 7>>(ops, rng);
}

// Floating-point counts: the exact count in ticks rounded to a nearest tick,
// or the infinity of its sign beyond the range.  The integral part is
// compared exactly in 128 bits, the fraction within a rounding error.
TEST(DurationOracle, FloatingPointFactories) {
  // Pairs a factory with its unit's length in ticks. The captureless lambdas convert to plain
  // function pointers, and their double parameter selects the floating-point form of the factory.
  struct Unit {
    Duration (*make)(double);
    int64_t ticks;
  };
  const Unit units[] = {
      {[](double x) { return zelk::Nanoseconds(x); }, 4},
      {[](double x) { return zelk::Microseconds(x); }, 4000},
      {[](double x) { return zelk::Milliseconds(x); }, 4000000},
      {[](double x) { return zelk::Seconds(x); }, kTicksPerSecond},
      {[](double x) { return zelk::Minutes(x); }, int64_t{60} * kTicksPerSecond},
      {[](double x) { return zelk::Hours(x); }, int64_t{3600} * kTicksPerSecond},
  };
  std::mt19937_64 rng(zelk_testing::TestSeed() + 3);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  // The literal 9.2233720368547748e18 is the largest double below 2^63. As hours,
  // 2562047788015215.5 is 9223372036854775800 seconds, only 7 below INT64_MAX, so the half hour
  // must be added without saturating too early.
  std::vector<double> counts = {0.0,
                                -0.0,
                                0.5,
                                -0.5,
                                1.0 / 3,
                                -1.0 / 3,
                                0x1p62,
                                -0x1p62,
                                0x1p63,
                                -0x1p63,
                                9.2233720368547748e18,
                                -9.2233720368547748e18,
                                2562047788015215.5,
                                -2562047788015215.5,
                                1.5e11,
                                -1.5e11};
  const long long n = zelk_testing::SweepCount(20000, 2000000);
  for (long long i = 0; i < n; ++i) {
    const double sign = rng() % 2 == 0 ? 1 : -1;
    switch (rng() % 3) {
      case 0:  // any magnitude from far below a tick to beyond the range
        counts.push_back(sign * std::ldexp(mantissa(rng), static_cast<int>(rng() % 110) - 40));
        break;
      case 1:  // an integer, exactly
        counts.push_back(sign * static_cast<double>(rng() >> (rng() % 64)));
        break;
      default:  // a multiple of a quarter
        // Shifting by at least 11 leaves at most 53 bits, so both the conversion to double and the
        // division by 4 are exact.
        counts.push_back(sign * static_cast<double>(rng() >> (rng() % 53 + 11)) / 4);
        break;
    }
  }
  for (double x : counts) {
    // Splitting x lets the integral part be multiplied exactly in i128, below about 2^114 even for
    // the largest count in hours. Only the fraction goes through floating point.
    const double int_part = std::trunc(x);
    const long double frac = static_cast<long double>(x) - int_part;
    for (const Unit& unit : units) {
      const Duration got = unit.make(x);
      const i128 whole = static_cast<i128>(int_part) * unit.ticks;
      const long double frac_ticks = frac * static_cast<long double>(unit.ticks);
      // Beyond the range by more than a tick: the infinity of the sign.
      const i128 margin = unit.ticks + 1;
      if (whole > kMaxTicks + margin || whole < kMinTicks - margin) {
        ASSERT_EQ(got, x < 0 ? -zelk::InfiniteDuration() : zelk::InfiniteDuration())
            << x << " x " << unit.ticks;
        continue;
      }
      if (IsInfiniteDuration(got)) {
        ASSERT_TRUE(whole > kMaxTicks - margin || whole < kMinTicks + margin)
            << x << " x " << unit.ticks;
        ASSERT_EQ(got < zelk::ZeroDuration(), x < 0) << x << " x " << unit.ticks;
        continue;
      }
      // Whole is subtracted as an integer first. Near the ends of the range, converting each side
      // to long double separately could lose the very ticks being compared. The extra 0.01 covers
      // rounding in frac_ticks.
      const long double error = static_cast<long double>(Ticks(got) - whole) - frac_ticks;
      ASSERT_LE(std::fabs(error), 0.5L + 0.01L)
          << x << " x " << unit.ticks << ": " << Str(Ticks(got));
    }
  }
}

}  // namespace
