// The log line prefix:
//
//   I0102 03:04:05.678901    1234 file.cc:56] text
//   ^    ^               ^       ^            ^
//   severity letter, month and day, local time to the microsecond, thread
//   id in 7 columns, base file name and line.
//
//   char buf[64];
//   log_internal::Span<char> free(buf);
//   size_t n = log_internal::FormatLogPrefix(LogSeverity::kInfo, Now(), tid,
//       "file.cc", 56, log_internal::PrefixFormat::kNotRaw, free);
//
// Before InitializeLog() there is no time zone; the prefix then shows the
// seconds since the Unix epoch in place of the date and time:
// "I0000 00:00:12.500000    1234 file.cc:56] ".

#ifndef ZELK_LOG_INTERNAL_LOG_FORMAT_H_
#define ZELK_LOG_INTERNAL_LOG_FORMAT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/base/log_severity.h"
#include "zelk/log/internal/proto.h"
#include "zelk/log/log_entry.h"
#include "zelk/time/civil_time.h"
#include "zelk/time/time.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

// kRaw appends "RAW: ", marking messages logged from inside a sink.
enum class PrefixFormat {
  kNotRaw,
  kRaw,
};

// Writes the prefix into buf, advancing it; returns the bytes written.  When
// the buffer is too small for a part, buf is marked full (size 0) and what
// fits is kept.
size_t FormatLogPrefix(LogSeverity severity, Time timestamp, LogEntry::tid_t tid,
                       std::string_view basename, int line, PrefixFormat format, Span<char>& buf);

// A whole line with the prefix, in one step.
std::string FormatLogMessage(LogSeverity severity, CivilSecond civil_second, Duration subsecond,
                             LogEntry::tid_t tid, std::string_view basename, int line,
                             PrefixFormat format, std::string_view message);

}  // namespace log_internal
ZELK_NAMESPACE_END

#endif  // ZELK_LOG_INTERNAL_LOG_FORMAT_H_
