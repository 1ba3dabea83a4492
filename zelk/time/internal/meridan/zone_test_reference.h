// A brute-force reference for a zone's civil -> instant lookups, for tests.
//
// A civil time cs names instant t under a type of offset o exactly when
// t = cs - o (read as UTC) and BreakTime(t) reports cs with offset o.  With
// every offset of the zone given, trying each one finds all the instants cs
// names; MakeTime must then say UNIQUE for one, REPEATED for two (pre the
// earlier) and SKIPPED for none, with its instants where BreakTime puts them.
//
//   std::string why;
//   EXPECT_TRUE(meridan_test::CivilLookupAgrees(tz, {-18000, -14400}, cs, &why))
//       << why;

#ifndef ZELK_TIME_INTERNAL_MERIDAN_ZONE_TEST_REFERENCE_H_
#define ZELK_TIME_INTERNAL_MERIDAN_ZONE_TEST_REFERENCE_H_

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "zelk/time/internal/meridan/time_zone_if.h"

namespace meridan_test {

namespace meridan = ::zelk::time_internal::meridan;

inline std::int64_t UnixOf(const meridan::time_point<meridan::seconds>& tp) {
  return tp.time_since_epoch().count();
}

inline std::string CivilText(const meridan::civil_second& cs) {
  std::ostringstream ss;
  ss << cs.year() << "-" << cs.month() << "-" << cs.day() << " " << cs.hour() << ":" << cs.minute()
     << ":" << cs.second();
  return ss.str();
}

// The instants, in increasing order, that BreakTime maps to cs, for civil
// times whose instants are within 2^62 seconds of the epoch.
inline std::vector<std::int64_t> InstantsNaming(const meridan::TimeZoneIf& tz,
                                                const std::vector<std::int32_t>& offsets,
                                                const meridan::civil_second& cs) {
  const std::int64_t local = cs - meridan::civil_second();
  std::vector<std::int64_t> found;
  for (const std::int32_t o : offsets) {
    const std::int64_t t = local - o;
    const auto al = tz.BreakTime(meridan::FromUnixSeconds(t));
    if (al.cs == cs && al.offset == o) found.push_back(t);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// True when MakeTime(cs) agrees with the brute-force answer; otherwise
// false with the difference in *why.
inline bool CivilLookupAgrees(const meridan::TimeZoneIf& tz,
                              const std::vector<std::int32_t>& offsets,
                              const meridan::civil_second& cs, std::string* why) {
  using meridan::time_zone;
  const std::vector<std::int64_t> want = InstantsNaming(tz, offsets, cs);
  const time_zone::civil_lookup cl = tz.MakeTime(cs);
  std::ostringstream ss;
  ss << CivilText(cs) << ": kind " << cl.kind << " pre " << UnixOf(cl.pre) << " trans "
     << UnixOf(cl.trans) << " post " << UnixOf(cl.post) << "; instants naming it:";
  for (const std::int64_t t : want) ss << " " << t;
  *why = ss.str();
  switch (want.size()) {
    case 0: {
      if (cl.kind != time_zone::civil_lookup::SKIPPED) return false;
      // The gap lies just before trans, and pre/post read cs with the
      // offsets in force before and from it.
      const std::int64_t trans = UnixOf(cl.trans);
      const auto before = tz.BreakTime(meridan::FromUnixSeconds(trans - 1));
      const auto after = tz.BreakTime(cl.trans);
      return before.cs < cs && cs < after.cs &&
             UnixOf(cl.pre) == (cs - meridan::civil_second()) - before.offset &&
             UnixOf(cl.post) == (cs - meridan::civil_second()) - after.offset;
    }
    case 1:
      return cl.kind == time_zone::civil_lookup::UNIQUE && UnixOf(cl.pre) == want[0] &&
             UnixOf(cl.post) == want[0] && UnixOf(cl.trans) == want[0];
    case 2:
      return cl.kind == time_zone::civil_lookup::REPEATED && UnixOf(cl.pre) == want[0] &&
             UnixOf(cl.post) == want[1] && want[0] < UnixOf(cl.trans) &&
             UnixOf(cl.trans) <= want[1];
    default:  // a civil time named three times: a zone no load may accept
      return false;
  }
}

// The civil time of an instant names that instant again.
inline bool RoundTrips(const meridan::TimeZoneIf& tz, std::int64_t t, std::string* why) {
  using meridan::time_zone;
  const auto al = tz.BreakTime(meridan::FromUnixSeconds(t));
  const time_zone::civil_lookup cl = tz.MakeTime(al.cs);
  std::ostringstream ss;
  ss << t << " -> " << CivilText(al.cs) << " -> kind " << cl.kind << " pre " << UnixOf(cl.pre)
     << " post " << UnixOf(cl.post);
  *why = ss.str();
  return cl.kind != time_zone::civil_lookup::SKIPPED &&
         (UnixOf(cl.pre) == t || UnixOf(cl.post) == t);
}

}  // namespace meridan_test

#endif  // ZELK_TIME_INTERNAL_MERIDAN_ZONE_TEST_REFERENCE_H_
