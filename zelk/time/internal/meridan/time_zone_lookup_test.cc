/*
 * Checks how zone names become zones: UTC and fixed offsets, files under TZDIR, a replaceable
 * source factory, Android and Fuchsia data, the C library and POSIX rule strings. Where possible
 * the same zone is loaded by two routes and compared instant by instant. The tests share
 * process-wide state, namely environment variables, the factory hook, the source paths and the
 * zone cache, so scoped helpers change it, restore it and clear the cache each time. Tests that
 * need the system's zone files skip themselves when there are none. After TZ changes, tzset must
 * run before the C library is asked for local time.
 */
#include "zelk/time/internal/meridan/time_zone.h"

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/time/internal/meridan/android_system_property.h"
#include "zelk/time/internal/meridan/time_zone_fixed.h"
#include "zelk/time/internal/meridan/time_zone_impl.h"
#include "zelk/time/internal/meridan/time_zone_info.h"
#include "zelk/time/internal/meridan/tools/android_tzdata_packer.h"
#include "zelk/time/internal/meridan/zone_info_source.h"
#include "zelk/time/internal/meridan/zone_info_sources.h"
#include "zelk/time/internal/meridan/zone_test_util.h"

namespace {

namespace meridan = ::zelk::time_internal::meridan;
namespace extension = ::zelk::time_internal::meridan_extension;
using meridan::civil_second;
using meridan::seconds;
using meridan::time_zone;
using meridan_test::TempDir;

const char kZoneDir[] = "/usr/share/zoneinfo";

// One well-known file stands for the whole directory; callers skip when it is absent, so a machine
// without zone files does not report failures.
bool HaveZoneData() {
  struct stat st;
  return stat("/usr/share/zoneinfo/America/New_York", &st) == 0;
}

meridan::time_point<seconds> Unix(std::int64_t t) {
  return meridan::time_point<seconds>(seconds(t));
}

// Restores an environment variable and clears the zone cache on exit.
class ScopedEnv {
 public:
  // A null value unsets the variable while "" sets it to empty. The two differ for TZ:
  // local_time_zone takes an empty TZ as a name that fails to load, but passes over an unset one.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // Copied into a string because the setenv or unsetenv below may invalidate the pointer getenv
    // returned.
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
    // The cache is keyed by name and knows nothing of TZDIR, so a zone loaded under the old
    // environment would otherwise answer for the new one.
    time_zone::Impl::ClearTimeZoneMapTestOnly();
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
    time_zone::Impl::ClearTimeZoneMapTestOnly();
  }

 private:
  // Kept as a pointer, not copied, so the name must outlive this object; the callers pass string
  // literals.
  const char* name_;
  bool had_;
  std::string old_;
};

// Installs a source factory for the scope of a test.
class ScopedFactory {
 public:
  explicit ScopedFactory(extension::ZoneInfoSourceFactory f)
      : saved_(extension::zone_info_source_factory) {
    // The old hook was saved in the initializer before this overwrites it, so nested scopes unwind
    // in order. Clearing the cache makes the next load reach f instead of an earlier result.
    extension::zone_info_source_factory = f;
    time_zone::Impl::ClearTimeZoneMapTestOnly();
  }
  ~ScopedFactory() {
    extension::zone_info_source_factory = saved_;
    time_zone::Impl::ClearTimeZoneMapTestOnly();
  }

 private:
  extension::ZoneInfoSourceFactory saved_;
};

// Not reset by ScopedFactory: a test that reads the count sets it to 0 after installing the
// factory.
std::atomic<int> factory_calls{0};

// Answers one invented name from memory and hands other names to the default chain, counting both.
// The in-memory zone is given two types and a footer but no transitions here, so its daylight time
// comes from the footer's rule.
std::unique_ptr<meridan::ZoneInfoSource> CountingFactory(
    const std::string& name,
    const std::function<std::unique_ptr<meridan::ZoneInfoSource>(const std::string&)>&
        default_factory) {
  ++factory_calls;
  if (name == "Memory/Eastern") {
    meridan_test::TzifBuilder b;
    b.types = {{-18000, false, "EST"}, {-14400, true, "EDT"}};
    b.footer = "EST5EDT,M3.2.0,M11.1.0";
    return std::unique_ptr<meridan::ZoneInfoSource>(
        new meridan_test::MemorySource(b.Build(), "memory-1"));
  }
  return default_factory(name);
}

TEST(TimeZoneNames, UtcNamesNeedNoData) {
  // With no zone directory and a counting factory, an attempt to read data for these names would
  // either fail the load or show up in the count.
  ScopedEnv tzdir("TZDIR", "/nonexistent");
  ScopedFactory factory(CountingFactory);
  factory_calls = 0;
  for (const char* name : {"UTC", "UTC0", "Fixed/UTC+00:00:00"}) {
    // Starts as a zone one second off UTC, so the equality below proves that the load overwrote
    // the handle. It also puts a fixed offset under the zero count at the end.
    time_zone tz = meridan::fixed_time_zone(seconds(1));
    EXPECT_TRUE(meridan::load_time_zone(name, &tz)) << name;
    EXPECT_EQ(tz, meridan::utc_time_zone()) << name;
    EXPECT_EQ(tz.name(), "UTC");
  }
  EXPECT_EQ(time_zone(), meridan::utc_time_zone());
  EXPECT_EQ(factory_calls, 0);
  auto al = meridan::utc_time_zone().lookup(Unix(0));
  EXPECT_EQ(al.cs, civil_second(1970, 1, 1));
  EXPECT_STREQ(al.abbr, "UTC");
}

TEST(TimeZoneNames, FixedOffsets) {
  // The limit of 24 hours is on the total and is inclusive: 86400 passes and 86401 fails. The
  // minute and second fields are not held to 59, so 00:99:99 is 99 * 60 + 99 = 6039 seconds.
  // Digits, separators and letter case must match exactly.
  struct Case {
    const char* name;
    bool ok;
    std::int64_t offset;
  } cases[] = {
      {"Fixed/UTC+24:00:00", true, 86400}, {"Fixed/UTC-24:00:00", true, -86400},
      {"Fixed/UTC+24:00:01", false, 0},    {"Fixed/UTC+05:30:00", true, 19800},
      {"Fixed/UTC-00:00:01", true, -1},    {"Fixed/UTC+00:99:99", true, 99 * 60 + 99},
      {"Fixed/UTC+5:30:00", false, 0},     {"Fixed/UTC*05:30:00", false, 0},
      {"Fixed/UTC+05-30:00", false, 0},    {"Fixed/UTC+05:30:0a", false, 0},
      {"fixed/UTC+05:30:00", false, 0},    {"UTC+0", false, 0},
  };
  for (const Case& c : cases) {
    seconds offset(12345);
    EXPECT_EQ(meridan::FixedOffsetFromName(c.name, &offset), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(offset.count(), c.offset) << c.name;
    }
  }
  EXPECT_EQ(meridan::FixedOffsetToName(seconds(19800)), "Fixed/UTC+05:30:00");
  EXPECT_EQ(meridan::FixedOffsetToName(seconds(-28800)), "Fixed/UTC-08:00:00");
  // One second past the limit has no fixed name, so it falls back to UTC just as a zero offset
  // does.
  EXPECT_EQ(meridan::FixedOffsetToName(seconds(86401)), "UTC");
  EXPECT_EQ(meridan::FixedOffsetToName(seconds(0)), "UTC");
  // The abbreviation drops trailing zero fields: 19800 seconds is 5 h 30 min and gives +0530,
  // while -28800 is exactly 8 h and gives -08. A single second needs all three fields.
  EXPECT_EQ(meridan::FixedOffsetToAbbr(seconds(19800)), "+0530");
  EXPECT_EQ(meridan::FixedOffsetToAbbr(seconds(-28800)), "-08");
  EXPECT_EQ(meridan::FixedOffsetToAbbr(seconds(-1800)), "-0030");
  EXPECT_EQ(meridan::FixedOffsetToAbbr(seconds(1)), "+000001");
  EXPECT_EQ(meridan::FixedOffsetToAbbr(seconds(0)), "UTC");

  time_zone tz = meridan::fixed_time_zone(seconds(19800));
  EXPECT_EQ(tz.name(), "Fixed/UTC+05:30:00");
  EXPECT_EQ(tz.lookup(Unix(0)).cs, civil_second(1970, 1, 1, 5, 30));
  EXPECT_STREQ(tz.lookup(Unix(0)).abbr, "+0530");
  EXPECT_EQ(tz, meridan::fixed_time_zone(seconds(19800)));  // cached
  EXPECT_EQ(meridan::fixed_time_zone(seconds(90000)), meridan::utc_time_zone());
  time_zone day;
  EXPECT_TRUE(meridan::load_time_zone("Fixed/UTC+24:00:00", &day));
  EXPECT_EQ(day.lookup(Unix(0)).offset, 86400);
}

TEST(TimeZoneSources, UnknownNamesAreCachedAsUtc) {
  ScopedFactory factory(CountingFactory);
  factory_calls = 0;
  time_zone tz;
  EXPECT_FALSE(meridan::load_time_zone("No/Such_Zone", &tz));
  EXPECT_EQ(tz, meridan::utc_time_zone());
  EXPECT_FALSE(meridan::load_time_zone("No/Such_Zone", &tz));
  // Two failed loads made one factory call, so the failure itself is cached and a missing zone is
  // not searched for again.
  EXPECT_EQ(factory_calls, 1);
  EXPECT_FALSE(meridan::load_time_zone("Fixed/UTC+24:00:01", &tz));
}

TEST(TimeZoneSources, FactoryHookSuppliesZones) {
  ScopedFactory factory(CountingFactory);
  time_zone tz;
  ASSERT_TRUE(meridan::load_time_zone("Memory/Eastern", &tz));
  EXPECT_EQ(tz.name(), "Memory/Eastern");
  EXPECT_EQ(tz.version(), "memory-1");
  // This instant is 2024-07-03T09:46:40Z, inside daylight time under the footer's March to
  // November rule.
  EXPECT_STREQ(tz.lookup(Unix(1720000000)).abbr, "EDT");
  time_zone again;
  ASSERT_TRUE(meridan::load_time_zone("Memory/Eastern", &again));
  EXPECT_EQ(tz, again);
  // Handles stay valid when the cache is cleared.
  time_zone::Impl::ClearTimeZoneMapTestOnly();
  EXPECT_STREQ(tz.lookup(Unix(1720000000)).abbr, "EDT");
  ASSERT_TRUE(meridan::load_time_zone("Memory/Eastern", &again));
  // Handles compare by the zone object they refer to, not by its contents: the reload has the same
  // name and data but is a new object, while tz still holds the old one.
  EXPECT_NE(tz, again);  // read again
}

TEST(TimeZoneSources, TzdirAndUnsafeNames) {
  if (!HaveZoneData()) GTEST_SKIP() << "no zone data";
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // Zone data is placed both inside this directory and beside it. Since Outside is a valid zone
  // file, a relative name that fails to reach it is refused for its form and not for bad contents.
  const std::string zones = dir.path() + "/zones";
  ASSERT_EQ(mkdir(zones.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((zones + "/Test").c_str(), 0700), 0);
  std::string tokyo;
  ASSERT_TRUE(meridan_test::ReadFile(std::string(kZoneDir) + "/Asia/Tokyo", &tokyo));
  ASSERT_TRUE(meridan_test::WriteFile(zones + "/Test/Zone", tokyo));
  ASSERT_TRUE(meridan_test::WriteFile(dir.path() + "/Outside", tokyo));
  {
    ScopedEnv tzdir("TZDIR", zones.c_str());
    time_zone tz;
    ASSERT_TRUE(meridan::load_time_zone("Test/Zone", &tz));
    EXPECT_STREQ(tz.lookup(Unix(0)).abbr, "JST");
    EXPECT_TRUE(meridan::load_time_zone("file:Test/Zone", &tz));
    // This zone exists in the system directory, so the failure shows that TZDIR replaces the
    // default directory and is not merely searched first.
    EXPECT_FALSE(meridan::load_time_zone("America/New_York", &tz));
    // ".." may not leave the zone directory; NUL may not cut the name.
    EXPECT_FALSE(meridan::load_time_zone("../Outside", &tz));
    EXPECT_FALSE(meridan::load_time_zone("Test/../../Outside", &tz));
    EXPECT_FALSE(meridan::load_time_zone("Test/..", &tz));
    // The explicit length of 11 keeps the NUL and the x after the nine characters of Test/Zone.
    // Without it the string would end at the NUL and name the valid zone loaded above.
    EXPECT_FALSE(meridan::load_time_zone(std::string("Test/Zone\0x", 11), &tz));
    EXPECT_EQ(tz, meridan::utc_time_zone());
    // Absolute names are used as given.
    EXPECT_TRUE(meridan::load_time_zone(zones + "/../Outside", &tz));
    EXPECT_TRUE(meridan::load_time_zone("file:" + dir.path() + "/Outside", &tz));
  }
  // Dots count only when they form a whole path component, so names that merely contain or end in
  // two dots are accepted.
  EXPECT_TRUE(meridan::IsAcceptableZoneName("a..b/c.."));
  EXPECT_FALSE(meridan::IsAcceptableZoneName(".."));
  {
    ScopedEnv tzdir("TZDIR", "");  // empty: the default directory
    time_zone tz;
    EXPECT_TRUE(meridan::load_time_zone("America/New_York", &tz));
  }
}

// A zone file that fails to load gives UTC through TZ=:file as it does by
// name: the footer of this one (an offset of 24:59:59) once made civil
// lookups read past the transitions.
TEST(TimeZoneSources, HostileFileInTzGivesUtc) {
  const std::string path = std::string(ZELK_SOURCE_DIR) +
                           "/zelk/time/internal/meridan/testdata/hostile-tzif/"
                           "footer-offset-24h59m59s.tzif";
  struct stat st;
  // A missing file would also give UTC and let the test pass without reading anything, so its
  // presence is required first.
  ASSERT_EQ(stat(path.c_str(), &st), 0) << "missing " << path;
  ScopedEnv tz("TZ", (":" + path).c_str());
  const time_zone local = meridan::local_time_zone();
  EXPECT_EQ(local, meridan::utc_time_zone());
  EXPECT_EQ(local.lookup(civil_second(2024, 7, 1, 12)).pre,
            Unix(civil_second(2024, 7, 1, 12) - civil_second()));
}

TEST(TimeZoneSources, LocalZoneRules) {
  if (!HaveZoneData()) GTEST_SKIP() << "no zone data";
  {
    ScopedEnv tz("TZ", ":America/New_York");
    EXPECT_EQ(meridan::local_time_zone().name(), "America/New_York");
  }
  {
    ScopedEnv tz("TZ", "Europe/Paris");
    EXPECT_EQ(meridan::local_time_zone().name(), "Europe/Paris");
  }
  {
    ScopedEnv tz("TZ", "");  // an empty name: fails, so UTC
    EXPECT_EQ(meridan::local_time_zone(), meridan::utc_time_zone());
  }
  const std::string tokyo = std::string(kZoneDir) + "/Asia/Tokyo";
  {
    ScopedEnv tz("TZ", ":localtime");
    ScopedEnv lt("LOCALTIME", tokyo.c_str());
    // The zone is named by the full path from LOCALTIME, because that path is what was handed to
    // the loader.
    EXPECT_EQ(meridan::local_time_zone().name(), tokyo);
  }
  {
    // With TZ unset the built-in default is used, and it leads to LOCALTIME just as TZ=:localtime
    // did above.
    ScopedEnv tz("TZ", nullptr);
    ScopedEnv lt("LOCALTIME", tokyo.c_str());
    EXPECT_EQ(meridan::local_time_zone().name(), tokyo);
    // The Android property comes before the default, TZ before both.
    meridan::SetAndroidSystemPropertyOverride("persist.sys.timezone", "Asia/Kolkata");
    EXPECT_EQ(meridan::local_time_zone().name(), "Asia/Kolkata");
    {
      ScopedEnv tz2("TZ", "Europe/Paris");
      EXPECT_EQ(meridan::local_time_zone().name(), "Europe/Paris");
    }
    meridan::ClearAndroidSystemPropertyOverrides();
    EXPECT_EQ(meridan::GetAndroidSystemProperty("persist.sys.timezone"), "");
  }
  {
    ScopedEnv tz("TZ", nullptr);
    ScopedEnv lt("LOCALTIME", nullptr);
    // What /etc/localtime holds differs between hosts, and a failed load gives UTC, so all that
    // can be required is some name.
    EXPECT_EQ(meridan::local_time_zone().name().empty(), false);
  }
}

// The Android packed tzdata container, built from the system's zone files.
TEST(TimeZoneSources, AndroidPackedTzdata) {
  if (!HaveZoneData()) GTEST_SKIP() << "no zone data";
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> zones;
  for (const char* name :
       {"Africa/Abidjan", "America/New_York", "Australia/Lord_Howe", "Europe/Paris"}) {
    std::string bytes;
    ASSERT_TRUE(meridan_test::ReadFile(std::string(kZoneDir) + "/" + name, &bytes));
    zones.emplace_back(name, bytes);
  }
  // New York's data under a name that no zone file has, so a later load of it can only be answered
  // from the packed container.
  zones.emplace_back("Android/Only", zones[1].second);
  const std::string packed = meridan_tools::PackAndroidTzdata("2025b", zones);
  // A file whose index is not a whole number of entries is skipped; so is
  // one with a bad magic and one whose entry points before the file.
  std::string bad_index = packed;
  bad_index[19] = static_cast<char>(bad_index[19] + 1);  // data offset + 1
  std::string bad_magic = packed;
  bad_magic[0] = 'T';
  std::string negative = packed;
  // The index begins at byte 24 and an entry opens with a 40-byte name, so byte 64 is the high
  // byte of the first start offset; 0xff there sets the sign bit.
  negative[24 + 40] = '\xff';  // first entry's start: negative
  const std::string p1 = dir.path() + "/bad_index";
  const std::string p2 = dir.path() + "/bad_magic";
  const std::string p3 = dir.path() + "/negative";
  const std::string p4 = dir.path() + "/tzdata";
  ASSERT_TRUE(meridan_test::WriteFile(p1, bad_index));
  ASSERT_TRUE(meridan_test::WriteFile(p2, bad_magic));
  ASSERT_TRUE(meridan_test::WriteFile(p3, negative));
  ASSERT_TRUE(meridan_test::WriteFile(p4, packed));
  // The intact container is last, so a search that gave up at the missing path or at a rejected
  // file would not reach it.
  meridan::SetAndroidTzdataPaths({dir.path() + "/missing", p1, p2, p3, p4});

  for (const auto& zone : zones) {
    auto src = meridan::OpenAndroidZoneInfoSource(zone.first);
    ASSERT_NE(src, nullptr) << zone.first;
    EXPECT_EQ(src->Version(), "2025b");
    meridan::TimeZoneInfo from_android;
    ASSERT_TRUE(from_android.Load(src.get())) << zone.first;
    meridan_test::MemorySource mem(zone.second);
    meridan::TimeZoneInfo from_file;
    ASSERT_TRUE(from_file.Load(&mem));
    EXPECT_EQ(from_android.Description(), from_file.Description());
    // Samples about every 143 days from 1906 to 2096, which covers both stored transitions and
    // years governed by the footer. The two zones were loaded from the same bytes, so a difference
    // must come from the container.
    for (std::int64_t t = -2000000000; t < 4000000000; t += 12345678) {
      auto a = from_android.BreakTime(Unix(t));
      auto b = from_file.BreakTime(Unix(t));
      ASSERT_EQ(a.cs, b.cs) << zone.first << " " << t;
      ASSERT_STREQ(a.abbr, b.abbr);
    }
  }
  // A name one letter short of a packed one must not match, so names are compared whole and not as
  // prefixes.
  EXPECT_EQ(meridan::OpenAndroidZoneInfoSource("America/New_Yor"), nullptr);
  EXPECT_EQ(meridan::OpenAndroidZoneInfoSource("Nowhere"), nullptr);
  {
    // Through the default chain: not a file, so the Android data answers.
    ScopedEnv env("TZDIR", dir.path().c_str());
    time_zone tz;
    ASSERT_TRUE(meridan::load_time_zone("Android/Only", &tz));
    EXPECT_EQ(tz.version(), "2025b");
    EXPECT_STREQ(tz.lookup(Unix(1720000000)).abbr, "EDT");
  }
  // The source paths are process-wide and outlive the test, and ScopedEnv does not restore them.
  meridan::ResetZoneInfoSourcePaths();
}

TEST(TimeZoneSources, FuchsiaDirectories) {
  if (!HaveZoneData()) GTEST_SKIP() << "no zone data";
  TempDir dir;
  const std::string a = dir.path() + "/a/";
  const std::string b = dir.path() + "/b/";
  std::string out;
  ASSERT_TRUE(
      meridan_test::RunCommand("mkdir -p '" + a + "' '" + b + "zoneinfo/tzif2/Europe'", &out));
  std::string paris;
  ASSERT_TRUE(meridan_test::ReadFile(std::string(kZoneDir) + "/Europe/Paris", &paris));
  ASSERT_TRUE(meridan_test::WriteFile(b + "zoneinfo/tzif2/Europe/Paris", paris));
  ASSERT_TRUE(meridan_test::WriteFile(b + "revision.txt", "2024a\nrest\n"));
  // The first prefix exists but holds no zones, so finding Paris means the search went on to the
  // second.
  meridan::SetFuchsiaTzdataPrefixes({a, b});
  auto src = meridan::OpenFuchsiaZoneInfoSource("Europe/Paris");
  ASSERT_NE(src, nullptr);
  // Only the first line of revision.txt is the version; the line after it is dropped.
  EXPECT_EQ(src->Version(), "2024a");
  meridan::TimeZoneInfo tz;
  ASSERT_TRUE(tz.Load(src.get()));
  EXPECT_EQ(tz.Version(), "2024a");
  EXPECT_STREQ(tz.BreakTime(Unix(1720000000)).abbr, "CEST");
  // An absolute path is opened as given, outside the prefixes, so no revision file belongs to it
  // and the version is empty.
  src = meridan::OpenFuchsiaZoneInfoSource(b + "zoneinfo/tzif2/Europe/Paris");
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(src->Version(), "");
  EXPECT_EQ(meridan::OpenFuchsiaZoneInfoSource("Europe/Berlin"), nullptr);
  EXPECT_EQ(meridan::OpenFuchsiaZoneInfoSource("../b/zoneinfo/tzif2/Europe/Paris"), nullptr);
  meridan::ResetZoneInfoSourcePaths();
}

TEST(TimeZoneLibC, AgreesWithZoneData) {
  if (!HaveZoneData()) GTEST_SKIP() << "no zone data";
  ScopedEnv env("TZ", "America/New_York");
  // localtime_r is not required to reread TZ by itself, so without this the C library could still
  // be using the previous zone.
  tzset();
  time_zone libc;
  ASSERT_TRUE(meridan::load_time_zone("libc:localtime", &libc));
  time_zone data;
  ASSERT_TRUE(meridan::load_time_zone("America/New_York", &data));
  EXPECT_EQ(libc.description(), "localtime");
  // Steps of about 90 days from 1970 to 2033 land in both standard and daylight time.
  for (std::int64_t t = 0; t < 2000000000; t += 7777777) {
    auto a = libc.lookup(Unix(t));
    auto b = data.lookup(Unix(t));
    ASSERT_EQ(a.cs, b.cs) << t;
    ASSERT_EQ(a.offset, b.offset);
    ASSERT_EQ(a.is_dst, b.is_dst);
    ASSERT_STREQ(a.abbr, b.abbr);
  }
  // Summer and winter times (glibc moves a mktime result whose daylight
  // flag is wrong), a gap and an overlap.
  const civil_second times[] = {
      civil_second(2015, 7, 1, 12, 0, 0),   civil_second(2015, 1, 15, 12, 0, 0),
      civil_second(2015, 3, 8, 2, 30, 0),   civil_second(2015, 11, 1, 1, 30, 0),
      civil_second(2015, 3, 8, 1, 59, 59),  civil_second(2015, 3, 8, 3, 0, 0),
      civil_second(2015, 11, 1, 0, 59, 59), civil_second(2015, 11, 1, 2, 0, 0),
  };
  for (const civil_second& cs : times) {
    auto a = libc.lookup(cs);
    auto b = data.lookup(cs);
    EXPECT_EQ(a.kind, b.kind) << cs;
    EXPECT_EQ(a.pre, b.pre) << cs;
    EXPECT_EQ(a.trans, b.trans) << cs;
    EXPECT_EQ(a.post, b.post) << cs;
  }
  // Years beyond the C library's saturate, down to the extreme ones.
  EXPECT_EQ(libc.lookup(civil_second::min()).pre, meridan::time_point<seconds>::min());
  EXPECT_EQ(libc.lookup(civil_second::max()).pre, meridan::time_point<seconds>::max());
  time_zone::civil_transition tr;
  EXPECT_FALSE(libc.next_transition(Unix(0), &tr));
  time_zone utc;
  ASSERT_TRUE(meridan::load_time_zone("libc:UTC", &utc));
  EXPECT_STREQ(utc.lookup(Unix(86400)).abbr, "UTC");
  EXPECT_EQ(utc.lookup(Unix(86400)).cs, civil_second(1970, 1, 2));
  EXPECT_EQ(utc.lookup(civil_second(1970, 1, 2)).pre, Unix(86400));
  // The UTC branch does not use mktime and saturates separately: the difference from the epoch
  // would not fit in 64 bits.
  EXPECT_EQ(utc.lookup(civil_second::max()).pre, meridan::time_point<seconds>::max());
  // No other libc: name loads; each failure gives UTC.
  for (const char* name :
       {"libc:America/New_York", "libc:", "libc:utc", "libc:localtime ", "libc:UTC0"}) {
    // Starts as a working zone, so the comparison with UTC shows that a failed load resets the
    // handle. The names are matched exactly, down to case and a trailing space.
    time_zone tz = libc;
    EXPECT_FALSE(meridan::load_time_zone(name, &tz)) << name;
    EXPECT_EQ(tz, meridan::utc_time_zone()) << name;
  }
  tzset();
}

// A TZ value that names no zone data but is a POSIX rule string loads as a
// zone governed by that rule alone, as the C library reads it: both agree
// at instants from 1970 (glibc applies such rules from then on only) to
// the end of its range (32 bits of time_t on 32-bit targets), with TZDIR
// pointing where no zone file can be found.
TEST(TimeZoneNames, PosixRuleInTzAgreesWithTheCLibrary) {
  TempDir empty;
  ScopedEnv tzdir("TZDIR", empty.path().c_str());
  // POSIX offsets count westward, so <+0330>-3:30 is ahead of UTC. Times may be negative or pass
  // 24 hours: M3.4.4/26 is 02:00 on the day after the fourth Thursday in March. J60 is always
  // March 1, while a plain day number counts from 0 and includes February 29.
  const char* const rules[] = {
      "EST5EDT,M3.2.0,M11.1.0",
      "EST5EDT",  // the customary rules
      "<+0330>-3:30",
      "CET-1CEST,M3.5.0,M10.5.0/3",
      "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
      "AEST-10AEDT,M10.1.0,M4.1.0/3",
      "IST-2IDT,M3.4.4/26,M10.5.0",
      "<+1345>-13:45<+1445>,M9.5.0/2:45,M4.1.0/3:45",
      "XXX3YYY,J60/1,J300/23",
      "<-11>11<-10>,70/3,300",
  };
  const bool wide = sizeof(std::time_t) >= 8;
  const std::int64_t lo = 0;
  const std::int64_t hi = wide ? 7000000000 : INT32_MAX;
  // A fixed seed makes a failure repeatable. It must not be zero, since the shifts and xors below
  // would then yield zero forever. The state carries over between rules, so they get different
  // random instants.
  std::uint64_t x = 0x2545f4914f6cdd1du;
  for (const char* rule : rules) {
    ScopedEnv tz_env("TZ", rule);
    tzset();
    const time_zone local = meridan::local_time_zone();
    time_zone named;
    ASSERT_TRUE(meridan::load_time_zone(rule, &named)) << rule;
    EXPECT_EQ(local, named) << rule;
    std::vector<std::int64_t> instants;
    // The extra 3607 seconds move each weekly sample on by an hour and seven seconds, so the
    // samples drift through all hours of the day.
    for (std::int64_t t = lo; t < hi; t += 86400 * 7 + 3607) instants.push_back(t);
    for (int i = 0; i < 2000; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      instants.push_back(lo + static_cast<std::int64_t>(x % static_cast<std::uint64_t>(hi - lo)));
    }
    int failures = 0;
    for (const std::int64_t t : instants) {
      const std::time_t tt = static_cast<std::time_t>(t);
      std::tm tm;
      ASSERT_NE(localtime_r(&tt, &tm), nullptr) << rule << " " << t;
      const time_zone::absolute_lookup al = local.lookup(Unix(t));
      const civil_second want(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                              tm.tm_sec);
      if (al.cs != want || al.offset != tm.tm_gmtoff || al.is_dst != (tm.tm_isdst > 0) ||
          std::string(al.abbr) != tm.tm_zone) {
        ADD_FAILURE() << rule << " at " << t << ": ours " << al.cs << " " << al.offset << " "
                      << al.is_dst << " " << al.abbr << ", C library " << want << " "
                      << tm.tm_gmtoff << " " << tm.tm_isdst << " " << tm.tm_zone;
        // Stops after five mismatches for this rule, so that one wrong rule does not flood the
        // output with thousands of failures.
        if (++failures == 5) break;
      }
    }
  }
  // The idiom for daylight time all year: daylight time at every instant
  // (glibc evaluates the rules by UTC year and so leaves a gap of the
  // offset's length at each new year, which zone data does not mean).
  ScopedEnv tz_env("TZ", "EST5EDT,0/0,J365/25");
  const time_zone all_year = meridan::local_time_zone();
  // About 2000 samples over some 34,800 years on either side of 1970, far outside what stored
  // transitions could cover.
  for (std::int64_t t = -(std::int64_t{1} << 40); t < (std::int64_t{1} << 40);
       t += (std::int64_t{1} << 40) / 1000 + 7) {
    const time_zone::absolute_lookup al = all_year.lookup(Unix(t));
    ASSERT_EQ(al.offset, -14400) << t;
    ASSERT_TRUE(al.is_dst) << t;
    ASSERT_STREQ(al.abbr, "EDT") << t;
  }
  tzset();
}

TEST(TimeZoneCache, ConcurrentLoadsAgree) {
  if (!HaveZoneData()) GTEST_SKIP() << "no zone data";
  // Starts from an empty cache so that the threads really compete to load the zones.
  time_zone::Impl::ClearTimeZoneMapTestOnly();
  const char* names[] = {"Europe/London", "Asia/Tokyo", "No/Zone", "America/Sao_Paulo"};
  std::vector<std::thread> threads;
  // Thread i writes only slots i * 4 to i * 4 + 3, one for each name, so the threads need no lock
  // on the vector. Starting at a different name lets loads of different zones overlap, with four
  // threads beginning on each.
  std::vector<time_zone> results(16 * 4);
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      for (int j = 0; j < 4; ++j) {
        meridan::load_time_zone(names[(i + j) % 4], &results[i * 4 + (i + j) % 4]);
        results[i * 4 + (i + j) % 4].lookup(Unix(1500000000 + i));
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int j = 0; j < 4; ++j) {
    // Handles are equal only when they share a zone object, so racing loads of one name must all
    // settle on the same one.
    for (int i = 1; i < 16; ++i) EXPECT_EQ(results[i * 4 + j], results[j]);
  }
  // Slot 2 belongs to No/Zone, so concurrent failures also end as UTC.
  EXPECT_EQ(results[2], meridan::utc_time_zone());
}

// Threads sharing one zone each walk their own instants, so the lookup
// hints and the cached local day keep changing under them: every answer
// must still match the one computed alone.
TEST(TimeZoneCache, ConcurrentLookupsOnOneZoneAgree) {
  if (!HaveZoneData()) GTEST_SKIP() << "no zone data";
  time_zone tz;
  ASSERT_TRUE(meridan::load_time_zone("Europe/London", &tz));
  constexpr int kThreads = 8;
  constexpr int kSteps = 2000;
  auto instant = [](int thread, int step) {
    // Thread t walks hours from its own year; the first step of each is in
    // another decade, and every 7th step jumps far back or ahead.
    std::int64_t t = -1000000000 + std::int64_t{thread} * 400000000 + std::int64_t{step} * 3607;
    // 3000000000 seconds is about 95 years; even multiples of 7 jump back and odd ones ahead, so
    // step 14 goes back and step 7 forward. Neighbouring steps are about an hour apart.
    if (step % 7 == 0) t += (step % 2 == 0 ? -1 : 1) * 3000000000LL;
    return t;
  };
  // The expected answers are computed on one thread before the others start, so they cannot be
  // affected by the races under test.
  std::vector<std::vector<time_zone::absolute_lookup>> want(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    for (int j = 0; j < kSteps; ++j) want[i].push_back(tz.lookup(Unix(instant(i, j))));
  }
  std::vector<int> mismatches(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int j = 0; j < kSteps; ++j) {
        const time_zone::absolute_lookup al = tz.lookup(Unix(instant(i, j)));
        const time_zone::absolute_lookup& w = want[i][j];
        // The abbreviations are compared as pointers, which is stricter than comparing text: the
        // zone must return the same storage for the same answer each time.
        if (al.cs != w.cs || al.offset != w.offset || al.is_dst != w.is_dst || al.abbr != w.abbr) {
          // Each thread counts in its own element and the counts are read only after the joins, so
          // a plain int is enough.
          ++mismatches[i];
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(mismatches[i], 0) << i;
}

TEST(TimeZoneHandle, SubsecondTimePoints) {
  if (!HaveZoneData()) GTEST_SKIP() << "no zone data";
  time_zone tz;
  ASSERT_TRUE(meridan::load_time_zone("America/New_York", &tz));
  using ms = std::chrono::milliseconds;
  // The time must round down to -1 s. Truncating toward zero would give second 0 and a local time
  // of 19:00:00.
  const meridan::time_point<ms> before(ms(-1));  // 1969-12-31T23:59:59.999Z
  EXPECT_EQ(tz.lookup(before).cs, civil_second(1969, 12, 31, 18, 59, 59));
  // 2015-03-08T07:00:00Z is a transition; 0.5 s after it, the previous
  // transition is that one; exactly at it, the one before.
  const meridan::time_point<ms> half_after(ms(1425798000500));
  time_zone::civil_transition tr;
  // Rounding down here would give exactly 07:00:00Z, and since the search is strictly before its
  // argument, it would miss that transition and return the one from November 2014.
  ASSERT_TRUE(tz.prev_transition(half_after, &tr));
  EXPECT_EQ(tr.to, civil_second(2015, 3, 8, 3, 0, 0));
  ASSERT_TRUE(tz.prev_transition(meridan::time_point<ms>(ms(1425798000000)), &tr));
  EXPECT_EQ(tr.to, civil_second(2014, 11, 2, 1, 0, 0));
  // One millisecond before the transition the rounding must go down: rounding up would land on it,
  // and a search strictly after that instant would pass it by.
  ASSERT_TRUE(tz.next_transition(meridan::time_point<ms>(ms(1425797999999)), &tr));
  EXPECT_EQ(tr.to, civil_second(2015, 3, 8, 3, 0, 0));
}

}  // namespace
