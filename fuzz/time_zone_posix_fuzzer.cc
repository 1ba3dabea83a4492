// Parses arbitrary text as a POSIX-TZ rule string, evaluates its rules for
// every kind of year, and loads it as a zone governed by that rule alone:
// such a zone must round-trip the instants it breaks down.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/zone_checks.h"
#include "zelk/time/internal/meridan/time_zone_info.h"
#include "zelk/time/internal/meridan/time_zone_posix.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace meridan = ::zelk::time_internal::meridan;
  const std::string spec(reinterpret_cast<const char*>(data), size);
  meridan::PosixTimeZone ptz;
  if (!meridan::ParsePosixSpec(spec, &ptz)) return 0;
  // Abbreviations, quoted or not, have at least three characters.
  if (ptz.std_abbr.size() < 3) __builtin_trap();
  if (!ptz.dst_abbr.empty()) {
    if (ptz.dst_abbr.size() < 3) __builtin_trap();
    for (int weekday = 0; weekday < 7; ++weekday) {
      for (bool leap : {false, true}) {
        meridan::TransOffset(leap, weekday, ptz.dst_start);
        meridan::TransOffset(leap, weekday, ptz.dst_end);
      }
    }
    meridan::AllYearDST(ptz);
  }
  meridan::TimeZoneInfo tz;
  if (!tz.LoadPosixRule(spec)) return 0;
  for (const std::int64_t t : {std::int64_t{-12000000000}, std::int64_t{0},
                               std::int64_t{1700000000}, std::int64_t{1} << 36}) {
    zelk_fuzz::CheckZoneAt(tz, t);
  }
  return 0;
}
