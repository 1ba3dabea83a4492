// What every loaded zone must answer consistently at an instant, whatever it
// was loaded from (TZif bytes, a POSIX-TZ rule alone).  A failed check traps.
//
//   meridan::TimeZoneInfo tz;
//   if (tz.Load(&source)) CheckZoneAt(tz, 1700000000);

#ifndef ZELK_FUZZ_ZONE_CHECKS_H_
#define ZELK_FUZZ_ZONE_CHECKS_H_

#include <cstdint>

#include "zelk/time/internal/meridan/time_zone_info.h"

namespace zelk_fuzz {

namespace meridan = ::zelk::time_internal::meridan;

inline meridan::time_point<meridan::seconds> At(std::int64_t t) {
  return meridan::time_point<meridan::seconds>(meridan::seconds(t));
}

inline void CheckZoneAt(const meridan::TimeZoneInfo& tz, std::int64_t t) {
  const auto al = tz.BreakTime(At(t));
  if (al.abbr == nullptr) __builtin_trap();
  // The civil time of an instant names that instant again.
  const auto cl = tz.MakeTime(al.cs);
  if (cl.kind == meridan::time_zone::civil_lookup::SKIPPED) __builtin_trap();
  if (cl.pre != At(t) && cl.post != At(t)) __builtin_trap();
  // Both instants a repeated civil time names break down to it (away from
  // the extremes, where lookups clamp).
  if (t > -(std::int64_t{1} << 61) && t < (std::int64_t{1} << 61) &&
      (tz.BreakTime(cl.pre).cs != al.cs || tz.BreakTime(cl.post).cs != al.cs)) {
    __builtin_trap();
  }
  // The next change comes after the instant: everything up to it keeps
  // the instant's offset, so the civil time just before it is later than
  // al.cs.  The last change came at or before it.  The first second of
  // the new local time and the last of the old one both exist.
  meridan::time_zone::civil_transition tr;
  if (tz.NextTransition(At(t), &tr)) {
    if (!(al.cs < tr.from)) __builtin_trap();
    if (tz.MakeTime(tr.to).kind == meridan::time_zone::civil_lookup::SKIPPED ||
        tz.MakeTime(tr.from - 1).kind == meridan::time_zone::civil_lookup::SKIPPED) {
      __builtin_trap();
    }
  }
  if (tz.PrevTransition(At(t), &tr)) {
    if (!(tr.to <= al.cs)) __builtin_trap();
  }
}

}  // namespace zelk_fuzz

#endif  // ZELK_FUZZ_ZONE_CHECKS_H_
