// RFC 3339 text and zone lookups for Time values: ours against the C library
// (strftime/strptime/localtime_r with TZ set), {fmt}'s chrono formatting and
// Howard Hinnant's date library.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/time/time_zone.h"

#if defined(ZELK_BENCHMARK_HAVE_FMT)
#include "fmt/chrono.h"
#include "fmt/format.h"
#endif
#if defined(ZELK_BENCHMARK_HAVE_DATE_TZ)
#include <sstream>

#include "date/date.h"
#include "date/tz.h"
#endif

namespace {

// Formats, parses and breaks down 1024 pseudo-random instants in one zone. Inputs holds the
// instants for the whole process, and Texts renders them once per parse benchmark, so the parsers
// all read the same strings. Zone objects are passed explicitly to our code and to the date
// library, whereas the C library and {fmt} take the zone from process-wide state that SetZoneEnv
// must set before their loops. The loops step with a mask of 1023, which ties them to the number
// of instants generated.
const char kZone[] = "America/New_York";

std::vector<std::int64_t> Instants() {
  std::vector<std::int64_t> v;
  // The xorshift state must not start at zero: zero maps to itself, and each instant would then be
  // 946684800.
  std::uint64_t x = 88172645463325252u;
  for (int i = 0; i < 1024; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Yields seconds from 946684800 up to, but not including, 2208988800, which is forty years and
    // covers both standard and daylight time.
    v.push_back(946684800 + static_cast<std::int64_t>(x % 1262304000u));
  }
  return v;
}

const std::vector<std::int64_t>& Inputs() {
  // Built on the first call and then shared. The format and civil loops call Inputs inside the
  // timed region, so the small cost of reaching the static is the same for each peer.
  static const std::vector<std::int64_t> v = Instants();
  return v;
}

zelk::TimeZone Zone() {
  zelk::TimeZone tz;
  zelk::LoadTimeZone(kZone, &tz);
  return tz;
}

// The 1 overwrites a TZ already in the environment. tzset is called explicitly because POSIX does
// not require localtime_r to reread TZ. The setting outlasts the benchmark, but each user calls
// this itself since a filter may run it alone.
void SetZoneEnv() {
  setenv("TZ", kZone, 1);
  tzset();
}

// ---- Format: seconds resolution, RFC 3339 with offset -----------------------

void BM_FormatRfc3339_zelk(benchmark::State& state) {
  const zelk::TimeZone tz = Zone();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zelk::FormatTime(zelk::RFC3339_sec, zelk::FromUnixSeconds(Inputs()[i]), tz));
    // Wraps from 1023 to 0. The mask works only while the vector holds exactly 1024 elements.
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_FormatRfc3339_zelk);

void BM_FormatRfc3339_strftime(benchmark::State& state) {
  SetZoneEnv();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::time_t t = static_cast<std::time_t>(Inputs()[i]);
    std::tm tm;
    localtime_r(&t, &tm);
    char buf[64];
    // The text is 24 characters for these four-digit years, as in "2024-07-01T12:00:00-0400", so
    // it fits buf; strftime returns that length without the terminating null.
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
    benchmark::DoNotOptimize(std::string(buf, n));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_FormatRfc3339_strftime);

#if defined(ZELK_BENCHMARK_HAVE_FMT)
void BM_FormatRfc3339_fmt(benchmark::State& state) {
  SetZoneEnv();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::time_t t = static_cast<std::time_t>(Inputs()[i]);
    // fmt::localtime converts through the C library, which is why this case needs SetZoneEnv too.
    benchmark::DoNotOptimize(fmt::format("{:%Y-%m-%dT%H:%M:%S%z}", fmt::localtime(t)));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_FormatRfc3339_fmt);
#endif

#if defined(ZELK_BENCHMARK_HAVE_DATE_TZ)
void BM_FormatRfc3339_date(benchmark::State& state) {
  const date::time_zone* tz = date::locate_zone(kZone);
  std::size_t i = 0;
  for (auto _ : state) {
    // Only the zone search is done ahead; finding the offset for the instant is part of the timed
    // work.
    const date::zoned_seconds zt(tz, date::sys_seconds(std::chrono::seconds(Inputs()[i])));
    benchmark::DoNotOptimize(date::format("%Y-%m-%dT%H:%M:%S%z", zt));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_FormatRfc3339_date);
#endif

// ---- Parse ------------------------------------------------------------------

std::vector<std::string> Texts() {
  std::vector<std::string> v;
  const zelk::TimeZone tz = Zone();
  for (std::int64_t t : Inputs()) {
    v.push_back(zelk::FormatTime(zelk::RFC3339_sec, zelk::FromUnixSeconds(t), tz));
  }
  return v;
}

void BM_ParseRfc3339_zelk(benchmark::State& state) {
  const std::vector<std::string> texts = Texts();
  std::size_t i = 0;
  for (auto _ : state) {
    zelk::Time t;
    benchmark::DoNotOptimize(zelk::ParseTime(zelk::RFC3339_sec, texts[i], &t, nullptr));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_ParseRfc3339_zelk);

void BM_ParseRfc3339_strptime(benchmark::State& state) {
  const std::vector<std::string> texts = Texts();
  std::size_t i = 0;
  for (auto _ : state) {
    // Cleared on each pass because strptime writes just the fields its format covers.
    std::tm tm{};
    // glibc's %z reads "-04:00"; timegm gives UTC, then the offset applies.
    const char* end = strptime(texts[i].c_str(), "%Y-%m-%dT%H:%M:%S%z", &tm);
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(timegm(&tm) - tm.tm_gmtoff);
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_ParseRfc3339_strptime);

#if defined(ZELK_BENCHMARK_HAVE_DATE_TZ)
void BM_ParseRfc3339_date(benchmark::State& state) {
  const std::vector<std::string> texts = Texts();
  std::size_t i = 0;
  for (auto _ : state) {
    // A stream is constructed for each text, and its cost counts. %Ez accepts the offset with a
    // colon, and parsing into sys_seconds applies it: 12:00:00-04:00 becomes 16:00:00 UTC.
    std::istringstream in(texts[i]);
    date::sys_seconds tp;
    in >> date::parse("%Y-%m-%dT%H:%M:%S%Ez", tp);
    benchmark::DoNotOptimize(tp);
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_ParseRfc3339_date);
#endif

// ---- TimeZone::At against localtime_r ----------------------------------------

void BM_CivilAt_zelk(benchmark::State& state) {
  const zelk::TimeZone tz = Zone();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tz.At(zelk::FromUnixSeconds(Inputs()[i])));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_CivilAt_zelk);

void BM_CivilAt_localtime(benchmark::State& state) {
  SetZoneEnv();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::time_t t = static_cast<std::time_t>(Inputs()[i]);
    std::tm tm;
    benchmark::DoNotOptimize(localtime_r(&t, &tm));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_CivilAt_localtime);

}  // namespace

BENCHMARK_MAIN();
