/*
 * Checks the POSIX TZ rule parser and the arithmetic on its results. Specs go through
 * ParsePosixSpec into a PosixTimeZone, whose abbreviations, offsets and rules are compared with
 * literal values; a table of malformed specs must be refused. The last test hands parsed
 * transitions to TransOffset and compares the seconds since 1 January with dates worked out
 * independently from civil_day.
 */
#include "zelk/time/internal/meridan/time_zone_posix.h"

#include <string>

#include "gtest/gtest.h"
#include "zelk/time/internal/meridan/civil_time.h"

namespace {

namespace meridan = ::zelk::time_internal::meridan;
using meridan::ParsePosixSpec;
using meridan::PosixTimeZone;
using meridan::PosixTransition;

TEST(PosixSpec, ParsesZoneOffsetsAndAbbreviations) {
  struct Case {
    const char* spec;
    const char* std_abbr;
    // Seconds east of UTC, the opposite sign of the spec text: "ABC+1:02:03" is -(3600 + 120 + 3)
    // = -3723, and "DEF-4:05:06" is +14706.
    int std_offset;
    const char* dst_abbr;
    // Without an offset of its own, daylight time is one hour ahead of standard: EST5EDT gives
    // -18000 + 3600 = -14400.
    int dst_offset;
  } cases[] = {
      {"UTC0", "UTC", 0, "", 0},
      {"<+0330>-3:30", "+0330", 12600, "", 0},
      {"EST5EDT,M3.2.0,M11.1.0", "EST", -18000, "EDT", -14400},
      {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", "-03", -10800, "-02", -7200},
      {"NZST-12NZDT,M9.5.0,M4.1.0/3", "NZST", 43200, "NZDT", 46800},
      {"IST-1GMT0,M10.5.0,M3.5.0/1", "IST", 3600, "GMT", 0},
      {"ABC+1:02:03DEF-4:05:06,J60,300", "ABC", -3723, "DEF", 14706},
      {"<A-B>24", "A-B", -86400, "", 0},
  };
  for (const Case& c : cases) {
    PosixTimeZone ptz;
    ASSERT_TRUE(ParsePosixSpec(c.spec, &ptz)) << c.spec;
    EXPECT_EQ(ptz.std_abbr, c.std_abbr) << c.spec;
    EXPECT_EQ(ptz.std_offset, c.std_offset) << c.spec;
    EXPECT_EQ(ptz.dst_abbr, c.dst_abbr) << c.spec;
    // The abbreviation decides whether there is daylight time, not the offset: "GMT0" after
    // "IST-1" has offset 0 and is still checked.
    if (*c.dst_abbr) {
      EXPECT_EQ(ptz.dst_offset, c.dst_offset) << c.spec;
    }
  }
}

TEST(PosixSpec, ParsesRules) {
  PosixTimeZone ptz;
  ASSERT_TRUE(ParsePosixSpec("EST5EDT,M3.2.0,M11.1.0", &ptz));
  EXPECT_EQ(ptz.dst_start.date.fmt, PosixTransition::M);
  EXPECT_EQ(ptz.dst_start.date.m.month, 3);
  EXPECT_EQ(ptz.dst_start.date.m.week, 2);
  EXPECT_EQ(ptz.dst_start.date.m.weekday, 0);
  // A rule without "/time" changes at 02:00 local time, hence 7200.
  EXPECT_EQ(ptz.dst_start.time.offset, 7200);
  EXPECT_EQ(ptz.dst_end.date.m.month, 11);
  EXPECT_EQ(ptz.dst_end.date.m.week, 1);
  EXPECT_EQ(ptz.dst_end.time.offset, 7200);

  ASSERT_TRUE(ParsePosixSpec("IST-2IDT,M3.4.4/26,M10.5.0", &ptz));
  // Rule times may run past the day they are attached to, or before it when negative: 26 hours is
  // 02:00 on the following day.
  EXPECT_EQ(ptz.dst_start.time.offset, 26 * 3600);
  ASSERT_TRUE(ParsePosixSpec("<-01>1<+00>,M3.5.0/-1,M10.5.0/0", &ptz));
  EXPECT_EQ(ptz.dst_start.time.offset, -3600);
  ASSERT_TRUE(ParsePosixSpec("XXX3YYY,J1/167,365/-167:59:59", &ptz));
  EXPECT_EQ(ptz.dst_start.date.fmt, PosixTransition::J);
  EXPECT_EQ(ptz.dst_start.time.offset, 167 * 3600);
  EXPECT_EQ(ptz.dst_end.date.fmt, PosixTransition::N);
  // The form without J counts from zero and includes 29 February, so 365 is valid and names 31
  // December of a leap year.
  EXPECT_EQ(ptz.dst_end.date.n.day, 365);
  // The minus sign covers hours, minutes and seconds together, giving -604799.
  EXPECT_EQ(ptz.dst_end.time.offset, -(167 * 3600 + 59 * 60 + 59));
  // Permanent daylight time, as zic writes it.
  ASSERT_TRUE(ParsePosixSpec("EST5EDT,0/0,J365/25", &ptz));
  // Daylight time starts at 00:00 on 1 January and ends at 25:00 daylight time on 31 December,
  // which is 24:00 standard time, just when the next year's start applies. No standard time is
  // left between them.
  EXPECT_TRUE(meridan::AllYearDST(ptz));
  ASSERT_TRUE(ParsePosixSpec("EST5EDT,M3.2.0,M11.1.0", &ptz));
  EXPECT_FALSE(meridan::AllYearDST(ptz));
  // A daylight zone without rules takes the customary US rules.
  ASSERT_TRUE(ParsePosixSpec("EST5EDT", &ptz));
  EXPECT_EQ(ptz.dst_start.date.fmt, PosixTransition::M);
  EXPECT_EQ(ptz.dst_start.date.m.month, 3);
  EXPECT_EQ(ptz.dst_end.date.m.month, 11);
}

TEST(PosixSpec, RejectsMalformedSpecs) {
  // Several entries sit one step outside a limit: hour 25 (24 is accepted above), month 13, week
  // 6, weekday 7, J0, day 366 and rule hour 168.
  const char* bad[] = {
      "",
      "AB5",
      "EST",
      "EST25",
      ":Europe/Paris",
      "<EST5",
      "EST5EDT,",
      "EST5EDT,M3.2.0",
      "EST5EDT,M13.1.0,M11.1.0",
      "EST5EDT,M3.6.0,M11.1.0",
      "EST5EDT,M3.2.7,M11.1.0",
      "EST5EDT,J0,J365",
      "EST5EDT,J1,366",
      "EST5EDT,M3.2.0/168,M11.1.0",
      "EST5:60",
      "EST5:00:60",
      "EST5EDT,M3.2.0,M11.1.0x",
      "EST99999999999",
      "EST5EDT4:",
      "EST+",
      // Quoted abbreviations need three characters too: an empty one would
      // read "EST5<>,..." as a zone without daylight rules.
      "EST5<>,M3.2.0,M11.1.0",
      "<>5",
      "<A>5",
      "<AB>5",
      "EST5<D>",
      "EST5<DT>4,M3.2.0,M11.1.0",
  };
  for (const char* spec : bad) {
    PosixTimeZone ptz;
    EXPECT_FALSE(ParsePosixSpec(spec, &ptz)) << spec;
  }
  // An embedded NUL is not the end of the spec.
  PosixTimeZone ptz;
  // The explicit length 9 keeps the NUL and "junk" in the string; built from the literal alone it
  // would end at "UTC0", which is valid.
  EXPECT_FALSE(ParsePosixSpec(std::string("UTC0\0junk", 9), &ptz));
}

// The rule dates against the civil calendar for many years.
TEST(PosixSpec, TransOffsetMatchesTheCalendar) {
  using meridan::civil_day;
  PosixTimeZone ptz;
  ASSERT_TRUE(ParsePosixSpec("XXX0YYY,M10.5.0/3,M2.5.3", &ptz));
  PosixTimeZone jn;
  ASSERT_TRUE(ParsePosixSpec("XXX0YYY,J60/0,59/0", &jn));
  for (int year = 1900; year <= 2500; ++year) {
    const civil_day jan1(year, 1, 1);
    // Turns the Monday-first enum into the POSIX numbering where Sunday is 0: Monday 0 becomes 1,
    // Sunday 6 becomes 0.
    const int wd = (static_cast<int>(meridan::get_weekday(jan1)) + 1) % 7;
    // civil_day normalizes 29 February to 1 March in common years, so the month stays 2 only in
    // leap years.
    const bool leap = civil_day(year, 2, 29).month() == 2;
    // Last Sunday of October at 03:00.
    civil_day last_sunday = meridan::prev_weekday(civil_day(year, 11, 1), meridan::weekday::sunday);
    EXPECT_EQ(meridan::TransOffset(leap, wd, ptz.dst_start),
              (last_sunday - jan1) * 86400 + 3 * 3600)
        << year;
    // Last Wednesday of February (the 29th counts in leap years).
    civil_day last_wed = meridan::prev_weekday(civil_day(year, 3, 1), meridan::weekday::wednesday);
    EXPECT_EQ(meridan::TransOffset(leap, wd, ptz.dst_end), (last_wed - jan1) * 86400 + 7200)
        << year;
    // J60 is always 1 March; zero-based 59 is 29 February in leap years.
    EXPECT_EQ(meridan::TransOffset(leap, wd, jn.dst_start), (civil_day(year, 3, 1) - jan1) * 86400)
        << year;
    // Day 60 of January normalizes to 59 days after 1 January, the same count as the zero-based
    // rule.
    EXPECT_EQ(meridan::TransOffset(leap, wd, jn.dst_end), (civil_day(year, 1, 60) - jan1) * 86400)
        << year;
  }
  // Second Sunday of March 2024 is the 10th.
  ASSERT_TRUE(ParsePosixSpec("EST5EDT,M3.2.0,M11.1.0", &ptz));
  const int wd2024 = 1;  // 2024-01-01 was a Monday
  // The 10th is 31 + 29 + 9 = 69 days after 1 January, so the expected value is 69 * 86400 + 7200
  // = 5968800.
  EXPECT_EQ(meridan::TransOffset(true, wd2024, ptz.dst_start),
            (civil_day(2024, 3, 10) - civil_day(2024, 1, 1)) * 86400 + 7200);
}

}  // namespace
