// Conversions of Time to and from Unix counts, timespec/timeval, UDate,
// universal time and std::chrono::system_clock.

#include "zelk/time/time.h"

#include <chrono>
#include <cstdint>
#include <limits>

// Converts between Time and other clock formats by way of its Duration offset from the Unix epoch.
// Incoming values become a Duration that is wrapped as a Time; outgoing ones are unwrapped and
// rescaled. Outgoing integer forms round toward the past, whereas ToUDate divides in floating
// point. ToTimeT and ToTimeval build on ToTimespec and so share its rounding and clamping.
ZELK_NAMESPACE_BEGIN

namespace {

using time_internal::FromUnixDuration;
using time_internal::GetRepHi;
using time_internal::GetRepLo;
using time_internal::IsInfiniteDuration;
using time_internal::kTicksPerSecond;
using time_internal::ToUnixDuration;

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// Floor of d / unit; the fast path covers 0 <= seconds < fast_limit.
int64_t FloorDiv(Duration d, int64_t per_second, int64_t fast_limit, Duration unit) {
  const int64_t hi = GetRepHi(d);
  // The limit must keep the result within int64: 2^33 s times 10^9 is about 8.59e18, under
  // 9.22e18. per_second must also divide the tick rate evenly.
  if (hi >= 0 && hi < fast_limit) {
    return hi * per_second + GetRepLo(d) / (kTicksPerSecond / per_second);
  }
  Duration rem;
  int64_t q = IDivDuration(d, unit, &rem);
  // A negative remainder means the quotient was cut toward zero: one tick before the epoch gives 0
  // ns, then -1. The minimum is left alone because decrementing it would overflow.
  if (q != kInt64Min && rem < ZeroDuration()) --q;
  return q;
}

}  // namespace

int64_t ToUnixNanos(Time t) {
  return FloorDiv(ToUnixDuration(t), 1000 * 1000 * 1000, int64_t{1} << 33, Nanoseconds(1));
}
int64_t ToUnixMicros(Time t) {
  return FloorDiv(ToUnixDuration(t), 1000 * 1000, int64_t{1} << 43, Microseconds(1));
}
int64_t ToUnixMillis(Time t) {
  return FloorDiv(ToUnixDuration(t), 1000, int64_t{1} << 53, Milliseconds(1));
}

time_t ToTimeT(Time t) { return ToTimespec(t).tv_sec; }

Time TimeFromTimespec(timespec ts) { return FromUnixDuration(DurationFromTimespec(ts)); }
Time TimeFromTimeval(timeval tv) { return FromUnixDuration(DurationFromTimeval(tv)); }

// The offset floored to whole nanoseconds, where truncating (as the
// Duration conversion does) and flooring agree.
timespec ToTimespec(Time t) {
  const Duration d = ToUnixDuration(t);
  if (IsInfiniteDuration(d)) return ToTimespec(d);
  const uint32_t lo = GetRepLo(d);
  // The low part counts forward from the floored second, so lowering it rounds toward the past
  // even before the epoch: -1 tick is -1 s plus 3999999999 ticks, cut to 3999999996, or 999999999
  // ns.
  return ToTimespec(
      time_internal::MakeDuration(GetRepHi(d), lo - lo % time_internal::kTicksPerNanosecond));
}

timeval ToTimeval(Time t) {
  const timespec ts = ToTimespec(t);
  static_assert(sizeof(timeval{}.tv_sec) == sizeof(ts.tv_sec),
                "timeval and timespec seconds differ");
  timeval tv{};
  tv.tv_sec = ts.tv_sec;
  tv.tv_usec = static_cast<decltype(tv.tv_usec)>(ts.tv_nsec / 1000);
  return tv;
}

Time FromUDate(double udate) { return FromUnixDuration(Milliseconds(udate)); }

double ToUDate(Time t) { return FDivDuration(ToUnixDuration(t), Milliseconds(1)); }

Time FromUniversal(int64_t universal) { return UniversalEpoch() + Nanoseconds(100) * universal; }

int64_t ToUniversal(Time t) {
  Duration rem;
  int64_t q = IDivDuration(t - UniversalEpoch(), Nanoseconds(100), &rem);
  if (q != kInt64Min && rem < ZeroDuration()) --q;
  return q;
}

Time FromChrono(const std::chrono::system_clock::time_point& tp) {
  return FromUnixDuration(FromChrono(tp.time_since_epoch()));
}

std::chrono::system_clock::time_point ToChronoTime(Time t) {
  using ClockDuration = std::chrono::system_clock::duration;
  using TimePoint = std::chrono::system_clock::time_point;
  Duration d = ToUnixDuration(t);
  // Leaves a whole number of clock periods, so the conversion below has no negative fraction to
  // round.
  if (d < ZeroDuration()) d = Floor(d, FromChrono(ClockDuration(1)));
  return TimePoint(time_internal::ToChronoDuration<ClockDuration>(d));
}

ZELK_NAMESPACE_END
