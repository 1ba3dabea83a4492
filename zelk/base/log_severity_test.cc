/*
 * Pins down the text, the clamping and the ordering of the severities and their two bound types.
 * Output checks go through Streamed, which uses a fresh stream for each value so that no
 * formatting state carries over. Casts make the values outside the enumerators that reach the
 * fallback branches.
 */
#include "zelk/base/log_severity.h"

#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace {

using zelk::LogSeverity;
using zelk::LogSeverityAtLeast;
using zelk::LogSeverityAtMost;

template <typename T>
std::string Streamed(T value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

TEST(LogSeverity, NamesAndStreamOutput) {
  const struct {
    int value;
    const char* name;
    std::string streamed;
  } cases[] = {
      {0, "INFO", "INFO"},
      {1, "WARNING", "WARNING"},
      {2, "ERROR", "ERROR"},
      {3, "FATAL", "FATAL"},
      {7, "UNKNOWN", "zelk::LogSeverity(7)"},
      {-1, "UNKNOWN", "zelk::LogSeverity(-1)"},
  };
  for (const auto& c : cases) {
    const auto s = static_cast<LogSeverity>(c.value);
    EXPECT_STREQ(zelk::LogSeverityName(s), c.name);
    EXPECT_EQ(Streamed(s), c.streamed);
  }
}

TEST(LogSeverity, Normalize) {
  // Clamping is not symmetric: 10 drops to ERROR and not to FATAL, while FATAL's own 3 is kept.
  EXPECT_EQ(zelk::NormalizeLogSeverity(10), LogSeverity::kError);
  EXPECT_EQ(zelk::NormalizeLogSeverity(-5), LogSeverity::kInfo);
  EXPECT_EQ(zelk::NormalizeLogSeverity(3), LogSeverity::kFatal);
  EXPECT_EQ(zelk::NormalizeLogSeverity(LogSeverity::kWarning), LogSeverity::kWarning);
}

TEST(LogSeverity, BoundsStreamOutput) {
  EXPECT_EQ(Streamed(LogSeverityAtLeast::kInfinity), "INFINITY");
  EXPECT_EQ(Streamed(LogSeverityAtLeast::kWarning), ">=WARNING");
  EXPECT_EQ(Streamed(static_cast<LogSeverityAtLeast>(500)), "");
  EXPECT_EQ(Streamed(LogSeverityAtMost::kWarning), "<=WARNING");
  EXPECT_EQ(Streamed(LogSeverityAtMost::kNegativeInfinity), "NEGATIVE_INFINITY");
  EXPECT_EQ(Streamed(static_cast<LogSeverityAtMost>(-3)), "");
  // A name goes through the stream like any C string: width and fill apply.
  std::ostringstream os;
  // Width applies to the next insertion only, so the name has to be written in one piece: four
  // letters in width 7 leave three fill characters.
  os.width(7);
  os.fill('.');
  os << LogSeverity::kInfo;
  EXPECT_EQ(os.str(), "...INFO");
}

TEST(LogSeverity, ComparisonsWithBounds) {
  EXPECT_TRUE(LogSeverity::kError >= LogSeverityAtLeast::kWarning);
  // kInfinity is 1000 and FATAL is 3, so no named severity reaches this bound.
  EXPECT_FALSE(LogSeverity::kFatal >= LogSeverityAtLeast::kInfinity);
  EXPECT_TRUE(LogSeverity::kInfo <= LogSeverityAtMost::kWarning);
  EXPECT_FALSE(LogSeverity::kInfo <= LogSeverityAtMost::kNegativeInfinity);
  EXPECT_TRUE(LogSeverity::kInfo < LogSeverity::kWarning);
}

}  // namespace
