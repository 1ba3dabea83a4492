/*
 * Checks Time arithmetic and its conversions in two ways: hand-picked values with known answers,
 * and a sweep that recomputes conversions in exact 128-bit ticks. The sweep takes finite offsets
 * only, so the infinities are covered by the hand-picked cases. Expectations that depend on the
 * width of tv_sec or on the system clock's period are derived from those types, which lets the
 * same tests hold on 32-bit and 64-bit hosts.
 */
#include "zelk/time/time.h"

#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/time/internal/test_oracle.h"

namespace {

using zelk::Duration;
using zelk::InfiniteFuture;
using zelk::InfinitePast;
using zelk::Time;
using zelk::UnixEpoch;
using zelk::time_internal::FromUnixDuration;
using zelk::time_internal::ToUnixDuration;
using zelk_time_testing::D;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
using Sec = decltype(timespec{}.tv_sec);

TEST(Time, EpochsArithmeticAndComparisons) {
  // The static_asserts also prove that these operations can be evaluated at compile time.
  static_assert(Time() == UnixEpoch(), "");
  static_assert(UnixEpoch() - zelk::UniversalEpoch() == zelk::Hours(int64_t{719162} * 24), "");
  static_assert(InfinitePast() < zelk::UniversalEpoch() && UnixEpoch() < InfiniteFuture(), "");
  static_assert(zelk::FromUnixSeconds(5) - zelk::FromUnixMillis(2500) == zelk::Milliseconds(2500),
                "");
  // -500 ms is stored as -1 s plus 2000000000 ticks, so reading the seconds part alone already
  // gives the floor.
  static_assert(zelk::ToUnixSeconds(zelk::FromUnixMillis(-500)) == -1, "");
  EXPECT_EQ(InfiniteFuture() - zelk::Hours(1), InfiniteFuture());
  // When both operands are infinite, the left one decides the result, here and in the subtraction
  // below.
  EXPECT_EQ(InfinitePast() + zelk::InfiniteDuration(), InfinitePast());
  EXPECT_EQ(InfiniteFuture() - InfiniteFuture(), zelk::InfiniteDuration());
  EXPECT_EQ(InfinitePast() - UnixEpoch(), -zelk::InfiniteDuration());
  EXPECT_EQ(UnixEpoch() - InfiniteFuture(), -zelk::InfiniteDuration());
  // The seconds count would overflow int64, so the sum saturates to infinity instead of wrapping
  // to the distant past.
  EXPECT_EQ(zelk::FromUnixSeconds(kMax) + zelk::Seconds(1), InfiniteFuture());
  Time t = zelk::FromUnixNanos(10);
  t += zelk::Nanoseconds(5);
  t -= zelk::Nanoseconds(20);
  EXPECT_EQ(t, zelk::FromUnixNanos(-5));
  EXPECT_EQ(zelk::Seconds(1) + t, zelk::FromUnixNanos(999999995));
  EXPECT_TRUE(t < UnixEpoch() && t <= UnixEpoch() && UnixEpoch() > t && t != UnixEpoch());
  EXPECT_EQ(zelk::FromTimeT(86400), zelk::FromUnixSeconds(86400));
  // The largest uint64 is 18446744073709551615, which splits into 18446744073709 s and 551615 us.
  // Passing through a signed 64-bit count would turn it into -1.
  EXPECT_EQ(zelk::FromUnixMicros(std::numeric_limits<uint64_t>::max()),
            zelk::FromUnixSeconds(int64_t{18446744073709}) + zelk::Microseconds(551615));
  EXPECT_EQ(zelk::FromUnixSeconds(std::numeric_limits<uint64_t>::max()), InfiniteFuture());
}

TEST(Time, UnixCountsRoundTowardThePast) {
  EXPECT_EQ(zelk::ToUnixMillis(zelk::FromUnixNanos(-1)), -1);
  EXPECT_EQ(zelk::ToUnixMicros(zelk::FromUnixNanos(-1)), -1);
  // One tick is a quarter nanosecond, so truncation would give 0 here; the floor is -1.
  EXPECT_EQ(zelk::ToUnixNanos(UnixEpoch() - D(0, 1)), -1);
  EXPECT_EQ(zelk::ToUnixSeconds(UnixEpoch() - zelk::Milliseconds(500)), -1);
  EXPECT_EQ(zelk::ToUnixNanos(zelk::FromUnixNanos(kMin)), kMin);
  // The exact floor is one below the int64 minimum, so the result clamps and must not wrap around
  // to the maximum.
  EXPECT_EQ(zelk::ToUnixNanos(zelk::FromUnixNanos(kMin) - D(0, 1)), kMin);
  // Three ticks do not complete another nanosecond, so the floor is exactly the int64 maximum
  // without clamping.
  EXPECT_EQ(zelk::ToUnixNanos(zelk::FromUnixNanos(kMax) + D(0, 3)), kMax);
  EXPECT_EQ(zelk::ToUnixMillis(InfiniteFuture()), kMax);
  EXPECT_EQ(zelk::ToUnixMicros(InfinitePast()), kMin);
  EXPECT_EQ(zelk::ToUnixSeconds(InfiniteFuture()), kMax);
  EXPECT_EQ(zelk::ToUnixSeconds(InfinitePast()), kMin);
}

// Each offset is turned into an exact tick count, and the expected result is a floor division of
// that count followed by a clamp. The boundary values come first, then the random ones; a failure
// prints the tick count that caused it.
TEST(Time, ConversionsAgainstExactTicks) {
  using namespace zelk_time_testing;
  std::mt19937_64 rng(zelk_testing::TestSeed());
  std::vector<Duration> offsets = BoundaryDurations();
  const long long n = zelk_testing::SweepCount(50000, 5000000);
  for (long long i = 0; i < n; ++i) offsets.push_back(RandomDuration(rng));
  const i128 universal_epoch = Ticks(ToUnixDuration(zelk::UniversalEpoch()));
  for (Duration d : offsets) {
    // An infinity has no exact tick count to compare against.
    if (zelk::time_internal::IsInfiniteDuration(d)) continue;
    const Time t = FromUnixDuration(d);
    const i128 ticks = Ticks(d);
    // The divisors here and below are ticks per unit: 4 to the nanosecond, 4000 to the microsecond
    // and 4000000 to the millisecond.
    ASSERT_EQ(zelk::ToUnixNanos(t), ClampToInt64(FloorDiv(ticks, 4))) << Str(ticks);
    ASSERT_EQ(zelk::ToUnixMicros(t), ClampToInt64(FloorDiv(ticks, 4000))) << Str(ticks);
    ASSERT_EQ(zelk::ToUnixMillis(t), ClampToInt64(FloorDiv(ticks, 4000000))) << Str(ticks);
    ASSERT_EQ(zelk::ToUnixSeconds(t), ClampToInt64(FloorDiv(ticks, kT128))) << Str(ticks);
    const i128 since_universal = ticks - universal_epoch;
    const int64_t universal = ClampToInt64(FloorDiv(since_universal, 400));
    // Adding the distance back to year 1 can push a late instant past the largest finite Duration.
    // The subtraction in ToUniversal then saturates to infinity, which converts to the maximum.
    ASSERT_EQ(zelk::ToUniversal(t), since_universal > kMaxTicks ? kMax : universal) << Str(ticks);
    // timespec/timeval: floor to the unit, then clamped to tv_sec.
    const i128 sec = FloorDiv(ticks, kT128);
    const timespec ts = zelk::ToTimespec(t);
    const timeval tv = zelk::ToTimeval(t);
    // The two clamped branches are reached only where tv_sec is narrower than 64 bits, because the
    // seconds of a finite Time always fit in int64.
    if (sec > std::numeric_limits<Sec>::max()) {
      ASSERT_EQ(ts.tv_sec, std::numeric_limits<Sec>::max());
      ASSERT_EQ(ts.tv_nsec, 999999999);
      ASSERT_EQ(tv.tv_usec, 999999);
    } else if (sec < std::numeric_limits<Sec>::min()) {
      ASSERT_EQ(ts.tv_sec, std::numeric_limits<Sec>::min());
      ASSERT_EQ(ts.tv_nsec, 0);
      ASSERT_EQ(tv.tv_usec, 0);
    } else {
      ASSERT_EQ(ts.tv_sec, static_cast<Sec>(sec));
      // Subtracting the floored second leaves 0 to 3999999999 ticks, so plain division floors. For
      // -1 tick, sec is -1 and the remainder 3999999999, giving 999999999 ns and 999999 us.
      ASSERT_EQ(ts.tv_nsec, static_cast<long>((ticks - sec * kT128) / 4));
      ASSERT_EQ(tv.tv_usec, static_cast<long>((ticks - sec * kT128) / 4000));
      // A round trip loses only the ticks below the target unit, so it returns the instant floored
      // to 4 or 4000 ticks.
      ASSERT_EQ(zelk::TimeFromTimespec(ts), FromUnixDuration(FromTicks(FloorDiv(ticks, 4) * 4)));
      ASSERT_EQ(zelk::TimeFromTimeval(tv),
                FromUnixDuration(FromTicks(FloorDiv(ticks, 4000) * 4000)));
    }
    ASSERT_EQ(tv.tv_sec, ts.tv_sec);
    ASSERT_EQ(zelk::ToTimeT(t), ts.tv_sec);
    // system_clock: floored to its period, clamped to its range.
    using ClockDuration = std::chrono::system_clock::duration;
    // Multiplying before dividing keeps the value whole: a nanosecond clock gives 4 ticks per
    // period, a microsecond clock 4000.
    const i128 kTicksPerPeriod = kT128 * ClockDuration::period::num / ClockDuration::period::den;
    const i128 count = FloorDiv(ticks, kTicksPerPeriod);
    // The range check is made on the 128-bit count, before the cast to the clock's own type could
    // lose bits.
    const auto want = count > std::numeric_limits<ClockDuration::rep>::max() ? ClockDuration::max()
                      : count < std::numeric_limits<ClockDuration::rep>::min()
                          ? ClockDuration::min()
                          : ClockDuration(static_cast<ClockDuration::rep>(count));
    ASSERT_EQ(zelk::ToChronoTime(t).time_since_epoch(), want) << Str(ticks);
  }
}

TEST(Time, TimespecAndTimevalAtTheEdgesOfTimeT) {
  constexpr int64_t kSecMax = std::numeric_limits<Sec>::max();
  constexpr int64_t kSecMin = std::numeric_limits<Sec>::min();
  // 4102444800 is above 2147483647, so a 32-bit tv_sec must clamp while a 64-bit one holds it
  // exactly.
  const Time y2100 = zelk::FromUnixSeconds(int64_t{4102444800});
  timespec ts = zelk::ToTimespec(y2100);
  if (sizeof(Sec) == 4) {
    EXPECT_EQ(ts.tv_sec, kSecMax);
    EXPECT_EQ(ts.tv_nsec, 999999999);
    EXPECT_EQ(zelk::ToTimeT(y2100), kSecMax);
  } else {
    EXPECT_EQ(ts.tv_sec, 4102444800);
    EXPECT_EQ(ts.tv_nsec, 0);
  }
  // This is the last tick of the last second that fits. Its three spare ticks are dropped, and it
  // must not be rounded up into the next second.
  ts = zelk::ToTimespec(zelk::FromUnixSeconds(kSecMax) + zelk::Nanoseconds(999999999) + D(0, 3));
  EXPECT_EQ(ts.tv_sec, kSecMax);
  EXPECT_EQ(ts.tv_nsec, 999999999);
  ts = zelk::ToTimespec(zelk::FromUnixSeconds(kSecMin) + zelk::Nanoseconds(7));
  EXPECT_EQ(ts.tv_sec, kSecMin);
  EXPECT_EQ(ts.tv_nsec, 7);
  ts = zelk::ToTimespec(zelk::FromUnixNanos(-1));
  EXPECT_EQ(ts.tv_sec, -1);
  EXPECT_EQ(ts.tv_nsec, 999999999);
  for (Time inf : {InfiniteFuture(), InfinitePast()}) {
    ts = zelk::ToTimespec(inf);
    const timeval tv = zelk::ToTimeval(inf);
    EXPECT_EQ(ts.tv_sec, inf == InfiniteFuture() ? kSecMax : kSecMin);
    EXPECT_EQ(ts.tv_nsec, inf == InfiniteFuture() ? 999999999 : 0);
    EXPECT_EQ(tv.tv_sec, ts.tv_sec);
    EXPECT_EQ(tv.tv_usec, inf == InfiniteFuture() ? 999999 : 0);
  }
  const timeval tv = zelk::ToTimeval(zelk::FromUnixMicros(-1));
  EXPECT_EQ(tv.tv_sec, -1);
  EXPECT_EQ(tv.tv_usec, 999999);
  // Nanoseconds of a full second or more are carried on input: -2 s plus 1.5 s is -500 ms.
  timespec in{};
  in.tv_sec = -2;
  in.tv_nsec = 1500000000;
  EXPECT_EQ(zelk::TimeFromTimespec(in), zelk::FromUnixMillis(-500));
}

TEST(Time, UDateAndUniversal) {
  // 719162 days of 86400 s, at 10^7 units a second, make 621355968000000000.
  EXPECT_EQ(zelk::ToUniversal(UnixEpoch()), 621355968000000000);
  EXPECT_EQ(zelk::ToUniversal(zelk::UniversalEpoch()), 0);
  EXPECT_EQ(zelk::ToUniversal(zelk::UniversalEpoch() - zelk::Nanoseconds(1)), -1);
  EXPECT_EQ(zelk::FromUniversal(621355968000000000), UnixEpoch());
  EXPECT_EQ(zelk::FromUniversal(-1), zelk::UniversalEpoch() - zelk::Nanoseconds(100));
  // The int64 maximum times 100 ns is only about 9.2e11 s, so the product stays finite.
  EXPECT_EQ(zelk::FromUniversal(kMax), zelk::UniversalEpoch() + zelk::Nanoseconds(100) * kMax);
  EXPECT_EQ(zelk::ToUniversal(InfiniteFuture()), kMax);
  EXPECT_EQ(zelk::ToUniversal(InfinitePast()), kMin);
  EXPECT_EQ(zelk::ToUDate(zelk::FromUnixMicros(1500)), 1.5);
  EXPECT_EQ(zelk::ToUDate(zelk::FromUnixMillis(-86400000)), -86400000.0);
  EXPECT_EQ(zelk::FromUDate(1.5), zelk::FromUnixMicros(1500));
  EXPECT_EQ(zelk::FromUDate(-1700000000000.0), zelk::FromUnixSeconds(-1700000000));
  EXPECT_EQ(zelk::FromUDate(1e300), InfiniteFuture());
  EXPECT_EQ(zelk::FromUDate(-1e300), InfinitePast());
  EXPECT_EQ(zelk::ToUDate(InfiniteFuture()), std::numeric_limits<double>::infinity());
  // These counts are whole and below 2^53 in magnitude, so a double holds them exactly and the
  // round trip must be exact. The last one is the universal epoch.
  for (int64_t ms :
       {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{1700000000123}, int64_t{-62135596800000}}) {
    EXPECT_EQ(zelk::FromUDate(zelk::ToUDate(zelk::FromUnixMillis(ms))), zelk::FromUnixMillis(ms))
        << ms;
  }
}

TEST(Time, SystemClockBothWays) {
  using std::chrono::system_clock;
  const system_clock::time_point tp =
      system_clock::from_time_t(1700000000) + std::chrono::microseconds(7);
  EXPECT_EQ(zelk::FromChrono(tp), zelk::FromUnixSeconds(1700000000) + zelk::Microseconds(7));
  EXPECT_EQ(zelk::ToChronoTime(zelk::FromChrono(tp)), tp);
  EXPECT_EQ(zelk::ToChronoTime(UnixEpoch()), system_clock::from_time_t(0));
  EXPECT_EQ(zelk::ToChronoTime(InfiniteFuture()), system_clock::time_point::max());
  EXPECT_EQ(zelk::ToChronoTime(InfinitePast()), system_clock::time_point::min());
  // Before the epoch the sub-period part floors.
  const system_clock::duration one_period(1);
  // A single tick on either side of the epoch tells flooring from truncation: before it the result
  // is -1 period, after it 0.
  EXPECT_EQ(zelk::ToChronoTime(UnixEpoch() - D(0, 1)).time_since_epoch(), -one_period);
  EXPECT_EQ(zelk::ToChronoTime(UnixEpoch() + D(0, 1)).time_since_epoch(),
            system_clock::duration(0));
  EXPECT_EQ(zelk::FromChrono(system_clock::time_point::max()),
            UnixEpoch() + zelk::FromChrono(system_clock::duration::max()));
  // Time points of other resolutions, beyond the range of the clock's own.
  using Seconds = std::chrono::time_point<system_clock, std::chrono::seconds>;
  // 2^40 s is about 1.1e12, whereas a 64-bit nanosecond count ends near 9.2e9 s, so going through
  // such a clock's own time point would overflow.
  EXPECT_EQ(zelk::FromChrono(Seconds(std::chrono::seconds(int64_t{1} << 40))),
            zelk::FromUnixSeconds(int64_t{1} << 40));
  EXPECT_EQ(zelk::FromChrono(Seconds(std::chrono::seconds::min())), zelk::FromUnixSeconds(kMin));
  using Hours = std::chrono::time_point<system_clock, std::chrono::hours>;
  // The largest hour count, once scaled by 3600, exceeds the range of seconds and saturates.
  EXPECT_EQ(zelk::FromChrono(Hours(std::chrono::hours::max())), InfiniteFuture());
  using FloatSeconds = std::chrono::time_point<system_clock, std::chrono::duration<double>>;
  EXPECT_EQ(zelk::FromChrono(FloatSeconds(std::chrono::duration<double>(-1.5))),
            zelk::FromUnixMillis(-1500));
}

}  // namespace
