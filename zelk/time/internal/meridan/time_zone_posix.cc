// Parsing and evaluation of POSIX-TZ rule strings.

#include "zelk/time/internal/meridan/time_zone_posix.h"

#include <climits>
#include <cstring>
#include <string>

// Turns a rule string into a PosixTimeZone and converts its date rules to seconds within a given
// year. Parsing passes one cursor along a chain of small parsers: each consumes its piece and
// returns the next position, or nullptr, which the number, offset and abbreviation parsers hand
// straight on. ParsePosixSpec drives the chain and accepts only a string consumed to its end.
// TransOffset and AllYearDST then work on the parsed fields alone, sharing the month tables.
ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {
namespace {

// A cursor over the NUL-terminated spec; every parser returns nullptr on
// failure and never looks past the terminator.
const char* ParseInt(const char* p, int min, int max, int* vp) {
  if (p == nullptr) return nullptr;
  if (*p < '0' || *p > '9') return nullptr;
  int value = 0;
  do {
    const int d = *p - '0';
    // Tested before multiplying, so value * 10 + d cannot exceed INT_MAX however many digits
    // follow.
    if (value > (INT_MAX - d) / 10) return nullptr;
    value = value * 10 + d;
    ++p;
  } while (*p >= '0' && *p <= '9');
  if (value < min || value > max) return nullptr;
  *vp = value;
  return p;
}

// [+|-]hh[:mm[:ss]]; the value is sign * (hh * 3600 + mm * 60 + ss), with
// the given default sign (zone offsets count west, so theirs is -1).
const char* ParseOffset(const char* p, int min_hour, int max_hour, int sign,
                        std::int_fast32_t* offset) {
  if (p == nullptr) return nullptr;
  // An explicit minus flips the default sign: with a default of -1, "5" gives -18000 and "-3"
  // gives 10800. The hour range applies to the digits after the sign.
  if (*p == '+' || *p == '-') {
    if (*p++ == '-') sign = -sign;
  }
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  p = ParseInt(p, min_hour, max_hour, &hours);
  if (p == nullptr) return nullptr;
  if (*p == ':') {
    p = ParseInt(p + 1, 0, 59, &minutes);
    if (p == nullptr) return nullptr;
    if (*p == ':') {
      p = ParseInt(p + 1, 0, 59, &seconds);
      if (p == nullptr) return nullptr;
    }
  }
  *offset = sign * ((((hours * 60) + minutes) * 60) + seconds);
  return p;
}

// An abbreviation has at least three characters, quoted or not.
const char* ParseAbbr(const char* p, std::string* abbr) {
  if (p == nullptr) return nullptr;
  const char* op = p;
  // The quoted form admits digits and signs, so "<+03>-3" yields "+03"; the brackets count neither
  // towards the length nor the result.
  if (*p == '<') {
    while (*++p != '>') {
      if (*p == '\0') return nullptr;
    }
    if (p - op - 1 < 3) return nullptr;
    abbr->assign(op + 1, static_cast<std::size_t>(p - op) - 1);
    return ++p;
  }
  while (*p != '\0') {
    // The loop guard has already excluded NUL, which strchr would otherwise find as the set's own
    // terminator.
    if (std::strchr("-+,", *p) != nullptr) break;
    if (*p >= '0' && *p <= '9') break;
    ++p;
  }
  if (p - op < 3) return nullptr;
  abbr->assign(op, static_cast<std::size_t>(p - op));
  return p;
}

void SetMonthRule(int month, int week, int weekday, PosixTransition* res) {
  res->date.fmt = PosixTransition::M;
  res->date.m.month = static_cast<std::int_fast8_t>(month);
  res->date.m.week = static_cast<std::int_fast8_t>(week);
  res->date.m.weekday = static_cast<std::int_fast8_t>(weekday);
  res->time.offset = 2 * 60 * 60;
}

// ,J<day>[/time] | ,<day>[/time] | ,M<month>.<week>.<weekday>[/time]
const char* ParseDateTime(const char* p, PosixTransition* res) {
  ++p;  // the comma
  if (*p == 'M') {
    int month = 0;
    p = ParseInt(p + 1, 1, 12, &month);
    if (p == nullptr || *p != '.') return nullptr;
    int week = 0;
    p = ParseInt(p + 1, 1, 5, &week);
    if (p == nullptr || *p != '.') return nullptr;
    int weekday = 0;
    p = ParseInt(p + 1, 0, 6, &weekday);
    if (p == nullptr) return nullptr;
    res->date.fmt = PosixTransition::M;
    res->date.m.month = static_cast<std::int_fast8_t>(month);
    res->date.m.week = static_cast<std::int_fast8_t>(week);
    res->date.m.weekday = static_cast<std::int_fast8_t>(weekday);
  } else if (*p == 'J') {
    int day = 0;
    p = ParseInt(p + 1, 1, 365, &day);
    if (p == nullptr) return nullptr;
    res->date.fmt = PosixTransition::J;
    res->date.j.day = static_cast<std::int_fast16_t>(day);
  } else {
    int day = 0;
    p = ParseInt(p, 0, 365, &day);
    if (p == nullptr) return nullptr;
    res->date.fmt = PosixTransition::N;
    res->date.n.day = static_cast<std::int_fast16_t>(day);
  }
  // Set before the optional time is read, so a reused result keeps no earlier value.
  res->time.offset = 2 * 60 * 60;
  if (*p == '/') {
    p = ParseOffset(p + 1, -167, 167, 1, &res->time.offset);
  }
  return p;
}

// Zero-based day of the year on which each month starts, by leap year and then month 1..12; slot 0
// is filler.
const std::int_fast16_t kMonthOffsets[2][1 + 12] = {
    {-1, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {-1, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};
const std::int_fast16_t kMonthEnds[2] = {365, 366};

}  // namespace

// On failure, res may already be partly overwritten.
bool ParsePosixSpec(const std::string& spec, PosixTimeZone* res) {
  const char* p = spec.c_str();
  if (*p == ':') return false;
  p = ParseAbbr(p, &res->std_abbr);
  // A failed abbreviation needs no check here, since ParseOffset passes nullptr through.
  p = ParseOffset(p, 0, 24, -1, &res->std_offset);
  if (p == nullptr) return false;
  res->dst_abbr.clear();
  // The spec is the whole string: an embedded NUL ends nothing.
  const char* const end = spec.c_str() + spec.size();
  if (p == end) return true;

  p = ParseAbbr(p, &res->dst_abbr);
  if (p == nullptr) return false;
  // Daylight time defaults to one hour ahead of standard; an explicit offset, as in "EST5EDT4",
  // replaces it.
  res->dst_offset = res->std_offset + (60 * 60);
  if (*p != ',' && *p != '\0') {
    p = ParseOffset(p, 0, 24, -1, &res->dst_offset);
  }

  if (p != nullptr && *p == ',') {
    p = ParseDateTime(p, &res->dst_start);
    if (p == nullptr || *p != ',') return false;  // a start needs an end
    p = ParseDateTime(p, &res->dst_end);
  } else if (p != nullptr) {
    // No rules: the customary default, as "posixrules" files supply it
    // (second Sunday in March to first Sunday in November, at 02:00).
    SetMonthRule(3, 2, 0, &res->dst_start);
    SetMonthRule(11, 1, 0, &res->dst_end);
  }

  // Rejects trailing text, and also a nullptr left by the last parser.
  return p == end;
}

std::int_fast64_t TransOffset(bool leap_year, int jan1_weekday, const PosixTransition& pt) {
  std::int_fast64_t days = 0;
  switch (pt.date.fmt) {
    case PosixTransition::J: {
      days = pt.date.j.day;
      // J days skip 29 February, so in leap years only days before 60 need the shift to
      // zero-based. J60 is 1 March: 59 in a common year, 60 in a leap year.
      if (!leap_year || days < kMonthOffsets[1][3]) days -= 1;
      break;
    }
    case PosixTransition::N: {
      days = pt.date.n.day;
      break;
    }
    case PosixTransition::M: {
      const int leap = leap_year ? 1 : 0;
      const int month = pt.date.m.month;
      const int target = pt.date.m.weekday;
      if (pt.date.m.week == 5) {
        // Starts from the first day of the following month; December has no next entry in the
        // table, hence the year's length.
        days = month == 12 ? kMonthEnds[leap] : kMonthOffsets[leap][month + 1];
        const int weekday = static_cast<int>((jan1_weekday + days) % 7);
        // Steps back 1 to 7 days, never 0, to stay inside the month. M10.5.0 with 1 January a
        // Sunday: day 304 is a Wednesday (3), so 3 days back gives 301, 29 October.
        days -= (weekday + 7 - 1 - target) % 7 + 1;
      } else {
        days = kMonthOffsets[leap][month];
        const int weekday = static_cast<int>((jan1_weekday + days) % 7);
        // Moves to the first target weekday, then adds whole weeks. M3.2.0 in a leap year starting
        // on Monday: day 60 is a Friday (5), so 2 + 7 gives 69, 10 March.
        days += (target + 7 - weekday) % 7 + (pt.date.m.week - 1) * 7;
      }
      break;
    }
  }
  // The result can fall outside the year, since rule times may be negative or exceed 24 hours:
  // ",0/-1" gives -3600.
  return (days * 24 * 60 * 60) + pt.time.offset;
}

bool AllYearDST(const PosixTimeZone& posix) {
  if (posix.dst_start.date.fmt != PosixTransition::N) return false;
  if (posix.dst_start.date.n.day != 0) return false;
  if (posix.dst_start.time.offset != 0) return false;
  if (posix.dst_end.date.fmt != PosixTransition::J) return false;
  if (posix.dst_end.date.j.day != kMonthEnds[0]) return false;
  const std::int_fast64_t offset = posix.dst_end.time.offset;
  // The end time is on the daylight clock; adding standard minus daylight restates it in standard
  // time, where it must be midnight closing 31 December. For "J365/25" one hour ahead, 90000 -
  // 3600 = 86400, exactly where the next year's start rule takes over.
  return offset + (posix.std_offset - posix.dst_offset) == 24 * 60 * 60;
}

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END
