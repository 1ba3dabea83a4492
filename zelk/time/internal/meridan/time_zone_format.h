// Zone-aware text: strftime-style formatting and parsing of instants.
//
//   meridan::time_zone nyc;
//   meridan::load_time_zone("America/New_York", &nyc);
//   std::string s = meridan::format("%Y-%m-%d%ET%H:%M:%E*S%Ez", tp, nyc);
//   // "2013-06-28T19:08:09.123-04:00"
//   meridan::time_point<std::chrono::nanoseconds> back;
//   if (!meridan::parse("%Y-%m-%d%ET%H:%M:%E*S%Ez", s, nyc, &back)) { ... }
//
// The engine writes and reads these specifiers itself, independent of the
// process's local zone and of the C library's 32-bit tm_year:
//   %Y %m %d %e %F %U %W %u %w %H %M %S %T %z %Z %s %%
// and the extensions
//   %:z %Ez     +hh:mm          %::z %E*z  +hh:mm:ss
//   %:::z       +hh[:mm[:ss]]   %ET        the letter T
//   %E*S %E*f   seconds / sub-second digits, trailing zeros dropped
//   %E#S %E#f   exactly # sub-second digits (truncated)
//   %E4Y        a year in at least four characters
// Every other specifier goes to the C library's strftime / strptime.
//
// Parsing accepts offsets as +hh, +hhmm, +hh:mm, +hh:mm:ss and "Z"; a parsed
// offset overrides the zone.  A seconds field of 60 reads as the first second
// of the next minute.  A day beyond its month fails instead of rolling over.

#ifndef ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_FORMAT_H_
#define ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_FORMAT_H_

#include <chrono>
#include <cstdint>
#include <limits>
#include <ratio>
#include <string>
#include <string_view>
#include <type_traits>

#include "zelk/base/config.h"
#include "zelk/time/internal/meridan/time_zone.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {
namespace detail {

// Sub-second parts: 0 <= value < 10^15.
using femtoseconds = std::chrono::duration<std::int_fast64_t, std::femto>;

// Formats tp + fs in tz.  Requires 0 <= fs < 1 s.  Never fails.
std::string format(std::string_view format, const time_point<seconds>& tp, const femtoseconds& fs,
                   const time_zone& tz);

// Parses input against format in tz.  On failure returns false, leaves *sec
// and *fs untouched and, when err is not null, sets *err to "Failed to parse
// input", "Illegal trailing data in input string" or "Out-of-range field".
bool parse(std::string_view format, std::string_view input, const time_zone& tz,
           time_point<seconds>* sec, femtoseconds* fs, std::string* err = nullptr);

// Joins whole seconds and a sub-second part into a time_point<D>, truncating
// what D cannot hold; false when the result does not fit D.
template <typename D>
bool join_seconds(const time_point<seconds>& sec, const femtoseconds& fs, time_point<D>* tpp) {
  static_assert(D::period::num == 1 && D::period::den <= std::femto::den,
                "time_point<D> needs a tick of a whole fraction of a second");
  static_assert(std::is_integral<typename D::rep>::value, "time_point<D> needs an integral count");
  using rep = typename D::rep;
  constexpr std::int_fast64_t kTicksPerSecond = D::period::den;
  const std::int_fast64_t s = sec.time_since_epoch().count();
  const std::int_fast64_t sub = fs.count() / (std::femto::den / kTicksPerSecond);
  const std::int_fast64_t hi = static_cast<std::int_fast64_t>(std::numeric_limits<rep>::max());
  const std::int_fast64_t lo = static_cast<std::int_fast64_t>(std::numeric_limits<rep>::min());
  if (s > (hi - sub) / kTicksPerSecond || s < lo / kTicksPerSecond) {
    return false;
  }
  *tpp = time_point<D>(D(static_cast<rep>(s * kTicksPerSecond + sub)));
  return true;
}

}  // namespace detail

// Formats an instant of any precision finer than or equal to a second.
template <typename D>
std::string format(std::string_view fmt, const time_point<D>& tp, const time_zone& tz) {
  const auto parts = detail::split_seconds(tp);
  return detail::format(fmt, parts.first,
                        std::chrono::duration_cast<detail::femtoseconds>(parts.second), tz);
}

// Parses into a time_point<D>; false on a parse failure or when the instant
// does not fit D.
template <typename D>
bool parse(std::string_view fmt, std::string_view input, const time_zone& tz, time_point<D>* tpp) {
  time_point<seconds> sec;
  detail::femtoseconds fs;
  return detail::parse(fmt, input, tz, &sec, &fs) && detail::join_seconds(sec, fs, tpp);
}

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_FORMAT_H_
