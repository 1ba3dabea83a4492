/*
 * Shows one instant as local time in several zones, then goes from local time back to instants.
 * The first loop looks up an absolute time, which has one answer per zone. The second looks up
 * civil times in New York, where a clock change can leave none or two, and prints them through
 * KindName and Utc. Civil day arithmetic ends the demo.
 */
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

#include "demo.h"
#include "zelk/time/internal/meridan/civil_time.h"
#include "zelk/time/internal/meridan/time_zone.h"

namespace {

namespace meridan = ::zelk::time_internal::meridan;

const char* KindName(meridan::time_zone::civil_lookup::civil_kind kind) {
  switch (kind) {
    case meridan::time_zone::civil_lookup::UNIQUE:
      return "unique";
    case meridan::time_zone::civil_lookup::SKIPPED:
      return "skipped";
    case meridan::time_zone::civil_lookup::REPEATED:
      return "repeated";
  }
  // Reached only for a value outside the three kinds above.
  return "?";
}

std::string Utc(const meridan::time_point<meridan::seconds>& tp) {
  std::ostringstream ss;
  // The fields come from the UTC zone, which is what makes the appended "Z" correct.
  ss << meridan::utc_time_zone().lookup(tp).cs << "Z";
  return ss.str();
}

}  // namespace

ZELK_DEMO(time_zone, "Time zones: one instant in a few zones, a gap and an overlap") {
  const meridan::time_point<meridan::seconds> instant(
      meridan::seconds(1751371200));  // 2025-07-01T12:00:00Z
  for (const char* name : {"UTC", "America/New_York", "Europe/Paris", "Asia/Kolkata",
                           "Australia/Lord_Howe", "Fixed/UTC-03:30:00"}) {
    meridan::time_zone tz;
    // The loop continues when a zone is missing: tz is then used as UTC, and the output says so.
    const bool loaded = meridan::load_time_zone(name, &tz);
    const auto al = tz.lookup(instant);
    std::cout << "  " << name << (loaded ? "" : " (not found, UTC)") << ": " << al.cs << " "
              << al.abbr << " offset " << al.offset << (al.is_dst ? " (daylight)" : "") << "\n";
  }

  meridan::time_zone nyc;
  meridan::load_time_zone("America/New_York", &nyc);
  meridan::time_zone::civil_transition tr;
  if (nyc.next_transition(instant, &tr)) {
    std::cout << "  next change in New York: " << tr.from << " becomes " << tr.to << "\n";
  }
  // In March 02:30 is skipped: the offset before the change gives 07:30Z as pre, the one after
  // gives 06:30Z as post, and trans is 07:00Z. In November 01:30 occurs twice, at 05:30Z and
  // 06:30Z, on either side of 06:00Z.
  for (const meridan::civil_second cs : {meridan::civil_second(2025, 3, 9, 2, 30, 0),
                                         meridan::civil_second(2025, 11, 2, 1, 30, 0)}) {
    const auto cl = nyc.lookup(cs);
    std::cout << "  " << cs << " in New York is " << KindName(cl.kind) << ": pre " << Utc(cl.pre)
              << ", trans " << Utc(cl.trans) << ", post " << Utc(cl.post) << "\n";
  }
  const meridan::civil_day day(2024, 2, 29);
  // Adding 366 days to 2024-02-29 gives 2025-03-01, since 365 days only reach February 28.
  std::cout << "  " << day << " is a " << meridan::get_weekday(day) << ", day "
            << meridan::get_yearday(day) << " of its year; "
            << "a year later: " << meridan::civil_day(day + 366) << "\n";
}
