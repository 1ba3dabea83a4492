// The C-library zone.
//
// mktime is asked twice, with tm_isdst 0 and 1.  glibc does not fail a
// request whose daylight flag is wrong for the date: it moves the result by
// the daylight difference.  So a result is kept only when localtime_r reads
// it back as the requested civil time; two kept results that differ mean
// the time is repeated, none means it falls in a gap.

#include "zelk/time/internal/meridan/time_zone_libc.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {
namespace {

using Limits = std::numeric_limits<std::int_fast64_t>;

bool InTimeT(std::int_fast64_t t) {
  return t >= std::numeric_limits<std::time_t>::min() &&
         t <= std::numeric_limits<std::time_t>::max();
}

std::tm* LocalOrUtc(bool local, std::time_t t, std::tm* tm) {
  return local ? localtime_r(&t, tm) : gmtime_r(&t, tm);
}

long GmtOffset(const std::tm& tm) { return tm.tm_gmtoff; }

bool SameFields(const std::tm& tm, const civil_second& cs) {
  return tm.tm_year + year_t{1900} == cs.year() && tm.tm_mon + 1 == cs.month() &&
         tm.tm_mday == cs.day() && tm.tm_hour == cs.hour() && tm.tm_min == cs.minute() &&
         tm.tm_sec == cs.second();
}

// mktime of cs with the given daylight flag; raw is the result as mktime
// gave it (or false when mktime failed), exact whether it reads back as cs.
struct MkTimeResult {
  bool ok;
  bool exact;
  std::time_t t;
};

MkTimeResult MkTime(const civil_second& cs, int is_dst) {
  std::tm tm = {};
  tm.tm_year = static_cast<int>(cs.year() - 1900);
  tm.tm_mon = cs.month() - 1;
  tm.tm_mday = cs.day();
  tm.tm_hour = cs.hour();
  tm.tm_min = cs.minute();
  tm.tm_sec = cs.second();
  tm.tm_isdst = is_dst;
  const std::time_t t = std::mktime(&tm);
  std::tm back = {};
  const bool readable = localtime_r(&t, &back) != nullptr;
  if (t == static_cast<std::time_t>(-1) && !(readable && SameFields(back, cs))) {
    return {false, false, t};  // a real failure, not 1969-12-31T23:59:59 UTC
  }
  return {true, readable && SameFields(back, cs), t};
}

// The least instant in (lo, hi] whose offset is that of hi.
std::time_t FindTransition(std::time_t lo, std::time_t hi) {
  std::tm tm = {};
  if (localtime_r(&hi, &tm) == nullptr) return hi;
  const long hi_offset = GmtOffset(tm);
  while (hi - lo > 1) {
    const std::time_t mid = lo + (hi - lo) / 2;
    if (localtime_r(&mid, &tm) == nullptr) {
      // Cannot bisect: scan upwards for the first instant with hi's offset.
      for (std::time_t t = lo + 1; t < hi; ++t) {
        if (localtime_r(&t, &tm) != nullptr && GmtOffset(tm) == hi_offset) {
          return t;
        }
      }
      return hi;
    }
    if (GmtOffset(tm) == hi_offset) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

time_zone::civil_lookup Unique(std::int_fast64_t t) {
  time_zone::civil_lookup cl;
  cl.kind = time_zone::civil_lookup::UNIQUE;
  cl.pre = cl.trans = cl.post = FromUnixSeconds(t);
  return cl;
}

}  // namespace

std::unique_ptr<TimeZoneLibC> TimeZoneLibC::Make(const std::string& name) {
  // Any other name would silently be UTC: a failed load reported as success.
  if (name != "localtime" && name != "UTC") return nullptr;
  return std::unique_ptr<TimeZoneLibC>(new TimeZoneLibC(name));
}

TimeZoneLibC::TimeZoneLibC(const std::string& name) : local_(name == "localtime") {}

time_zone::absolute_lookup TimeZoneLibC::BreakTime(const time_point<seconds>& tp) const {
  time_zone::absolute_lookup al;
  al.offset = 0;
  al.is_dst = false;
  al.abbr = "-00";
  const std::int_fast64_t s = ToUnixSeconds(tp);
  if (!InTimeT(s)) {
    al.cs = s < 0 ? civil_second::min() : civil_second::max();
    return al;
  }
  std::tm tm;
  if (LocalOrUtc(local_, static_cast<std::time_t>(s), &tm) == nullptr) {
    al.cs = s < 0 ? civil_second::min() : civil_second::max();
    return al;
  }
  al.cs = civil_second(tm.tm_year + year_t{1900}, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec);
  al.offset = static_cast<int>(GmtOffset(tm));
  al.abbr = local_ ? tm.tm_zone : "UTC";
  if (al.abbr == nullptr) al.abbr = "";
  al.is_dst = tm.tm_isdst > 0;
  return al;
}

time_zone::civil_lookup TimeZoneLibC::MakeTime(const civil_second& cs) const {
  if (!local_) {
    // UTC: civil seconds minus the epoch, saturated at the instant limits.
    const civil_second epoch;
    if (cs > epoch + Limits::max()) return Unique(Limits::max());
    if (cs < epoch + Limits::min()) return Unique(Limits::min());
    return Unique(cs - epoch);
  }

  // tm_year counts from 1900 (compared so that nothing overflows).
  if (cs.year() > year_t{INT_MAX} + 1900) return Unique(Limits::max());
  if (cs.year() < year_t{INT_MIN} + 1900) return Unique(Limits::min());

  const MkTimeResult std_result = MkTime(cs, 0);
  const MkTimeResult dst_result = MkTime(cs, 1);
  if (!std_result.ok || !dst_result.ok) {
    if (std_result.ok) return Unique(std_result.t);
    if (dst_result.ok) return Unique(dst_result.t);
    return Unique(cs < civil_second() ? Limits::min() : Limits::max());
  }
  if (std_result.exact != dst_result.exact) {
    return Unique(std_result.exact ? std_result.t : dst_result.t);
  }
  if (std_result.t == dst_result.t) return Unique(std_result.t);

  // Both read back (repeated) or neither does (skipped).
  const std::time_t earlier = std::min(std_result.t, dst_result.t);
  const std::time_t later = std::max(std_result.t, dst_result.t);
  std::tm tm_earlier = {};
  std::tm tm_later = {};
  if (localtime_r(&earlier, &tm_earlier) == nullptr || localtime_r(&later, &tm_later) == nullptr) {
    return Unique(std_result.t);
  }
  time_zone::civil_lookup cl;
  cl.trans = FromUnixSeconds(FindTransition(earlier, later));
  if (GmtOffset(tm_earlier) < GmtOffset(tm_later)) {
    cl.kind = time_zone::civil_lookup::SKIPPED;
    cl.pre = FromUnixSeconds(later);
    cl.post = FromUnixSeconds(earlier);
  } else {
    cl.kind = time_zone::civil_lookup::REPEATED;
    cl.pre = FromUnixSeconds(earlier);
    cl.post = FromUnixSeconds(later);
  }
  return cl;
}

bool TimeZoneLibC::NextTransition(const time_point<seconds>&, time_zone::civil_transition*) const {
  return false;
}

bool TimeZoneLibC::PrevTransition(const time_point<seconds>&, time_zone::civil_transition*) const {
  return false;
}

std::string TimeZoneLibC::Version() const { return std::string(); }

std::string TimeZoneLibC::Description() const { return local_ ? "localtime" : "UTC"; }

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END
