#include "zelk/synchronization/internal/kernel_timeout.h"

#include <time.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "gtest/gtest.h"
#include "zelk/time/clock.h"
#include "zelk/time/duration.h"
#include "zelk/time/time.h"

namespace {

using zelk::synchronization_internal::KernelTimeout;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
using Sec = decltype(timespec{}.tv_sec);

int64_t TimespecNanos(const timespec& ts) {
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

TEST(KernelTimeout, NoTimeoutForms) {
  const KernelTimeout cases[] = {
      KernelTimeout(),
      KernelTimeout::Never(),
      KernelTimeout(zelk::InfiniteFuture()),
      KernelTimeout(zelk::InfiniteDuration()),
      KernelTimeout(zelk::FromUnixNanos(kMax)),  // INT64_MAX ns is "none"
      KernelTimeout(zelk::Hours(3000000)),       // more than int64 ns
  };
  for (const KernelTimeout& t : cases) {
    EXPECT_FALSE(t.has_timeout());
    EXPECT_FALSE(t.is_absolute_timeout());
    EXPECT_FALSE(t.is_relative_timeout());
    EXPECT_EQ(t.raw(), KernelTimeout::kNoTimeout);
    EXPECT_EQ(t.MakeAbsNanos(), kMax);
    EXPECT_EQ(t.InMillisecondsFromNow(), std::numeric_limits<unsigned long>::max());
    EXPECT_EQ(t.ToChronoDuration(), std::chrono::nanoseconds::max());
    EXPECT_EQ(t.ToChronoTimePoint(), std::chrono::system_clock::time_point::max());
    EXPECT_EQ(TimespecNanos(t.MakeClockAbsoluteTimespec(CLOCK_MONOTONIC)),
              TimespecNanos(zelk::ToTimespec(zelk::Nanoseconds(kMax))));
  }
}

TEST(KernelTimeout, AbsoluteDeadlines) {
  // Before the epoch stores 0, and is reported as 1 ns so that it never
  // reads as "no deadline".
  const KernelTimeout past(zelk::FromUnixSeconds(-100));
  EXPECT_TRUE(past.is_absolute_timeout());
  EXPECT_EQ(past.raw(), 0u);
  EXPECT_EQ(past.MakeAbsNanos(), 1);
  EXPECT_EQ(past.InMillisecondsFromNow(), 0u);
  EXPECT_EQ(TimespecNanos(past.MakeRelativeTimespec()), 0);

  const KernelTimeout at(zelk::FromUnixNanos(int64_t{1234567890123456789}));
  EXPECT_EQ(at.raw(), uint64_t{1234567890123456789} << 1);
  EXPECT_EQ(at.MakeAbsNanos(), 1234567890123456789);
  const timespec ts = at.MakeAbsTimespec();
  EXPECT_EQ(ts.tv_sec, 1234567890);
  EXPECT_EQ(ts.tv_nsec, 123456789);
  EXPECT_EQ(at.ToChronoTimePoint().time_since_epoch(), std::chrono::microseconds(1234567890123456));
}

TEST(KernelTimeout, AfterYear2038) {
  const int64_t seconds = int64_t{1} << 32;  // year 2106
  const KernelTimeout t(zelk::FromUnixSeconds(seconds));
  const timespec ts = t.MakeAbsTimespec();
  if (sizeof(Sec) >= 8) {
    EXPECT_EQ(static_cast<int64_t>(ts.tv_sec), seconds);  // simply works
    EXPECT_EQ(ts.tv_nsec, 0);
  } else {
    EXPECT_EQ(ts.tv_sec, std::numeric_limits<Sec>::max());  // saturates
    EXPECT_EQ(ts.tv_nsec, 999999999);
  }
}

TEST(KernelTimeout, RelativeDeadlines) {
  const KernelTimeout expired(zelk::Milliseconds(-5));
  EXPECT_TRUE(expired.is_relative_timeout());
  EXPECT_EQ(expired.InMillisecondsFromNow(), 0u);
  EXPECT_EQ(TimespecNanos(expired.MakeRelativeTimespec()), 0);
  EXPECT_EQ(expired.ToChronoDuration(), std::chrono::nanoseconds(0));

  const int64_t wall_before = zelk::GetCurrentTimeNanos();
  const KernelTimeout t(zelk::Seconds(10));
  EXPECT_TRUE(t.is_relative_timeout());
  const int64_t abs = t.MakeAbsNanos();
  const int64_t wall_after = zelk::GetCurrentTimeNanos();
  EXPECT_GE(abs, wall_before + 9000000000);
  EXPECT_LE(abs, wall_after + 10000000000);
  const int64_t rel = TimespecNanos(t.MakeRelativeTimespec());
  EXPECT_GT(rel, 9000000000);
  EXPECT_LE(rel, 10000000000);
  const unsigned long ms = t.InMillisecondsFromNow();
  EXPECT_GT(ms, 9000u);
  EXPECT_LE(ms, 10000u);

  // Rounds up: a nanosecond left is a whole millisecond.
  const KernelTimeout tiny(zelk::Nanoseconds(1500000000000));  // 1500 s
  EXPECT_GT(tiny.InMillisecondsFromNow(), 1499000u);
  EXPECT_LE(tiny.InMillisecondsFromNow(), 1500000u);
}

TEST(KernelTimeout, ClockAbsoluteTimespec) {
  // A relative deadline converted to another clock lands near that clock's
  // now plus the time left.
  timespec mono;
  ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &mono), 0);
  const int64_t mono_ns = TimespecNanos(mono);
  const KernelTimeout t(zelk::Seconds(2));
  const int64_t got = TimespecNanos(t.MakeClockAbsoluteTimespec(CLOCK_MONOTONIC));
  EXPECT_GT(got, mono_ns + 1000000000);
  EXPECT_LT(got, mono_ns + 3000000000);

  // Passed deadlines give the smallest positive time.
  const KernelTimeout past(zelk::FromUnixSeconds(0));
  EXPECT_EQ(TimespecNanos(past.MakeClockAbsoluteTimespec(CLOCK_MONOTONIC)), 1);

  // Far deadlines saturate instead of wrapping around to "expired": a
  // steady-clock deadline near INT64_MAX moved to the real-time clock.
  const int64_t steady_now = KernelTimeout::SteadyClockNow();
  const KernelTimeout far(zelk::Nanoseconds(kMax - steady_now - 1000000000));
  ASSERT_TRUE(far.has_timeout());
  const timespec sat = far.MakeClockAbsoluteTimespec(CLOCK_REALTIME);
  const timespec max_ts = zelk::ToTimespec(zelk::Nanoseconds(kMax));
  EXPECT_EQ(sat.tv_sec, max_ts.tv_sec);
  EXPECT_EQ(sat.tv_nsec, max_ts.tv_nsec);
  // The same deadline as absolute wall-clock nanoseconds saturates too.
  EXPECT_EQ(far.MakeAbsNanos(), kMax);
}

TEST(KernelTimeout, MillisecondsThatDoNotFit) {
  // 2^32 ms and more do not fit a 32-bit unsigned long.
  const KernelTimeout t(zelk::Milliseconds(int64_t{1} << 33));
  const unsigned long ms = t.InMillisecondsFromNow();
  if (sizeof(unsigned long) == 4) {
    EXPECT_EQ(ms, std::numeric_limits<unsigned long>::max());
  } else {
    EXPECT_GT(ms, (uint64_t{1} << 33) - 1000);
    EXPECT_LE(ms, uint64_t{1} << 33);
  }
}

}  // namespace
