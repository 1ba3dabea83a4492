// KernelTimeout: the deadline of a blocking wait, in the form the kernel and
// the waiters want it.  It is one 64-bit word and is passed by value.
//
//   KernelTimeout t(zelk::Milliseconds(50));   // 50 ms from now (steady clock)
//   KernelTimeout u(zelk::Now() + zelk::Seconds(1));  // absolute, wall clock
//   if (t.has_timeout()) { timespec ts = t.MakeRelativeTimespec(); ... }
//
// Layout of rep_:
//
//   all ones                      no deadline
//   [ nanoseconds (63 bits) | 0 ] absolute deadline, ns since the Unix epoch
//   [ nanoseconds (63 bits) | 1 ] steady-clock deadline, ns since that
//                                 clock's epoch (made from a relative wait)
//
// Both kinds hold a point in time, so a wait that wakes early can work out
// how much is left.  A deadline that cannot be represented becomes "no
// deadline"; one in the past expires at once.

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_KERNEL_TIMEOUT_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_KERNEL_TIMEOUT_H_

#include <time.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "zelk/base/config.h"
#include "zelk/time/duration.h"
#include "zelk/time/time.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

class KernelTimeout {
 public:
  // No deadline.
  constexpr KernelTimeout() : rep_(kNoTimeout) {}
  static constexpr KernelTimeout Never() { return KernelTimeout(); }

  // An absolute deadline on the wall clock.  InfiniteFuture() is no deadline;
  // instants before the epoch expire at once.
  explicit KernelTimeout(Time t);
  // A deadline d from now on the steady clock.  InfiniteDuration() (or a
  // wait too long to represent) is no deadline; d <= 0 expires at once.
  explicit KernelTimeout(Duration d);

  bool has_timeout() const { return rep_ != kNoTimeout; }
  bool is_absolute_timeout() const { return has_timeout() && (rep_ & 1) == 0; }
  bool is_relative_timeout() const { return has_timeout() && (rep_ & 1) == 1; }

  // The deadline in nanoseconds since the Unix epoch on the wall clock:
  // INT64_MAX without a deadline, never 0 (callers read 0 as "none").
  int64_t MakeAbsNanos() const;

  // The deadline as an absolute wall-clock timespec.
  timespec MakeAbsTimespec() const;
  // The time left as a relative timespec (zero once expired).
  timespec MakeRelativeTimespec() const;
  // The deadline as an absolute timespec on clock c; at least 1 ns.  The
  // conversion saturates instead of overflowing.
  timespec MakeClockAbsoluteTimespec(clockid_t c) const;

  // The time left in milliseconds, rounded up; all ones without a deadline
  // or when the count does not fit.
  unsigned long InMillisecondsFromNow() const;

  // For waits on the standard library's clocks.
  std::chrono::time_point<std::chrono::system_clock> ToChronoTimePoint() const;
  std::chrono::nanoseconds ToChronoDuration() const;

  // Whether steady-clock deadlines are available (they are).
  static constexpr bool SupportsSteadyClock() { return true; }
  // The steady clock, in nanoseconds since its epoch.
  static int64_t SteadyClockNow();

  // The raw word, for tests and for comparing timeouts.
  uint64_t raw() const { return rep_; }

  static constexpr uint64_t kNoTimeout = std::numeric_limits<uint64_t>::max();
  static constexpr int64_t kMaxNanos = std::numeric_limits<int64_t>::max();

 private:
  // The stored nanoseconds (bits 1 to 63).
  int64_t RawAbsNanos() const { return static_cast<int64_t>(rep_ >> 1); }
  // Time left until the deadline on its own clock, at least 0; INT64_MAX
  // without a deadline.
  int64_t InNanosecondsFromNow() const;

  uint64_t rep_;
};

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_KERNEL_TIMEOUT_H_
