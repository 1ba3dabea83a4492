// POSIX-TZ rule strings, as found in the footer of TZif version 2+ data:
//
//   PosixTimeZone ptz;
//   if (ParsePosixSpec("EST5EDT,M3.2.0,M11.1.0", &ptz)) {
//     // ptz.std_offset == -18000, ptz.dst_start.date.fmt == M, ...
//     int_fast64_t s = TransOffset(leap, jan1_weekday, ptz.dst_start);
//   }
//
// Accepts the version-3 extension (rule times from -167 to 167 hours).

#ifndef ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_POSIX_H_
#define ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_POSIX_H_

#include <cstdint>
#include <string>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

// When a daylight period starts or ends: a date rule and a time of day.
struct PosixTransition {
  enum DateFormat { J, N, M };

  struct Date {
    struct NonLeapDay {
      std::int_fast16_t day;  // 1..365, 29 February never counted
    };
    struct Day {
      std::int_fast16_t day;  // 0..365, 29 February counted
    };
    struct MonthWeekWeekday {
      std::int_fast8_t month;    // 1..12
      std::int_fast8_t week;     // 1..5, 5 = the last one
      std::int_fast8_t weekday;  // 0..6, 0 = Sunday
    };

    DateFormat fmt = J;
    union {
      NonLeapDay j;
      Day n;
      MonthWeekWeekday m;
    };
    Date() : j{1} {}
  };

  struct Time {
    std::int_fast32_t offset = 7200;  // seconds after local midnight
  };

  Date date;
  Time time;
};

struct PosixTimeZone {
  std::string std_abbr;
  std::int_fast32_t std_offset = 0;  // seconds east of UTC

  std::string dst_abbr;  // empty without daylight time
  std::int_fast32_t dst_offset = 0;
  PosixTransition dst_start;
  PosixTransition dst_end;
};

// Parses a complete POSIX-TZ string; false on any violation.
bool ParsePosixSpec(const std::string& spec, PosixTimeZone* res);

// Seconds from 1 January 00:00 of a year to the rule instant, on the clock
// in force before the change.  jan1_weekday: 0 = Sunday.
std::int_fast64_t TransOffset(bool leap_year, int jan1_weekday, const PosixTransition& pt);

// The zic encoding of permanent daylight time (",0/0,J365/25" and kin).
bool AllYearDST(const PosixTimeZone& posix);

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_POSIX_H_
