// Civil times: a reading of the calendar and clock with no zone attached,
// at six granularities (CivilSecond ... CivilYear), and their text forms.
//
//   zelk::CivilDay d(2016, 2, 30);             // normalised: 2016-03-01
//   d += 365;                                  // day arithmetic
//   zelk::CivilSecond s = d;                   // finer: implicit, 00:00:00
//   zelk::CivilMonth m(s);                     // coarser: explicit, aligns
//   zelk::Weekday wd = zelk::GetWeekday(d);
//   std::string text = zelk::FormatCivilTime(s);   // "2017-03-01T00:00:00"
//   zelk::CivilDay parsed;
//   zelk::ParseCivilTime("2015-01-02", &parsed);
//   zelk::ParseLenientCivilTime("2015-01-02T03:04", &parsed);  // any form
//
//   zelk::CivilSecond cs = zelk::ToCivilSecond(zelk::Now(), tz);
//   zelk::Time t = zelk::FromCivil(cs, tz);
//
// Years are 64-bit; fields out of range carry into the next larger one
// (31 April is 1 May).  Text forms are ISO 8601 prefixes of
// YYYY-MM-DDThh:mm:ss with the year unpadded ("-5", "123456789012").

#ifndef ZELK_TIME_CIVIL_TIME_H_
#define ZELK_TIME_CIVIL_TIME_H_

#include <ostream>
#include <string>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/time/internal/meridan/civil_time.h"
#include "zelk/time/time_zone.h"

ZELK_NAMESPACE_BEGIN

using CivilDiff = time_internal::meridan::diff_t;
using CivilYearT = time_internal::meridan::year_t;

using Weekday = time_internal::meridan::weekday;

inline Weekday GetWeekday(CivilSecond cs) {
  return time_internal::meridan::get_weekday(time_internal::meridan::civil_second(cs));
}
inline CivilDay NextWeekday(CivilDay cd, Weekday wd) {
  return CivilDay(time_internal::meridan::next_weekday(time_internal::meridan::civil_day(cd), wd));
}
inline CivilDay PrevWeekday(CivilDay cd, Weekday wd) {
  return CivilDay(time_internal::meridan::prev_weekday(time_internal::meridan::civil_day(cd), wd));
}
// Day of the year, 1-366.
inline int GetYearDay(CivilSecond cs) {
  return time_internal::meridan::get_yearday(time_internal::meridan::civil_second(cs));
}

// The text of a civil time: 2015-01-02T03:04:05, 2015-01-02T03:04,
// 2015-01-02T03, 2015-01-02, 2015-01, 2015.
std::string FormatCivilTime(CivilSecond c);
std::string FormatCivilTime(CivilMinute c);
std::string FormatCivilTime(CivilHour c);
std::string FormatCivilTime(CivilDay c);
std::string FormatCivilTime(CivilMonth c);
std::string FormatCivilTime(CivilYear c);

// Parses exactly the form FormatCivilTime writes for the type; false (and
// *c untouched) otherwise, and for a date that does not exist (2015-02-29).
bool ParseCivilTime(std::string_view s, CivilSecond* c);
bool ParseCivilTime(std::string_view s, CivilMinute* c);
bool ParseCivilTime(std::string_view s, CivilHour* c);
bool ParseCivilTime(std::string_view s, CivilDay* c);
bool ParseCivilTime(std::string_view s, CivilMonth* c);
bool ParseCivilTime(std::string_view s, CivilYear* c);

// Parses any of the six forms and converts it to the requested type (finer
// text is truncated, coarser text extended with minimum fields).
bool ParseLenientCivilTime(std::string_view s, CivilSecond* c);
bool ParseLenientCivilTime(std::string_view s, CivilMinute* c);
bool ParseLenientCivilTime(std::string_view s, CivilHour* c);
bool ParseLenientCivilTime(std::string_view s, CivilDay* c);
bool ParseLenientCivilTime(std::string_view s, CivilMonth* c);
bool ParseLenientCivilTime(std::string_view s, CivilYear* c);

namespace time_internal {
// Stream output writes FormatCivilTime.
std::ostream& operator<<(std::ostream& os, CivilYear y);
std::ostream& operator<<(std::ostream& os, CivilMonth m);
std::ostream& operator<<(std::ostream& os, CivilDay d);
std::ostream& operator<<(std::ostream& os, CivilHour h);
std::ostream& operator<<(std::ostream& os, CivilMinute m);
std::ostream& operator<<(std::ostream& os, CivilSecond s);

// Command-line flag hooks: any civil-time form is accepted.
bool ZelkParseFlag(std::string_view s, CivilSecond* c, std::string* error);
bool ZelkParseFlag(std::string_view s, CivilMinute* c, std::string* error);
bool ZelkParseFlag(std::string_view s, CivilHour* c, std::string* error);
bool ZelkParseFlag(std::string_view s, CivilDay* c, std::string* error);
bool ZelkParseFlag(std::string_view s, CivilMonth* c, std::string* error);
bool ZelkParseFlag(std::string_view s, CivilYear* c, std::string* error);
std::string ZelkUnparseFlag(CivilSecond c);
std::string ZelkUnparseFlag(CivilMinute c);
std::string ZelkUnparseFlag(CivilHour c);
std::string ZelkUnparseFlag(CivilDay c);
std::string ZelkUnparseFlag(CivilMonth c);
std::string ZelkUnparseFlag(CivilYear c);
}  // namespace time_internal

ZELK_NAMESPACE_END

#endif  // ZELK_TIME_CIVIL_TIME_H_
