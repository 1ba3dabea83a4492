// The zelk-tz tool's work.  Everything here goes through the public time
// interfaces (TimeZone, FormatTime, ParseTime, civil times).
//
// A transition is found with TimeZone::NextTransition, which reports the two
// civil times around it but not its instant; the instant is recovered from
// the zone's resolution of those civil times (the transition of a skipped or
// repeated time, or the single reading of a change that moves no clock) and
// checked against both readings before it is used.

#include "cli/tz_tool.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace zelk_cli {

namespace {

using zelk::CivilSecond;
using zelk::Time;
using zelk::TimeZone;

// AsctimeText indexes this array with the integer value of GetWeekday, so the order, Monday first,
// must follow that enumeration. kMonthNames is indexed with month() - 1 because months count from
// 1.
constexpr const char* kWeekdayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

Time YearStart(int64_t year) {
  return zelk::FromCivil(CivilSecond(year, 1, 1, 0, 0, 0), zelk::UTCTimeZone());
}

// Tests the half-open range [begin, end). An empty range and an end past the string both give
// false, so callers can name the characters they need without measuring the text first.
bool AllDigits(const std::string& s, size_t begin, size_t end) {
  if (begin >= end || end > s.size()) return false;
  for (size_t i = begin; i < end; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Reads a two-digit field at s[*pos] preceded by `sep`, into [lo, hi].
bool TwoDigits(const std::string& s, size_t* pos, char sep, int lo, int hi, int* out) {
  // The bound check must come before s[*pos] is compared; AllDigits then covers the two digits. At
  // position 4 of "2024-03-10" with '-' as the separator, this reads 3 and moves *pos to 7.
  if (*pos >= s.size() || s[*pos] != sep || !AllDigits(s, *pos + 1, *pos + 3)) return false;
  *out = (s[*pos + 1] - '0') * 10 + (s[*pos + 2] - '0');
  *pos += 3;
  // The range is tested last, so a value outside it has already changed *pos and *out. ParseCivil
  // gives up at once on false and uses neither.
  return *out >= lo && *out <= hi;
}

std::string Pad(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string ReadingText(Time t, TimeZone tz) {
  const TimeZone::CivilInfo ci = tz.At(t);
  return FormatCivilIn(t, tz) + " " + FormatOffset(ci.offset) + " " + ci.zone_abbr + " " +
         (ci.is_dst ? "dst" : "std");
}

// zdump's form of a civil time: "Sun Mar 12 06:59:59 2023".
std::string AsctimeText(CivilSecond cs) {
  char buf[64];
  // The day is padded with a space and the other fields with zeros; the year is widened to match
  // PRId64.
  std::snprintf(buf, sizeof(buf), "%s %s %2d %02d:%02d:%02d %" PRId64,
                kWeekdayNames[static_cast<int>(zelk::GetWeekday(cs))], kMonthNames[cs.month() - 1],
                cs.day(), cs.hour(), cs.minute(), cs.second(), static_cast<int64_t>(cs.year()));
  return buf;
}

// A whole decimal integer in [min, max], optionally signed; nothing else.
bool ParseInteger(const std::string& text, long long min, long long max, long long* value) {
  // One sign is skipped only for the digit check. A lone sign or an empty text leaves an empty
  // range, which AllDigits refuses, so "@" fails here.
  const size_t first = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (!AllDigits(text, first, text.size())) return false;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would look like ERANGE.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v < min || v > max) return false;
  *value = v;
  return true;
}

// `from` is the civil time the old reading would have reached at the change, so the last old
// second reads from - 1. For New York on 2024-03-10 `from` is 02:00:00 and `to` 03:00:00:
// 07:00:00Z reads 03:00:00 and 06:59:59Z reads 01:59:59, so 07:00:00Z passes.
bool IsTransitionAt(TimeZone tz, Time t, const TimeZone::CivilTransition& ct) {
  return tz.At(t).cs == ct.to && tz.At(t - zelk::Seconds(1)).cs == ct.from - 1;
}

// The instant of the civil transition `ct`, the first after `after`.
bool TransitionInstant(TimeZone tz, const TimeZone::CivilTransition& ct, Time after, Time* at) {
  // Both ends are resolved because which one holds the instant depends on the change. When clocks
  // go forward `from` is skipped and its trans is the instant; when they go back `to` is repeated
  // and its trans is. When no clock moves, both are the same unique time and pre is the instant.
  const TimeZone::TimeInfo from = tz.At(ct.from);
  const TimeZone::TimeInfo to = tz.At(ct.to);
  bool found = false;
  for (Time candidate : {from.trans, from.pre, from.post, to.trans, to.pre, to.post}) {
    // `found` is tested before *at is read, since *at has no value until a candidate passes. The
    // earliest passing candidate later than `after` is kept.
    if (candidate <= after || (found && candidate >= *at)) continue;
    if (IsTransitionAt(tz, candidate, ct)) {
      *at = candidate;
      found = true;
    }
  }
  return found;
}

}  // namespace

bool ParseInstant(const std::string& text, Time* t, std::string* error) {
  if (!text.empty() && text[0] == '@') {
    const size_t dot = text.find('.');
    // For "@-1.5" the dot is at index 3, so this takes two characters, "-1".
    const std::string whole =
        text.substr(1, dot == std::string::npos ? std::string::npos : dot - 1);
    long long seconds;
    if (!ParseInteger(whole, INT64_MIN / 2, INT64_MAX / 2, &seconds)) {
      *error = "bad seconds in '" + text + "'";
      return false;
    }
    int64_t nanos = 0;
    if (dot != std::string::npos) {
      const size_t digits = text.size() - dot - 1;
      if (digits == 0 || digits > 9 || !AllDigits(text, dot + 1, text.size())) {
        *error = "bad fraction in '" + text + "' (1 to 9 digits)";
        return false;
      }
      // At most nine digits reach this call, so neither it nor the scaling below can overflow.
      // ".25" is read as 25 and multiplied by ten seven times, giving 250000000.
      nanos = std::strtoll(text.c_str() + dot + 1, nullptr, 10);
      for (size_t i = digits; i < 9; ++i) nanos *= 10;
      // The sign comes from the text, not from `seconds`, because "-0" parses to 0 and "@-0.5"
      // would otherwise land after the epoch. `whole` is not empty here: ParseInteger has refused
      // that.
      if (whole[0] == '-') nanos = -nanos;
    }
    *t = zelk::FromUnixSeconds(static_cast<int64_t>(seconds)) + zelk::Nanoseconds(nanos);
    return true;
  }
  std::string err;
  if (!zelk::ParseTime(zelk::RFC3339_full, text, t, &err)) {
    *error = "'" + text + "' is neither an RFC 3339 instant nor @SECONDS (" + err + ")";
    return false;
  }
  return true;
}

bool ParseCivil(const std::string& text, CivilSecond* cs) {
  // Indexing an empty string at 0 yields the terminating null, so empty input passes here and
  // fails the length test on the year.
  size_t pos = text[0] == '-' ? 1 : 0;
  size_t year_end = pos;
  while (year_end < text.size() && text[year_end] >= '0' && text[year_end] <= '9') ++year_end;
  // The upper limit of 12 digits keeps the strtoll below within range, so its errno is not
  // consulted. strtoll stops at the '-' after the year but accepts a leading one: "-0001-01-01"
  // gives -1.
  if (year_end - pos < 4 || year_end - pos > 12) return false;
  const int64_t year = std::strtoll(text.c_str(), nullptr, 10);
  pos = year_end;
  int month, day, hour = 0, minute = 0, second = 0;
  if (!TwoDigits(text, &pos, '-', 1, 12, &month) || !TwoDigits(text, &pos, '-', 1, 31, &day)) {
    return false;
  }
  // A text that ends after the date keeps the zero defaults and means midnight.
  if (pos < text.size()) {
    if (text[pos] != 'T' && text[pos] != ' ') return false;
    size_t field = pos + 1;
    // The hour is read by hand because TwoDigits expects one fixed separator and two are allowed
    // here.
    if (!AllDigits(text, field, field + 2)) return false;
    hour = (text[field] - '0') * 10 + (text[field + 1] - '0');
    if (hour > 23) return false;
    pos = field + 2;
    // Minutes and seconds are each optional, but whatever follows must be a complete ":dd" field.
    // "02:30" stops after the minutes, while a trailing "Z" is refused by the final position
    // check.
    if (pos < text.size() && !TwoDigits(text, &pos, ':', 0, 59, &minute)) return false;
    if (pos < text.size() && !TwoDigits(text, &pos, ':', 0, 59, &second)) return false;
    if (pos != text.size()) return false;
  }
  const CivilSecond result(year, month, day, hour, minute, second);
  // CivilSecond normalizes out-of-range fields instead of failing: 31 April becomes 1 May, whose
  // day 1 differs from 31. *cs is written only after this check.
  if (result.day() != day) return false;  // 31 April, 29 February of a common year
  *cs = result;
  return true;
}

std::string FormatOffset(int seconds) {
  // The sign is taken before dividing because offsets under an hour have a zero hour field. For
  // -2670 the magnitude splits into 0 hours, 44 minutes and 30 seconds, giving "-00:44:30".
  const char sign = seconds < 0 ? '-' : '+';
  const long magnitude = std::labs(static_cast<long>(seconds));
  char buf[32];
  if (magnitude % 60 != 0) {
    std::snprintf(buf, sizeof(buf), "%c%02ld:%02ld:%02ld", sign, magnitude / 3600,
                  magnitude / 60 % 60, magnitude % 60);
  } else {
    std::snprintf(buf, sizeof(buf), "%c%02ld:%02ld", sign, magnitude / 3600, magnitude / 60 % 60);
  }
  return buf;
}

std::string FormatCivilIn(Time t, TimeZone tz) {
  // %E*S prints as many fraction digits as the instant needs and none for a whole second.
  return zelk::FormatTime("%Y-%m-%d %H:%M:%E*S", t, tz);
}

std::string FormatUtc(Time t) {
  return zelk::FormatTime("%Y-%m-%dT%H:%M:%E*SZ", t, zelk::UTCTimeZone());
}

std::vector<std::string> ReadingLines(const std::vector<std::pair<std::string, TimeZone>>& zones,
                                      Time t) {
  // Two passes are needed: a column's width is known only once every row has been formatted.
  struct Row {
    std::string cells[5];
  };
  std::vector<Row> rows;
  size_t width[5] = {0, 0, 0, 0, 0};
  for (const auto& zone : zones) {
    const TimeZone::CivilInfo ci = zone.second.At(t);
    Row row{{zone.first, FormatCivilIn(t, zone.second), FormatOffset(ci.offset), ci.zone_abbr,
             ci.is_dst ? "dst" : "std"}};
    for (int i = 0; i < 5; ++i) width[i] = std::max(width[i], row.cells[i].size());
    rows.push_back(row);
  }
  std::vector<std::string> lines;
  for (const Row& row : rows) {
    std::string line;
    // Two spaces separate the columns, and the last gets no gap. With "America/New_York" as the
    // longest name, the first column takes 16 + 2 characters.
    for (int i = 0; i < 5; ++i) line += Pad(row.cells[i], width[i] + (i < 4 ? 2 : 0));
    lines.push_back(TrimRight(line));
  }
  return lines;
}

std::vector<std::string> CivilLines(CivilSecond cs, const std::string& name, TimeZone tz) {
  const TimeZone::TimeInfo ti = tz.At(cs);
  // The civil time is printed by way of UTC, which skips and repeats nothing, so the fields come
  // back unchanged even when `tz` has no such time.
  const std::string civil =
      FormatCivilIn(zelk::FromCivil(cs, zelk::UTCTimeZone()), zelk::UTCTimeZone());
  const auto instant = [&](const char* label, Time t) {
    return std::string(label) + FormatUtc(t) + "  @" + std::to_string(zelk::ToUnixSeconds(t)) +
           "  " + ReadingText(t, tz);
  };
  std::vector<std::string> lines;
  switch (ti.kind) {
    case TimeZone::TimeInfo::UNIQUE:
      lines.push_back(civil + " in " + name + ": unique");
      lines.push_back(instant("  at          ", ti.pre));
      break;
    // Here pre is later than post. For 02:30 on 2024-03-10 in New York the old offset -05:00 gives
    // 07:30Z and the new offset -04:00 gives 06:30Z, on either side of the 07:00Z transition.
    case TimeZone::TimeInfo::SKIPPED:
      lines.push_back(civil + " in " + name + ": skipped");
      lines.push_back(instant("  old offset  ", ti.pre));
      lines.push_back(instant("  transition  ", ti.trans));
      lines.push_back(instant("  new offset  ", ti.post));
      break;
    // For 01:30 on 2024-11-03 in New York the first reading, at -04:00, is 05:30Z and the second,
    // at -05:00, is 06:30Z; the clock goes back at 06:00Z between them.
    case TimeZone::TimeInfo::REPEATED:
      lines.push_back(civil + " in " + name + ": repeated");
      lines.push_back(instant("  earlier     ", ti.pre));
      lines.push_back(instant("  transition  ", ti.trans));
      lines.push_back(instant("  later       ", ti.post));
      break;
  }
  return lines;
}

std::vector<Transition> TransitionsIn(TimeZone tz, Time after, Time through) {
  std::vector<Transition> result;
  Time t = after;
  TimeZone::CivilTransition ct;
  while (t < through && tz.NextTransition(t, &ct)) {
    Time at;
    if (!TransitionInstant(tz, ct, t, &at)) {
      // Not expected from consistent zone data; step past it rather than loop.
      const Time next = zelk::FromCivil(ct.to, tz);
      if (next <= t) break;
      t = next;
      continue;
    }
    // Transitions arrive in increasing order, so the first one past the end finishes the search.
    if (at > through) break;
    result.push_back({at, tz.At(at - zelk::Seconds(1)), tz.At(at)});
    // Searching onward from the transition itself is enough, because NextTransition reports
    // changes strictly later than its argument.
    t = at;
  }
  return result;
}

std::vector<Transition> Transitions(TimeZone tz, int64_t from_year, int64_t to_year) {
  // Moving both bounds back one second turns the (after, through] range of TransitionsIn into one
  // that holds the first second of from_year and leaves out that of to_year.
  return TransitionsIn(tz, YearStart(from_year) - zelk::Seconds(1),
                       YearStart(to_year) - zelk::Seconds(1));
}

std::string TransitionLine(const Transition& tr) {
  // The text is built from the stored CivilInfo alone, so a Transition can be printed without its
  // zone.
  const auto reading = [](const TimeZone::CivilInfo& ci) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(ci.cs.year()),
                  ci.cs.month(), ci.cs.day(), ci.cs.hour(), ci.cs.minute(), ci.cs.second());
    return std::string(buf) + " " + FormatOffset(ci.offset) + " " + ci.zone_abbr + " " +
           (ci.is_dst ? "dst" : "std");
  };
  return FormatUtc(tr.at) + "  " + reading(tr.before) + "  ->  " + reading(tr.after);
}

std::string ZdumpLine(const std::string& name, Time t, TimeZone tz) {
  const TimeZone::CivilInfo local = tz.At(t);
  const CivilSecond utc = zelk::UTCTimeZone().At(t).cs;
  return name + "  " + AsctimeText(utc) + " UT = " + AsctimeText(local.cs) + " " + local.zone_abbr +
         " isdst=" + (local.is_dst ? "1" : "0") + " gmtoff=" + std::to_string(local.offset);
}

std::vector<std::string> ZdumpLines(const std::string& name, TimeZone tz, int64_t from_year,
                                    int64_t to_year) {
  // zdump probes the two smallest and two largest instants its time_t can
  // hold (one day apart); the C library cannot break them down.
  std::vector<std::string> lines = {name + "  -9223372036854775808 = NULL",
                                    name + "  -9223372036854689408 = NULL"};
  // zdump shows a change when the second before it is in the range and it
  // is no later than the range's end: a transition at the first second of
  // to_year is listed, one at the first second of from_year is not.
  for (const Transition& tr : TransitionsIn(tz, YearStart(from_year), YearStart(to_year))) {
    // The pair shows the last second of the old reading and then the first of the new one.
    lines.push_back(ZdumpLine(name, tr.at - zelk::Seconds(1), tz));
    lines.push_back(ZdumpLine(name, tr.at, tz));
  }
  lines.push_back(name + "  9223372036854689407 = NULL");
  lines.push_back(name + "  9223372036854775807 = NULL");
  return lines;
}

std::vector<std::string> InfoLines(const std::string& name, TimeZone tz, const std::string& source,
                                   const std::string& data_version) {
  // The engine describes TZif data as "#trans=N #types=M spec='RULE'"
  // (its table, with the years it generates from the rule); fixed zones
  // describe themselves otherwise.
  const std::string description = tz.description();
  std::string rule;
  const size_t spec = description.find("spec='");
  // The prefix must match as well as the marker, so the description of a fixed zone is not taken
  // for a rule. The 6 below is the length of "spec='".
  if (description.compare(0, 7, "#trans=") == 0 && spec != std::string::npos) {
    rule = description.substr(spec + 6);
    if (!rule.empty() && rule.back() == '\'') rule.pop_back();
  }
  std::string version = tz.version();
  // The zone's own version wins; `data_version` is only a fallback, and "(unknown)" appears when
  // both are empty.
  if (version.empty()) version = data_version;
  const size_t before_2038 = Transitions(tz, kDefaultFromYear, 2038).size();
  // A comma in the rule introduces its yearly change dates, as in "EST5EDT,M3.2.0,M11.1.0". A rule
  // without one describes a constant offset, so the count gets no "every year" suffix.
  std::vector<std::string> lines = {
      "zone:        " + name,
      "source:      " + source,
      "version:     " + (version.empty() ? std::string("(unknown)") : version),
      "rule:        " + (rule.empty() ? std::string("(none)") : rule),
      "transitions: " + std::to_string(before_2038) + " before 2038" +
          (rule.find(',') != std::string::npos ? ", then the rule's, every year" : ""),
      "engine:      " + description,
  };
  return lines;
}

}  // namespace zelk_cli
