// A program replaces the zone source factory by defining the hook variable
// itself; the library must then use the program's definition.

#include <functional>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "zelk/time/internal/meridan/time_zone.h"
#include "zelk/time/internal/meridan/zone_info_source.h"
#include "zelk/time/internal/meridan/zone_test_util.h"

namespace {

namespace meridan = ::zelk::time_internal::meridan;

int calls = 0;

std::unique_ptr<meridan::ZoneInfoSource> ProgramFactory(
    const std::string& name,
    const std::function<std::unique_ptr<meridan::ZoneInfoSource>(const std::string&)>&
        default_factory) {
  ++calls;
  if (name != "Program/Zone") return default_factory(name);
  meridan_test::TzifBuilder b;
  b.types = {{3600, false, "PRG"}};
  b.footer = "PRG-1";
  return std::unique_ptr<meridan::ZoneInfoSource>(new meridan_test::MemorySource(b.Build()));
}

}  // namespace

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan_extension {
ZoneInfoSourceFactory zone_info_source_factory = ProgramFactory;
}  // namespace meridan_extension
}  // namespace time_internal
ZELK_NAMESPACE_END

namespace {

TEST(ZoneInfoSourceOverride, ProgramDefinitionWins) {
  meridan::time_zone tz;
  ASSERT_TRUE(meridan::load_time_zone("Program/Zone", &tz));
  EXPECT_STREQ(tz.lookup(meridan::time_point<meridan::seconds>()).abbr, "PRG");
  EXPECT_EQ(calls, 1);
  meridan::load_time_zone("Another/Zone", &tz);  // through the default
  EXPECT_EQ(calls, 2);
}

}  // namespace
