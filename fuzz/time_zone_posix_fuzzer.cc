// Parses arbitrary text as a POSIX-TZ rule string and evaluates its rules
// for every kind of year.

#include <cstddef>
#include <cstdint>
#include <string>

#include "zelk/time/internal/meridan/time_zone_posix.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  namespace meridan = ::zelk::time_internal::meridan;
  const std::string spec(reinterpret_cast<const char*>(data), size);
  meridan::PosixTimeZone ptz;
  if (!meridan::ParsePosixSpec(spec, &ptz)) return 0;
  if (ptz.std_abbr.empty() && spec[0] != '<') __builtin_trap();
  if (!ptz.dst_abbr.empty()) {
    for (int weekday = 0; weekday < 7; ++weekday) {
      for (bool leap : {false, true}) {
        meridan::TransOffset(leap, weekday, ptz.dst_start);
        meridan::TransOffset(leap, weekday, ptz.dst_end);
      }
    }
    meridan::AllYearDST(ptz);
  }
  return 0;
}
