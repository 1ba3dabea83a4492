// The real-time clock and the default sleep.

#include "zelk/time/clock.h"

#include <errno.h>
#include <time.h>

#include <cstdint>
#include <limits>

#include "zelk/base/attributes.h"
#include "zelk/time/internal/get_current_time_posix.inc"

ZELK_NAMESPACE_BEGIN

int64_t GetCurrentTimeNanos() {
  const timespec ts = ReadRealTimeClock();
  constexpr int64_t kNanosPerSecond = 1000 * 1000 * 1000;
  const int64_t sec = static_cast<int64_t>(ts.tv_sec);
  // A clock beyond the year 2262 (or before 1677) clamps.
  if (sec >= std::numeric_limits<int64_t>::max() / kNanosPerSecond) {
    return std::numeric_limits<int64_t>::max();
  }
  if (sec < std::numeric_limits<int64_t>::min() / kNanosPerSecond) {
    return std::numeric_limits<int64_t>::min();
  }
  return sec * kNanosPerSecond + ts.tv_nsec;
}

// Built straight from the timespec: no division, and no range limit.
Time Now() { return TimeFromTimespec(ReadRealTimeClock()); }

namespace {

// The longest single sleep: the largest 32-bit time_t.
constexpr Duration kMaxSleep = Seconds(std::numeric_limits<int32_t>::max());

void SleepOnce(Duration to_sleep) {
  timespec sleep_time = ToTimespec(to_sleep);
  while (nanosleep(&sleep_time, &sleep_time) != 0 && errno == EINTR) {
    // Interrupted by a signal: sleep for what remains.
  }
}

}  // namespace

ZELK_NAMESPACE_END

extern "C" ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalSleepFor)(
    zelk::Duration duration) {
  const int saved_errno = errno;
  while (duration > zelk::ZeroDuration()) {
    const zelk::Duration to_sleep = duration < zelk::kMaxSleep ? duration : zelk::kMaxSleep;
    zelk::SleepOnce(to_sleep);
    duration -= to_sleep;
  }
  errno = saved_errno;
}
