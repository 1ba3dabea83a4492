// Logging before and after InitializeLog(): the fallback prefix, the
// standard-error warning, the threshold taking effect, and the civil fields
// of the prefix against the C library's localtime_r under several TZ values.
#include <time.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/log/initialize.h"
#include "zelk/log/internal/globals.h"
#include "zelk/log/internal/log_format.h"
#include "zelk/log/log.h"
#include "zelk/log/log_test_util.h"
#include "zelk/time/time.h"

namespace {

namespace li = zelk::log_internal;
using ::testing::HasSubstr;

std::string Prefix(zelk::Time t, int tid, int line = 56) {
  char buf[128];
  li::Span<char> span(buf);
  const size_t n = li::FormatLogPrefix(zelk::LogSeverity::kInfo, t, tid, "file.cc", line,
                                       li::PrefixFormat::kNotRaw, span);
  return std::string(buf, n);
}

// Runs in a child (a death test) since initialisation happens once per
// process and must come after TZ is set.
void CheckPrefixAgainstLocaltime(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
  zelk::InitializeLog();
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const long long n = zelk_testing::SweepCount(2000, 200000);
  for (long long i = 0; i < n; ++i) {
    // 1902 .. 2037 and a little beyond, where 64-bit time_t reaches.
    const int64_t seconds = static_cast<int64_t>(rng() % 4300000000ull) - 2140000000ll;
    const int micros = static_cast<int>(rng() % 1000000);
    const time_t tt = static_cast<time_t>(seconds);
    if (static_cast<int64_t>(tt) != seconds) continue;  // 32-bit time_t
    struct tm tm;
    if (localtime_r(&tt, &tm) == nullptr) continue;
    char want[64];
    std::snprintf(want, sizeof(want), "I%02d%02d %02d:%02d:%02d.%06d %7d file.cc:56] ",
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros, 4321);
    const std::string got =
        Prefix(zelk::FromUnixSeconds(seconds) + zelk::Microseconds(micros), 4321);
    if (got != want) {
      std::fprintf(stderr, "TZ=%s t=%lld: got '%s' want '%s'\n", tz,
                   static_cast<long long>(seconds), got.c_str(), want);
      std::_Exit(1);
    }
  }
  std::_Exit(0);
}

TEST(LogInitializeDeathTest, PrefixCivilFieldsMatchLocaltime) {
  for (const char* tz : {"UTC0", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe",
                         "Europe/Dublin", "<-0330>3:30"}) {
    EXPECT_EXIT(CheckPrefixAgainstLocaltime(tz), ::testing::ExitedWithCode(0), "") << tz;
  }
}

// The thread id (right-aligned in seven columns) and the line number at
// every width and sign, against printf; in a child, as the thread id is
// written by the time-zone path only.
void CheckNumberFieldsAgainstPrintf() {
  setenv("TZ", "UTC0", 1);
  tzset();
  zelk::InitializeLog();
  for (int v : {0, 7, -1, 42, 999999, 1000000, 1234567, -123456, 12345678, INT_MAX, INT_MIN}) {
    char want[96];
    std::snprintf(want, sizeof(want), "I0101 00:00:00.000000 %7d file.cc:%d] ", v, v);
    const std::string got = Prefix(zelk::UnixEpoch(), v, v);
    if (got != want) {
      std::fprintf(stderr, "got \"%s\" want \"%s\"\n", got.c_str(), want);
      std::_Exit(1);
    }
  }
  std::_Exit(0);
}

TEST(LogInitializeDeathTest, NumberFieldsMatchPrintf) {
  EXPECT_EXIT(CheckNumberFieldsAgainstPrintf(), ::testing::ExitedWithCode(0), "");
}

TEST(LogInitializeDeathTest, SecondCallIsFatal) {
  EXPECT_DEATH(
      {
        zelk::InitializeLog();
        zelk::InitializeLog();
      },
      "SetTimeZone\\(\\) has already been called");
}

// Everything below runs in this process, in order, before and after
// initialisation.
TEST(LogInitialize, BeforeAndAfter) {
  ASSERT_FALSE(li::IsInitialized());
  // The fallback prefix: whole Unix seconds, 64-bit and bounded.
  EXPECT_EQ(Prefix(zelk::FromUnixMillis(12500), 1234),
            "I0000 00:00:12.500000    1234 file.cc:56] ");
  EXPECT_EQ(Prefix(zelk::FromUnixSeconds(int64_t{1} << 40), 7),
            "I0000 00:00:1099511627776.000000       7 file.cc:56] ");
  EXPECT_EQ(Prefix(zelk::FromUnixMillis(-1500), 7), "I0000 00:00:-2.500000       7 file.cc:56] ");

  // Before: INFO reaches standard error, after one warning line.
  testing::internal::CaptureStderr();
  LOG(INFO) << "early one";
  LOG(INFO) << "early two";
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(
      err, ::testing::MatchesRegex(
               "WARNING: All log messages before zelk::InitializeLog\\(\\) "
               "is called are written to STDERR\n"
               "I0000 00:00:[0-9]+\\.[0-9]{6} +[0-9]+ log_initialize_test.cc:[0-9]+\\] early one\n"
               "I0000 00:00:[0-9.]+ +[0-9]+ log_initialize_test.cc:[0-9]+\\] early two\n"));

  // After: the threshold (ERROR) applies, and the prefix has a real date.
  setenv("TZ", "UTC0", 1);
  tzset();
  zelk::InitializeLog();
  ASSERT_TRUE(li::IsInitialized());
  ASSERT_NE(li::TimeZone(), nullptr);
  testing::internal::CaptureStderr();
  LOG(INFO) << "late info";
  LOG(WARNING) << "late warning";
  LOG(ERROR) << "late error";
  err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err,
              ::testing::MatchesRegex("E[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6} +[0-9]+ "
                                      "log_initialize_test.cc:[0-9]+\\] late error\n"));
  EXPECT_THAT(err, ::testing::Not(HasSubstr("0000 00:00")));
}

}  // namespace
