// Android system properties, with overrides for other platforms and tests.

#include "zelk/time/internal/meridan/android_system_property.h"

#include <map>
#include <mutex>
#include <string>

#if defined(__ANDROID__)
#include <sys/system_properties.h>
#endif

// Looks a property up in one process-wide map of overrides first, and on Android asks the system
// only when the map has no entry; otherwise the result is empty. Setting and clearing change that
// same map under its mutex, so they affect later reads from any thread.
ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {
namespace {

struct Overrides {
  std::mutex mu;
  std::map<std::string, std::string> values;
};

Overrides& GetOverrides() {
  static Overrides* const overrides = new Overrides;  // never destroyed
  return *overrides;
}

}  // namespace

std::string GetAndroidSystemProperty(const std::string& name) {
  {
    Overrides& o = GetOverrides();
    std::lock_guard<std::mutex> lock(o.mu);
    auto it = o.values.find(name);
    // An override set to "" still counts as found and hides the device's value.
    if (it != o.values.end()) return it->second;
  }
#if defined(__ANDROID__)
  char value[PROP_VALUE_MAX + 1] = {};
  // The call returns the value's length, so 0 falls through to the empty result.
  if (__system_property_get(name.c_str(), value) > 0) return value;
#endif
  return std::string();
}

void SetAndroidSystemPropertyOverride(const std::string& name, const std::string& value) {
  Overrides& o = GetOverrides();
  std::lock_guard<std::mutex> lock(o.mu);
  o.values[name] = value;
}

void ClearAndroidSystemPropertyOverrides() {
  Overrides& o = GetOverrides();
  std::lock_guard<std::mutex> lock(o.mu);
  o.values.clear();
}

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END
