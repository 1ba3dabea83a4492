// Where a zone's TZif bytes come from, and the hook through which a program
// can supply its own.
//
//   // In the program (replaces the weak default):
//   namespace zelk::time_internal::meridan_extension {
//   ZoneInfoSourceFactory zone_info_source_factory = MyFactory;
//   }
//
// MyFactory(name, fallback) returns an owned source for the name, or calls
// fallback(name) for the built-in search (file, Android tzdata, Fuchsia).

#ifndef ZELK_TIME_INTERNAL_MERIDAN_ZONE_INFO_SOURCE_H_
#define ZELK_TIME_INTERNAL_MERIDAN_ZONE_INFO_SOURCE_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

// A forward-only byte stream holding one TZif file.
class ZoneInfoSource {
 public:
  virtual ~ZoneInfoSource();

  // Reads up to size bytes into ptr; returns the count read.
  virtual std::size_t Read(void* ptr, std::size_t size) = 0;
  // Skips offset bytes; returns 0 on success.
  virtual int Skip(std::size_t offset) = 0;
  // The data version when the source knows it.
  virtual std::string Version() const { return std::string(); }
};

}  // namespace meridan

namespace meridan_extension {

using ZoneInfoSourceFactory = std::unique_ptr<meridan::ZoneInfoSource> (*)(
    const std::string& name,
    const std::function<std::unique_ptr<meridan::ZoneInfoSource>(const std::string& name)>&
        default_factory);

// Weak and replaceable; the default calls default_factory(name).
extern ZoneInfoSourceFactory zone_info_source_factory;

}  // namespace meridan_extension
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_ZONE_INFO_SOURCE_H_
