// Time text against programs that implement the same formats: GNU date for
// the %:z offset forms, Python's strftime for week numbers and weekdays of
// every day 0001-9999, and Python's datetime.fromisoformat for RFC 3339.
// Each oracle is skipped when its program is missing.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/time/civil_time.h"
#include "zelk/time/time_zone.h"

namespace {

// Runs a shell command and returns its standard output lines.
bool RunLines(const std::string& command, std::vector<std::string>* lines) {
  // Standard error is discarded, so a missing program prints nothing into the test log; the shell
  // then exits with a non-zero status, which the pclose check turns into false.
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  char buf[512];
  // Each fgets call takes at most 511 characters, so a longer output line would arrive as several
  // entries. The commands below print far shorter lines.
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines->push_back(line);
  }
  // pclose waits for the command and gives 0 only for a clean exit. A script that stops halfway
  // therefore yields false even though its earlier lines are already in *lines.
  return pclose(pipe) == 0 && !lines->empty();
}

// One date process per zone formats the whole batch from a file, and output line i is then
// compared with instant i. For Asia/Kolkata today the four forms read
// +0530|+05:30|+05:30:00|+05:30, since %:::z prints just the precision it needs.
TEST(TimeTextOracle, OffsetFormsAgreeWithGnuDate) {
  const char* const kZones[] = {"America/New_York", "Asia/Kolkata",    "Africa/Monrovia",
                                "Europe/Amsterdam", "Australia/Eucla", "Pacific/Chatham"};
  std::mt19937_64 rng(zelk_testing::TestSeed());
  // 1850-2100: LMT and odd historical offsets with seconds included.
  std::uniform_int_distribution<std::int64_t> instant(-3786825600LL, 4102444800LL);
  const int n = static_cast<int>(zelk_testing::SweepCount(300, 20000));
  const std::string path = ::testing::TempDir() + "zelk_date_instants.txt";
  for (const char* name : kZones) {
    zelk::TimeZone tz;
    if (!zelk::LoadTimeZone(name, &tz)) continue;
    std::vector<std::int64_t> instants;
    {
      // The inner block closes the stream, which flushes the file before date opens it. Opening it
      // again for the next zone truncates the previous batch.
      std::ofstream out(path);
      for (int i = 0; i < n; ++i) {
        instants.push_back(instant(rng));
        out << "@" << instants.back() << "\n";
      }
    }
    std::vector<std::string> lines;
    // The TZ prefix applies to the date command alone, so this process keeps its own zone. The
    // single quotes stop the shell from reading the bars as pipes.
    if (!RunLines("TZ=" + std::string(name) + " date -f " + path + " '+%z|%:z|%::z|%:::z'",
                  &lines)) {
      GTEST_SKIP() << "GNU date not available";
    }
    // The sizes must match before the loop, which indexes lines by the position of the instant.
    ASSERT_EQ(instants.size(), lines.size());
    for (std::size_t i = 0; i < instants.size(); ++i) {
      ASSERT_EQ(lines[i],
                zelk::FormatTime("%z|%:z|%::z|%:::z", zelk::FromUnixSeconds(instants[i]), tz))
          << name << " at " << instants[i];
    }
  }
  std::remove(path.c_str());
}

TEST(TimeTextOracle, WeekNumbersAgreeWithPython) {
  // The step of 97 leaves 6 modulo 7, so successive samples move back one weekday and all seven
  // weekdays are covered. The short run checks 37651 of the 3652059 days.
  const int step = zelk_testing::LongTests() ? 1 : 97;
  std::ostringstream cmd;
  // The loop prints first and breaks before adding, because a date past 9999-12-31 raises an
  // exception in Python; the failed exit would then make RunLines return false.
  cmd << "python3 -c \"import datetime\n"
         "d = datetime.date(1, 1, 1)\n"
         "end = datetime.date(9999, 12, 31)\n"
         "while True:\n"
         "  print(d.toordinal(), d.strftime('%U %W %u %w %j'))\n"
         "  if (end - d).days < "
      << step
      << ": break\n"
         "  d += datetime.timedelta(days="
      << step << ")\n\"";
  std::vector<std::string> lines;
  if (!RunLines(cmd.str(), &lines)) GTEST_SKIP() << "python3 not available";
  const zelk::CivilDay day1(1, 1, 1);
  for (const std::string& line : lines) {
    long long ordinal = 0;
    char text[32];
    // The scan set keeps the spaces between the five fields, which %s would stop at. The text is
    // 13 characters, for example "00 01 1 1 001" for 0001-01-01, a Monday.
    ASSERT_EQ(2, std::sscanf(line.c_str(), "%lld %31[^\n]", &ordinal, text)) << line;
    // Python's ordinal of 0001-01-01 is 1, not 0, hence the subtraction.
    const zelk::CivilDay day = day1 + (ordinal - 1);
    const zelk::Time t = zelk::FromCivil(zelk::CivilSecond(day), zelk::UTCTimeZone());
    ASSERT_EQ(text, zelk::FormatTime("%U %W %u %w %j", t, zelk::UTCTimeZone())) << day;
  }
}

TEST(TimeTextOracle, Rfc3339AgreesWithPythonFromisoformat) {
  const int n = static_cast<int>(zelk_testing::SweepCount(3000, 300000));
  std::ostringstream cmd;
  // The fixed seed repeats the same cases. Days stop at 28 so that any month is valid, and offsets
  // stay within 23:59 because datetime.timezone rejects 24 hours. Microseconds are often 0, for
  // which isoformat leaves out the fraction, so both text forms get parsed.
  cmd << "python3 -c \"import datetime, random\n"
         "random.seed(20261225)\n"
         "for _ in range("
      << n
      << "):\n"
         "  off = datetime.timedelta(minutes=random.randint(-23*60-59, 23*60+59))\n"
         "  tz = datetime.timezone(off)\n"
         "  dt = datetime.datetime(random.randint(1, 9999), random.randint(1, 12),\n"
         "      random.randint(1, 28), random.randint(0, 23), random.randint(0, 59),\n"
         "      random.randint(0, 59), random.choice([0, random.randint(0, 999999)]), tz)\n"
         "  text = dt.isoformat()\n"
         "  if random.random() < 0.2 and off == datetime.timedelta(0): text = text[:-6] + 'Z'\n"
         "  d = dt - datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)\n"
         "  s = d.days * 86400 + d.seconds\n"
         "  assert datetime.datetime.fromisoformat(text.replace('Z', '+00:00')) == dt\n"
         "  print(text, s, d.microseconds)\n\"";
  std::vector<std::string> lines;
  if (!RunLines(cmd.str(), &lines)) GTEST_SKIP() << "python3 not available";
  for (const std::string& line : lines) {
    char text[64];
    long long seconds = 0, micros = 0;
    ASSERT_EQ(3, std::sscanf(line.c_str(), "%63s %lld %lld", text, &seconds, &micros));
    zelk::Time t;
    std::string err;
    ASSERT_TRUE(zelk::ParseTime(zelk::RFC3339_full, text, &t, &err)) << text << ": " << err;
    // Python normalizes a negative difference to negative days with non-negative seconds and
    // microseconds. Half a second before the epoch gives seconds -1 and micros 500000, so adding
    // the micros is right on both sides of 1970.
    EXPECT_EQ(zelk::FromUnixSeconds(seconds) + zelk::Microseconds(micros), t) << text;
  }
}

// On the specifiers both read, ParseTime and glibc's strptime (plus timegm)
// agree, over random instants formatted by the C library itself.
TEST(TimeTextOracle, ParseAgreesWithStrptime) {
  if (sizeof(std::time_t) < 8) GTEST_SKIP() << "timegm needs a 64-bit time_t here";
  const char* const kPatterns[] = {
      "%Y-%m-%d %H:%M:%S",
      "%d/%m/%Y %T",
      "%a %b %e %H:%M:%S %Y",
      "%I:%M:%S %p %d %B %Y",
      "%A, %d %b %Y %R",
      "%Y-%m-%dT%H:%M:%S%z",
      "%D %T",
  };
  std::mt19937_64 rng(zelk_testing::TestSeed());
  std::uniform_int_distribution<std::int64_t> instant(-2208988800LL, 253402300799LL);
  const int n = static_cast<int>(zelk_testing::SweepCount(3000, 300000));
  for (int i = 0; i < n; ++i) {
    std::time_t t = static_cast<std::time_t>(instant(rng));
    const char* pattern = kPatterns[i % (sizeof kPatterns / sizeof kPatterns[0])];
    if (std::string(pattern) == "%D %T") {
      // %D has a two-digit year, so t is folded into a narrow window. The double modulo makes a
      // negative t non-negative, and halving gives 0 to 1073741823, so t ends between 946684800
      // and 2020168623.
      t = static_cast<std::time_t>(946684800 + (t % 2147483647 + 2147483647) % 2147483647 / 2);
    }
    std::tm tm{};
    ASSERT_NE(nullptr, gmtime_r(&t, &tm));
    char text[128];
    ASSERT_NE(0u, std::strftime(text, sizeof text, pattern, &tm));
    // Fields a pattern does not mention must start at zero, since strptime leaves them alone and
    // timegm reads them.
    std::tm parsed{};
    const char* end = strptime(text, pattern, &parsed);
    ASSERT_NE(nullptr, end) << text;
    // The expected value comes from strptime's reading, not from t: %R drops the seconds, so t
    // itself need not come back. The texts are made from gmtime_r, so %z prints +0000 and the
    // offset subtracted is 0.
    const std::int64_t want = static_cast<std::int64_t>(timegm(&parsed)) - parsed.tm_gmtoff;
    zelk::Time got;
    std::string err;
    ASSERT_TRUE(zelk::ParseTime(pattern, text, &got, &err))
        << pattern << " / " << text << ": " << err;
    ASSERT_EQ(want, zelk::ToUnixSeconds(got)) << pattern << " / " << text;
  }
}

}  // namespace
