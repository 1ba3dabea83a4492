// BreakTime (instant -> civil) and MakeTime (civil -> instant) in
// America/New_York, ours against glibc and the date library, and a cache hit
// of load_time_zone.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/time/internal/meridan/time_zone.h"

#if defined(ZELK_BENCHMARK_HAVE_DATE_TZ)
#include "date/tz.h"
#endif

namespace {

namespace meridan = ::zelk::time_internal::meridan;

// Times zone conversions in both directions by passing a small lambda per library to a shared
// loop. Loop feeds it instants, either scattered or a minute apart, and CivilLoop feeds it civil
// times that CivilTimes derives from the scattered set. Zones are loaded and inputs built before
// the timed region, and the glibc cases need SetZoneEnv first because localtime_r and mktime read
// the process-wide zone. The last cases time looking up a zone by name once it has been loaded.
const char kZone[] = "America/New_York";

// Instants spread over 2000-2040 in steps that do not repeat soon, so each
// lookup lands somewhere new (the common case of a log or a database).
std::vector<std::int64_t> Instants() {
  std::vector<std::int64_t> v;
  // Any nonzero start works; from zero the shifts and xors would produce zero forever, and all the
  // instants would be equal.
  std::uint64_t x = 88172645463325252u;
  for (int i = 0; i < 4096; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v.push_back(946684800 + static_cast<std::int64_t>(x % 1262304000u));
  }
  return v;
}

// Consecutive instants a minute apart: the hint path.
std::vector<std::int64_t> NearbyInstants() {
  std::vector<std::int64_t> v;
  // The 4096 steps span about 68 hours, and the largest value, 1700245700, still fits the int
  // arithmetic used here.
  for (int i = 0; i < 4096; ++i) v.push_back(1700000000 + 60 * i);
  return v;
}

void SetZoneEnv() {
  setenv("TZ", kZone, 1);
  tzset();
}

// The size of v must be a power of two, because size - 1 serves as the wrap mask: with 4096
// elements, 4095 + 1 masks to 0. Another size would skip elements, and an empty vector would be
// read out of bounds.
template <typename Fn>
void Loop(benchmark::State& state, const std::vector<std::int64_t>& v, Fn fn) {
  std::size_t i = 0;
  for (auto _ : state) {
    fn(v[i]);
    i = (i + 1) & (v.size() - 1);
  }
}

// Each BreakTime benchmark runs over both instant sets: "random" and
// "nearby" (the hint path).
using InstantSet = std::vector<std::int64_t> (*)();
// Registers fn twice, as fn/random and fn/nearby. What is captured is the generator function, not
// its data, so the vector is built when the benchmark runs. The caller's semicolon ends the second
// registration.
#define ZELK_BREAK_TIME_BENCHMARK(fn)      \
  BENCHMARK_CAPTURE(fn, random, Instants); \
  BENCHMARK_CAPTURE(fn, nearby, NearbyInstants)

void BM_BreakTime_zelk(benchmark::State& state, InstantSet instants) {
  meridan::time_zone tz;
  meridan::load_time_zone(kZone, &tz);
  Loop(state, instants(), [&](std::int64_t t) {
    auto al = tz.lookup(meridan::time_point<meridan::seconds>(meridan::seconds(t)));
    benchmark::DoNotOptimize(al);
  });
}
ZELK_BREAK_TIME_BENCHMARK(BM_BreakTime_zelk);

void BM_BreakTime_glibc(benchmark::State& state, InstantSet instants) {
  SetZoneEnv();
  Loop(state, instants(), [&](std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm;
    benchmark::DoNotOptimize(localtime_r(&tt, &tm));
    benchmark::DoNotOptimize(tm);
  });
}
ZELK_BREAK_TIME_BENCHMARK(BM_BreakTime_glibc);

// Each civil time comes from a real instant, so none falls in the hour skipped when daylight time
// starts. Times in the hour repeated in autumn can occur.
std::vector<meridan::civil_second> CivilTimes() {
  meridan::time_zone tz;
  meridan::load_time_zone(kZone, &tz);
  std::vector<meridan::civil_second> v;
  for (std::int64_t t : Instants()) {
    v.push_back(tz.lookup(meridan::time_point<meridan::seconds>(meridan::seconds(t))).cs);
  }
  return v;
}

template <typename Fn>
void CivilLoop(benchmark::State& state, Fn fn) {
  const std::vector<meridan::civil_second> v = CivilTimes();
  std::size_t i = 0;
  for (auto _ : state) {
    fn(v[i]);
    i = (i + 1) & (v.size() - 1);
  }
}

void BM_MakeTime_zelk(benchmark::State& state) {
  meridan::time_zone tz;
  meridan::load_time_zone(kZone, &tz);
  CivilLoop(state, [&](const meridan::civil_second& cs) {
    auto cl = tz.lookup(cs);
    benchmark::DoNotOptimize(cl);
  });
}
BENCHMARK(BM_MakeTime_zelk);

void BM_MakeTime_glibc(benchmark::State& state) {
  SetZoneEnv();
  CivilLoop(state, [&](const meridan::civil_second& cs) {
    // A fresh tm for each call, since mktime normalizes its argument in place.
    std::tm tm = {};
    // tm counts years from 1900 and months from 0, so July 2024 is stored as 124 and 6.
    tm.tm_year = static_cast<int>(cs.year() - 1900);
    tm.tm_mon = cs.month() - 1;
    tm.tm_mday = cs.day();
    tm.tm_hour = cs.hour();
    tm.tm_min = cs.minute();
    tm.tm_sec = cs.second();
    // -1 makes mktime work out whether daylight time applies. With 0, a summer time would be taken
    // as standard time and come out an hour off.
    tm.tm_isdst = -1;
    benchmark::DoNotOptimize(std::mktime(&tm));
  });
}
BENCHMARK(BM_MakeTime_glibc);

#if defined(ZELK_BENCHMARK_HAVE_DATE_TZ)
void BM_BreakTime_date(benchmark::State& state, InstantSet instants) {
  const date::time_zone* zone = date::locate_zone(kZone);
  Loop(state, instants(), [&](std::int64_t t) {
    const date::sys_seconds tp{std::chrono::seconds(t)};
    auto info = zone->get_info(tp);
    // The civil fields too, as BreakTime gives them.
    const auto local = tp + info.offset;
    // Rounds down to midnight so that local - day is the time of day. For t = 1700000000 and an
    // offset of -18000, local is 1699982000, day is 19675, and the remaining 62000 seconds are
    // 17:13:20.
    const auto day = date::floor<date::days>(local);
    const date::year_month_day ymd(day);
    const date::hh_mm_ss<std::chrono::seconds> hms(local - day);
    benchmark::DoNotOptimize(ymd);
    benchmark::DoNotOptimize(hms);
    benchmark::DoNotOptimize(info);
  });
}
ZELK_BREAK_TIME_BENCHMARK(BM_BreakTime_date);

// The date library's zoned_time front end, as a second date peer.
void BM_BreakTime_dateZoned(benchmark::State& state, InstantSet instants) {
  const date::time_zone* zone = date::locate_zone(kZone);
  Loop(state, instants(), [&](std::int64_t t) {
    date::zoned_time<std::chrono::seconds> zt(zone, date::sys_seconds{std::chrono::seconds(t)});
    // Constructing zt just stores the zone and the instant; get_local_time performs the offset
    // lookup, so the call is what makes this a conversion.
    benchmark::DoNotOptimize(zt.get_local_time());
  });
}
ZELK_BREAK_TIME_BENCHMARK(BM_BreakTime_dateZoned);

void BM_MakeTime_date(benchmark::State& state) {
  const date::time_zone* zone = date::locate_zone(kZone);
  CivilLoop(state, [&](const meridan::civil_second& cs) {
    // The leading date::year fixes the order of the fields, letting the plain integers after it be
    // read as month and day.
    const date::local_days day{date::year(static_cast<int>(cs.year())) / cs.month() / cs.day()};
    const date::local_seconds ls = day + std::chrono::hours(cs.hour()) +
                                   std::chrono::minutes(cs.minute()) +
                                   std::chrono::seconds(cs.second());
    // For a local time, get_info reports whether it is unique, skipped or repeated instead of
    // choosing one instant.
    auto info = zone->get_info(ls);
    benchmark::DoNotOptimize(info);
  });
}
BENCHMARK(BM_MakeTime_date);
#endif

void BM_LoadTimeZoneCacheHit_zelk(benchmark::State& state) {
  meridan::time_zone tz;
  // This first load puts the zone in the cache, so the timed loads find it there. The name is made
  // a std::string beforehand to keep its construction out of the loop.
  meridan::load_time_zone(kZone, &tz);
  const std::string name = kZone;
  for (auto _ : state) {
    benchmark::DoNotOptimize(meridan::load_time_zone(name, &tz));
  }
}
BENCHMARK(BM_LoadTimeZoneCacheHit_zelk);

#if defined(ZELK_BENCHMARK_HAVE_DATE_TZ)
void BM_LoadTimeZoneCacheHit_date(benchmark::State& state) {
  // Called for its side effect: the first use of the library reads the zone database, which would
  // otherwise fall into the timing.
  date::locate_zone(kZone);
  const std::string name = kZone;
  for (auto _ : state) benchmark::DoNotOptimize(date::locate_zone(name));
}
BENCHMARK(BM_LoadTimeZoneCacheHit_date);
#endif

}  // namespace

BENCHMARK_MAIN();
