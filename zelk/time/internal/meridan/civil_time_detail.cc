// Stream output of the civil-time types and of weekdays.

#include "zelk/time/internal/meridan/civil_time_detail.h"

#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

// Prints civil times as text such as 2024-03-05T07:08:09, ending at the type's own granularity,
// and weekdays as English names. Each civil-time operator passes Write the append function for its
// type. That function converts its argument to the next coarser type and calls that type's
// function first, so the text grows from the year outwards.
ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {
namespace detail {
namespace {

// Each type writes its coarser type's text and one more field.  The text is
// assembled first so that the caller's width and fill apply to it as a whole.
void AppendYear(std::ostringstream& ss, const civil_year& y) { ss << y.year(); }
void AppendMonth(std::ostringstream& ss, const civil_month& m) {
  AppendYear(ss, civil_year(m));
  // The width lasts for one insertion only, so each padded field sets it again: March gives "-03".
  // The year is not padded.
  ss << '-' << std::setfill('0') << std::setw(2) << m.month();
}
void AppendDay(std::ostringstream& ss, const civil_day& d) {
  AppendMonth(ss, civil_month(d));
  ss << '-' << std::setfill('0') << std::setw(2) << d.day();
}
void AppendHour(std::ostringstream& ss, const civil_hour& h) {
  AppendDay(ss, civil_day(h));
  ss << 'T' << std::setfill('0') << std::setw(2) << h.hour();
}
void AppendMinute(std::ostringstream& ss, const civil_minute& m) {
  AppendHour(ss, civil_hour(m));
  ss << ':' << std::setfill('0') << std::setw(2) << m.minute();
}
void AppendSecond(std::ostringstream& ss, const civil_second& s) {
  AppendMinute(ss, civil_minute(s));
  ss << ':' << std::setfill('0') << std::setw(2) << s.second();
}

template <typename T, typename Append>
std::ostream& Write(std::ostream& os, const T& t, Append append) {
  // A fresh stream keeps the caller's flags, such as hex, away from the digits.
  std::ostringstream ss;
  append(ss, t);
  // With a width of 12, the ten characters of 2024-03-05 get two fill characters.
  return os << ss.str();
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const civil_year& y) { return Write(os, y, AppendYear); }
std::ostream& operator<<(std::ostream& os, const civil_month& m) {
  return Write(os, m, AppendMonth);
}
std::ostream& operator<<(std::ostream& os, const civil_day& d) { return Write(os, d, AppendDay); }
std::ostream& operator<<(std::ostream& os, const civil_hour& h) { return Write(os, h, AppendHour); }
std::ostream& operator<<(std::ostream& os, const civil_minute& m) {
  return Write(os, m, AppendMinute);
}
std::ostream& operator<<(std::ostream& os, const civil_second& s) {
  return Write(os, s, AppendSecond);
}

std::ostream& operator<<(std::ostream& os, weekday wd) {
  // The order must match the enumerators of weekday, where monday is 0.
  static const char* const kNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
  const int i = static_cast<int>(wd);
  // A value cast from outside 0..6 prints "?" instead of indexing past the table.
  return os << (i >= 0 && i < 7 ? kNames[i] : "?");
}

}  // namespace detail
}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END
