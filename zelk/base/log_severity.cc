// Stream output and names of the log severities.

#include "zelk/base/log_severity.h"

#include <ostream>

ZELK_NAMESPACE_BEGIN

std::ostream& operator<<(std::ostream& os, LogSeverity s) {
  // Normalizing changes only values outside the four severities, so equality means that s has a
  // name. For example, 7 normalizes to kError (2), differs, and prints as a number.
  if (s == NormalizeLogSeverity(s)) return os << LogSeverityName(s);
  return os << "zelk::LogSeverity(" << static_cast<int>(s) << ")";
}

std::ostream& operator<<(std::ostream& os, LogSeverityAtLeast s) {
  switch (s) {
    case LogSeverityAtLeast::kInfo:
    case LogSeverityAtLeast::kWarning:
    case LogSeverityAtLeast::kError:
    case LogSeverityAtLeast::kFatal:
      // The four bounds share their numbers with the severities, so the cast lets the overload
      // above print the name.
      return os << ">=" << static_cast<LogSeverity>(s);
    case LogSeverityAtLeast::kInfinity:
      return os << "INFINITY";
  }
  // Reached by values that are no enumerator, such as 500.
  return os;
}

std::ostream& operator<<(std::ostream& os, LogSeverityAtMost s) {
  switch (s) {
    case LogSeverityAtMost::kInfo:
    case LogSeverityAtMost::kWarning:
    case LogSeverityAtMost::kError:
    case LogSeverityAtMost::kFatal:
      return os << "<=" << static_cast<LogSeverity>(s);
    case LogSeverityAtMost::kNegativeInfinity:
      return os << "NEGATIVE_INFINITY";
  }
  return os;
}

ZELK_NAMESPACE_END
