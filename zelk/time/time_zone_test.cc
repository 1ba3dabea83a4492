// TimeZone, FormatTime/ParseTime and the older conversion records, against
// exact cases, the C library (localtime_r, strftime) and Python's zoneinfo.

#include "zelk/time/time_zone.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/scoped_tz.h"
#include "testing/sweep.h"
#include "zelk/time/civil_time.h"
#include "zelk/time/time.h"

namespace {

using zelk::CivilSecond;
using zelk::TimeZone;

// A failed load is recorded without ending the test, and the caller goes on with UTC, the value
// LoadTimeZone stores on failure.
TimeZone Load(const char* name) {
  TimeZone tz;
  EXPECT_TRUE(zelk::LoadTimeZone(name, &tz)) << name;
  return tz;
}

using zelk_testing::ScopedTZ;

TEST(TimeZone, LoadAndNames) {
  TimeZone tz = Load("America/New_York");
  EXPECT_EQ("America/New_York", tz.name());
  // The failed load overwrites the handle: tz held New York before the call and must equal UTC
  // after it.
  EXPECT_FALSE(zelk::LoadTimeZone("No/Such_Zone", &tz));
  EXPECT_EQ(zelk::UTCTimeZone(), tz);
  // This name takes its own branch in LoadTimeZone, which copies LocalTimeZone() and reports
  // success.
  EXPECT_TRUE(zelk::LoadTimeZone("localtime", &tz));
  EXPECT_EQ(zelk::LocalTimeZone(), tz);
  EXPECT_EQ(zelk::UTCTimeZone(), zelk::FixedTimeZone(0));
  EXPECT_NE(zelk::UTCTimeZone(), zelk::FixedTimeZone(3600));
}

TEST(TimeZone, AtInstantAndInfinities) {
  const TimeZone nyc = Load("America/New_York");
  // The five nanoseconds are 20 ticks of the sub-second part. They bypass the zone lookup, which
  // sees whole seconds, and come back unchanged in ci.subsecond.
  const zelk::Time t = zelk::FromUnixSeconds(1700000000) + zelk::Nanoseconds(5);
  TimeZone::CivilInfo ci = nyc.At(t);
  EXPECT_EQ(CivilSecond(2023, 11, 14, 17, 13, 20), ci.cs);
  EXPECT_EQ(zelk::Nanoseconds(5), ci.subsecond);
  EXPECT_EQ(-5 * 3600, ci.offset);
  EXPECT_FALSE(ci.is_dst);
  EXPECT_STREQ("EST", ci.zone_abbr);

  // The infinities are answered before any zone lookup, so New York gives the civil limits, an
  // infinite sub-second part and the abbreviation "-00" rather than one of its own.
  ci = nyc.At(zelk::InfiniteFuture());
  EXPECT_EQ(CivilSecond::max(), ci.cs);
  EXPECT_EQ(zelk::InfiniteDuration(), ci.subsecond);
  EXPECT_STREQ("-00", ci.zone_abbr);
  ci = nyc.At(zelk::InfinitePast());
  EXPECT_EQ(CivilSecond::min(), ci.cs);
  EXPECT_EQ(-zelk::InfiniteDuration(), ci.subsecond);

  // Time::In fills these records from constants instead of computing them from a date; the weekday
  // and day of the year below are those fixed values.
  const zelk::Time::Breakdown past = zelk::InfinitePast().In(nyc);
  EXPECT_EQ(7, past.weekday);
  EXPECT_EQ(1, past.yearday);
  EXPECT_STREQ("-00", past.zone_abbr);
  const zelk::Time::Breakdown future = zelk::InfiniteFuture().In(nyc);
  EXPECT_EQ(4, future.weekday);
  EXPECT_EQ(365, future.yearday);
  const zelk::Time::Breakdown bd = t.In(nyc);
  EXPECT_EQ(2023, bd.year);
  // Weekdays in a Breakdown run from Monday = 1 to Sunday = 7, unlike tm_wday, where Sunday is 0.
  EXPECT_EQ(2, bd.weekday);  // a Tuesday
  // The ten months before November 2023 have 304 days, and 304 + 14 = 318; the count starts at 1.
  EXPECT_EQ(318, bd.yearday);
  EXPECT_EQ(zelk::Nanoseconds(5), bd.subsecond);
}

TEST(TimeZone, AtCivilTimeKindsAndLimits) {
  const TimeZone nyc = Load("America/New_York");
  // Clocks jumped from 02:00 to 03:00 that day, so 02:30 never occurred. In a gap pre is the later
  // instant and post the earlier one: the old offset puts 02:30 half an hour after the transition,
  // the new offset half an hour before it.
  TimeZone::TimeInfo ti = nyc.At(CivilSecond(2015, 3, 8, 2, 30, 0));
  EXPECT_EQ(TimeZone::TimeInfo::SKIPPED, ti.kind);
  EXPECT_EQ(zelk::FromUnixSeconds(1425799800), ti.pre);    // 02:30 EST
  EXPECT_EQ(zelk::FromUnixSeconds(1425798000), ti.trans);  // 03:00 EDT
  EXPECT_EQ(zelk::FromUnixSeconds(1425796200), ti.post);   // 02:30 EDT
  // FromCivil returns the transition for a skipped time, not pre or post.
  EXPECT_EQ(ti.trans, zelk::FromCivil(CivilSecond(2015, 3, 8, 2, 30, 0), nyc));
  // 01:30 came twice, first in daylight time and an hour later in standard time; pre is the first.
  ti = nyc.At(CivilSecond(2015, 11, 1, 1, 30, 0));
  EXPECT_EQ(TimeZone::TimeInfo::REPEATED, ti.kind);
  EXPECT_EQ(ti.pre + zelk::Hours(1), ti.post);
  // The zone lookup saturates at the last 64-bit second. FromEngine sees that the requested civil
  // time lies beyond the zone's reading of that second and returns an infinity instead of a finite
  // limit.
  ti = nyc.At(CivilSecond::max());
  EXPECT_EQ(zelk::InfiniteFuture(), ti.pre);
  ti = nyc.At(CivilSecond::min());
  EXPECT_EQ(zelk::InfinitePast(), ti.pre);
}

TEST(TimeZone, Transitions) {
  const TimeZone nyc = Load("America/New_York");
  const zelk::Time spring = zelk::FromUnixSeconds(1425798000);  // 2015-03-08 07:00Z
  TimeZone::CivilTransition tr;
  // The search starts one second early because NextTransition looks strictly after t. Here from is
  // the reading the old offset would have given at the transition, and to is the reading the new
  // one gives.
  ASSERT_TRUE(nyc.NextTransition(spring - zelk::Seconds(1), &tr));
  EXPECT_EQ(CivilSecond(2015, 3, 8, 2, 0, 0), tr.from);
  EXPECT_EQ(CivilSecond(2015, 3, 8, 3, 0, 0), tr.to);
  // A fraction of a second past a transition still sees it as previous.
  ASSERT_TRUE(nyc.PrevTransition(spring + zelk::Milliseconds(500), &tr));
  // Cut to whole seconds, this instant equals the transition, which a strictly-before search would
  // miss. PrevTransition adds a second when ticks are present, so the transition is found.
  EXPECT_EQ(CivilSecond(2015, 3, 8, 3, 0, 0), tr.to);
  ASSERT_TRUE(nyc.PrevTransition(spring + zelk::Seconds(1), &tr));
  EXPECT_EQ(CivilSecond(2015, 3, 8, 3, 0, 0), tr.to);
  // With no fraction nothing is rounded up, and the strict search passes over a transition at t
  // itself and returns an earlier one.
  ASSERT_TRUE(nyc.PrevTransition(spring, &tr));
  EXPECT_NE(CivilSecond(2015, 3, 8, 3, 0, 0), tr.to);
  EXPECT_FALSE(zelk::UTCTimeZone().NextTransition(spring, &tr));
}

TEST(TimeZone, ConvertDateTimeAndTM) {
  const TimeZone nyc = Load("America/New_York");
  // A time in a gap is not a normalized one: the flag reports fields that changed when the civil
  // time was built, and 02:30 keeps all six.
  zelk::TimeConversion tc = zelk::ConvertDateTime(2015, 3, 8, 2, 30, 0, nyc);
  EXPECT_EQ(zelk::TimeConversion::SKIPPED, tc.kind);
  EXPECT_FALSE(tc.normalized);
  // Month 13 becomes January 2016, so the month read back is 1 and differs from the argument.
  tc = zelk::ConvertDateTime(2015, 13, 1, 0, 0, 0, nyc);
  EXPECT_TRUE(tc.normalized);
  EXPECT_EQ(zelk::TimeConversion::UNIQUE, tc.kind);
  // One year past the limit of 300000000000 takes the early return, which sets all three instants
  // to the same infinity and marks the result normalized without consulting the zone.
  tc = zelk::ConvertDateTime(300000000001, 1, 1, 0, 0, 0, nyc);
  EXPECT_EQ(zelk::InfiniteFuture(), tc.pre);
  EXPECT_TRUE(tc.normalized);
  tc = zelk::ConvertDateTime(-300000000001, 1, 1, 0, 0, 0, nyc);
  EXPECT_EQ(zelk::InfinitePast(), tc.post);

  std::tm tm{};
  tm.tm_year = 2015 - 1900;
  // tm_mon counts from 0, so 10 is November: this is the repeated 01:30 of 2015-11-01. A non-zero
  // tm_isdst takes pre and 0 takes post, an hour apart.
  tm.tm_mon = 10;
  tm.tm_mday = 1;
  tm.tm_hour = 1;
  tm.tm_min = 30;
  tm.tm_isdst = 1;
  const zelk::Time earlier = zelk::FromTM(tm, nyc);
  tm.tm_isdst = 0;
  const zelk::Time later = zelk::FromTM(tm, nyc);
  EXPECT_EQ(earlier + zelk::Hours(1), later);
  // tm_year + 1900 does not fit an int: the year is computed in 64 bits.
  tm = std::tm{};
  tm.tm_year = 2147483647;
  tm.tm_mday = 1;
  EXPECT_EQ(CivilSecond(2147483647LL + 1900, 1, 1),
            zelk::ToCivilSecond(zelk::FromTM(tm, zelk::UTCTimeZone()), zelk::UTCTimeZone()));
  tm.tm_mon = 2147483647;  // 12 months are moved into the year first
  // The subtraction comes first so that the int arithmetic stays in range: 2147483647 - 12 + 1 is
  // 2147483636, while adding 1 first would overflow. The civil constructor carries these months
  // into years on both sides.
  EXPECT_EQ(CivilSecond(2147483647LL + 1900 + 1, 2147483647 - 12 + 1, 1),
            zelk::ToCivilSecond(zelk::FromTM(tm, zelk::UTCTimeZone()), zelk::UTCTimeZone()));
}

// ToTM against localtime_r, with TZ set, over random instants.
TEST(TimeZone, ToTMAgreesWithLocaltime) {
  // The zones cover offsets that are not whole hours (Kathmandu), a half-hour daylight shift (Lord
  // Howe) and negative daylight time (Dublin).
  const char* const kZones[] = {"America/New_York", "Europe/Dublin", "Australia/Lord_Howe",
                                "Asia/Kathmandu", "America/Sao_Paulo"};
  const bool wide = sizeof(std::time_t) == 8;
  std::mt19937_64 rng(zelk_testing::TestSeed());
  // The narrower range keeps the cast to a 32-bit time_t free of overflow.
  std::uniform_int_distribution<std::int64_t> instant(wide ? -5000000000LL : -2147483647LL,
                                                      wide ? 9000000000LL : 2147483647LL);
  for (const char* name : kZones) {
    TimeZone tz;
    if (!zelk::LoadTimeZone(name, &tz)) continue;
    // localtime_r reads the process's TZ, while ToTM uses the handle it is given; both must name
    // the same zone for the comparison to mean anything.
    ScopedTZ scoped(name);
    const int n = static_cast<int>(zelk_testing::SweepCount(2000, 200000));
    for (int i = 0; i < n; ++i) {
      const std::time_t t = static_cast<std::time_t>(instant(rng));
      std::tm want{};
      ASSERT_NE(nullptr, localtime_r(&t, &want));
      const std::tm got = zelk::ToTM(zelk::FromTimeT(t), tz);
      ASSERT_EQ(want.tm_year, got.tm_year) << name << " " << static_cast<long long>(t);
      ASSERT_EQ(want.tm_mon, got.tm_mon);
      ASSERT_EQ(want.tm_mday, got.tm_mday);
      ASSERT_EQ(want.tm_hour, got.tm_hour);
      ASSERT_EQ(want.tm_min, got.tm_min);
      ASSERT_EQ(want.tm_sec, got.tm_sec);
      ASSERT_EQ(want.tm_wday, got.tm_wday);
      ASSERT_EQ(want.tm_yday, got.tm_yday);
      ASSERT_EQ(want.tm_isdst, got.tm_isdst);
      // tm_isdst picks the reading of a repeated hour by the usual sign of
      // daylight time, which negative daylight time (Europe/Dublin) reverses:
      // the round trip is exact for unique civil times.
      if (tz.At(zelk::ToCivilSecond(zelk::FromTimeT(t), tz)).kind == TimeZone::TimeInfo::UNIQUE) {
        // For a unique civil time pre and post are the same instant, so whichever one tm_isdst
        // selects in FromTM, t comes back.
        ASSERT_EQ(t, zelk::ToTimeT(zelk::FromTM(got, tz)));
      }
    }
  }
}

// FromTM in gaps and overlaps against Python's zoneinfo with fold=1/fold=0.
TEST(TimeZone, FromTMAgreesWithZoneinfoFolds) {
  const char* const kZones[] = {"America/New_York", "Europe/London", "Australia/Lord_Howe"};
  std::ostringstream script;
  // The hours 0 to 3 surround the clock changes, with ordinary times as well. Day 31 raises
  // ValueError in April, September and November and is passed over. The script uses single quotes
  // throughout because the shell command wraps it in double quotes.
  script << "import datetime, zoneinfo\n"
            "for name in "
         << "['America/New_York','Europe/London','Australia/Lord_Howe']"
         << ":\n"
            "  z = zoneinfo.ZoneInfo(name)\n"
            "  for y in range(1990, 2030, 3):\n"
            "    for m in (3, 4, 9, 10, 11):\n"
            "      for d in range(1, 32, 2):\n"
            "        for h in (0, 1, 2, 3):\n"
            "          for mi in (0, 30, 45):\n"
            "            try: dt = datetime.datetime(y, m, d, h, mi)\n"
            "            except ValueError: continue\n"
            "            f0 = int(dt.replace(tzinfo=z, fold=0).timestamp())\n"
            "            f1 = int(dt.replace(tzinfo=z, fold=1).timestamp())\n"
            "            print(name, y, m, d, h, mi, f0, f1)\n";
  const std::string command = "python3 -c \"" + script.str() + "\" 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) GTEST_SKIP() << "python3 not available";
  char name[64];
  long long y, m, d, h, mi, f0, f1;
  int lines = 0;
  // The loop ends at end of input or at the first line without all eight fields. The width 63
  // leaves room for the terminator in name.
  while (std::fscanf(pipe, "%63s %lld %lld %lld %lld %lld %lld %lld", name, &y, &m, &d, &h, &mi,
                     &f0, &f1) == 8) {
    ++lines;
    const TimeZone tz = Load(name);
    std::tm tm{};
    tm.tm_year = static_cast<int>(y - 1900);
    tm.tm_mon = static_cast<int>(m - 1);
    tm.tm_mday = static_cast<int>(d);
    tm.tm_hour = static_cast<int>(h);
    tm.tm_min = static_cast<int>(mi);
    // Python's fold=0 is the earlier offset's reading, fold=1 the later's;
    // tm_isdst != 0 takes pre, 0 takes post.
    tm.tm_isdst = 1;
    ASSERT_EQ(f0, zelk::ToUnixSeconds(zelk::FromTM(tm, tz)))
        << name << " " << y << "-" << m << "-" << d << " " << h << ":" << mi;
    tm.tm_isdst = 0;
    // Away from gaps and overlaps f0 equals f1, so both values of tm_isdst must then give the same
    // instant.
    ASSERT_EQ(f1, zelk::ToUnixSeconds(zelk::FromTM(tm, tz)))
        << name << " " << y << "-" << m << "-" << d << " " << h << ":" << mi;
  }
  const int status = pclose(pipe);
  // popen succeeds as long as the shell starts, so a missing python3 or zoneinfo shows up here as
  // zero lines.
  if (lines == 0) GTEST_SKIP() << "python3 zoneinfo gave no data (" << status << ")";
  (void)kZones;
  // A full run prints 38808 lines: 14 years times 77 days times 12 times of day, for 3 zones. The
  // floor catches output that broke off early.
  EXPECT_GT(lines, 1000);
}

TEST(TimeText, FormatAndParse) {
  const TimeZone nyc = Load("America/New_York");
  const zelk::Time t = zelk::FromUnixSeconds(1372442889) + zelk::Milliseconds(123);
  // %E*S prints as many fraction digits as the value needs, here three; RFC3339_sec below drops
  // the fraction.
  EXPECT_EQ("2013-06-28T14:08:09.123-04:00", zelk::FormatTime(t, nyc));
  EXPECT_EQ("2013-06-28T18:08:09+00:00",
            zelk::FormatTime(zelk::RFC3339_sec, t, zelk::UTCTimeZone()));
  EXPECT_EQ("Fri, 28 Jun 2013 14:08:09 -0400", zelk::FormatTime(zelk::RFC1123_full, t, nyc));
  EXPECT_EQ("28 Jun 2013 14:08:09 -0400", zelk::FormatTime(zelk::RFC1123_no_wday, t, nyc));
  EXPECT_EQ("infinite-future", zelk::FormatTime(zelk::InfiniteFuture()));
  // An infinity ignores the pattern: even "%Y" yields the whole word.
  EXPECT_EQ("infinite-past", zelk::FormatTime("%Y", zelk::InfinitePast(), nyc));
  // Quarter nanoseconds are exact through femtoseconds.
  const zelk::Time quarter = zelk::UnixEpoch() + zelk::Nanoseconds(1) / 4;
  EXPECT_EQ("1970-01-01T00:00:00.00000000025+00:00",
            zelk::FormatTime(quarter, zelk::UTCTimeZone()));

  zelk::Time got;
  std::string err;
  ASSERT_TRUE(zelk::ParseTime(zelk::RFC3339_full, "2013-06-28T14:08:09.123-04:00", &got, &err))
      << err;
  EXPECT_EQ(t, got);
  ASSERT_TRUE(zelk::ParseTime(zelk::RFC3339_full, "1970-01-01T00:00:00.00000000025Z", &got, &err));
  EXPECT_EQ(quarter, got);
  // The text has no offset, so it is read in New York, and the missing seconds count as zero: the
  // result is 9 seconds before 1372442889.
  ASSERT_TRUE(zelk::ParseTime("%Y-%m-%d %H:%M", "2013-06-28 14:08", nyc, &got, &err));
  EXPECT_EQ(zelk::FromUnixSeconds(1372442880), got);
  // The words for the infinities are accepted whatever the pattern, with white space around them,
  // but not with other text after them or cut short.
  ASSERT_TRUE(zelk::ParseTime("%Y", "  infinite-past  ", &got, &err));
  EXPECT_EQ(zelk::InfinitePast(), got);
  ASSERT_TRUE(zelk::ParseTime("%Y", "infinite-future", &got, &err));
  EXPECT_EQ(zelk::InfiniteFuture(), got);
  ASSERT_TRUE(zelk::ParseTime("%Y", "\tinfinite-future\r\n", &got, &err));
  EXPECT_EQ(zelk::InfiniteFuture(), got);
  EXPECT_FALSE(zelk::ParseTime("%Y", "infinite-future x", &got, &err));
  EXPECT_FALSE(zelk::ParseTime("%Y", "infinite", &got, &err));
  // A known value goes in first, so that the check after the failure can show that got was left
  // alone.
  got = zelk::UnixEpoch();
  EXPECT_FALSE(zelk::ParseTime("%Y", "infinite-pastx", &got, &err));
  EXPECT_EQ("Failed to parse input", err);
  EXPECT_EQ(zelk::UnixEpoch(), got);
  // 2013 is not a leap year. The parser rejects February 29 instead of carrying it into March as
  // the civil constructors would.
  EXPECT_FALSE(zelk::ParseTime("%Y-%m-%d", "2013-02-29", &got, &err));
  EXPECT_EQ("Out-of-range field", err);
  EXPECT_TRUE(zelk::ParseTime("%Y", " 2013 ", &got, nullptr));

  std::string error;
  EXPECT_TRUE(zelk::ZelkParseFlag("2013-06-28T14:08:09.123-04:00", &got, &error));
  EXPECT_EQ(t, got);
  EXPECT_EQ("2013-06-28T18:08:09.123+00:00", zelk::ZelkUnparseFlag(t));
}

// Every finite Time (to the quarter nanosecond) survives RFC3339_full in
// any zone, over the whole 64-bit range of seconds.
TEST(TimeText, RoundTripsOverTheFullRange) {
  const char* const kZones[] = {"UTC", "America/New_York", "Asia/Kolkata", "Pacific/Chatham"};
  std::mt19937_64 rng(zelk_testing::TestSeed());
  // Half the limits still reach about 4.6e18 seconds either side of the epoch, and leave room to
  // add a zone offset or a fraction without saturating.
  std::uniform_int_distribution<std::int64_t> seconds(std::numeric_limits<std::int64_t>::min() / 2,
                                                      std::numeric_limits<std::int64_t>::max() / 2);
  // A second has 4000000000 quarter nanoseconds, so the largest draw stays just below one second
  // and never carries into s.
  std::uniform_int_distribution<std::int64_t> ticks(0, 3999999999LL);
  const int n = static_cast<int>(zelk_testing::SweepCount(5000, 500000));
  for (const char* name : kZones) {
    TimeZone tz;
    if (!zelk::LoadTimeZone(name, &tz)) continue;
    for (int i = 0; i < n; ++i) {
      // Odd rounds use the remainder, which keeps its sign and stays within 20000000000 seconds of
      // the epoch. Uniform draws alone would almost never land in the centuries where zone offsets
      // change.
      const std::int64_t s = i % 2 == 0 ? seconds(rng) : seconds(rng) % 20000000000LL;
      const zelk::Time t = zelk::FromUnixSeconds(s) + zelk::Nanoseconds(ticks(rng)) / 4;
      const std::string text = zelk::FormatTime(zelk::RFC3339_full, t, tz);
      zelk::Time back;
      std::string err;
      ASSERT_TRUE(zelk::ParseTime(zelk::RFC3339_full, text, tz, &back, &err))
          << text << ": " << err;
      // %Ez has no seconds: LMT offsets such as -4:56:02 read back that far off.
      const int offset = tz.At(t).offset;
      // Integer division drops the seconds toward zero. For -4:56:02 the offset is -17762, the
      // text carries -17760, and back is expected 2 seconds before t; offsets of whole minutes
      // give a difference of 0.
      ASSERT_EQ(t + zelk::Seconds(offset - offset / 60 * 60), back) << text;
    }
  }
}

}  // namespace
