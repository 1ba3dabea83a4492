// Text forms of the civil-time types.
//
// Civil years are 64-bit, far beyond what a Time holds, yet the text work is
// done by FormatTime/ParseTime on instants.  So the year is written and read
// apart, and the rest goes through an instant in an equivalent year near
// 2400: 2400 + (year mod 400) has the same leap years and weekdays, and lies
// in 2001 ... 2799 for every 64-bit year.

#include "zelk/time/civil_time.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

#include "zelk/base/internal/errno_saver.h"
#include "zelk/strings/str_cat.h"
#include "zelk/time/time_zone.h"

// Turns civil times of six granularities into text and back. The public overloads only choose a
// suffix and hand over to two templates, one that formats and one that parses, and the suffix
// alone decides which fields appear. The lenient parsers try the strict ones in turn and convert
// whatever matched. Stream output and the flag hooks sit on top of these, so a change to a suffix
// shows up in all of them. Nothing here keeps state between calls.
ZELK_NAMESPACE_BEGIN

namespace {

// The remainder takes the sign of the year, so it lies in -399 ... 399 and the sum stays positive:
// 2015 gives 2415, and -5 gives 2395.
CivilYearT NormalizeYear(CivilYearT year) { return 2400 + year % 400; }

// The text after the year, per granularity.
constexpr std::string_view kSecondSuffix = "-%m-%d%ET%H:%M:%S";
// Each suffix serves both formatting and parsing, which keeps the two directions in step.
constexpr std::string_view kMinuteSuffix = "-%m-%d%ET%H:%M";
constexpr std::string_view kHourSuffix = "-%m-%d%ET%H";
constexpr std::string_view kDaySuffix = "-%m-%d";
constexpr std::string_view kMonthSuffix = "-%m";
constexpr std::string_view kYearSuffix = "";

template <typename CivilT>
std::string FormatYearAnd(std::string_view suffix, CivilT ct) {
  const CivilSecond cs(NormalizeYear(ct.year()), ct.month(), ct.day(), ct.hour(), ct.minute(),
                       ct.second());
  // UTC has no skipped or repeated hours, so going to an instant and back keeps the fields.
  const TimeZone utc = UTCTimeZone();
  return StrCat(ct.year(), FormatTime(suffix, FromCivil(cs, utc), utc));
}

// Splits the text after the year, swaps in the equivalent year and has ParseTime check the rest:
// "2015-01-02" is parsed as "2415-01-02". *c is written only once every check has passed.
template <typename CivilT>
bool ParseYearAnd(std::string_view suffix, std::string_view s, CivilT* c) {
  const std::string text(s);  // strtoll needs a terminated string
  const char* const begin = text.c_str();
  char* after_year = nullptr;
  CivilYearT year;
  {
    base_internal::ErrnoSaver errno_saver;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good year.
    errno = 0;
    year = std::strtoll(begin, &after_year, 10);
    // An unmoved end pointer means no number was found, as in "x2015-01-01"; ERANGE means the year
    // does not fit 64 bits.
    if (after_year == begin || errno == ERANGE) return false;
  }
  const CivilYearT normalized = NormalizeYear(year);
  const std::string normalized_text = StrCat(normalized, after_year);
  const TimeZone utc = UTCTimeZone();
  Time t;
  if (!ParseTime(StrCat("%Y", suffix), normalized_text, utc, &t, nullptr)) {
    return false;
  }
  const CivilSecond cs = ToCivilSecond(t, utc);
  // A leap second on 31 December reads as the next year: carry it.
  const CivilYearT carry = cs.year() - normalized;
  // Tested before adding, since signed overflow is undefined. With "2015-12-31T23:59:60" the
  // instant falls in 2416, the carry is 1 and the result is 2016; the largest year has no room for
  // that carry and fails.
  if ((carry > 0 && year > std::numeric_limits<CivilYearT>::max() - carry) ||
      (carry < 0 && year < std::numeric_limits<CivilYearT>::min() - carry)) {
    return false;
  }
  *c = CivilT(year + carry, cs.month(), cs.day(), cs.hour(), cs.minute(), cs.second());
  return true;
}

// Parses strictly as From, then converts: the explicit conversion drops finer fields or fills
// missing ones with their minimum. A failed parse leaves *c alone.
template <typename From, typename To>
bool ParseAs(std::string_view s, To* c) {
  From parsed;
  if (!ParseCivilTime(s, &parsed)) return false;
  *c = To(parsed);
  return true;
}

// Tries the requested type's own form first, then the others, stopping at the first match. The
// forms differ in their number of fields, so the order affects the cost and not the result. Text
// that fits none is parsed seven times before failing.
template <typename CivilT>
bool ParseLenient(std::string_view s, CivilT* c) {
  return ParseCivilTime(s, c) || ParseAs<CivilDay>(s, c) || ParseAs<CivilSecond>(s, c) ||
         ParseAs<CivilHour>(s, c) || ParseAs<CivilMonth>(s, c) || ParseAs<CivilMinute>(s, c) ||
         ParseAs<CivilYear>(s, c);
}

}  // namespace

// The argument type selects the suffix; coarser types reach the shared template with their missing
// fields at the minimum, and the suffix leaves those out.
std::string FormatCivilTime(CivilSecond c) { return FormatYearAnd(kSecondSuffix, c); }
std::string FormatCivilTime(CivilMinute c) { return FormatYearAnd(kMinuteSuffix, c); }
std::string FormatCivilTime(CivilHour c) { return FormatYearAnd(kHourSuffix, c); }
std::string FormatCivilTime(CivilDay c) { return FormatYearAnd(kDaySuffix, c); }
std::string FormatCivilTime(CivilMonth c) { return FormatYearAnd(kMonthSuffix, c); }
std::string FormatCivilTime(CivilYear c) { return FormatYearAnd(kYearSuffix, c); }

bool ParseCivilTime(std::string_view s, CivilSecond* c) {
  return ParseYearAnd(kSecondSuffix, s, c);
}
bool ParseCivilTime(std::string_view s, CivilMinute* c) {
  return ParseYearAnd(kMinuteSuffix, s, c);
}
bool ParseCivilTime(std::string_view s, CivilHour* c) { return ParseYearAnd(kHourSuffix, s, c); }
bool ParseCivilTime(std::string_view s, CivilDay* c) { return ParseYearAnd(kDaySuffix, s, c); }
bool ParseCivilTime(std::string_view s, CivilMonth* c) { return ParseYearAnd(kMonthSuffix, s, c); }
bool ParseCivilTime(std::string_view s, CivilYear* c) { return ParseYearAnd(kYearSuffix, s, c); }

// Unlike the strict overloads, these accept text of another granularity, so "2015" read into a
// CivilMonth gives January 2015.
bool ParseLenientCivilTime(std::string_view s, CivilSecond* c) { return ParseLenient(s, c); }
bool ParseLenientCivilTime(std::string_view s, CivilMinute* c) { return ParseLenient(s, c); }
bool ParseLenientCivilTime(std::string_view s, CivilHour* c) { return ParseLenient(s, c); }
bool ParseLenientCivilTime(std::string_view s, CivilDay* c) { return ParseLenient(s, c); }
bool ParseLenientCivilTime(std::string_view s, CivilMonth* c) { return ParseLenient(s, c); }
bool ParseLenientCivilTime(std::string_view s, CivilYear* c) { return ParseLenient(s, c); }

namespace time_internal {

// These operators live in time_internal so that argument-dependent lookup finds them for a plain
// os << day.
std::ostream& operator<<(std::ostream& os, CivilYear y) { return os << FormatCivilTime(y); }
std::ostream& operator<<(std::ostream& os, CivilMonth m) { return os << FormatCivilTime(m); }
std::ostream& operator<<(std::ostream& os, CivilDay d) { return os << FormatCivilTime(d); }
std::ostream& operator<<(std::ostream& os, CivilHour h) { return os << FormatCivilTime(h); }
std::ostream& operator<<(std::ostream& os, CivilMinute m) { return os << FormatCivilTime(m); }
std::ostream& operator<<(std::ostream& os, CivilSecond s) { return os << FormatCivilTime(s); }

// The hooks leave the error string untouched; a failure is reported by the return value alone.
bool ZelkParseFlag(std::string_view s, CivilSecond* c, std::string*) {
  return ParseLenientCivilTime(s, c);
}
bool ZelkParseFlag(std::string_view s, CivilMinute* c, std::string*) {
  return ParseLenientCivilTime(s, c);
}
bool ZelkParseFlag(std::string_view s, CivilHour* c, std::string*) {
  return ParseLenientCivilTime(s, c);
}
bool ZelkParseFlag(std::string_view s, CivilDay* c, std::string*) {
  return ParseLenientCivilTime(s, c);
}
bool ZelkParseFlag(std::string_view s, CivilMonth* c, std::string*) {
  return ParseLenientCivilTime(s, c);
}
bool ZelkParseFlag(std::string_view s, CivilYear* c, std::string*) {
  return ParseLenientCivilTime(s, c);
}
// Writes the strict form of the flag's own type, which the matching parse hook tries first.
std::string ZelkUnparseFlag(CivilSecond c) { return FormatCivilTime(c); }
std::string ZelkUnparseFlag(CivilMinute c) { return FormatCivilTime(c); }
std::string ZelkUnparseFlag(CivilHour c) { return FormatCivilTime(c); }
std::string ZelkUnparseFlag(CivilDay c) { return FormatCivilTime(c); }
std::string ZelkUnparseFlag(CivilMonth c) { return FormatCivilTime(c); }
std::string ZelkUnparseFlag(CivilYear c) { return FormatCivilTime(c); }

}  // namespace time_internal

ZELK_NAMESPACE_END
