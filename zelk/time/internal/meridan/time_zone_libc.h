// A zone that asks the C library (localtime_r, gmtime_r, mktime) instead of
// reading zone data: "libc:localtime" is the C library's local zone and
// "libc:UTC" is UTC; no other "libc:" name loads.

#ifndef ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_LIBC_H_
#define ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_LIBC_H_

#include <memory>
#include <string>

#include "zelk/base/config.h"
#include "zelk/time/internal/meridan/time_zone_if.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

class TimeZoneLibC : public TimeZoneIf {
 public:
  // name is what follows "libc:": "localtime" or "UTC", else null.
  static std::unique_ptr<TimeZoneLibC> Make(const std::string& name);

  time_zone::absolute_lookup BreakTime(const time_point<seconds>& tp) const override;
  time_zone::civil_lookup MakeTime(const civil_second& cs) const override;
  bool NextTransition(const time_point<seconds>& tp,
                      time_zone::civil_transition* trans) const override;
  bool PrevTransition(const time_point<seconds>& tp,
                      time_zone::civil_transition* trans) const override;
  std::string Version() const override;
  std::string Description() const override;

 private:
  explicit TimeZoneLibC(const std::string& name);
  const bool local_;  // localtime or UTC
};

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_LIBC_H_
