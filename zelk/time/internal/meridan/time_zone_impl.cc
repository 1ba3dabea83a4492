// The zone cache.  Zone data is read outside the lock; the first thread to
// insert a name wins and any other copy is discarded.  Entries (including
// failures, cached as UTC) are never freed, so handles stay valid forever.

#include "zelk/time/internal/meridan/time_zone_impl.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zelk/time/internal/meridan/time_zone_fixed.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {
namespace {

using TimeZoneImplByName = std::unordered_map<std::string, const time_zone::Impl*>;

// Allocated once and never destroyed, so that lookups made during static
// destruction still work.
std::mutex& TimeZoneMutex() {
  static std::mutex* const mu = new std::mutex;
  return *mu;
}
TimeZoneImplByName* time_zone_map = nullptr;                   // guarded by TimeZoneMutex()
std::vector<const time_zone::Impl*>* cleared_impls = nullptr;  // likewise

}  // namespace

time_zone time_zone::Impl::UTC() { return time_zone(UTCImpl()); }

bool time_zone::Impl::LoadTimeZone(const std::string& name, time_zone* tz) {
  const Impl* const utc_impl = UTCImpl();

  // UTC by any of its names never enters the cache.
  seconds offset(1);
  if (FixedOffsetFromName(name, &offset) && offset == seconds::zero()) {
    *tz = time_zone(utc_impl);
    return true;
  }

  {
    std::lock_guard<std::mutex> lock(TimeZoneMutex());
    if (time_zone_map != nullptr) {
      auto it = time_zone_map->find(name);
      if (it != time_zone_map->end()) {
        *tz = time_zone(it->second);
        return it->second != utc_impl;
      }
    }
  }

  // Read the data without holding the lock.
  std::unique_ptr<const Impl> new_impl(new Impl(name));

  std::lock_guard<std::mutex> lock(TimeZoneMutex());
  if (time_zone_map == nullptr) time_zone_map = new TimeZoneImplByName;
  const Impl*& impl = (*time_zone_map)[name];
  if (impl == nullptr) {
    impl = new_impl->zone_ != nullptr ? new_impl.release() : utc_impl;
  }
  *tz = time_zone(impl);
  return impl != utc_impl;
}

void time_zone::Impl::ClearTimeZoneMapTestOnly() {
  std::lock_guard<std::mutex> lock(TimeZoneMutex());
  if (time_zone_map == nullptr) return;
  if (cleared_impls == nullptr) {
    cleared_impls = new std::vector<const time_zone::Impl*>;
  }
  const Impl* const utc_impl = UTCImpl();
  for (const auto& entry : *time_zone_map) {
    if (entry.second != utc_impl) cleared_impls->push_back(entry.second);
  }
  time_zone_map->clear();
}

time_zone::Impl::Impl(const std::string& name) : name_(name), zone_(TimeZoneIf::Make(name_)) {}

const time_zone::Impl* time_zone::Impl::UTCImpl() {
  static const Impl* const utc_impl = [] {
    Impl* impl = new Impl("UTC");  // never destroyed
    return impl;
  }();
  return utc_impl;
}

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END
