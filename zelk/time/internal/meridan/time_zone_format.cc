// strftime-style formatting and parsing of instants in a zone.
//
// Formatting scans the pattern once, keeping three spans:
//
//   result (emitted) | pending (for strftime) | not yet examined
//
// Ordinary text is copied while nothing is pending.  A specifier the engine
// writes itself first flushes the pending span through strftime, so the C
// library sees only the specifiers it must handle, each with the literal
// text around it, and the common patterns never reach it at all.
//
// Parsing walks the pattern and the input together into a broken-down time:
// the 64-bit year is kept apart (tm_year is an int), every other field lives
// in a std::tm so that the strptime fallback and the engine's own readers
// share one record.  The result is only written when the whole input
// parsed and the civil time maps to an instant in the zone.

#include "zelk/time/internal/meridan/time_zone_format.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "zelk/time/internal/meridan/civil_time.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {
namespace detail {

namespace {

using std::int_fast64_t;

// 10^0 ... 10^18: a signed 64-bit integer always holds 18 decimal digits.
constexpr int_fast64_t kExp10[19] = {
    1LL,
    10LL,
    100LL,
    1000LL,
    10000LL,
    100000LL,
    1000000LL,
    10000000LL,
    100000000LL,
    1000000000LL,
    10000000000LL,
    100000000000LL,
    1000000000000LL,
    10000000000000LL,
    100000000000000LL,
    1000000000000000LL,
    10000000000000000LL,
    100000000000000000LL,
    1000000000000000000LL,
};
constexpr int kDigits10_64 = 18;
constexpr int kFemtoDigits = 15;

// White space as the C locale has it; text handling never depends on the
// process's locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Day of the week with Sunday = 0, as std::tm counts it.
int SundayBasedWeekday(const civil_day& cd) { return (static_cast<int>(get_weekday(cd)) + 1) % 7; }
weekday FromSundayBased(int wday) { return static_cast<weekday>((wday + 6) % 7); }

// The week of the year (0-53) of a date, weeks beginning on week_start; the
// days before the first week_start day of the year are in week 0.  The
// calendar repeats every 400 years, so the year is reduced first.
int ToWeek(const civil_day& cd, weekday week_start) {
  const civil_day d(cd.year() % 400, cd.month(), cd.day());
  return static_cast<int>((d - prev_weekday(civil_year(d), week_start)) / 7);
}

std::tm ToTM(const time_zone::absolute_lookup& al) {
  std::tm tm{};
  tm.tm_sec = al.cs.second();
  tm.tm_min = al.cs.minute();
  tm.tm_hour = al.cs.hour();
  tm.tm_mday = al.cs.day();
  tm.tm_mon = al.cs.month() - 1;
  const year_t year = al.cs.year();
  if (year < std::numeric_limits<int>::min() + 1900) {
    tm.tm_year = std::numeric_limits<int>::min();
  } else if (year - 1900 > std::numeric_limits<int>::max()) {
    tm.tm_year = std::numeric_limits<int>::max();
  } else {
    tm.tm_year = static_cast<int>(year - 1900);
  }
  tm.tm_wday = SundayBasedWeekday(civil_day(al.cs));
  tm.tm_yday = get_yearday(al.cs) - 1;
  tm.tm_isdst = al.is_dst ? 1 : 0;
#if defined(__GLIBC__) || defined(__BIONIC__)
  tm.tm_gmtoff = al.offset;
  tm.tm_zone = al.abbr;
#endif
  return tm;
}

// Number writers: each writes backwards, ending just before ep, and returns
// the first character written.  Room for 3 + 18 characters is enough for
// every field: a sign and the 19 digits of a 64-bit value.
constexpr std::size_t kNumberBufferSize = 3 + kDigits10_64;

char* Format64(char* ep, int width, int_fast64_t v) {
  bool negative = false;
  if (v < 0) {
    --width;
    negative = true;
    if (v == std::numeric_limits<int_fast64_t>::min()) {
      // -v would overflow: emit the last digit first.
      const int last_digit = static_cast<int>(-(v % 10));
      v /= 10;
      --width;
      *--ep = static_cast<char>('0' + last_digit);
    }
    v = -v;
  }
  do {
    --width;
    *--ep = static_cast<char>('0' + v % 10);
  } while (v /= 10);
  while (--width >= 0) *--ep = '0';
  if (negative) *--ep = '-';
  return ep;
}

char* Format02(char* ep, int v) {
  *--ep = static_cast<char>('0' + v % 10);
  *--ep = static_cast<char>('0' + (v / 10) % 10);
  return ep;
}

enum class OffsetForm {
  kHHMM,            // %z
  kHH_MM,           // %:z %Ez
  kHH_MM_SS,        // %::z %E*z
  kHH_OptMM_OptSS,  // %:::z
};

char* FormatOffset(char* ep, int offset, OffsetForm form) {
  char sign = '+';
  if (offset < 0) {
    offset = -offset;  // a zone offset is far from INT_MIN
    sign = '-';
  }
  const int seconds = offset % 60;
  const int minutes = (offset / 60) % 60;
  const int hours = offset / 3600;
  const bool with_seconds =
      form == OffsetForm::kHH_MM_SS || (form == OffsetForm::kHH_OptMM_OptSS && seconds != 0);
  const bool with_minutes = form != OffsetForm::kHH_OptMM_OptSS || minutes != 0 || seconds != 0;
  const bool colons = form != OffsetForm::kHHMM;
  // An offset that rounds to zero in the printed fields is never "-00:00".
  if (!with_seconds && hours == 0 && minutes == 0) sign = '+';
  if (with_seconds) {
    ep = Format02(ep, seconds);
    *--ep = ':';
  }
  if (with_minutes) {
    ep = Format02(ep, minutes);
    if (colons) *--ep = ':';
  }
  ep = Format02(ep, hours);
  *--ep = sign;
  return ep;
}

// Appends strftime's rendering of a pattern piece; a piece that does not fit
// in 16 times its length contributes nothing.
void FormatTM(std::string* out, const std::string& piece, const std::tm& tm) {
  for (std::size_t factor = 2; factor <= 16; factor *= 2) {
    const std::size_t size = piece.size() * factor;
    std::string buf(size, '\0');
    const std::size_t len = std::strftime(&buf[0], size, piece.c_str(), &tm);
    if (len != 0) {
      out->append(buf.data(), len);
      return;
    }
  }
}

// Appends the sub-second digits of fs: `digits` of them, truncated (zeros
// beyond the 15th), or with digits < 0 all 15 less trailing zeros.
void AppendSubseconds(std::string* out, int_fast64_t fs, int digits) {
  char buf[kFemtoDigits];
  int_fast64_t v = fs;
  for (int i = kFemtoDigits - 1; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  if (digits < 0) {
    int n = kFemtoDigits;
    while (n > 0 && buf[n - 1] == '0') --n;
    out->append(buf, n);
    return;
  }
  const int kept = digits < kFemtoDigits ? digits : kFemtoDigits;
  out->append(buf, kept);
  if (digits > kept) out->append(digits - kept, '0');
}

// Reads the decimal count of %E#S / %E#f (0 to 1024).  Returns the character
// after the digits, or null when there are none or the count is too large.
const char* ParseSubsecondCount(const char* p, const char* end, int* count) {
  const char* begin = p;
  int value = 0;
  while (p != end && IsDigit(*p)) {
    value = value * 10 + (*p - '0');
    if (value > 1024) return nullptr;
    ++p;
  }
  if (p == begin) return nullptr;
  *count = value;
  return p;
}

}  // namespace

std::string format(std::string_view format, const time_point<seconds>& tp, const femtoseconds& fs,
                   const time_zone& tz) {
  std::string result;
  result.reserve(format.size());
  const time_zone::absolute_lookup al = tz.lookup(tp);
  const civil_second& cs = al.cs;

  char buf[kNumberBufferSize];
  char* const ep = buf + sizeof(buf);
  auto append_number = [&](const char* bp) { result.append(bp, ep - bp); };

  const char* const begin = format.data();
  const char* const end = begin + format.size();
  const char* pending = nullptr;  // start of the text waiting for strftime
  auto flush_pending = [&](const char* upto) {
    if (pending != nullptr) {
      FormatTM(&result, std::string(pending, upto), ToTM(al));
      pending = nullptr;
    }
  };

  const char* p = begin;
  while (p != end) {
    if (*p != '%') {
      const char* run = p;
      while (p != end && *p != '%') ++p;
      if (pending == nullptr) result.append(run, p - run);
      continue;
    }
    const char* run = p;
    while (p != end && *p == '%') ++p;
    const std::size_t percents = static_cast<std::size_t>(p - run);
    if (pending == nullptr && percents >= 2) result.append(percents / 2, '%');
    if (percents % 2 == 0) continue;  // pairs only (kept as "%%" if pending)
    if (p == end) {                   // a lone trailing '%' is literal
      flush_pending(p - 1);
      result.push_back('%');
      break;
    }
    const char* const spec = p - 1;  // the '%' that opens this specifier
    bool handled = true;
    const char* next = p + 1;
    switch (*p) {
      case 'Y':
        flush_pending(spec);
        append_number(Format64(ep, 0, cs.year()));
        break;
      case 'm':
        flush_pending(spec);
        append_number(Format02(ep, cs.month()));
        break;
      case 'd':
        flush_pending(spec);
        append_number(Format02(ep, cs.day()));
        break;
      case 'e': {
        flush_pending(spec);
        char* bp = Format02(ep, cs.day());
        if (*bp == '0') *bp = ' ';
        append_number(bp);
        break;
      }
      case 'F': {
        flush_pending(spec);
        char* bp = Format02(ep, cs.day());
        *--bp = '-';
        bp = Format02(bp, cs.month());
        *--bp = '-';
        append_number(Format64(bp, 0, cs.year()));
        break;
      }
      case 'U':
        flush_pending(spec);
        append_number(Format02(ep, ToWeek(civil_day(cs), weekday::sunday)));
        break;
      case 'W':
        flush_pending(spec);
        append_number(Format02(ep, ToWeek(civil_day(cs), weekday::monday)));
        break;
      case 'u':
        flush_pending(spec);
        append_number(Format64(ep, 0, static_cast<int>(get_weekday(cs)) + 1));
        break;
      case 'w':
        flush_pending(spec);
        append_number(Format64(ep, 0, SundayBasedWeekday(civil_day(cs))));
        break;
      case 'H':
        flush_pending(spec);
        append_number(Format02(ep, cs.hour()));
        break;
      case 'M':
        flush_pending(spec);
        append_number(Format02(ep, cs.minute()));
        break;
      case 'S':
        flush_pending(spec);
        append_number(Format02(ep, cs.second()));
        break;
      case 'T': {
        flush_pending(spec);
        char* bp = Format02(ep, cs.second());
        *--bp = ':';
        bp = Format02(bp, cs.minute());
        *--bp = ':';
        append_number(Format02(bp, cs.hour()));
        break;
      }
      case 'z':
        flush_pending(spec);
        append_number(FormatOffset(ep, al.offset, OffsetForm::kHHMM));
        break;
      case 'Z':
        flush_pending(spec);
        result.append(al.abbr);
        break;
      case 's':
        flush_pending(spec);
        append_number(Format64(ep, 0, tp.time_since_epoch().count()));
        break;
      case ':': {
        const char* q = p;
        while (q != end && *q == ':' && q - p < 3) ++q;
        if (q != end && *q == 'z') {
          static constexpr OffsetForm kForms[3] = {OffsetForm::kHH_MM, OffsetForm::kHH_MM_SS,
                                                   OffsetForm::kHH_OptMM_OptSS};
          flush_pending(spec);
          append_number(FormatOffset(ep, al.offset, kForms[q - p - 1]));
          next = q + 1;
        } else {
          handled = false;
        }
        break;
      }
      case 'E': {
        const char* q = p + 1;
        if (q == end) {
          handled = false;
          break;
        }
        if (*q == 'T') {
          flush_pending(spec);
          result.push_back('T');
          next = q + 1;
        } else if (*q == 'z') {
          flush_pending(spec);
          append_number(FormatOffset(ep, al.offset, OffsetForm::kHH_MM));
          next = q + 1;
        } else if (*q == '*' && q + 1 != end && (q[1] == 'z' || q[1] == 'S' || q[1] == 'f')) {
          flush_pending(spec);
          if (q[1] == 'z') {
            append_number(FormatOffset(ep, al.offset, OffsetForm::kHH_MM_SS));
          } else {
            if (q[1] == 'S') append_number(Format02(ep, cs.second()));
            if (fs.count() != 0) {
              if (q[1] == 'S') result.push_back('.');
              AppendSubseconds(&result, fs.count(), -1);
            } else if (q[1] == 'f') {
              result.push_back('0');
            }
          }
          next = q + 2;
        } else if (q + 1 != end && q[0] == '4' && q[1] == 'Y') {
          flush_pending(spec);
          append_number(Format64(ep, 4, cs.year()));
          next = q + 2;
        } else {
          int count = 0;
          const char* r = ParseSubsecondCount(q, end, &count);
          if (r != nullptr && r != end && (*r == 'S' || *r == 'f')) {
            flush_pending(spec);
            if (*r == 'S') append_number(Format02(ep, cs.second()));
            if (count > 0) {
              if (*r == 'S') result.push_back('.');
              AppendSubseconds(&result, fs.count(), count < kDigits10_64 ? count : kDigits10_64);
            }
            next = r + 1;
          } else {
            handled = false;
          }
        }
        break;
      }
      default:
        handled = false;
        break;
    }
    if (handled) {
      p = next;
      continue;
    }
    // Left for strftime, with its modifier if any.
    if (pending == nullptr) pending = spec;
    if ((*p == 'E' || *p == 'O') && p + 1 != end) ++p;
    ++p;
  }
  flush_pending(end);
  return result;
}

namespace {

// Reads a decimal integer of at most `width` characters (0: no limit),
// including an optional '-', into *vp if it lies in [min, max].  At least one
// digit; "-0" and values beyond 64 bits fail.  Returns the character after
// it, or null.
const char* ParseInt(const char* dp, const char* end, int width, int_fast64_t min, int_fast64_t max,
                     int_fast64_t* vp) {
  if (dp == nullptr || dp == end) return nullptr;
  bool negative = false;
  if (*dp == '-') {
    negative = true;
    if (width > 0 && --width == 0) return nullptr;
    ++dp;
  }
  const char* const digits = dp;
  int_fast64_t value = 0;  // accumulated negatively, to reach INT64_MIN
  constexpr int_fast64_t kMin = std::numeric_limits<int_fast64_t>::min();
  int count = 0;
  while (dp != end && IsDigit(*dp)) {
    const int d = *dp - '0';
    // 18 digits always fit; past that, check before each step.
    if (++count > 18 && value < (kMin + d) / 10) return nullptr;
    value = value * 10 - d;
    ++dp;
    if (width > 0 && --width == 0) break;
  }
  if (dp == digits) return nullptr;
  if (!negative) {
    if (value == kMin) return nullptr;
    value = -value;
  } else if (value == 0) {
    return nullptr;
  }
  if (value < min || value > max) return nullptr;
  *vp = value;
  return dp;
}

// As ParseInt, into an int field of a std::tm.
const char* ParseField(const char* dp, const char* end, int width, int min, int max, int* field) {
  int_fast64_t v = 0;
  dp = ParseInt(dp, end, width, min, max, &v);
  if (dp != nullptr) *field = static_cast<int>(v);
  return dp;
}

// A field of exactly two digits, as offsets have.
const char* ParseTwoDigits(const char* dp, const char* end, int max, int* v) {
  if (end - dp < 2 || !IsDigit(dp[0]) || !IsDigit(dp[1])) return nullptr;
  const int value = (dp[0] - '0') * 10 + (dp[1] - '0');
  if (value > max) return nullptr;
  *v = value;
  return dp + 2;
}

// An offset: "+hh", "+hhmm" or "+hhmmss" (with `sep` allowed between the
// parts when it is not '\0'), or "Z"/"z".  A minutes or seconds part that
// does not match is left unconsumed.
const char* ParseOffset(const char* dp, const char* end, char sep, int* offset) {
  if (dp == nullptr || dp == end) return nullptr;
  const char first = *dp++;
  if (first == 'Z' || first == 'z') {
    *offset = 0;
    return dp;
  }
  if (first != '+' && first != '-') return nullptr;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  dp = ParseTwoDigits(dp, end, 23, &hours);
  if (dp == nullptr) return nullptr;
  const char* mp = dp;
  if (sep != '\0' && mp != end && *mp == sep) ++mp;
  if (const char* after_minutes = ParseTwoDigits(mp, end, 59, &minutes)) {
    dp = after_minutes;
    const char* sp = dp;
    if (sep != '\0' && sp != end && *sp == sep) ++sp;
    if (const char* after_seconds = ParseTwoDigits(sp, end, 59, &seconds)) {
      dp = after_seconds;
    }
  }
  const int magnitude = (hours * 60 + minutes) * 60 + seconds;
  *offset = first == '-' ? -magnitude : magnitude;
  return dp;
}

// Sub-second digits: all consecutive digits, the first 15 kept.
const char* ParseSubseconds(const char* dp, const char* end, femtoseconds* subseconds) {
  if (dp == nullptr) return nullptr;
  const char* const digits = dp;
  int_fast64_t value = 0;
  int kept = 0;
  for (; dp != end && IsDigit(*dp); ++dp) {
    if (kept < kFemtoDigits) {
      value = value * 10 + (*dp - '0');
      ++kept;
    }
  }
  if (dp == digits) return nullptr;
  *subseconds = femtoseconds(value * kExp10[kFemtoDigits - kept]);
  return dp;
}

// Parses one specifier the engine leaves to the C library, on a terminated
// copy of the rest of the input (the input is a view).
const char* ParseTM(const char* data, const char* end, const std::string& spec, std::tm* tm) {
  const std::string rest(data, end);
  const char* after = strptime(rest.c_str(), spec.c_str(), tm);
  return after == nullptr ? nullptr : data + (after - rest.c_str());
}

void SetError(std::string* err, const char* message) {
  if (err != nullptr) *err = message;
}

}  // namespace

bool parse(std::string_view format, std::string_view input, const time_zone& tz,
           time_point<seconds>* sec, femtoseconds* fs, std::string* err) {
  const char* data = input.data();
  const char* const data_end = data + input.size();
  while (data != data_end && IsSpace(*data)) ++data;

  constexpr int_fast64_t kYearMin = std::numeric_limits<int_fast64_t>::min();
  constexpr int_fast64_t kYearMax = std::numeric_limits<int_fast64_t>::max();
  year_t year = 1970;
  bool saw_year = false;
  std::tm tm{};
  tm.tm_year = 1970 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  tm.tm_wday = 4;  // Thursday, 1 January 1970
  femtoseconds subseconds(0);
  int offset = 0;
  bool saw_offset = false;
  int week_num = -1;
  weekday week_start = weekday::sunday;
  bool twelve_hour = false;
  bool afternoon = false;
  bool saw_percent_s = false;
  int_fast64_t percent_s = 0;

  const char* fmt = format.data();
  const char* const fmt_end = fmt + format.size();
  while (data != nullptr && fmt != fmt_end) {
    if (IsSpace(*fmt)) {
      while (data != data_end && IsSpace(*data)) ++data;
      while (fmt != fmt_end && IsSpace(*fmt)) ++fmt;
      continue;
    }
    if (*fmt != '%') {
      if (data != data_end && *data == *fmt) {
        ++data;
        ++fmt;
      } else {
        data = nullptr;
      }
      continue;
    }
    const char* const percent = fmt;
    if (++fmt == fmt_end) {
      data = nullptr;
      continue;
    }
    switch (*fmt++) {
      case 'Y': {
        int_fast64_t y = 0;
        data = ParseInt(data, data_end, 0, kYearMin, kYearMax, &y);
        if (data != nullptr) {
          year = y;
          saw_year = true;
        }
        continue;
      }
      case 'm':
        data = ParseField(data, data_end, 2, 1, 12, &tm.tm_mon);
        if (data != nullptr) tm.tm_mon -= 1;
        week_num = -1;
        continue;
      case 'd':
      case 'e':
        data = ParseField(data, data_end, 2, 1, 31, &tm.tm_mday);
        week_num = -1;
        continue;
      case 'F': {
        int_fast64_t y = 0;
        data = ParseInt(data, data_end, 0, kYearMin, kYearMax, &y);
        if (data != nullptr) {
          year = y;
          saw_year = true;
        }
        data = (data != nullptr && data != data_end && *data == '-')
                   ? ParseField(data + 1, data_end, 2, 1, 12, &tm.tm_mon)
                   : nullptr;
        if (data != nullptr) tm.tm_mon -= 1;
        data = (data != nullptr && data != data_end && *data == '-')
                   ? ParseField(data + 1, data_end, 2, 1, 31, &tm.tm_mday)
                   : nullptr;
        week_num = -1;
        continue;
      }
      case 'U':
      case 'W':
        data = ParseField(data, data_end, 0, 0, 53, &week_num);
        week_start = fmt[-1] == 'U' ? weekday::sunday : weekday::monday;
        continue;
      case 'u':
        data = ParseField(data, data_end, 0, 1, 7, &tm.tm_wday);
        if (data != nullptr) tm.tm_wday %= 7;
        continue;
      case 'w':
        data = ParseField(data, data_end, 0, 0, 6, &tm.tm_wday);
        continue;
      case 'H':
        data = ParseField(data, data_end, 2, 0, 23, &tm.tm_hour);
        twelve_hour = false;
        continue;
      case 'M':
        data = ParseField(data, data_end, 2, 0, 59, &tm.tm_min);
        continue;
      case 'S':
        data = ParseField(data, data_end, 2, 0, 60, &tm.tm_sec);
        continue;
      case 'T':
        data = ParseField(data, data_end, 2, 0, 23, &tm.tm_hour);
        data = (data != nullptr && data != data_end && *data == ':')
                   ? ParseField(data + 1, data_end, 2, 0, 59, &tm.tm_min)
                   : nullptr;
        data = (data != nullptr && data != data_end && *data == ':')
                   ? ParseField(data + 1, data_end, 2, 0, 60, &tm.tm_sec)
                   : nullptr;
        twelve_hour = false;
        continue;
      case 'I':
      case 'l':
      case 'r':
        twelve_hour = true;
        break;  // to strptime
      case 'R':
      case 'c':
      case 'X':
        twelve_hour = false;
        break;  // to strptime
      case 'z':
        data = ParseOffset(data, data_end, '\0', &offset);
        if (data != nullptr) saw_offset = true;
        continue;
      case 'Z': {
        const char* const zone = data;
        while (data != data_end && !IsSpace(*data)) ++data;
        if (data == zone) data = nullptr;  // abbreviations are not resolved
        continue;
      }
      case 's':
        data = ParseInt(data, data_end, 0, kYearMin, kYearMax, &percent_s);
        if (data != nullptr) saw_percent_s = true;
        continue;
      case '%':
        data = (data != data_end && *data == '%') ? data + 1 : nullptr;
        continue;
      case ':': {
        const char* q = fmt - 1;
        while (q != fmt_end && *q == ':' && q - (fmt - 1) < 3) ++q;
        if (q != fmt_end && *q == 'z') {
          data = ParseOffset(data, data_end, ':', &offset);
          if (data != nullptr) saw_offset = true;
          fmt = q + 1;
          continue;
        }
        break;  // to strptime
      }
      case 'E':
        if (fmt == fmt_end) {
          data = nullptr;
          continue;
        }
        if (*fmt == 'T') {
          data = (data != data_end && (*data == 'T' || *data == 't')) ? data + 1 : nullptr;
          ++fmt;
          continue;
        }
        if (*fmt == 'z' || (*fmt == '*' && fmt + 1 != fmt_end && fmt[1] == 'z')) {
          data = ParseOffset(data, data_end, ':', &offset);
          if (data != nullptr) saw_offset = true;
          fmt += *fmt == 'z' ? 1 : 2;
          continue;
        }
        if (fmt + 1 != fmt_end && fmt[0] == '4' && fmt[1] == 'Y') {
          const char* const begin = data;
          int_fast64_t y = 0;
          data = ParseInt(data, data_end, 4, -999, 9999, &y);
          if (data != nullptr && data - begin == 4) {
            year = y;
            saw_year = true;
          } else {
            data = nullptr;
          }
          fmt += 2;
          continue;
        }
        {
          const char* r = fmt;
          int count = 0;
          if (*r == '*') {
            ++r;
          } else {
            r = ParseSubsecondCount(r, fmt_end, &count);
          }
          if (r != nullptr && r != fmt_end && (*r == 'S' || *r == 'f')) {
            if (*r == 'S') {
              data = ParseField(data, data_end, 2, 0, 60, &tm.tm_sec);
              if (data != nullptr && data != data_end && *data == '.') {
                data = ParseSubseconds(data + 1, data_end, &subseconds);
              }
            } else if (data != data_end && IsDigit(*data)) {
              data = ParseSubseconds(data, data_end, &subseconds);
            }
            fmt = r + 1;
            continue;
          }
        }
        if (*fmt == 'c' || *fmt == 'X') twelve_hour = false;
        ++fmt;
        break;  // to strptime, with the modifier
      case 'O':
        if (fmt == fmt_end) {
          data = nullptr;
          continue;
        }
        if (*fmt == 'H') twelve_hour = false;
        if (*fmt == 'I') twelve_hour = true;
        ++fmt;
        break;  // to strptime, with the modifier
      default:
        break;  // to strptime
    }

    // A specifier the engine does not read: strptime parses it alone.
    const std::string spec(percent, fmt);
    const char* const matched = data;
    data = ParseTM(data, data_end, spec, &tm);
    if (data != nullptr && spec == "%p") {
      // strptime only applies %p together with %I: ask it which half of the
      // day the matched text names.
      std::string probe = "1";
      probe.append(matched, data);
      std::tm probe_tm{};
      if (ParseTM(probe.data(), probe.data() + probe.size(), "%I%p", &probe_tm) != nullptr) {
        afternoon = probe_tm.tm_hour == 13;
      }
    }
  }

  if (twelve_hour && afternoon && tm.tm_hour < 12) tm.tm_hour += 12;

  if (data == nullptr) {
    SetError(err, "Failed to parse input");
    return false;
  }
  while (data != data_end && IsSpace(*data)) ++data;
  if (data != data_end) {
    SetError(err, "Illegal trailing data in input string");
    return false;
  }

  if (saw_percent_s) {
    *sec = time_point<seconds>(seconds(percent_s));
    *fs = femtoseconds::zero();
    return true;
  }

  const time_zone zone = saw_offset ? utc_time_zone() : tz;
  if (tm.tm_sec == 60) {
    // A leap second reads as the first second of the next minute.
    tm.tm_sec = 59;
    offset -= 1;
    subseconds = femtoseconds::zero();
  }
  if (!saw_year) year = static_cast<year_t>(tm.tm_year) + 1900;

  if (week_num != -1) {
    const year_t cycle_year = year % 400;
    const civil_day jan1(cycle_year, 1, 1);
    const civil_day week0 = prev_weekday(jan1, week_start);
    const civil_day date = next_weekday(week0 - 1, FromSundayBased(tm.tm_wday)) + week_num * 7;
    if (date.year() != cycle_year) {
      const year_t shift = date.year() - cycle_year;  // -1 or +1
      if ((shift > 0 && year > kYearMax - shift) || (shift < 0 && year < kYearMin - shift)) {
        SetError(err, "Out-of-range field");
        return false;
      }
      year += shift;
    }
    tm.tm_mon = date.month() - 1;
    tm.tm_mday = date.day();
  }

  const int month = tm.tm_mon + 1;
  civil_second cs(year, month, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (cs.month() != month || cs.day() != tm.tm_mday) {
    SetError(err, "Out-of-range field");  // never roll into the next month
    return false;
  }
  if ((offset < 0 && cs > civil_second::max() + offset) ||
      (offset > 0 && cs < civil_second::min() + offset)) {
    SetError(err, "Out-of-range field");
    return false;
  }
  cs -= offset;

  const time_point<seconds> tp = zone.lookup(cs).pre;
  if (tp == time_point<seconds>::max()) {
    if (cs > zone.lookup(time_point<seconds>::max()).cs) {
      SetError(err, "Out-of-range field");
      return false;
    }
  } else if (tp == time_point<seconds>::min()) {
    if (cs < zone.lookup(time_point<seconds>::min()).cs) {
      SetError(err, "Out-of-range field");
      return false;
    }
  }
  *sec = tp;
  *fs = subseconds;
  return true;
}

}  // namespace detail
}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END
