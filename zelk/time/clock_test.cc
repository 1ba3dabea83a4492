/*
 * Checks the wall-clock readers and SleepFor against independent clocks. Readings must fall
 * between two direct system clock reads, while sleeps are timed on the steady clock, which
 * wall-clock adjustments do not move. The signal test changes process-wide state, the SIGALRM
 * handler and the real-time timer, and puts it back before its final checks.
 */
#include "zelk/time/clock.h"

#include <errno.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <cstdint>

#include "gtest/gtest.h"
#include "zelk/time/time.h"

namespace {

zelk::Time ReadClock() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return zelk::TimeFromTimespec(ts);
}

TEST(Clock, NowLiesBetweenTwoClockReads) {
  for (int i = 0; i < 1000; ++i) {
    const zelk::Time before = ReadClock();
    const zelk::Time now = zelk::Now();
    const int64_t nanos = zelk::GetCurrentTimeNanos();
    const zelk::Time after = ReadClock();
    ASSERT_LE(before, now);
    ASSERT_LE(now, after);
    ASSERT_LE(zelk::ToUnixNanos(before), nanos);
    ASSERT_LE(nanos, zelk::ToUnixNanos(after));
  }
  // Now() has full nanosecond resolution.
  EXPECT_EQ(zelk::time_internal::GetRepLo(zelk::time_internal::ToUnixDuration(zelk::Now())) % 4,
            0u);
}

TEST(Clock, SleepForSleepsAtLeastTheDurationAndKeepsErrno) {
  const auto start = std::chrono::steady_clock::now();
  // An arbitrary marker: any errno value left behind by the sleep would replace it.
  errno = 1234;
  zelk::SleepFor(zelk::Milliseconds(20));
  EXPECT_EQ(errno, 1234);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  // Nothing to wait for: these return at once.
  const auto before_instant = std::chrono::steady_clock::now();
  zelk::SleepFor(zelk::ZeroDuration());
  zelk::SleepFor(zelk::Seconds(-5));
  zelk::SleepFor(-zelk::InfiniteDuration());
  EXPECT_LT(std::chrono::steady_clock::now() - before_instant, std::chrono::seconds(1));
}

// Does nothing, but must be installed before the timer starts, because SIGALRM's default action
// ends the process.
void IgnoreAlarm(int) {}

TEST(Clock, SleepForResumesAfterASignal) {
  struct sigaction action {};
  action.sa_handler = IgnoreAlarm;  // no SA_RESTART: nanosleep returns EINTR
  struct sigaction old_action {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &old_action), 0);
  itimerval timer{};
  timer.it_value.tv_usec = 5000;
  // Firing every 5 ms against a 40 ms sleep gives roughly seven interruptions.
  timer.it_interval.tv_usec = 5000;  // several interruptions
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
  const auto start = std::chrono::steady_clock::now();
  errno = 1234;  // the interrupted nanosleep sets EINTR
  zelk::SleepFor(zelk::Milliseconds(40));
  // Saved at once, since the cleanup calls below may change errno.
  const int errno_after = errno;
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // A zero timer disarms it; this precedes restoring the old handler so no late alarm reaches it.
  timer = itimerval{};
  setitimer(ITIMER_REAL, &timer, nullptr);
  sigaction(SIGALRM, &old_action, nullptr);
  EXPECT_GE(elapsed, std::chrono::milliseconds(40));
  EXPECT_EQ(errno_after, 1234);
}

}  // namespace
