// Reading Android system properties (only "persist.sys.timezone" is used).
//
// On Android this asks the system; elsewhere there are no properties.  A
// value set with SetAndroidSystemPropertyOverride takes precedence on every
// platform, so tests can play the device's part.

#ifndef ZELK_TIME_INTERNAL_MERIDAN_ANDROID_SYSTEM_PROPERTY_H_
#define ZELK_TIME_INTERNAL_MERIDAN_ANDROID_SYSTEM_PROPERTY_H_

#include <string>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

// The property's value, or empty when it is unset.
std::string GetAndroidSystemProperty(const std::string& name);

void SetAndroidSystemPropertyOverride(const std::string& name, const std::string& value);
void ClearAndroidSystemPropertyOverrides();

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_ANDROID_SYSTEM_PROPERTY_H_
