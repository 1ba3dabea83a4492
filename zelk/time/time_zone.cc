// TimeZone lookups for Time values and the older conversion records.
//
// A finite Time is whole Unix seconds (floor) plus ticks of a quarter
// nanosecond; the engine works on the whole seconds and the ticks ride along
// as the sub-second part.  The engine's instants saturate at the 64-bit
// second range: a saturated result whose civil time lies beyond the zone's
// reading of that limit is an infinity here.

#include "zelk/time/time_zone.h"

#include <climits>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "zelk/time/civil_time.h"

ZELK_NAMESPACE_BEGIN

namespace {

namespace meridan = time_internal::meridan;
using EngineSeconds = meridan::time_point<meridan::seconds>;

constexpr char kInfiniteAbbr[] = "-00";

EngineSeconds WholeSeconds(Time t) { return EngineSeconds(meridan::seconds(ToUnixSeconds(t))); }

Duration Ticks(Time t) {
  return time_internal::MakeDuration(0, time_internal::GetRepLo(time_internal::ToUnixDuration(t)));
}

Time FromEngine(const EngineSeconds& tp, const meridan::civil_second& cs,
                const meridan::time_zone& tz) {
  if (tp == EngineSeconds::max() && cs > tz.lookup(EngineSeconds::max()).cs) {
    return InfiniteFuture();
  }
  if (tp == EngineSeconds::min() && cs < tz.lookup(EngineSeconds::min()).cs) {
    return InfinitePast();
  }
  return FromUnixSeconds(tp.time_since_epoch().count());
}

int MondayBasedWeekday(const CivilSecond& cs) { return static_cast<int>(GetWeekday(cs)) + 1; }

}  // namespace

TimeZone::CivilInfo TimeZone::At(Time t) const {
  if (t == InfiniteFuture()) {
    return {CivilSecond::max(), InfiniteDuration(), 0, false, kInfiniteAbbr};
  }
  if (t == InfinitePast()) {
    return {CivilSecond::min(), -InfiniteDuration(), 0, false, kInfiniteAbbr};
  }
  const meridan::time_zone::absolute_lookup al = tz_.lookup(WholeSeconds(t));
  return {CivilSecond(al.cs), Ticks(t), al.offset, al.is_dst, al.abbr};
}

TimeZone::TimeInfo TimeZone::At(CivilSecond ct) const {
  const meridan::civil_second cs(ct);
  const meridan::time_zone::civil_lookup cl = tz_.lookup(cs);
  TimeInfo ti;
  switch (cl.kind) {
    case meridan::time_zone::civil_lookup::UNIQUE:
      ti.kind = TimeInfo::UNIQUE;
      break;
    case meridan::time_zone::civil_lookup::SKIPPED:
      ti.kind = TimeInfo::SKIPPED;
      break;
    case meridan::time_zone::civil_lookup::REPEATED:
      ti.kind = TimeInfo::REPEATED;
      break;
  }
  ti.pre = FromEngine(cl.pre, cs, tz_);
  ti.trans = FromEngine(cl.trans, cs, tz_);
  ti.post = FromEngine(cl.post, cs, tz_);
  return ti;
}

bool TimeZone::NextTransition(Time t, CivilTransition* trans) const {
  meridan::time_zone::civil_transition ct;
  if (!tz_.next_transition(WholeSeconds(t), &ct)) return false;
  trans->from = CivilSecond(ct.from);
  trans->to = CivilSecond(ct.to);
  return true;
}

bool TimeZone::PrevTransition(Time t, CivilTransition* trans) const {
  // The engine finds transitions strictly before a whole second: a Time
  // past a transition by a fraction of a second must still see it, so the
  // seconds round up.
  EngineSeconds tp = WholeSeconds(t);
  if (Ticks(t) != ZeroDuration() && t != InfiniteFuture() && tp != EngineSeconds::max()) {
    tp += meridan::seconds(1);
  }
  meridan::time_zone::civil_transition ct;
  if (!tz_.prev_transition(tp, &ct)) return false;
  trans->from = CivilSecond(ct.from);
  trans->to = CivilSecond(ct.to);
  return true;
}

bool LoadTimeZone(std::string_view name, TimeZone* tz) {
  if (name == "localtime") {
    *tz = LocalTimeZone();
    return true;
  }
  meridan::time_zone engine;
  const bool loaded = meridan::load_time_zone(std::string(name), &engine);
  *tz = TimeZone(engine);  // UTC on failure
  return loaded;
}

Time::Breakdown Time::In(TimeZone tz) const {
  Breakdown bd;
  if (*this == InfiniteFuture()) {
    bd = {std::numeric_limits<int64_t>::max(),
          12,
          31,
          23,
          59,
          59,
          InfiniteDuration(),
          4,
          365,
          0,
          false,
          kInfiniteAbbr};
    return bd;
  }
  if (*this == InfinitePast()) {
    bd = {std::numeric_limits<int64_t>::min(),
          1,
          1,
          0,
          0,
          0,
          -InfiniteDuration(),
          7,
          1,
          0,
          false,
          kInfiniteAbbr};
    return bd;
  }
  const TimeZone::CivilInfo ci = tz.At(*this);
  bd.year = ci.cs.year();
  bd.month = ci.cs.month();
  bd.day = ci.cs.day();
  bd.hour = ci.cs.hour();
  bd.minute = ci.cs.minute();
  bd.second = ci.cs.second();
  bd.subsecond = ci.subsecond;
  bd.weekday = MondayBasedWeekday(ci.cs);
  bd.yearday = GetYearDay(ci.cs);
  bd.offset = ci.offset;
  bd.is_dst = ci.is_dst;
  bd.zone_abbr = ci.zone_abbr;
  return bd;
}

TimeConversion ConvertDateTime(int64_t year, int mon, int day, int hour, int min, int sec,
                               TimeZone tz) {
  // Years this far out are beyond every Time; the civil arithmetic below
  // would still be exact, but the instants saturate anyway.
  constexpr int64_t kMaxYear = 300000000000;
  TimeConversion tc;
  if (year > kMaxYear || year < -kMaxYear) {
    const Time limit = year > 0 ? InfiniteFuture() : InfinitePast();
    tc.pre = tc.trans = tc.post = limit;
    tc.kind = TimeConversion::UNIQUE;
    tc.normalized = true;
    return tc;
  }
  const CivilSecond cs(year, mon, day, hour, min, sec);
  const TimeZone::TimeInfo ti = tz.At(cs);
  tc.pre = ti.pre;
  tc.trans = ti.trans;
  tc.post = ti.post;
  switch (ti.kind) {
    case TimeZone::TimeInfo::UNIQUE:
      tc.kind = TimeConversion::UNIQUE;
      break;
    case TimeZone::TimeInfo::SKIPPED:
      tc.kind = TimeConversion::SKIPPED;
      break;
    case TimeZone::TimeInfo::REPEATED:
      tc.kind = TimeConversion::REPEATED;
      break;
  }
  tc.normalized = cs.year() != year || cs.month() != mon || cs.day() != day || cs.hour() != hour ||
                  cs.minute() != min || cs.second() != sec;
  return tc;
}

Time FromTM(const std::tm& tm, TimeZone tz) {
  // tm_year + 1900 can pass INT_MAX: the year is 64-bit.
  int64_t year = static_cast<int64_t>(tm.tm_year) + 1900;
  int64_t month = tm.tm_mon;
  if (month == std::numeric_limits<int>::max()) {
    month -= 12;
    year += 1;
  }
  const CivilSecond cs(year, month + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  const TimeZone::TimeInfo ti = tz.At(cs);
  return tm.tm_isdst == 0 ? ti.post : ti.pre;
}

std::tm ToTM(Time t, TimeZone tz) {
  std::tm tm{};
  const TimeZone::CivilInfo ci = tz.At(t);
  const CivilSecond& cs = ci.cs;
  tm.tm_sec = cs.second();
  tm.tm_min = cs.minute();
  tm.tm_hour = cs.hour();
  tm.tm_mday = cs.day();
  tm.tm_mon = cs.month() - 1;
  if (cs.year() < std::numeric_limits<int>::min() + 1900) {
    tm.tm_year = std::numeric_limits<int>::min();
  } else if (cs.year() > std::numeric_limits<int>::max()) {
    tm.tm_year = std::numeric_limits<int>::max() - 1900;
  } else {
    tm.tm_year = static_cast<int>(cs.year() - 1900);
  }
  tm.tm_wday = MondayBasedWeekday(cs) % 7;  // Sunday = 0
  tm.tm_yday = GetYearDay(cs) - 1;
  tm.tm_isdst = ci.is_dst ? 1 : 0;
  return tm;
}

ZELK_NAMESPACE_END
