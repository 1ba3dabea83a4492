// The interface every zone implementation provides to the time_zone handle:
// the zone-data engine (TimeZoneInfo) and the C-library zone (TimeZoneLibC).

#ifndef ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_IF_H_
#define ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_IF_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "zelk/base/config.h"
#include "zelk/time/internal/meridan/civil_time.h"
#include "zelk/time/internal/meridan/time_zone.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

class TimeZoneIf {
 public:
  // UTC; never fails.
  static std::unique_ptr<TimeZoneIf> UTC();
  // "libc:" names give the C-library zone, all others zone data; null when
  // the zone cannot be loaded.
  static std::unique_ptr<TimeZoneIf> Make(const std::string& name);

  TimeZoneIf(const TimeZoneIf&) = delete;
  TimeZoneIf& operator=(const TimeZoneIf&) = delete;
  virtual ~TimeZoneIf();

  virtual time_zone::absolute_lookup BreakTime(const time_point<seconds>& tp) const = 0;
  virtual time_zone::civil_lookup MakeTime(const civil_second& cs) const = 0;
  virtual bool NextTransition(const time_point<seconds>& tp,
                              time_zone::civil_transition* trans) const = 0;
  virtual bool PrevTransition(const time_point<seconds>& tp,
                              time_zone::civil_transition* trans) const = 0;
  virtual std::string Version() const = 0;
  virtual std::string Description() const = 0;

 protected:
  TimeZoneIf() = default;
};

// Conversions between Unix seconds and time_point<seconds>.
inline std::int_fast64_t ToUnixSeconds(const time_point<seconds>& tp) {
  return tp.time_since_epoch().count();
}
inline time_point<seconds> FromUnixSeconds(std::int_fast64_t t) {
  return time_point<seconds>(seconds(t));
}

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_IF_H_
