// Zone-aware formatting and parsing: tables of exact cases, the C library's
// strftime as an oracle for the specifiers both implement, and round trips
// through parse over random instants and zones.

#include "zelk/time/internal/meridan/time_zone_format.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/scoped_tz.h"
#include "testing/sweep.h"
#include "zelk/time/internal/meridan/civil_time.h"
#include "zelk/time/internal/meridan/time_zone.h"

namespace {

namespace meridan = ::zelk::time_internal::meridan;
using meridan::civil_second;
using meridan::seconds;
using meridan::time_zone;
using meridan::detail::femtoseconds;

// Wraps a count of seconds from 1970-01-01 00:00:00 UTC, negative before it, as the whole-second
// time_point that detail::format and time_zone::lookup take.
meridan::time_point<seconds> Unix(std::int64_t t) {
  return meridan::time_point<seconds>(seconds(t));
}

// A default civil_second is 1970-01-01 00:00:00, so the difference is the Unix time of cs read as
// UTC. For a wall clock in another zone the caller must still subtract that zone's offset.
std::int64_t ToUnix(const civil_second& cs) { return cs - civil_second(); }

// The offset is in seconds east of UTC, so -7 * 3600 stands for -07:00. Offsets that are not whole
// minutes, such as -30, are used too.
time_zone Fixed(int offset) { return meridan::fixed_time_zone(seconds(offset)); }

// The check is an EXPECT because the ASSERT macros need a function returning void. A failed load
// is reported, and the test then goes on with tz as the load left it.
time_zone Load(const std::string& name) {
  time_zone tz;
  EXPECT_TRUE(meridan::load_time_zone(name, &tz)) << name;
  return tz;
}

// Takes the wall-clock reading the text should show, not an instant. Subtracting offset gives the
// instant at which a clock in that zone reads cs: 19:08:09 at -25200 becomes 02:08:09 UTC the next
// day, and formatting adds the offset back. It calls detail::format directly so that a row can set
// fs, down to single femtoseconds.
std::string Format(const std::string& fmt, const civil_second& cs, int offset,
                   std::int64_t fs = 0) {
  const time_zone tz = Fixed(offset);
  return meridan::detail::format(fmt, Unix(ToUnix(cs) - offset), femtoseconds(fs), tz);
}

// Rows pin exact output, including the edges of a specifier. %E20f stops at 18 digits. The minus
// sign counts towards the four characters of %E4Y, so year -5 prints as -005. An offset of -10 s
// prints as +00:00 under %Ez, with a plus sign, since nothing of it is left once seconds are
// dropped, while %E*z keeps both the seconds and the minus.
TEST(Format, Table) {
  const civil_second cs(2013, 6, 28, 19, 8, 9);
  // Femtoseconds: 123 ms is 123 * 10^12, which prints as .123 once the trailing zeros are dropped.
  const std::int64_t k123ms = 123000000000000;
  struct Case {
    const char* fmt;
    // Local time in the zone given by offset, as Format expects, so want shows these same fields
    // whatever the offset is.
    civil_second cs;
    int offset;
    std::int64_t fs;
    const char* want;
  } cases[] = {
      {"%Y-%m-%d%ET%H:%M:%E*S%Ez", cs, -7 * 3600, k123ms, "2013-06-28T19:08:09.123-07:00"},
      {"%Y-%m-%d%ET%H:%M:%E*S%Ez", cs, -7 * 3600, 0, "2013-06-28T19:08:09-07:00"},
      {"%E3S", cs, 0, 999900000000000, "09.999"},  // truncates
      {"%E0S", cs, 0, 999900000000000, "09"},
      {"%E20f", cs, 0, 123456789012345, "123456789012345000"},
      {"%E*f", cs, 0, 0, "0"},
      {"%E*f", cs, 0, 500000000000000, "5"},
      {"%E0f|", cs, 0, 500000000000000, "|"},
      {"%E1f", cs, 0, 999999999999999, "9"},
      {"%E4Y", civil_second(5, 1, 1), 0, 0, "0005"},
      {"%E4Y", civil_second(-5, 1, 1), 0, 0, "-005"},
      {"%E4Y", civil_second(12345, 1, 1), 0, 0, "12345"},
      {"%Y", civil_second(-12345, 1, 1), 0, 0, "-12345"},
      {"%F %T", civil_second(-1, 12, 31, 23, 59, 59), 0, 0, "-1-12-31 23:59:59"},
      {"%%", cs, 0, 0, "%"},
      {"%%%Y", cs, 0, 0, "%2013"},
      {"%", cs, 0, 0, "%"},
      {"a%", cs, 0, 0, "a%"},
      {"%%%%%Y", cs, 0, 0, "%%2013"},
      {"%z|%E*z|%:::z", cs, -30, 0, "+0000|-00:00:30|-00:00:30"},
      {"%z|%:z|%::z|%:::z", cs, 5 * 3600 + 30 * 60, 0, "+0530|+05:30|+05:30:00|+05:30"},
      {"%:::z|%:::z", cs, -3600, 0, "-01|-01"},
      {"%Ez", cs, -10, 0, "+00:00"},
      {"%e|%d", civil_second(2024, 3, 5), 0, 0, " 5|05"},
      {"%u%w", civil_second(2024, 3, 10), 0, 0, "70"},     // a Sunday
      {"%U %W", civil_second(2024, 1, 1), 0, 0, "00 01"},  // a Monday
      {"%U %W", civil_second(2023, 1, 1), 0, 0, "01 00"},  // a Sunday
      {"%U %W", civil_second(2023, 12, 31), 0, 0, "53 52"},
      {"%s", civil_second(1969, 12, 31, 23, 59, 59), 0, 0, "-1"},
      {"%Z", cs, 0, 0, "UTC"},
      {"%ET", cs, 0, 0, "T"},
      // Left to strftime: the pending text carries its literals along.
      {"<%j>%Y<%a %b>", cs, 0, 0, "<179>2013<Fri Jun>"},
      {"%j%%%j", cs, 0, 0, "179%179"},
      {"%Ex|%Y", cs, 0, 0, "06/28/13|2013"},
  };
  for (const Case& c : cases) {
    // Comparing a C string with a std::string compares contents. EXPECT lets the remaining rows
    // run after a mismatch, and the format string names the row that failed.
    EXPECT_EQ(c.want, Format(c.fmt, c.cs, c.offset, c.fs)) << c.fmt;
  }
}

// The Gregorian calendar repeats after 400 years, which are 146097 days or exactly 20871 weeks.
// The range therefore holds each pairing of year length and first weekday that can occur.
TEST(Format, WeekNumbersAgreeWithDefinitionOverFourCenturies) {
  // Week n starts at the n-th week-start day of the year; days before the
  // first one are in week 0.
  for (meridan::civil_day d(2000, 1, 1); d < meridan::civil_day(2400, 1, 1); d += 1) {
    for (const auto start : {meridan::weekday::sunday, meridan::weekday::monday}) {
      int expected = 0;
      // Counts week-start days from January 1 up to and including d. Including d matters:
      // 2023-01-01 is a Sunday, so its %U week is already 1, while its %W week is still 0.
      for (meridan::civil_day k(d.year(), 1, 1); k <= d; k += 1) {
        if (meridan::get_weekday(k) == start) ++expected;
      }
      const std::string got = meridan::detail::format(
          start == meridan::weekday::sunday ? "%U" : "%W", Unix(ToUnix(civil_second(d))),
          femtoseconds(0), meridan::utc_time_zone());
      // stoi turns the two-digit text into a number, so "00" equals an expected 0. ASSERT ends the
      // test at the first wrong day instead of reporting the same error for thousands of them.
      ASSERT_EQ(expected, std::stoi(got)) << d;
    }
    // With the loop's own increment the step becomes 7 days, so a short run stays on the weekday
    // of 2000-01-01, a Saturday. Long runs visit each day.
    if (!zelk_testing::LongTests()) d += 6;  // one day a week by default
  }
}

// strftime and the engine agree on every specifier both write, over random
// instants in zones with daylight time and odd offsets.
TEST(Format, AgreesWithStrftime) {
  // About fifty zones, with sub-minute LMT offsets, negative daylight time,
  // 30- and 45-minute offsets and skipped days; every specifier the engine
  // writes and many it leaves to strftime.  Not %s: glibc computes it with
  // mktime, which cannot tell apart the two readings of a repeated hour when
  // both are daylight time (Atlantic/Azores, 1945); the table covers %s.
  const char* const kZones[] = {"UTC",
                                "America/New_York",
                                "Europe/London",
                                "Australia/Lord_Howe",
                                "Asia/Kolkata",
                                "America/St_Johns",
                                "Pacific/Chatham",
                                "Europe/Dublin",
                                "Africa/Monrovia",
                                "Europe/Amsterdam",
                                "Asia/Kathmandu",
                                "Pacific/Apia",
                                "Pacific/Kiritimati",
                                "America/Sao_Paulo",
                                "Africa/Casablanca",
                                "Antarctica/Troll",
                                "America/Godthab",
                                "Asia/Tehran",
                                "Asia/Shanghai",
                                "Asia/Tokyo",
                                "Europe/Moscow",
                                "Europe/Paris",
                                "Europe/Berlin",
                                "Europe/Lisbon",
                                "America/Los_Angeles",
                                "America/Chicago",
                                "America/Denver",
                                "America/Phoenix",
                                "America/Anchorage",
                                "Pacific/Honolulu",
                                "America/Caracas",
                                "America/Havana",
                                "America/Santiago",
                                "America/Argentina/Buenos_Aires",
                                "Atlantic/Azores",
                                "Africa/Cairo",
                                "Africa/Johannesburg",
                                "Asia/Jerusalem",
                                "Asia/Dubai",
                                "Asia/Karachi",
                                "Asia/Dhaka",
                                "Asia/Yangon",
                                "Asia/Singapore",
                                "Australia/Adelaide",
                                "Australia/Eucla",
                                "Australia/Sydney",
                                "Pacific/Auckland",
                                "Pacific/Tongatapu",
                                "Pacific/Marquesas",
                                "Asia/Pyongyang"};
  // One string mixes specifiers the engine writes with ones it hands to strftime, so the switches
  // between the two are compared as well as the fields. A specifier added here must print the same
  // in both.
  const std::string pattern =
      "%Y-%m-%d %e %H:%M:%S %T %F %z %Z %U %W %u %w %% %j %a %A %b %B %h "
      "%C %y %G %g %V %D %R %r %I %p %c %x %X %n%t|";
  // A 32-bit time_t cannot hold the wider range, and the cast of a drawn instant would change its
  // value. The bounds then shrink to what 32 bits hold, about 1901 to 2038.
  const bool time_t_is_64 = sizeof(std::time_t) == 8;
  // 1900-9999 where time_t allows.
  const std::int64_t lo = time_t_is_64 ? -2208988800LL : -2147483647LL;
  // The last second of the year 9999 in UTC. Zones east of UTC can already read the year 10000
  // close to this bound.
  const std::int64_t hi = time_t_is_64 ? 253402300799LL : 2147483647LL;
  // One generator serves all the zones in turn, so skipping a zone shifts the instants drawn for
  // later ones. The failure message gives the zone and the instant, which are enough to repeat a
  // case.
  std::mt19937_64 rng(zelk_testing::TestSeed());
  std::uniform_int_distribution<std::int64_t> instant(lo, hi);
  for (const char* zone_name : kZones) {
    time_zone tz;
    if (!meridan::load_time_zone(zone_name, &tz)) continue;  // no tzdata
    // localtime_r converts in the process's local zone, so the comparison holds only while that
    // zone is the one loaded into tz. The object lives for one pass of the zone loop and must be
    // created before the first conversion.
    zelk_testing::ScopedTZ scoped_tz(zone_name);
    const int n = static_cast<int>(zelk_testing::SweepCount(300, 50000));
    for (int i = 0; i < n; ++i) {
      const std::time_t t = static_cast<std::time_t>(instant(rng));
      std::tm tm{};
      ASSERT_NE(nullptr, localtime_r(&t, &tm));
      char buf[512];
      const std::size_t len = std::strftime(buf, sizeof buf, pattern.c_str(), &tm);
      // strftime returns 0 when the text does not fit in buf, whose contents are then unspecified.
      // This check has to come before buf is read; a longer pattern may need a larger buffer.
      ASSERT_NE(0u, len);
      ASSERT_EQ(std::string(buf, len),
                meridan::detail::format(pattern, Unix(t), femtoseconds(0), tz))
          << zone_name << " at " << static_cast<long long>(t);
    }
  }
}

// When ok is false, unix_seconds and fs hold the values Parse put there beforehand, not a result,
// and err holds the message.
struct ParseResult {
  bool ok;
  std::int64_t unix_seconds;
  std::int64_t fs;
  std::string err;
};

ParseResult Parse(const std::string& fmt, const std::string& input,
                  const time_zone& tz = meridan::utc_time_zone()) {
  // Arbitrary non-zero starting values. If a failing parse wrote to either output, even a zero,
  // the checks below would see it.
  meridan::time_point<seconds> sec = Unix(12345);
  femtoseconds fs(6789);
  std::string err;
  const bool ok = meridan::detail::parse(fmt, input, tz, &sec, &fs, &err);
  if (!ok) {
    // Outputs stay untouched on failure.
    EXPECT_EQ(12345, sec.time_since_epoch().count()) << fmt << " " << input;
    EXPECT_EQ(6789, fs.count()) << fmt << " " << input;
  }
  return {ok, sec.time_since_epoch().count(), fs.count(), err};
}

// Fields missing from the input default to 1970-01-01 00:00:00, so 12:30 PM alone gives 45000. A
// text offset is subtracted: -07:00:30 adds 25230 s to base. Week fields may lead out of the named
// year: Sunday-based week 53 of 2023 starts on 2023-12-31, so its weekday 1 is 2024-01-01.
// Fraction digits after the fifteenth are read but dropped.
TEST(Parse, Table) {
  const std::int64_t base = ToUnix(civil_second(2013, 6, 28, 19, 8, 9));
  struct Case {
    const char* fmt;
    const char* input;
    std::int64_t want;  // unix seconds
    std::int64_t fs;
  } cases[] = {
      {"%Y-%m-%d%ET%H:%M:%E*S%Ez", "2013-06-28T19:08:09.123-07:00", base + 7 * 3600,
       123000000000000},
      {"%Y-%m-%d%ET%H:%M:%E*S%Ez", "2013-06-28t19:08:09Z", base, 0},
      {"%Y-%m-%d %H:%M:%S %Ez", "2013-06-28 19:08:09 +07", base - 7 * 3600, 0},
      {"%Y-%m-%d %H:%M:%S %Ez", "2013-06-28 19:08:09 +0700", base - 7 * 3600, 0},
      {"%Y-%m-%d %H:%M:%S %Ez", "2013-06-28 19:08:09 +07:00", base - 7 * 3600, 0},
      {"%Y-%m-%d %H:%M:%S %Ez", "2013-06-28 19:08:09 -07:00:30", base + 7 * 3600 + 30, 0},
      {"%Y-%m-%d %H:%M:%S %z", "2013-06-28 19:08:09 -0730", base + 7 * 3600 + 1800, 0},
      {"%F %T", "2013-06-28 23:59:60", ToUnix(civil_second(2013, 6, 29)), 0},
      {"%F %E*S", "2013-06-28 60.5", ToUnix(civil_second(2013, 6, 28, 0, 1)), 0},
      {"%s", "-1", -1, 0},
      {"%s %Y", "100 1999", 100, 0},  // other fields are ignored
      {"%I:%M %p", "12:30 PM", 12 * 3600 + 30 * 60, 0},
      {"%I:%M %p", "01:30 PM", 13 * 3600 + 30 * 60, 0},
      {"%I:%M %p", "12:30 AM", 30 * 60, 0},
      {"  %Y  ", " \t 2000\n", ToUnix(civil_second(2000, 1, 1)), 0},
      {"%E4Y", "-099", ToUnix(civil_second(-99, 1, 1)), 0},
      {"%Y", "-292277022656", ToUnix(civil_second(-292277022656, 1, 1)), 0},
      {"%E*S", "01.12345678901234567", 1, 123456789012345},
      {"%E3S", "01.5", 1, 500000000000000},
      {"%H%E*f", "01", 3600, 0},  // no digit after: nothing consumed
      {"%Y %U %u", "2024 00 1", ToUnix(civil_second(2024, 1, 1)), 0},
      {"%Y %W %u", "2024 00 7", ToUnix(civil_second(2023, 12, 31)), 0},
      {"%Y %U %w", "2023 53 0", ToUnix(civil_second(2023, 12, 31)), 0},
      {"%Y %U %w", "2023 53 1", ToUnix(civil_second(2024, 1, 1)), 0},
      {"%d %b %Y", "5 Mar 2021", ToUnix(civil_second(2021, 3, 5)), 0},
      {"%Y %Z", "20 PDT", ToUnix(civil_second(20, 1, 1)), 0},
      {"%%%Y", "%1999", ToUnix(civil_second(1999, 1, 1)), 0},
  };
  for (const Case& c : cases) {
    const ParseResult r = Parse(c.fmt, c.input);
    // Stops here on failure, since the outputs would hold only the starting values set in Parse
    // and comparing them would add noise.
    ASSERT_TRUE(r.ok) << c.fmt << " / " << c.input << ": " << r.err;
    EXPECT_EQ(c.want, r.unix_seconds) << c.fmt << " / " << c.input;
    EXPECT_EQ(c.fs, r.fs) << c.fmt << " / " << c.input;
  }
}

// The message depends on where parsing stops. A field bad by itself, such as month 13, fails to
// parse. Fields good singly but not together, such as September 31, or an instant too large to
// hold, are out of range. Where a specifier can stop early, the rest becomes trailing data: +07:60
// is read as +07, leaving :60, and %E4Y takes 1000 from 10000.
TEST(Parse, Errors) {
  struct Case {
    const char* fmt;
    const char* input;
    const char* err;
  } cases[] = {
      {"%Y-%m-%d", "2013-09-31", "Out-of-range field"},
      {"%Y-%m-%d", "2013-02-29", "Out-of-range field"},
      {"%Y-%m-%d", "2013-13-01", "Failed to parse input"},
      {"%Y", "2013 x", "Illegal trailing data in input string"},
      {"%Y", "", "Failed to parse input"},
      {"%", "", "Failed to parse input"},
      {"%Y", "-0", "Failed to parse input"},
      {"%Y", "9223372036854775808", "Failed to parse input"},
      {"%m", "-1", "Failed to parse input"},
      {"%E4Y", "999", "Failed to parse input"},
      {"%E4Y", "10000", "Illegal trailing data in input string"},
      {"%Ez", "+24", "Failed to parse input"},
      {"%Ez", "+7", "Failed to parse input"},
      {"%Ez", "+07:60", "Illegal trailing data in input string"},
      {"%z", "07", "Failed to parse input"},
      {"%Z", "", "Failed to parse input"},
      {"%E*S", "01.", "Failed to parse input"},
      {"%ET", "x", "Failed to parse input"},
      {"x", "y", "Failed to parse input"},
      {"%Y-%m-%d %H:%M:%S %Ez", "9223372036854775807-12-31 23:59:59 -01:00", "Out-of-range field"},
      {"%Y-%m-%d %H:%M:%S %Ez", "-9223372036854775808-01-01 00:00:00 +01:00", "Out-of-range field"},
      {"%Y", "9223372036854775807", "Out-of-range field"},
      {"%Y", "-292277022657", "Out-of-range field"},  // before the first instant
      {"%Y %U %w", "9223372036854775807 53 6", "Out-of-range field"},
  };
  for (const Case& c : cases) {
    // Parse also checks that the outputs are unchanged, so each row here tests that rule along
    // with its message.
    const ParseResult r = Parse(c.fmt, c.input);
    EXPECT_FALSE(r.ok) << c.fmt << " / " << c.input;
    EXPECT_EQ(c.err, r.err) << c.fmt << " / " << c.input;
  }
}

// Both readings use the offset in force before the change. In the gap that is -5 h, so 02:30
// becomes 07:30 UTC, which New York clocks show as 03:30. In the overlap it is -4 h, giving 05:30
// UTC, where the second 01:30 would be 06:30 UTC.
TEST(Parse, ZoneReadingsTakeTheEarlierOffset) {
  const time_zone nyc = Load("America/New_York");
  // In the spring gap, 02:30 reads with the old offset (EST).
  ParseResult r = Parse("%F %T", "2024-03-10 02:30:00", nyc);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(ToUnix(civil_second(2024, 3, 10, 7, 30, 0)), r.unix_seconds);
  // In the autumn overlap, 01:30 is the first (EDT) one.
  r = Parse("%F %T", "2024-11-03 01:30:00", nyc);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(ToUnix(civil_second(2024, 11, 3, 5, 30, 0)), r.unix_seconds);
  // An offset in the text overrides the zone.
  r = Parse("%F %T %z", "2024-11-03 01:30:00 +0000", nyc);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(ToUnix(civil_second(2024, 11, 3, 1, 30, 0)), r.unix_seconds);
}

// Every instant formats to text that parses back to itself.
TEST(Parse, RoundTripsFormat) {
  // Patterns whose offset has no seconds field lose the seconds of LMT
  // offsets (America/New_York's -4:56:02): those read back that much off.
  struct Pattern {
    const char* fmt;
    // True for patterns ending in %Ez, %z or %:z. A new pattern must set it to match its offset
    // specifier, or zones with odd seconds in their offset will fail the comparison.
    bool offset_without_seconds;
  } kPatterns[] = {
      {"%Y-%m-%d%ET%H:%M:%E*S%Ez", true},
      {"%E4Y%m%d %H%M%E15S %E*z", false},
      {"%F %T %z", true},
      {"%s", false},
      {"%Y %U %w %H:%M:%S %:z", true},
      {"%Y %W %u %T %::z", false},
      {"%E*f/%Y/%m/%d/%H/%M/%S/%:::z", false},
  };
  const char* const kZones[] = {"UTC", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu",
                                "Pacific/Apia"};
  std::mt19937_64 rng(zelk_testing::TestSeed());
  // About 2535 years each side of 1970, so years run from around -565 to 4505. They must stay
  // within -999 to 9999, because one pattern puts %m straight after %E4Y, and parsing takes
  // exactly four characters for that year.
  std::uniform_int_distribution<std::int64_t> instant(-80000000000LL, 80000000000LL);
  // The upper bound is one femtosecond short of a second, the largest value detail::format
  // accepts.
  std::uniform_int_distribution<std::int64_t> sub(0, 999999999999999LL);
  const int n = static_cast<int>(zelk_testing::SweepCount(3000, 300000));
  for (const char* zone_name : kZones) {
    time_zone tz;
    if (!meridan::load_time_zone(zone_name, &tz)) continue;
    for (int i = 0; i < n; ++i) {
      const std::int64_t t = instant(rng);
      const femtoseconds fs(sub(rng));
      const int offset = tz.lookup(Unix(t)).offset;
      for (const Pattern& pattern : kPatterns) {
        const std::string p = pattern.fmt;
        const std::string text = meridan::detail::format(p, Unix(t), fs, tz);
        // Each pattern carries an offset or %s, so text from a repeated hour still names one
        // instant. Without either, the later reading would come back an hour or so early.
        const ParseResult r = Parse(p, text, tz);
        ASSERT_TRUE(r.ok) << p << " / " << text << ": " << r.err;
        // Division truncates towards zero, so the remainder keeps the sign of offset. For -17762
        // (-4:56:02) it is -2: the text shows local time t - 17762 but an offset of -17760, so
        // parsing gives t - 2.
        const std::int64_t dropped = pattern.offset_without_seconds ? offset - offset / 60 * 60 : 0;
        ASSERT_EQ(t + dropped, r.unix_seconds) << p << " / " << text;
        // Only these specifiers write all the digits that matter, so fs can be compared. A plain
        // %S or %T drops the fraction, and those patterns are checked on whole seconds alone.
        const bool exact_fraction =
            (p.find("%E*S") != std::string::npos || p.find("%E*f") != std::string::npos ||
             p.find("%E15S") != std::string::npos);
        if (exact_fraction) {
          ASSERT_EQ(fs.count(), r.fs) << p << " / " << text;
        }
      }
    }
  }
}

TEST(Parse, IntoTimePoints) {
  using std::chrono::nanoseconds;
  meridan::time_point<nanoseconds> tp;
  // Parsing yields 1999000 fs after the whole second. A nanosecond is 1000000 fs, and integer
  // division leaves 1.
  ASSERT_TRUE(meridan::parse("%Y-%m-%d%ET%H:%M:%E*S%Ez", "1970-01-01T00:00:01.000000001999+00:00",
                             meridan::utc_time_zone(), &tp));
  EXPECT_EQ(1000000001, tp.time_since_epoch().count());  // truncated
  // 2300-01-01 is 10413792000 s after the epoch, while 64-bit nanoseconds end near 9223372036 s.
  // The text parses, but join_seconds refuses the result and leaves tp as it was, which the next
  // check relies on.
  EXPECT_FALSE(meridan::parse("%Y", "2300", meridan::utc_time_zone(), &tp));
  EXPECT_EQ("1970-01-01T00:00:01.000000001+00:00",
            meridan::format("%Y-%m-%d%ET%H:%M:%E*S%Ez", tp, meridan::utc_time_zone()));
}

}  // namespace
