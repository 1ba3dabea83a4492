// Time: an absolute instant, independent of any time zone, exact to a
// quarter of a nanosecond, with an infinite future and an infinite past.
//
//   zelk::Time start = zelk::Now();
//   ...
//   zelk::Duration elapsed = zelk::Now() - start;
//   zelk::Time deadline = start + zelk::Seconds(30);
//   if (zelk::Now() >= deadline) ...
//   int64_t ms = zelk::ToUnixMillis(start);           // floor
//   timespec ts = zelk::ToTimespec(deadline);         // clamped to tv_sec
//   zelk::Time t = zelk::FromUnixSeconds(1700000000);
//
// A Time is its offset from the Unix epoch as a Duration, so arithmetic
// saturates in the same way: InfiniteFuture() + anything stays infinite, and
// the conversions clamp to the range of the target type.  Integer
// conversions to Unix counts round toward the infinite past.

#ifndef ZELK_TIME_TIME_H_
#define ZELK_TIME_TIME_H_

#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "zelk/base/config.h"
#include "zelk/time/duration.h"

ZELK_NAMESPACE_BEGIN

class Time;
class TimeZone;  // zelk/time/time_zone.h

namespace time_internal {
constexpr Time FromUnixDuration(Duration d);
constexpr Duration ToUnixDuration(Time t);
}  // namespace time_internal

class Time {
 public:
  // The Unix epoch.
  constexpr Time() = default;
  constexpr Time(const Time&) = default;
  constexpr Time& operator=(const Time&) = default;

  constexpr Time& operator+=(Duration d) {
    rep_ += d;
    return *this;
  }
  constexpr Time& operator-=(Duration d) {
    rep_ -= d;
    return *this;
  }

  friend constexpr bool operator==(Time lhs, Time rhs) { return lhs.rep_ == rhs.rep_; }
  friend constexpr bool operator!=(Time lhs, Time rhs) { return lhs.rep_ != rhs.rep_; }
  friend constexpr bool operator<(Time lhs, Time rhs) { return lhs.rep_ < rhs.rep_; }
  friend constexpr bool operator>(Time lhs, Time rhs) { return lhs.rep_ > rhs.rep_; }
  friend constexpr bool operator<=(Time lhs, Time rhs) { return lhs.rep_ <= rhs.rep_; }
  friend constexpr bool operator>=(Time lhs, Time rhs) { return lhs.rep_ >= rhs.rep_; }

  // The civil reading of this instant in a zone (an older interface; prefer
  // TimeZone::At in zelk/time/time_zone.h, which defines In()).
  struct Breakdown {
    int64_t year;           // year (e.g. 2013)
    int month;              // month of year [1:12]
    int day;                // day of month [1:31]
    int hour;               // hour of day [0:23]
    int minute;             // minute of hour [0:59]
    int second;             // second of minute [0:59]
    Duration subsecond;     // [0s:1s), or infinite for the infinities
    int weekday;            // 1 = Monday ... 7 = Sunday
    int yearday;            // day of year [1:366]
    int offset;             // seconds east of UTC
    bool is_dst;            // daylight saving time in force
    const char* zone_abbr;  // lives as long as the zone
  };
  Breakdown In(TimeZone tz) const;

 private:
  friend constexpr Time time_internal::FromUnixDuration(Duration d);
  friend constexpr Duration time_internal::ToUnixDuration(Time t);

  constexpr explicit Time(Duration rep) : rep_(rep) {}

  Duration rep_;
};

namespace time_internal {
constexpr Time FromUnixDuration(Duration d) { return Time(d); }
constexpr Duration ToUnixDuration(Time t) { return t.rep_; }
}  // namespace time_internal

constexpr Time operator+(Time lhs, Duration rhs) { return lhs += rhs; }
constexpr Time operator+(Duration lhs, Time rhs) { return rhs += lhs; }
constexpr Time operator-(Time lhs, Duration rhs) { return lhs -= rhs; }
constexpr Duration operator-(Time lhs, Time rhs) {
  return time_internal::ToUnixDuration(lhs) - time_internal::ToUnixDuration(rhs);
}

// 1970-01-01T00:00:00 UTC.
constexpr Time UnixEpoch() { return Time(); }
// 0001-01-01T00:00:00 UTC, the epoch of universal time (100 ns units).
constexpr Time UniversalEpoch() {
  return time_internal::FromUnixDuration(Seconds(int64_t{-719162} * 86400));
}
constexpr Time InfiniteFuture() { return time_internal::FromUnixDuration(InfiniteDuration()); }
constexpr Time InfinitePast() { return time_internal::FromUnixDuration(-InfiniteDuration()); }

// ---------------------------------------------------------------------------
// The real-time clock (CLOCK_REALTIME).  A failing clock read is fatal.
// SleepFor is in clock.h.

Time Now();
// Nanoseconds since the Unix epoch, clamped to int64.
int64_t GetCurrentTimeNanos();

// ---------------------------------------------------------------------------
// Unix counts.

template <typename T, time_internal::EnableIfIntegral<T> = 0>
constexpr Time FromUnixNanos(T ns) {
  return time_internal::FromUnixDuration(Nanoseconds(ns));
}
template <typename T, time_internal::EnableIfIntegral<T> = 0>
constexpr Time FromUnixMicros(T us) {
  return time_internal::FromUnixDuration(Microseconds(us));
}
template <typename T, time_internal::EnableIfIntegral<T> = 0>
constexpr Time FromUnixMillis(T ms) {
  return time_internal::FromUnixDuration(Milliseconds(ms));
}
template <typename T, time_internal::EnableIfIntegral<T> = 0>
constexpr Time FromUnixSeconds(T s) {
  return time_internal::FromUnixDuration(Seconds(s));
}
constexpr Time FromTimeT(time_t t) { return time_internal::FromUnixDuration(Seconds(t)); }

// Floor of the offset from the epoch in each unit, clamped to int64.
int64_t ToUnixNanos(Time t);
int64_t ToUnixMicros(Time t);
int64_t ToUnixMillis(Time t);
constexpr int64_t ToUnixSeconds(Time t) {
  return time_internal::GetRepHi(time_internal::ToUnixDuration(t));
}
time_t ToTimeT(Time t);

// ---------------------------------------------------------------------------
// timespec and timeval.  The sub-second part is always in [0, 1 s), and out
// of range instants clamp to the limits of tv_sec.

Time TimeFromTimespec(timespec ts);
Time TimeFromTimeval(timeval tv);
timespec ToTimespec(Time t);
timeval ToTimeval(Time t);

// ---------------------------------------------------------------------------
// UDate (milliseconds since the Unix epoch, as a double) and universal time
// (100 ns units since 0001-01-01T00:00:00 UTC).
//
// FromUDate is more precise than the plain epoch + 1 ms x udate through
// double scaling: the whole milliseconds convert exactly and only the
// fraction goes through a double, rounded to the nearest tick.  Far from
// the epoch (where a double no longer holds every nanosecond of 1 ms x
// udate) it can differ from other implementations by sub-microsecond
// amounts, closer to the exact value.

Time FromUDate(double udate);
double ToUDate(Time t);
Time FromUniversal(int64_t universal);
int64_t ToUniversal(Time t);

// ---------------------------------------------------------------------------
// std::chrono::system_clock.  FromChrono takes time points of any
// resolution, floating-point ones too (a coarse time point beyond the range
// of system_clock::time_point need not be converted to it first).
// ToChronoTime floors to the clock's resolution and clamps to its range; the
// infinities give the largest and smallest time points.

Time FromChrono(const std::chrono::system_clock::time_point& tp);
template <typename D>
Time FromChrono(const std::chrono::time_point<std::chrono::system_clock, D>& tp) {
  return time_internal::FromUnixDuration(FromChrono(tp.time_since_epoch()));
}
std::chrono::system_clock::time_point ToChronoTime(Time t);

ZELK_NAMESPACE_END

#endif  // ZELK_TIME_TIME_H_
