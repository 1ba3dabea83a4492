// Civil-time text: exact cases, lenient parsing, the leap-second carry, and
// acceptance of every (year, month, day <= 31) against Python's datetime.

#include "zelk/time/civil_time.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "gtest/gtest.h"
#include "testing/sweep.h"

namespace {

using zelk::CivilDay;
using zelk::CivilHour;
using zelk::CivilMinute;
using zelk::CivilMonth;
using zelk::CivilSecond;
using zelk::CivilYear;

// Narrows one CivilSecond step by step, then checks years that FormatTime never sees directly.
TEST(CivilTime, FormatEveryGranularity) {
  const CivilSecond cs(2015, 1, 2, 3, 4, 5);
  EXPECT_EQ("2015-01-02T03:04:05", zelk::FormatCivilTime(cs));
  EXPECT_EQ("2015-01-02T03:04", zelk::FormatCivilTime(CivilMinute(cs)));
  EXPECT_EQ("2015-01-02T03", zelk::FormatCivilTime(CivilHour(cs)));
  EXPECT_EQ("2015-01-02", zelk::FormatCivilTime(CivilDay(cs)));
  EXPECT_EQ("2015-01", zelk::FormatCivilTime(CivilMonth(cs)));
  EXPECT_EQ("2015", zelk::FormatCivilTime(CivilYear(cs)));
  EXPECT_EQ("-5", zelk::FormatCivilTime(CivilYear(-5)));
  EXPECT_EQ("1000000000000000-02-29", zelk::FormatCivilTime(CivilDay(1000000000000000, 2, 29)));
  // The smallest 64-bit year has remainder -208 and is formatted through 2192.
  EXPECT_EQ("-9223372036854775808-01-01T00:00:00", zelk::FormatCivilTime(CivilSecond::min()));
  std::ostringstream os;
  // Out-of-range fields carry before formatting: 30 February 2016 becomes 1 March, and month 14
  // becomes February of the next year.
  os << CivilDay(2016, 2, 30) << " " << CivilMonth(2016, 14);
  EXPECT_EQ("2016-03-01 2017-02", os.str());
}

TEST(CivilTime, ParseStrictAndLenient) {
  CivilDay day;
  EXPECT_TRUE(zelk::ParseCivilTime("2015-01-02", &day));
  EXPECT_EQ(CivilDay(2015, 1, 2), day);
  // A known starting value, so that the failed parse below can be shown to leave it unchanged.
  CivilSecond sec(1, 1, 1);
  EXPECT_FALSE(zelk::ParseCivilTime("2015-01-02", &sec));
  EXPECT_EQ(CivilSecond(1, 1, 1), sec);  // untouched
  EXPECT_TRUE(zelk::ParseLenientCivilTime("2015-01-02", &sec));
  EXPECT_EQ(CivilSecond(2015, 1, 2, 0, 0, 0), sec);
  EXPECT_TRUE(zelk::ParseLenientCivilTime("2015-01-02T03:04:05", &day));
  EXPECT_EQ(CivilDay(2015, 1, 2), day);
  CivilMonth month;
  EXPECT_TRUE(zelk::ParseLenientCivilTime("2015", &month));
  EXPECT_EQ(CivilMonth(2015, 1), month);

  // Covers a missing leap day, years outside 64 bits at either end, text without a leading number,
  // and unfinished or trailing text.
  struct Bad {
    const char* text;
  } bad[] = {{"2015-02-29"}, {"99999999999999999999-01-01"}, {""}, {"x2015-01-01"}, {"2015-01-01T"},
             {"2015-1-1x"},  {"-9223372036854775809-01-01"}};
  for (const Bad& b : bad) {
    // Reset on each pass, so a write by either parser shows up against the text that caused it.
    day = CivilDay(7, 7, 7);
    EXPECT_FALSE(zelk::ParseCivilTime(b.text, &day)) << b.text;
    EXPECT_FALSE(zelk::ParseLenientCivilTime(b.text, &day)) << b.text;
    EXPECT_EQ(CivilDay(7, 7, 7), day) << b.text;
  }

  std::string unused;
  EXPECT_TRUE(zelk::time_internal::ZelkParseFlag("2015-01-02T03", &day, &unused));
  EXPECT_EQ(CivilDay(2015, 1, 2), day);
  EXPECT_EQ("2015-01-02", zelk::time_internal::ZelkUnparseFlag(day));
}

TEST(CivilTime, LeapSecondCarriesIntoTheRealYear) {
  CivilSecond cs;
  ASSERT_TRUE(zelk::ParseCivilTime("2015-12-31T23:59:60", &cs));
  EXPECT_EQ(CivilSecond(2016, 1, 1, 0, 0, 0), cs);
  ASSERT_TRUE(zelk::ParseCivilTime("-1-12-31T23:59:60", &cs));
  EXPECT_EQ(CivilSecond(0, 1, 1, 0, 0, 0), cs);
  EXPECT_FALSE(zelk::ParseCivilTime("9223372036854775807-12-31T23:59:60", &cs));
}

// Includes both ends of the 64-bit range, where any arithmetic on the real year could overflow.
TEST(CivilTime, RoundTripsLargeYears) {
  for (long long year :
       {123456789012LL, -123456789012LL, 0LL, 9223372036854775807LL, -9223372036854775807LL - 1}) {
    const CivilSecond cs(year, 7, 8, 9, 10, 11);
    CivilSecond back;
    ASSERT_TRUE(zelk::ParseCivilTime(zelk::FormatCivilTime(cs), &back)) << year;
    EXPECT_EQ(cs, back);
    // 400 Gregorian years are 146097 days, exactly 20871 weeks, so the equivalent year must give
    // the same weekday.
    EXPECT_EQ(zelk::GetWeekday(cs), zelk::GetWeekday(CivilSecond(2400 + year % 400, 7, 8)));
  }
}

// Which (year, month, day) texts parse, against Python's datetime.
TEST(CivilTime, AcceptsExactlyTheDatesPythonAccepts) {
  // Both the Python loop and the loop below use this step; if they differed, valid dates would be
  // missing from the set. The short run samples 271 years.
  const int step = zelk_testing::LongTests() ? 1 : 37;
  std::ostringstream cmd;
  cmd << "python3 -c \"import datetime\n"
         "for y in range(1, 10000, "
      << step
      << "):\n"
         "  for m in range(1, 13):\n"
         "    for d in range(1, 32):\n"
         "      try: datetime.date(y, m, d); print(y, m, d)\n"
         "      except ValueError: pass\n\" 2>/dev/null";
  FILE* pipe = popen(cmd.str().c_str(), "r");
  // popen starts a shell, so it can succeed without python3; the check for an empty set catches
  // that case.
  if (pipe == nullptr) GTEST_SKIP() << "python3 not available";
  std::set<std::tuple<int, int, int>> valid;
  int y, m, d;
  while (std::fscanf(pipe, "%d %d %d", &y, &m, &d) == 3) valid.insert({y, m, d});
  pclose(pipe);
  if (valid.empty()) GTEST_SKIP() << "python3 gave no dates";
  for (int year = 1; year < 10000; year += step) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        char text[32];
        // Month and day are padded to two digits and the year is not, matching what
        // FormatCivilTime writes.
        std::snprintf(text, sizeof text, "%d-%02d-%02d", year, month, day);
        CivilDay cd;
        // Compares both ways: a real date must parse and an impossible one must be refused.
        ASSERT_EQ(valid.count({year, month, day}) == 1, zelk::ParseCivilTime(text, &cd)) << text;
      }
    }
  }
}

}  // namespace
