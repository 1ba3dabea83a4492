/*
 * Checks civil-time arithmetic in four ways: against fixed texts, through identities that must
 * hold between results, against Python's calendar, and by comparing two conversions inside the
 * library with each other. The static assertions come first and stop the build if they fail, so
 * the tests run only when constant evaluation already works. The tests share nothing but two
 * integer limits and a text helper, so they can run in any order. The last three take their stride
 * or repeat count from the sweep helpers, which lets one body serve both a quick and an exhaustive
 * run.
 */
#include "zelk/time/internal/meridan/civil_time.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/time/internal/meridan/zone_test_util.h"

namespace {

namespace meridan = ::zelk::time_internal::meridan;
using meridan::civil_day;
using meridan::civil_hour;
using meridan::civil_minute;
using meridan::civil_month;
using meridan::civil_second;
using meridan::civil_year;
using meridan::weekday;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Goes through operator<<, so a comparison with its result checks the printed form as well as the
// value.
template <typename T>
std::string Str(const T& t) {
  std::ostringstream ss;
  ss << t;
  return ss.str();
}

// Everything is usable in constant expressions.
static_assert(civil_day(2016, 2, 30) == civil_day(2016, 3, 1), "");
static_assert(civil_day(1970, 1, 1) - civil_day(1969, 12, 31) == 1, "");
// One second before midnight on 1 January borrows through every field, giving 2015-12-31T23:59:59.
static_assert((civil_second(2016, 1, 1) - 1).year() == 2015, "");
static_assert(meridan::get_weekday(civil_second(1970, 1, 1)) == weekday::thursday, "");
static_assert(meridan::get_yearday(civil_second(2016, 12, 31)) == 366, "");
static_assert(civil_month(2016, 13) == civil_month(2017, 1), "");
// Converting the largest second to a year must keep the year intact, although it has no larger
// neighbour.
static_assert(civil_year(civil_second::max()).year() == kMax, "");

// Out-of-range fields carry into the coarser ones. Month kMax of year 0 shows how: kMax / 12 is
// 768614336404564650 with remainder 7, so the text is July of that year. The rows at kMax - 1 and
// kMin + 1 need the carry to land exactly on the last representable year.
TEST(CivilTime, NormalisationTable) {
  // Expected texts of the extreme cases computed with Python's big integers.
  struct Case {
    // Holds seconds so that rows built from a day or a month fit the same table; their missing
    // fields become the first of the month and midnight.
    civil_second got;
    const char* want;
  } cases[] = {
      {civil_second(civil_day(2016, 2, 30)), "2016-03-01T00:00:00"},
      {civil_second(civil_day(2015, 2, 29)), "2015-03-01T00:00:00"},
      {civil_second(2016, 1, 1, 0, 0, -1), "2015-12-31T23:59:59"},
      {civil_second(civil_month(2016, 0)), "2015-12-01T00:00:00"},
      {civil_second(civil_month(2016, 13)), "2017-01-01T00:00:00"},
      {civil_second(2016, 4, 31), "2016-05-01T00:00:00"},
      {civil_second(2016, 1, 1, 25), "2016-01-02T01:00:00"},
      {civil_second(2016, 1, 1, 0, 0, 86400 * 366LL), "2017-01-01T00:00:00"},
      {civil_second(2000, 1, 1 + 146097), "2400-01-01T00:00:00"},
      {civil_second(2000, 1, 1 - 146097), "1600-01-01T00:00:00"},
      {civil_second(2000, -11, 1), "1999-01-01T00:00:00"},
      {civil_second(2000, 1, 0), "1999-12-31T00:00:00"},
      {civil_second(2000, 3, 0), "2000-02-29T00:00:00"},
      {civil_second(1900, 3, 0), "1900-02-28T00:00:00"},
      {civil_second(-1, 1, 1), "-1-01-01T00:00:00"},
      {civil_second(2016, 1, 1, 0, 0, kMax),
       "292277026642-12-05T15:30:07"},  // 2016 + INT64_MAX seconds
      {civil_second(1970, 1, 1, 0, 0, kMin), "-292277022657-01-27T08:29:52"},
      {civil_second(kMax, 12, 31, 23, 59, 59), "9223372036854775807-12-31T23:59:59"},
      {civil_second(kMin, 1, 1), "-9223372036854775808-01-01T00:00:00"},
      {civil_second(kMax - 1, 13, 1), "9223372036854775807-01-01T00:00:00"},
      {civil_second(kMin + 1, 0, 1), "-9223372036854775808-12-01T00:00:00"},
      {civil_second(0, 1, kMax), "25252734927766554-07-26T00:00:00"},
      {civil_second(0, kMax, 1), "768614336404564650-07-01T00:00:00"},
      {civil_second(0, 1, 1, kMax), "1052197288656939-10-10T07:00:00"},
      {civil_second(0, 1, 1, 0, kMax), "17536621477615-08-30T18:07:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(c.got), c.want);
}

// Going to a coarser type drops the finer fields, and going back fills them with their starting
// values, so the round trip loses the time of day.
TEST(CivilTime, GranularitiesAlignAndConvert) {
  const civil_second cs(2024, 3, 5, 7, 8, 9);
  EXPECT_EQ(Str(civil_minute(cs)), "2024-03-05T07:08");
  EXPECT_EQ(Str(civil_hour(cs)), "2024-03-05T07");
  EXPECT_EQ(Str(civil_day(cs)), "2024-03-05");
  EXPECT_EQ(Str(civil_month(cs)), "2024-03");
  EXPECT_EQ(Str(civil_year(cs)), "2024");
  EXPECT_EQ(Str(cs), "2024-03-05T07:08:09");
  const civil_second from_day = civil_day(cs);  // implicit towards finer
  EXPECT_EQ(Str(from_day), "2024-03-05T00:00:00");
  // The time fields are accepted but discarded, because a day is always aligned to its start.
  EXPECT_EQ(civil_day(2024, 3, 5, 23, 59, 59), civil_day(2024, 3, 5));
  // Comparisons across granularities use all fields.
  EXPECT_LT(civil_day(2024, 3, 5), cs);
  EXPECT_EQ(civil_day(2024, 3, 5), civil_second(2024, 3, 5));
  // A month compares as its first day, so 2024-03 equals 1 March and differs from 2 March.
  EXPECT_NE(civil_month(2024, 3), civil_day(2024, 3, 2));
  EXPECT_EQ(Str(civil_second()), "1970-01-01T00:00:00");
  EXPECT_EQ(Str(civil_second::max()), "9223372036854775807-12-31T23:59:59");
  EXPECT_EQ(Str(civil_day::min()), "-9223372036854775808-01-01");
}

TEST(CivilTime, SteppingAndDifferences) {
  EXPECT_EQ(Str(civil_second(2016, 12, 31, 23, 59, 59) + 1), "2017-01-01T00:00:00");
  // The first minute reaches midnight on the 29th, as 2016 is a leap year, and the other 60 give
  // 01:00.
  EXPECT_EQ(Str(civil_minute(2016, 2, 28, 23, 59) + 61), "2016-02-29T01:00");
  // 28 February 2015 is 365 days earlier, so 366 days end on the 27th.
  EXPECT_EQ(Str(civil_hour(2016, 2, 28, 23) - 24 * 366), "2015-02-27T23");
  EXPECT_EQ(Str(civil_month(2016, 1) + 25), "2018-02");
  EXPECT_EQ(Str(civil_month(2016, 1) - 1), "2015-12");
  EXPECT_EQ(Str(civil_year(2016) + 1000000), "1002016");
  EXPECT_EQ(civil_month(2017, 2) - civil_month(2016, 12), 2);
  EXPECT_EQ(civil_hour(2016, 1, 1, 0) - civil_hour(2015, 12, 31, 22), 2);
  EXPECT_EQ(civil_second(2016, 1, 1) - civil_second(2015, 1, 1), 365 * 86400);
  civil_day d(2016, 2, 28);
  EXPECT_EQ(Str(++d), "2016-02-29");
  // Postfix returns the old value; the next line sees the step to 1 March.
  EXPECT_EQ(Str(d++), "2016-02-29");
  EXPECT_EQ(Str(d), "2016-03-01");
  EXPECT_EQ(Str(--d), "2016-02-29");
  d += 365;
  EXPECT_EQ(Str(d), "2017-02-28");
  d -= 365;
  EXPECT_EQ(Str(d), "2016-02-29");
  // Subtracting INT64_MIN, which cannot be negated.
  EXPECT_EQ(civil_day(0, 1, 1) - kMin, civil_day(0, 1, 1) + 1 + kMax);
  EXPECT_EQ(civil_year(-1) - kMin, civil_year(kMax));
}

TEST(CivilTime, IdentitiesNearThe64BitLimits) {
  // 146097 days are exactly 400 years, at every scale.
  const std::int64_t years[] = {kMin, kMin + 399, -1, 0, 1970, kMax - 800, kMax - 400};
  for (std::int64_t y : years) {
    for (int m : {1, 2, 3, 12}) {
      // Day 28 exists in every month, so no date here is normalised before the step.
      const civil_day d(y, m, 28);
      if (y <= kMax - 400) {
        EXPECT_EQ(d + 146097, civil_day(y + 400, m, 28)) << y;
        EXPECT_EQ((d + 146097) - d, 146097) << y;
        EXPECT_EQ(civil_second(d + 146097) - civil_second(d), 146097 * 86400LL);
      }
      if (y >= kMin + 400) {
        EXPECT_EQ(d - 146097, civil_day(y - 400, m, 28)) << y;
      }
    }
  }
  // Differences that fit are exact even between far-apart extremes.
  EXPECT_EQ(civil_year::max() - civil_year(0), kMax);
  EXPECT_EQ(civil_year(-1) - civil_year::min(), kMax);
  // The largest whole number of years whose month count fits: kMax / 12 * 12 is kMax - 7.
  EXPECT_EQ(civil_month(kMax / 12, 1) - civil_month(0, 1), kMax / 12 * 12);
  const civil_day far = civil_day(0, 1, 1) + kMax;
  EXPECT_EQ(far - civil_day(0, 1, 1), kMax);
  // The negative difference fits too, since kMin lies one below -kMax.
  EXPECT_EQ(civil_day(0, 1, 1) - far, -kMax);
  const civil_second far_sec = civil_second(0, 1, 1) + kMax;
  EXPECT_EQ(far_sec - civil_second(0, 1, 1), kMax);
  // Does not fit: no trap, just a wrapped value.
  (void)(civil_second::max() - civil_second::min());
  EXPECT_EQ(civil_day::max() + 0, civil_day::max());
}

TEST(CivilTime, Weekdays) {
  EXPECT_EQ(meridan::get_weekday(civil_day(1970, 1, 1)), weekday::thursday);
  EXPECT_EQ(meridan::get_weekday(civil_day(2024, 2, 29)), weekday::thursday);
  EXPECT_EQ(meridan::get_weekday(civil_day(1, 1, 1)), weekday::monday);
  const civil_day monday(2024, 1, 1);
  // The search is strict: a Monday asked for Monday moves a full week, in either direction.
  EXPECT_EQ(meridan::next_weekday(monday, weekday::monday), civil_day(2024, 1, 8));
  EXPECT_EQ(meridan::prev_weekday(monday, weekday::monday), civil_day(2023, 12, 25));
  EXPECT_EQ(meridan::next_weekday(monday, weekday::tuesday), civil_day(2024, 1, 2));
  EXPECT_EQ(meridan::prev_weekday(monday, weekday::sunday), civil_day(2023, 12, 31));
  // Weekdays repeat with the 400-year cycle even at the limits.
  EXPECT_EQ(meridan::get_weekday(civil_day(kMax, 12, 31)),
            meridan::get_weekday(civil_day(kMax % 400 + 2000, 12, 31)));
  // The remainder of a negative year is negative, hence the second reduction: kMin % 400 is -208,
  // which becomes 192 and selects year 2192. The cycle's 146097 days are exactly 20871 weeks, so
  // the weekday carries over.
  EXPECT_EQ(meridan::get_weekday(civil_day(kMin, 1, 1)),
            meridan::get_weekday(civil_day(2000 + (kMin % 400 + 400) % 400, 1, 1)));
  EXPECT_EQ(meridan::get_yearday(civil_day(2015, 12, 31)), 365);
  // 31 days of January, 29 of February and 1 of March.
  EXPECT_EQ(meridan::get_yearday(civil_day(2016, 3, 1)), 61);
  EXPECT_EQ(meridan::get_yearday(civil_day(2016, 1, 1)), 1);
  EXPECT_EQ(Str(weekday::monday), "Monday");
  EXPECT_EQ(Str(weekday::sunday), "Sunday");
}

TEST(CivilTime, StreamWidthAppliesToTheWholeText) {
  std::ostringstream ss;
  // A stream width applies to the next insertion only, so writing the fields one by one would pad
  // just the year. The text has 10 characters, leaving 12 for the fill.
  ss << std::setw(22) << std::setfill('*') << civil_day(2024, 3, 5);
  EXPECT_EQ(ss.str(), "************2024-03-05");
}

// Every day of years 1-9999 (a sample by default) against Python's
// proleptic Gregorian ordinals and weekdays.
TEST(CivilTime, MatchesPythonOrdinals) {
  const std::string python = meridan_test::FindTool("python3");
  if (python.empty()) GTEST_SKIP() << "python3 not found";
  const int stride = zelk_testing::LongTests() ? 1 : 97;
  std::string out;
  // The script prints until adding a step passes 9999-12-31, where Python raises OverflowError;
  // catching it makes the end of the calendar a normal exit.
  const std::string cmd =
      python +
      " -c \"import datetime,sys\n"
      "d=datetime.date(1,1,1)\n"
      "one=datetime.timedelta(days=" +
      std::to_string(stride) +
      ")\n"
      "w=sys.stdout.write\n"
      "try:\n"
      "  while True:\n"
      "    w('%d %d %d %d %d\\n'%(d.year,d.month,d.day,d.toordinal(),d.weekday()))\n"
      "    d+=one\n"
      "except OverflowError:\n"
      "  pass\n\"";
  ASSERT_TRUE(meridan_test::RunCommand(cmd, &out));
  std::istringstream in(out);
  const civil_day ordinal_zero(0, 12, 31);  // Python's ordinal 1 is 0001-01-01
  // Advanced by += alone, so repeated stepping is checked against dates built from fields.
  civil_day expect_day(1, 1, 1);
  long long y, m, d, ordinal, wd;
  int count = 0;
  while (in >> y >> m >> d >> ordinal >> wd) {
    const civil_day cd(y, m, d);
    ASSERT_EQ(cd, expect_day) << y << "-" << m << "-" << d;
    ASSERT_EQ(cd.year(), y);
    ASSERT_EQ(cd.month(), m);
    ASSERT_EQ(cd.day(), d);
    ASSERT_EQ(cd - ordinal_zero, ordinal);
    ASSERT_EQ(ordinal_zero + ordinal, cd);
    // Python counts weekdays from Monday = 0, and the enumerators must have the same values.
    ASSERT_EQ(static_cast<int>(meridan::get_weekday(cd)), wd);
    expect_day += stride;
    ++count;
  }
  // Extraction also stops at malformed or missing output, which would otherwise pass unnoticed.
  // With a stride of 97 a full run reads 37651 lines, and the bound is 37648.
  EXPECT_GT(count, 3652058 / stride - 2);
}

TEST(CivilTime, RandomRoundTrips) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const int n = static_cast<int>(zelk_testing::SweepCount(20000, 2000000));
  for (int i = 0; i < n; ++i) {
    // Dividing by 4 keeps the year within 2^61 of zero, so the steps below cannot reach the
    // limits.
    const std::int64_t y = static_cast<std::int64_t>(rng()) / 4;
    const civil_second a(y, 1 + rng() % 12, 1 + rng() % 28, rng() % 24, rng() % 60, rng() % 60);
    // The shift leaves 44 bits, and subtracting 2^43 centres them, so steps go both ways.
    const std::int64_t step = static_cast<std::int64_t>(rng() >> 20) - (std::int64_t{1} << 43);
    const civil_second b = a + step;
    ASSERT_EQ(b - a, step);
    ASSERT_EQ(b - step, a);
    const civil_day da(a);
    const std::int64_t days = static_cast<std::int64_t>(rng() >> 24) - (std::int64_t{1} << 39);
    ASSERT_EQ((da + days) - da, days);
    ASSERT_EQ(civil_month(a) + 12 * 400, civil_month(a.year() + 400, a.month()));
  }
}

}  // namespace

namespace {

// The fast day-number conversion against the general one, over its whole
// range (every 61st day by default) and across both of its ends.
TEST(CivilTime, FastConversionMatchesTheGeneralOne) {
  namespace impl = meridan::detail::impl;
  const std::int64_t limit = impl::k_small_days;
  const std::int64_t stride = zelk_testing::LongTests() ? 1 : 61;
  // A failed ASSERT returns from this lambda only; the loops go on to the next day.
  auto check = [](std::int64_t days) {
    const impl::ymd want = impl::civil_from_days(days);
    // 3723 seconds are 01:02:03. For negative days the total is negative too, so the split must
    // round down: day -1 gives -82677, which is still 01:02:03 on 31 December 1969.
    const meridan::detail::fields got = impl::fields_from_unix_seconds(days * 86400 + 3723);
    ASSERT_EQ(got.y, want.y) << days;
    ASSERT_EQ(got.m, want.m) << days;
    ASSERT_EQ(got.d, want.d) << days;
    ASSERT_EQ(got.hh, 1);
    ASSERT_EQ(got.mm, 2);
    ASSERT_EQ(got.ss, 3);
  };
  for (std::int64_t days = -limit; days <= limit; days += stride) check(days);
  // The stride can step over the upper end, so both ends and the days just outside them are
  // checked by name.
  for (std::int64_t days : {-limit - 1, -limit, limit, limit + 1}) check(days);
  EXPECT_EQ(Str(civil_second(1970, 1, 1) + -1), "1969-12-31T23:59:59");
}

}  // namespace
