// The time_zone handle, its factories and the local-zone rules.

#include <cstdlib>
#include <string>

#include "zelk/time/internal/meridan/android_system_property.h"
#include "zelk/time/internal/meridan/time_zone.h"
#include "zelk/time/internal/meridan/time_zone_fixed.h"
#include "zelk/time/internal/meridan/time_zone_impl.h"

// Forwards each query on a handle to the implementation behind it, with UTC in place of a null
// one. Apart from UTC itself, handles are made by reducing a request to a zone name and loading
// that, so fixed offsets and the local zone pass through the same loader as named zones.
ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

std::string time_zone::name() const { return effective_impl().Name(); }

time_zone::absolute_lookup time_zone::lookup(const time_point<seconds>& tp) const {
  return effective_impl().BreakTime(tp);
}

time_zone::civil_lookup time_zone::lookup(const civil_second& cs) const {
  return effective_impl().MakeTime(cs);
}

bool time_zone::next_transition(const time_point<seconds>& tp, civil_transition* trans) const {
  return effective_impl().NextTransition(tp, trans);
}

bool time_zone::prev_transition(const time_point<seconds>& tp, civil_transition* trans) const {
  return effective_impl().PrevTransition(tp, trans);
}

std::string time_zone::version() const { return effective_impl().Version(); }

std::string time_zone::description() const { return effective_impl().Description(); }

const time_zone::Impl& time_zone::effective_impl() const {
  if (impl_ == nullptr) return *time_zone::Impl::UTC().impl_;
  return *impl_;
}

bool load_time_zone(const std::string& name, time_zone* tz) {
  return time_zone::Impl::LoadTimeZone(name, tz);
}

time_zone utc_time_zone() { return time_zone::Impl::UTC(); }

time_zone fixed_time_zone(const seconds& offset) {
  time_zone tz;
  // An offset beyond 24 hours gets the name UTC, so 90000 seconds (25 hours) gives the UTC zone
  // and no error.
  load_time_zone(FixedOffsetToName(offset), &tz);
  return tz;
}

time_zone local_time_zone() {
  // Later sources win: the property replaces this default and TZ replaces both. One leading colon
  // is then dropped, so with no property set, TZ=:localtime and an unset TZ both end at LOCALTIME,
  // or at /etc/localtime when that is unset.
  std::string name = ":localtime";
  const std::string property = GetAndroidSystemProperty("persist.sys.timezone");
  if (!property.empty()) name = property;
  if (const char* tz_env = std::getenv("TZ")) name = tz_env;  // even ""
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  if (name == "localtime") {
    const char* localtime_env = std::getenv("LOCALTIME");
    name = localtime_env != nullptr ? localtime_env : "/etc/localtime";
  }
  time_zone tz;
  load_time_zone(name, &tz);  // UTC on failure
  return tz;
}

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END
