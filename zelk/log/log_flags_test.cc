/*
 * Checks how the logging flags and the run-time settings drive each other. Setting a flag changes
 * its setting at once; changing a setting by its function updates the flag for minloglevel and
 * log_prefix, but not for stderrthreshold. Flags and settings are process-wide, so the tests share
 * them, and the check of the defaults has to run before anything changes them.
 */
#include "zelk/log/flags.h"

#include <string>

#include "gtest/gtest.h"
#include "zelk/flags/flag.h"
#include "zelk/log/globals.h"
#include "zelk/log/internal/vlog_config.h"

namespace {

namespace li = zelk::log_internal;
using zelk::LogSeverityAtLeast;

TEST(LogFlags, DefaultsAndFlagToSetting) {
  EXPECT_EQ(zelk::GetFlag(FLAGS_stderrthreshold), 2);
  EXPECT_EQ(zelk::GetFlag(FLAGS_minloglevel), 0);
  EXPECT_TRUE(zelk::GetFlag(FLAGS_log_prefix));
  EXPECT_EQ(zelk::StderrThreshold(), LogSeverityAtLeast::kError);

  // This flag is left at 0; the next test sets it to 2 itself before it relies on the value.
  zelk::SetFlag(&FLAGS_stderrthreshold, 0);
  EXPECT_EQ(zelk::StderrThreshold(), LogSeverityAtLeast::kInfo);
  zelk::SetFlag(&FLAGS_minloglevel, 1);
  EXPECT_EQ(zelk::MinLogLevel(), LogSeverityAtLeast::kWarning);
  zelk::SetFlag(&FLAGS_log_prefix, false);
  EXPECT_FALSE(zelk::ShouldPrependLogPrefix());
  zelk::SetFlag(&FLAGS_log_prefix, true);
  zelk::SetFlag(&FLAGS_minloglevel, 0);

  zelk::SetFlag(&FLAGS_v, 3);
  EXPECT_EQ(li::VLogLevel("x/any.cc"), 3);
  // The pattern wins even when it is lower: foo.cc drops to 2, while foobar.cc does not match and
  // keeps the global 3.
  zelk::SetFlag(&FLAGS_vmodule, std::string("foo=2"));
  EXPECT_EQ(li::VLogLevel("a/b/foo.cc"), 2);
  EXPECT_EQ(li::VLogLevel("a/b/foobar.cc"), 3);
  zelk::SetFlag(&FLAGS_vmodule, std::string());
  zelk::SetFlag(&FLAGS_v, 0);
}

TEST(LogFlags, SettingsWriteBackThroughTheListener) {
  zelk::SetMinLogLevel(LogSeverityAtLeast::kError);
  EXPECT_EQ(zelk::GetFlag(FLAGS_minloglevel), 2);
  zelk::SetMinLogLevel(LogSeverityAtLeast::kInfo);
  EXPECT_EQ(zelk::GetFlag(FLAGS_minloglevel), 0);
  zelk::EnableLogPrefix(false);
  EXPECT_FALSE(zelk::GetFlag(FLAGS_log_prefix));
  zelk::EnableLogPrefix(true);
  EXPECT_TRUE(zelk::GetFlag(FLAGS_log_prefix));
  // The threshold is not written back.
  zelk::SetFlag(&FLAGS_stderrthreshold, 2);
  zelk::SetStderrThreshold(LogSeverityAtLeast::kFatal);
  EXPECT_EQ(zelk::GetFlag(FLAGS_stderrthreshold), 2);
  EXPECT_EQ(zelk::StderrThreshold(), LogSeverityAtLeast::kFatal);
}

TEST(LogFlags, BacktraceLocationParsing) {
  struct Case {
    const char* flag;
    const char* file;
    int line;
    bool set;
  } cases[] = {
      {"server.cc:120", "server.cc", 120, true},
      {"a:b.cc:7", "a:b.cc", 7, true},  // the last ':' splits
      {"server.cc", "server.cc", 0, false},
      {"server.cc:x", "server.cc", 0, false},
      {"server.cc:", "server.cc", 0, false},
      {"server.cc:99999999999", "server.cc", 0, false},
      {"", "", 0, false},
  };
  for (const Case& c : cases) {
    // An old location is planted first, so that a rejected flag value is seen to clear it and not
    // merely to leave it in place.
    zelk::SetLogBacktraceLocation("stale.cc", 1);
    zelk::SetFlag(&FLAGS_log_backtrace_at, std::string(c.flag));
    EXPECT_EQ(li::ShouldLogBacktraceAt(c.file, c.line), c.set) << c.flag;
    EXPECT_FALSE(li::ShouldLogBacktraceAt("stale.cc", 1)) << c.flag;
  }
}

}  // namespace
