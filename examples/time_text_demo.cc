/*
 * Formats one instant in several styles, parses text back into times, and looks up a local time
 * that daylight saving skips. The New York zone loaded at the start serves the formatting and the
 * lookup, while parsed and err are reused by both parses.
 */
#include <iostream>
#include <string>

#include "demo.h"
#include "zelk/time/civil_time.h"
#include "zelk/time/clock.h"
#include "zelk/time/time_zone.h"

ZELK_DEMO(time_text, "Time zones and time text: At, FormatTime, ParseTime, civil times") {
  zelk::TimeZone nyc;
  // A failed load is not fatal: the demo goes on in UTC, where the later lookup finds no gap.
  if (!zelk::LoadTimeZone("America/New_York", &nyc)) {
    std::cout << "  (no zone data for America/New_York; using UTC)\n";
  }
  // This is 2013-06-28 18:08:09.123 UTC, or 14:08:09.123 in New York.
  const zelk::Time t = zelk::FromUnixSeconds(1372442889) + zelk::Milliseconds(123);
  std::cout << "  RFC 3339 in " << nyc.name() << ": " << zelk::FormatTime(t, nyc) << "\n";
  std::cout << "  RFC 1123:  " << zelk::FormatTime(zelk::RFC1123_full, t, nyc) << "\n";
  std::cout << "  custom:    " << zelk::FormatTime("%A, week %U, day %j, %H:%M:%E3S %Z", t, nyc)
            << "\n";

  zelk::Time parsed;
  std::string err;
  // The text carries its own offset, so it names an instant, 07:30 UTC, even though New York
  // clocks skip 02:30 that day.
  if (zelk::ParseTime(zelk::RFC3339_full, "2024-03-10T02:30:00-05:00", &parsed, &err)) {
    std::cout << "  parsed 2024-03-10T02:30:00-05:00 -> "
              << zelk::FormatTime(parsed, zelk::UTCTimeZone()) << "\n";
  }
  // 2023 is not a leap year, so February 29 is refused and not carried over to March 1.
  if (!zelk::ParseTime("%Y-%m-%d", "2023-02-29", &parsed, &err)) {
    std::cout << "  2023-02-29 does not parse: " << err << "\n";
  }

  // A civil time has no zone, so it can hold 02:30 on the day New York clocks jump from 02:00 to
  // 03:00; only At finds the gap.
  const zelk::CivilSecond gap(2024, 3, 10, 2, 30, 0);
  const zelk::TimeZone::TimeInfo ti = nyc.At(gap);
  std::cout << "  " << gap << " in " << nyc.name() << " is "
            << (ti.kind == zelk::TimeZone::TimeInfo::SKIPPED ? "skipped" : "not skipped")
            << "; FromCivil gives " << zelk::FormatTime(zelk::FromCivil(gap, nyc), nyc) << "\n";

  zelk::CivilDay day;
  if (zelk::ParseLenientCivilTime("123456789012-07-04T12:00", &day)) {
    std::cout << "  civil day " << day << " is a " << zelk::GetWeekday(day) << ", day "
              << zelk::GetYearDay(day) << " of its year\n";
  }
  std::cout << "  now, locally: " << zelk::FormatTime(zelk::Now()) << "\n";
}
