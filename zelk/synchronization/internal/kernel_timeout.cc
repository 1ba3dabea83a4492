// KernelTimeout: deadlines of blocking waits and their conversions.

#include "zelk/synchronization/internal/kernel_timeout.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/time/duration.h"
#include "zelk/time/time.h"

// Packs a wall-clock instant or a wait length into one tagged word and turns that word into the
// forms that blocking calls take. The constructors pick the clock and record it in the low bit;
// the conversions sample that same clock to find the time left, then rebase it where another clock
// is wanted. Each conversion deals with the missing deadline first, because the all-ones word
// would otherwise be read as a stored INT64_MAX.
ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {
namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// a + b for b >= 0 or a >= 0, clamped to the int64 range.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  // The bound is moved to the other side because a signed sum that overflows is undefined. For a =
  // INT64_MAX - 5 and b = 10, a exceeds INT64_MAX - 10 and the result is INT64_MAX.
  if (b > 0 && a > kInt64Max - b) return kInt64Max;
  if (b < 0 && a < std::numeric_limits<int64_t>::min() - b) {
    return std::numeric_limits<int64_t>::min();
  }
  return a + b;
}

}  // namespace

int64_t KernelTimeout::SteadyClockNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

KernelTimeout::KernelTimeout(Time t) : rep_(kNoTimeout) {
  if (t == InfiniteFuture()) return;
  const int64_t nanos = std::max<int64_t>(ToUnixNanos(t), 0);
  // Shifted left, INT64_MAX would end in a 0 bit and differ from kNoTimeout, so it is mapped to
  // "no deadline" here.
  if (nanos == kMaxNanos) return;
  rep_ = static_cast<uint64_t>(nanos) << 1;
}

KernelTimeout::KernelTimeout(Duration d) : rep_(kNoTimeout) {
  if (d == InfiniteDuration()) return;
  const int64_t nanos = std::max<int64_t>(ToInt64Nanoseconds(d), 0);
  const int64_t now = SteadyClockNow();
  // Guards the sum below against overflow. When nanos equals kMaxNanos - now, the sum is
  // INT64_MAX, and with the low bit set the word is kNoTimeout itself.
  if (nanos > kMaxNanos - now) return;
  rep_ = (static_cast<uint64_t>(nanos + now) << 1) | uint64_t{1};
}

int64_t KernelTimeout::MakeAbsNanos() const {
  if (!has_timeout()) return kMaxNanos;
  int64_t nanos = RawAbsNanos();
  if (is_relative_timeout()) {
    // The two clocks have different epochs, so only the time left can be carried over to the wall
    // clock.
    const int64_t remaining = std::max<int64_t>(nanos - SteadyClockNow(), 0);
    return SaturatingAdd(GetCurrentTimeNanos(), remaining);
  }
  return nanos == 0 ? 1 : nanos;
}

int64_t KernelTimeout::InNanosecondsFromNow() const {
  if (!has_timeout()) return kMaxNanos;
  const int64_t now = is_relative_timeout() ? SteadyClockNow() : GetCurrentTimeNanos();
  return std::max<int64_t>(RawAbsNanos() - now, 0);
}

timespec KernelTimeout::MakeAbsTimespec() const { return ToTimespec(Nanoseconds(MakeAbsNanos())); }

timespec KernelTimeout::MakeRelativeTimespec() const {
  return ToTimespec(Nanoseconds(InNanosecondsFromNow()));
}

timespec KernelTimeout::MakeClockAbsoluteTimespec(clockid_t c) const {
  if (!has_timeout()) return ToTimespec(Nanoseconds(kMaxNanos));
  const int64_t own_now = is_relative_timeout() ? SteadyClockNow() : GetCurrentTimeNanos();
  // Not clamped: a passed deadline moves the result back before clock c's
  // now, which the floor below turns into "expired".
  const int64_t remaining = RawAbsNanos() - own_now;
  timespec now;
  ZELK_RAW_CHECK(clock_gettime(c, &now) == 0, "clock_gettime() failed");
  const int64_t now_nanos = SaturatingAdd(static_cast<int64_t>(now.tv_sec) * 1000000000,
                                          static_cast<int64_t>(now.tv_nsec));
  int64_t nanos = SaturatingAdd(now_nanos, remaining);
  // With clock c at 3 s and a deadline 5 s past, the sum is -2 s and becomes 1 ns.
  if (nanos <= 0) nanos = 1;
  return ToTimespec(Nanoseconds(nanos));
}

unsigned long KernelTimeout::InMillisecondsFromNow() const {
  constexpr unsigned long kAllOnes = std::numeric_limits<unsigned long>::max();
  if (!has_timeout()) return kAllOnes;
  constexpr int64_t kNanosPerMilli = 1000000;
  const int64_t nanos = InNanosecondsFromNow();
  // Rounding up adds 999999, which would overflow this close to INT64_MAX. Otherwise 1 ns gives 1
  // ms and 0 stays 0, so a wait does not end early through rounding.
  if (nanos > kInt64Max - (kNanosPerMilli - 1)) return kAllOnes;
  const uint64_t millis = static_cast<uint64_t>((nanos + kNanosPerMilli - 1) / kNanosPerMilli);
  if constexpr (sizeof(unsigned long) < sizeof(uint64_t)) {
    if (millis > kAllOnes) return kAllOnes;
  }
  return static_cast<unsigned long>(millis);
}

std::chrono::time_point<std::chrono::system_clock> KernelTimeout::ToChronoTimePoint() const {
  using std::chrono::system_clock;
  if (!has_timeout()) return system_clock::time_point::max();
  const auto micros = std::chrono::microseconds(MakeAbsNanos() / 1000);
  return system_clock::time_point() + std::chrono::duration_cast<system_clock::duration>(micros);
}

std::chrono::nanoseconds KernelTimeout::ToChronoDuration() const {
  if (!has_timeout()) return std::chrono::nanoseconds::max();
  return std::chrono::nanoseconds(InNanosecondsFromNow());
}

}  // namespace synchronization_internal
ZELK_NAMESPACE_END
