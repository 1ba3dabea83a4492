// Selection of the zone implementation by name.

#include "zelk/time/internal/meridan/time_zone_if.h"

#include <memory>
#include <string>

#include "zelk/time/internal/meridan/time_zone_info.h"
#include "zelk/time/internal/meridan/time_zone_libc.h"

// Dispatches on a name prefix and passes the chosen engine's result through unchanged, null
// included.
ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

std::unique_ptr<TimeZoneIf> TimeZoneIf::UTC() { return TimeZoneInfo::UTC(); }

std::unique_ptr<TimeZoneIf> TimeZoneIf::Make(const std::string& name) {
  // Names under five characters compare unequal without throwing, so "libc" or "" goes to
  // TimeZoneInfo.
  if (name.compare(0, 5, "libc:") == 0) {
    // "libc:UTC" passes on "UTC"; a bare "libc:" passes an empty string.
    return TimeZoneLibC::Make(name.substr(5));
  }
  return TimeZoneInfo::Make(name);
}

TimeZoneIf::~TimeZoneIf() = default;

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END
