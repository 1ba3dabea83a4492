// Usage configuration, program name, usage message and usage errors.

#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "zelk/flags/internal/program_name.h"
#include "zelk/flags/usage.h"
#include "zelk/flags/usage_config.h"

namespace {

namespace flags_internal = ::zelk::flags_internal;

// These counts are never reset, so the checks in the UsageError test rely on no earlier test
// reporting a fatal error.
int fatal_reports = 0;
std::string last_fatal;

}  // namespace

// The program takes over fatal usage errors.
extern "C" void ZELK_INTERNAL_C_SYMBOL(ZelkInternalReportFatalUsageError)(std::string_view msg) {
  ++fatal_reports;
  // The view need not outlive the call, so the text is copied for the later check.
  last_fatal = std::string(msg);
}

namespace {

TEST(ProgramName, UnknownThenShortForms) {
  // These two checks hold only while nothing in the process has set the name, so they must run
  // before any test that does.
  EXPECT_EQ("UNKNOWN", flags_internal::ProgramInvocationName());
  EXPECT_EQ("UNKNOWN", flags_internal::ShortProgramInvocationName());
  flags_internal::SetProgramInvocationName("/usr/bin/tool");
  EXPECT_EQ("/usr/bin/tool", flags_internal::ProgramInvocationName());
  EXPECT_EQ("tool", flags_internal::ShortProgramInvocationName());
  // The backslash is a separator here too, whatever the platform running the test.
  flags_internal::SetProgramInvocationName("C:\\bin\\server");
  EXPECT_EQ("server", flags_internal::ShortProgramInvocationName());
  flags_internal::SetProgramInvocationName("plain");
  EXPECT_EQ("plain", flags_internal::ShortProgramInvocationName());
}

TEST(UsageConfig, DefaultsAndOverrides) {
  // The default filters and version text read the program name when they are called, so this test
  // sets its own and does not depend on what the previous one left.
  flags_internal::SetProgramInvocationName("/usr/bin/server");
  // This must come before any SetFlagsUsageConfig call in the process, as a stored configuration
  // cannot be removed again.
  zelk::FlagsUsageConfig config = flags_internal::GetUsageConfig();
  EXPECT_EQ("a/b.cc", config.filename_normalizer("//a/b.cc"));
  EXPECT_EQ("", config.filename_normalizer("/\\//"));
  EXPECT_EQ("server\n", config.version_text());
  // The rejected names each miss by a little: "server" has no suffix, "servers.cc" only shares a
  // prefix, and "server-mainx.cc" lacks the dot right after "-main".
  struct {
    const char* file;
    bool own;
  } files[] = {{"x/server.cc", true}, {"server-main.cc", true}, {"a\\server_main.cc", true},
               {"server", false},     {"servers.cc", false},    {"server-mainx.cc", false},
               {"other.cc", false}};
  for (const auto& f : files) {
    EXPECT_EQ(f.own, config.is_helpshort_file(f.file)) << f.file;
    EXPECT_EQ(f.own, config.is_help_file(f.file)) << f.file;
    EXPECT_EQ(f.own, config.is_helppackage_file(f.file)) << f.file;
  }

  zelk::FlagsUsageConfig custom;
  custom.version_text = [] { return std::string("server 2.0\n"); };
  zelk::SetFlagsUsageConfig(custom);
  config = flags_internal::GetUsageConfig();
  EXPECT_EQ("server 2.0\n", config.version_text());
  EXPECT_TRUE(config.is_help_file("server.cc"));  // still the default
  // Only the normalizer is set here, so storing this configuration must also drop the custom
  // version text from the first one.
  zelk::FlagsUsageConfig second;
  second.filename_normalizer = [](std::string_view f) { return std::string(f) + "!"; };
  zelk::SetFlagsUsageConfig(second);
  config = flags_internal::GetUsageConfig();
  EXPECT_EQ("x!", config.filename_normalizer("x"));
  EXPECT_EQ("server\n", config.version_text());  // the second call reset it
}

TEST(UsageError, PrintsAndCallsTheHookOnlyWhenFatal) {
  testing::internal::CaptureStderr();
  flags_internal::ReportUsageError("something is off", false);
  EXPECT_EQ("ERROR: something is off\n", testing::internal::GetCapturedStderr());
  EXPECT_EQ(0, fatal_reports);
  // GetCapturedStderr ends the capture, so each report needs a new one.
  testing::internal::CaptureStderr();
  flags_internal::ReportUsageError("fatal one", true);
  EXPECT_EQ("ERROR: fatal one\n", testing::internal::GetCapturedStderr());
  EXPECT_EQ(1, fatal_reports);
  EXPECT_EQ("fatal one", last_fatal);
}

TEST(UsageMessage, SetOnceSecondCallIsFatal) {
  // The message cannot be cleared once set, so the unset case has to be checked first.
  EXPECT_EQ("Warning: SetProgramUsageMessage() never called", zelk::ProgramUsageMessage());
  zelk::SetProgramUsageMessage("Usage: tool IN OUT");
  EXPECT_EQ("Usage: tool IN OUT", zelk::ProgramUsageMessage());
  // The death test runs the call in a child process, so this one survives. Repeating the same text
  // shows that the second call is fatal even when nothing would change. The pattern is a regular
  // expression, hence the escapes.
  EXPECT_DEATH(zelk::SetProgramUsageMessage("Usage: tool IN OUT"),
               "SetProgramUsageMessage\\(\\) called twice\\.");
}

}  // namespace
