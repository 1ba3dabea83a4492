// The shared, immutable state behind a time_zone handle, and the process-wide
// cache of loaded zones.

#ifndef ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_IMPL_H_
#define ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_IMPL_H_

#include <memory>
#include <string>

#include "zelk/base/config.h"
#include "zelk/time/internal/meridan/civil_time.h"
#include "zelk/time/internal/meridan/time_zone.h"
#include "zelk/time/internal/meridan/time_zone_if.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

class time_zone::Impl {
 public:
  // The UTC zone.
  static time_zone UTC();

  // Loads (or finds in the cache) the named zone.  False, with *tz UTC,
  // when it cannot be loaded; failures are cached too.
  static bool LoadTimeZone(const std::string& name, time_zone* tz);

  // Forgets the cache (handles in use stay valid), so that later loads
  // read the data again.  For tests.
  static void ClearTimeZoneMapTestOnly();

  const std::string& Name() const { return name_; }

  time_zone::absolute_lookup BreakTime(const time_point<seconds>& tp) const {
    return zone_->BreakTime(tp);
  }
  time_zone::civil_lookup MakeTime(const civil_second& cs) const { return zone_->MakeTime(cs); }
  bool NextTransition(const time_point<seconds>& tp, time_zone::civil_transition* trans) const {
    return zone_->NextTransition(tp, trans);
  }
  bool PrevTransition(const time_point<seconds>& tp, time_zone::civil_transition* trans) const {
    return zone_->PrevTransition(tp, trans);
  }
  std::string Version() const { return zone_->Version(); }
  std::string Description() const { return zone_->Description(); }

 private:
  friend class time_zone;
  explicit Impl(const std::string& name);
  static const Impl* UTCImpl();

  const std::string name_;
  std::unique_ptr<TimeZoneIf> zone_;
};

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_IMPL_H_
