// The built-in sources of TZif bytes: files under TZDIR (default
// "/usr/share/zoneinfo") or absolute paths, the Android packed tzdata file,
// and the Fuchsia zone directories.
//
//   auto src = DefaultZoneInfoSource("Europe/Paris");   // null if none opens
//
// The Android and Fuchsia locations are fixed by those platforms; tests (and
// embedders with other layouts) may replace them.

#ifndef ZELK_TIME_INTERNAL_MERIDAN_ZONE_INFO_SOURCES_H_
#define ZELK_TIME_INTERNAL_MERIDAN_ZONE_INFO_SOURCES_H_

#include <memory>
#include <string>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/time/internal/meridan/zone_info_source.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

// The first of the file, Android and Fuchsia sources that opens the name.
std::unique_ptr<ZoneInfoSource> DefaultZoneInfoSource(const std::string& name);

// Each source alone ("file:" prefixes are accepted by all three).
std::unique_ptr<ZoneInfoSource> OpenFileZoneInfoSource(const std::string& name);
std::unique_ptr<ZoneInfoSource> OpenAndroidZoneInfoSource(const std::string& name);
std::unique_ptr<ZoneInfoSource> OpenFuchsiaZoneInfoSource(const std::string& name);

// False for names that must never reach the file system: an embedded NUL
// (it would open another file than the one named and cached), and relative
// names with a ".." component (they would leave the zone directory).
bool IsAcceptableZoneName(const std::string& name);

// The Android packed tzdata files, tried in order.
std::vector<std::string> AndroidTzdataPaths();
void SetAndroidTzdataPaths(std::vector<std::string> paths);
// The Fuchsia tzdata directory prefixes (each ends in "/"), tried in order.
std::vector<std::string> FuchsiaTzdataPrefixes();
void SetFuchsiaTzdataPrefixes(std::vector<std::string> prefixes);
// Restores the platform defaults of both lists.
void ResetZoneInfoSourcePaths();

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_ZONE_INFO_SOURCES_H_
