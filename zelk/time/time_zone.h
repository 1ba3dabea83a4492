// TimeZone: the time-zone handle for Time values, and time text.
//
//   zelk::TimeZone nyc;
//   if (!zelk::LoadTimeZone("America/New_York", &nyc)) { ... nyc is UTC ... }
//   zelk::TimeZone::CivilInfo ci = nyc.At(zelk::Now());
//   // ci.cs (CivilSecond), ci.subsecond, ci.offset, ci.is_dst, ci.zone_abbr
//   zelk::TimeZone::TimeInfo ti = nyc.At(zelk::CivilSecond(2024, 3, 10, 2, 30, 0));
//   // ti.kind == SKIPPED: ti.pre, ti.trans, ti.post
//
//   std::string s = zelk::FormatTime(zelk::RFC3339_full, t, nyc);
//   zelk::Time back;
//   std::string err;
//   if (!zelk::ParseTime(zelk::RFC3339_full, s, &back, &err)) { ... err ... }
//
// Patterns are strftime's, with the extensions listed in
// zelk/time/internal/meridan/time_zone_format.h (%Ez, %E*S, %E4Y, ...).  The
// infinities print and parse as "infinite-future" and "infinite-past".
// Handles are cheap to copy and safe to use from any thread.

#ifndef ZELK_TIME_TIME_ZONE_H_
#define ZELK_TIME_TIME_ZONE_H_

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/time/duration.h"
#include "zelk/time/internal/meridan/civil_time.h"
#include "zelk/time/internal/meridan/time_zone.h"
#include "zelk/time/time.h"

ZELK_NAMESPACE_BEGIN

// The front end's civil-time tags derive from the engine's, so conversions
// between granularities keep working and the engine's algorithms apply.
namespace time_internal {
struct year_tag : meridan::detail::year_tag {};
struct month_tag : year_tag, meridan::detail::month_tag {};
struct day_tag : month_tag, meridan::detail::day_tag {};
struct hour_tag : day_tag, meridan::detail::hour_tag {};
struct minute_tag : hour_tag, meridan::detail::minute_tag {};
struct second_tag : minute_tag, meridan::detail::second_tag {};
}  // namespace time_internal

using CivilSecond = time_internal::meridan::detail::civil_time<time_internal::second_tag>;
using CivilMinute = time_internal::meridan::detail::civil_time<time_internal::minute_tag>;
using CivilHour = time_internal::meridan::detail::civil_time<time_internal::hour_tag>;
using CivilDay = time_internal::meridan::detail::civil_time<time_internal::day_tag>;
using CivilMonth = time_internal::meridan::detail::civil_time<time_internal::month_tag>;
using CivilYear = time_internal::meridan::detail::civil_time<time_internal::year_tag>;

class TimeZone {
 public:
  explicit TimeZone(time_internal::meridan::time_zone tz) : tz_(tz) {}
  TimeZone() = default;  // UTC
  TimeZone(const TimeZone&) = default;
  TimeZone& operator=(const TimeZone&) = default;

  explicit operator time_internal::meridan::time_zone() const { return tz_; }

  std::string name() const { return tz_.name(); }

  // The civil reading of an instant.
  struct CivilInfo {
    CivilSecond cs;
    Duration subsecond;
    int offset;  // seconds east of UTC
    bool is_dst;
    const char* zone_abbr;  // lives as long as the zone
  };
  CivilInfo At(Time t) const;

  // The instant(s) of a civil time.  UNIQUE: pre == trans == post.  SKIPPED
  // (in a gap): pre reads the time with the old offset, post with the new
  // one, trans is the transition.  REPEATED (in an overlap): pre is the
  // earlier instant, post the later, trans the transition.
  struct TimeInfo {
    enum CivilKind {
      UNIQUE,
      SKIPPED,
      REPEATED,
    } kind;
    Time pre;
    Time trans;
    Time post;
  };
  TimeInfo At(CivilSecond ct) const;

  // A change of local time: `from` is the civil time just before it plus one
  // second, `to` the civil time at it.
  struct CivilTransition {
    CivilSecond from;
    CivilSecond to;
  };
  // The first transition after t / the last one at or before t; false when
  // there is none.
  bool NextTransition(Time t, CivilTransition* trans) const;
  bool PrevTransition(Time t, CivilTransition* trans) const;

  // The zone data's version (for example "2025b"), or empty.
  std::string version() const { return tz_.version(); }
  // A short text describing the zone's data, for diagnostics.
  std::string description() const { return tz_.description(); }

  friend bool operator==(TimeZone a, TimeZone b) { return a.tz_ == b.tz_; }
  friend bool operator!=(TimeZone a, TimeZone b) { return a.tz_ != b.tz_; }

  template <typename H>
  friend H ZelkHashValue(H h, TimeZone tz) {
    return H::combine(std::move(h), tz.tz_.name());
  }

 private:
  friend bool LoadTimeZone(std::string_view name, TimeZone* tz);
  time_internal::meridan::time_zone tz_;
};

// Loads a zone by name ("UTC", "America/New_York", "localtime", a path, a
// POSIX rule, ...).  On failure *tz is UTC and the result false.
bool LoadTimeZone(std::string_view name, TimeZone* tz);

// A zone with a constant offset (seconds east of UTC); beyond +/-24 hours,
// UTC.
inline TimeZone FixedTimeZone(int seconds) {
  return TimeZone(
      time_internal::meridan::fixed_time_zone(time_internal::meridan::seconds(seconds)));
}
inline TimeZone UTCTimeZone() { return TimeZone(time_internal::meridan::utc_time_zone()); }
// The process's local zone (TZ, else the system's setting); UTC when none
// loads.
inline TimeZone LocalTimeZone() { return TimeZone(time_internal::meridan::local_time_zone()); }

// The civil second of an instant in a zone, and the instant of a civil time
// (the transition when it was skipped, else the earlier reading).
inline CivilSecond ToCivilSecond(Time t, TimeZone tz) { return tz.At(t).cs; }
inline CivilMinute ToCivilMinute(Time t, TimeZone tz) { return CivilMinute(tz.At(t).cs); }
inline CivilHour ToCivilHour(Time t, TimeZone tz) { return CivilHour(tz.At(t).cs); }
inline CivilDay ToCivilDay(Time t, TimeZone tz) { return CivilDay(tz.At(t).cs); }
inline CivilMonth ToCivilMonth(Time t, TimeZone tz) { return CivilMonth(tz.At(t).cs); }
inline CivilYear ToCivilYear(Time t, TimeZone tz) { return CivilYear(tz.At(t).cs); }
inline Time FromCivil(CivilSecond ct, TimeZone tz) {
  const TimeZone::TimeInfo ti = tz.At(ct);
  return ti.kind == TimeZone::TimeInfo::SKIPPED ? ti.trans : ti.pre;
}

// The result of ConvertDateTime (an older interface; prefer At).
struct TimeConversion {
  Time pre;
  Time trans;
  Time post;
  enum Kind {
    UNIQUE,
    SKIPPED,
    REPEATED,
  } kind;
  bool normalized;  // any of the six fields was out of range
};
TimeConversion ConvertDateTime(int64_t year, int mon, int day, int hour, int min, int sec,
                               TimeZone tz);

// The instant of a C broken-down time (tm_isdst picks the reading of a
// repeated or skipped time: 0 the later, otherwise the earlier), and back.
Time FromTM(const std::tm& tm, TimeZone tz);
std::tm ToTM(Time t, TimeZone tz);

// Common patterns.
inline constexpr char RFC3339_full[] = "%Y-%m-%d%ET%H:%M:%E*S%Ez";
inline constexpr char RFC3339_sec[] = "%Y-%m-%d%ET%H:%M:%S%Ez";
inline constexpr char RFC1123_full[] = "%a, %d %b %E4Y %H:%M:%S %z";
inline constexpr char RFC1123_no_wday[] = "%d %b %E4Y %H:%M:%S %z";

// Formats t in tz; FormatTime(t, tz) uses RFC3339_full, FormatTime(t) also
// the local zone.
std::string FormatTime(std::string_view format, Time t, TimeZone tz);
std::string FormatTime(Time t, TimeZone tz);
std::string FormatTime(Time t);

// Parses input in UTC or in tz (an offset in the text overrides the zone).
// On failure returns false, leaves *time alone and, when err is not null,
// sets *err to the reason.
bool ParseTime(std::string_view format, std::string_view input, Time* time, std::string* err);
bool ParseTime(std::string_view format, std::string_view input, TimeZone tz, Time* time,
               std::string* err);

// Command-line flag hooks: a Time is written in RFC 3339 form, in UTC.
bool ZelkParseFlag(std::string_view text, Time* t, std::string* error);
std::string ZelkUnparseFlag(Time t);

ZELK_NAMESPACE_END

#endif  // ZELK_TIME_TIME_ZONE_H_
