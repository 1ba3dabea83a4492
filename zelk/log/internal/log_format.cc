// The prefix is written field by field into a span that shrinks as it is
// filled.  With a time zone the date, time and thread id are written with
// digit pairs, not a formatter; the fallback for messages before
// InitializeLog() uses snprintf into a bounded local buffer.
#include "zelk/log/internal/log_format.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zelk/base/internal/digit_tables.h"
#include "zelk/log/internal/globals.h"
#include "zelk/strings/str_format.h"
#include "zelk/time/time_zone.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {
namespace {

// Room the date, time and thread id need, so they are written whole or not
// at all.
constexpr size_t kBoundedFieldsSize = 34;
// ':', up to 11 characters of line number and "] ".
constexpr size_t kLineFieldSize = 14;

char SeverityLetter(LogSeverity severity) { return LogSeverityName(severity)[0]; }

// value is 0 to 99.
char* TwoDigits(int value, char* out) {
  base_internal::PutTwoDigits(static_cast<uint32_t>(value), out);
  return out + 2;
}

// Writes value right-aligned in at least width columns.
char* RightAligned(long long value, int width, char* out) {
  char digits[24];
  char* const end = digits + sizeof(digits);
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                      : static_cast<unsigned long long>(value);
  char* first = base_internal::WriteDecimalBackward64(magnitude, end);
  if (negative) *--first = '-';
  const int n = static_cast<int>(end - first);
  for (int i = n; i < width; ++i) *out++ = ' ';
  std::memcpy(out, first, static_cast<size_t>(n));
  return out + n;
}

void Append(std::string_view text, Span<char>& buf) {
  const size_t n = text.size() < buf.size() ? text.size() : buf.size();
  if (n != 0) std::memcpy(buf.data(), text.data(), n);
  buf.remove_prefix(n);
}

void FormatBoundedFields(LogSeverity severity, Time timestamp, LogEntry::tid_t tid,
                         Span<char>& buf) {
  if (buf.size() < kBoundedFieldsSize) {
    buf.set_size(0);
    return;
  }
  const zelk::TimeZone* tz = log_internal::TimeZone();
  if (tz == nullptr) {
    // The seconds are 64-bit and the write is bounded: a far-future stamp
    // or a huge thread id cannot run past the buffer.
    const int64_t micros = ToUnixMicros(timestamp);
    int64_t seconds = micros / 1000000;
    int64_t fraction = micros % 1000000;
    if (fraction < 0) {
      fraction += 1000000;
      --seconds;
    }
    char local[80];
    const int n =
        std::snprintf(local, sizeof(local), "%c0000 00:00:%02" PRId64 ".%06" PRId64 " %7d ",
                      SeverityLetter(severity), seconds, fraction, static_cast<int>(tid));
    if (n > 0) {
      Append(std::string_view(local, static_cast<size_t>(n) < sizeof(local) ? static_cast<size_t>(n)
                                                                            : sizeof(local) - 1),
             buf);
    }
    return;
  }
  const zelk::TimeZone::CivilInfo ci = tz->At(timestamp);
  char* p = buf.data();
  *p++ = SeverityLetter(severity);
  p = TwoDigits(ci.cs.month(), p);
  p = TwoDigits(ci.cs.day(), p);
  *p++ = ' ';
  p = TwoDigits(ci.cs.hour(), p);
  *p++ = ':';
  p = TwoDigits(ci.cs.minute(), p);
  *p++ = ':';
  p = TwoDigits(ci.cs.second(), p);
  *p++ = '.';
  const auto micros = static_cast<int>(ToInt64Microseconds(ci.subsecond));
  p = TwoDigits(micros / 10000, p);
  p = TwoDigits(micros / 100 % 100, p);
  p = TwoDigits(micros % 100, p);
  *p++ = ' ';
  p = RightAligned(tid, 7, p);  // at most 11 characters
  *p++ = ' ';
  buf.remove_prefix(static_cast<size_t>(p - buf.data()));
}

}  // namespace

size_t FormatLogPrefix(LogSeverity severity, Time timestamp, LogEntry::tid_t tid,
                       std::string_view basename, int line, PrefixFormat format, Span<char>& buf) {
  char* const start = buf.data();
  FormatBoundedFields(severity, timestamp, tid, buf);
  Append(basename, buf);
  if (buf.size() >= kLineFieldSize) {
    char* p = buf.data();
    *p++ = ':';
    p = RightAligned(line, 0, p);
    *p++ = ']';
    *p++ = ' ';
    buf.remove_prefix(static_cast<size_t>(p - buf.data()));
  } else {
    buf.set_size(0);
  }
  if (format == PrefixFormat::kRaw) Append("RAW: ", buf);
  return static_cast<size_t>(buf.data() - start);
}

std::string FormatLogMessage(LogSeverity severity, CivilSecond civil_second, Duration subsecond,
                             LogEntry::tid_t tid, std::string_view basename, int line,
                             PrefixFormat format, std::string_view message) {
  return StrFormat("%c%02d%02d %02d:%02d:%02d.%06d %7d %s:%d] %s%s", SeverityLetter(severity),
                   civil_second.month(), civil_second.day(), civil_second.hour(),
                   civil_second.minute(), civil_second.second(), ToInt64Microseconds(subsecond),
                   tid, basename, line, format == PrefixFormat::kRaw ? "RAW: " : "", message);
}

}  // namespace log_internal
ZELK_NAMESPACE_END
