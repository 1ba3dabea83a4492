// Log severities: INFO < WARNING < ERROR < FATAL, and the two bound types used
// for thresholds (`LogSeverityAtLeast::kInfinity` disables output,
// `LogSeverityAtMost::kNegativeInfinity` likewise from the other side).
//
//   if (severity >= zelk::LogSeverity::kError) ...
//   std::cerr << zelk::LogSeverity::kWarning;   // "WARNING"

#ifndef ZELK_BASE_LOG_SEVERITY_H_
#define ZELK_BASE_LOG_SEVERITY_H_

#include <array>
#include <ostream>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

enum class LogSeverity : int {
  kInfo = 0,
  kWarning = 1,
  kError = 2,
  kFatal = 3,
};

constexpr std::array<LogSeverity, 4> LogSeverities() {
  return {{LogSeverity::kInfo, LogSeverity::kWarning, LogSeverity::kError, LogSeverity::kFatal}};
}

// "INFO", "WARNING", "ERROR", "FATAL", or "UNKNOWN" for any other value.
constexpr const char* LogSeverityName(LogSeverity s) {
  switch (s) {
    case LogSeverity::kInfo:
      return "INFO";
    case LogSeverity::kWarning:
      return "WARNING";
    case LogSeverity::kError:
      return "ERROR";
    case LogSeverity::kFatal:
      return "FATAL";
  }
  return "UNKNOWN";
}

// Values below INFO become INFO; values above FATAL become ERROR, so that a
// stray integer never turns a message fatal.
constexpr LogSeverity NormalizeLogSeverity(LogSeverity s) {
  return static_cast<int>(s) < static_cast<int>(LogSeverity::kInfo)    ? LogSeverity::kInfo
         : static_cast<int>(s) > static_cast<int>(LogSeverity::kFatal) ? LogSeverity::kError
                                                                       : s;
}
constexpr LogSeverity NormalizeLogSeverity(int s) {
  return NormalizeLogSeverity(static_cast<LogSeverity>(s));
}

enum class LogSeverityAtLeast : int {
  kInfo = static_cast<int>(LogSeverity::kInfo),
  kWarning = static_cast<int>(LogSeverity::kWarning),
  kError = static_cast<int>(LogSeverity::kError),
  kFatal = static_cast<int>(LogSeverity::kFatal),
  kInfinity = 1000,
};

enum class LogSeverityAtMost : int {
  kNegativeInfinity = -1000,
  kInfo = static_cast<int>(LogSeverity::kInfo),
  kWarning = static_cast<int>(LogSeverity::kWarning),
  kError = static_cast<int>(LogSeverity::kError),
  kFatal = static_cast<int>(LogSeverity::kFatal),
};

// Comparisons between a severity and a bound.
#define ZELK_INTERNAL_SEVERITY_COMPARE(Bound, op)          \
  constexpr bool operator op(LogSeverity lhs, Bound rhs) { \
    return static_cast<int>(lhs) op static_cast<int>(rhs); \
  }                                                        \
  constexpr bool operator op(Bound lhs, LogSeverity rhs) { \
    return static_cast<int>(lhs) op static_cast<int>(rhs); \
  }
ZELK_INTERNAL_SEVERITY_COMPARE(LogSeverityAtLeast, <)
ZELK_INTERNAL_SEVERITY_COMPARE(LogSeverityAtLeast, <=)
ZELK_INTERNAL_SEVERITY_COMPARE(LogSeverityAtLeast, >)
ZELK_INTERNAL_SEVERITY_COMPARE(LogSeverityAtLeast, >=)
ZELK_INTERNAL_SEVERITY_COMPARE(LogSeverityAtMost, <)
ZELK_INTERNAL_SEVERITY_COMPARE(LogSeverityAtMost, <=)
ZELK_INTERNAL_SEVERITY_COMPARE(LogSeverityAtMost, >)
ZELK_INTERNAL_SEVERITY_COMPARE(LogSeverityAtMost, >=)
#undef ZELK_INTERNAL_SEVERITY_COMPARE

// Stream output: the name, or "zelk::LogSeverity(<n>)" for a value outside
// the four severities; bounds print as ">=NAME" / "<=NAME", "INFINITY" and
// "NEGATIVE_INFINITY", and nothing for any other value.
std::ostream& operator<<(std::ostream& os, LogSeverity s);
std::ostream& operator<<(std::ostream& os, LogSeverityAtLeast s);
std::ostream& operator<<(std::ostream& os, LogSeverityAtMost s);

ZELK_NAMESPACE_END

#endif  // ZELK_BASE_LOG_SEVERITY_H_
