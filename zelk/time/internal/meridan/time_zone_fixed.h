// Names of fixed-offset zones: "UTC", "UTC0" and "Fixed/UTC+hh:mm:ss".
//
//   seconds off;
//   FixedOffsetFromName("Fixed/UTC-08:00:00", &off);   // off == -28800s
//   FixedOffsetToName(seconds(19800));                 // "Fixed/UTC+05:30:00"
//   FixedOffsetToAbbr(seconds(19800));                 // "+0530"

#ifndef ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_FIXED_H_
#define ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_FIXED_H_

#include <string>

#include "zelk/base/config.h"
#include "zelk/time/internal/meridan/time_zone.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

bool FixedOffsetFromName(const std::string& name, seconds* offset);
std::string FixedOffsetToName(const seconds& offset);
std::string FixedOffsetToAbbr(const seconds& offset);

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_FIXED_H_
