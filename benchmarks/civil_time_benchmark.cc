// Civil-time arithmetic, ours; the std::chrono peers are in
// civil_time_benchmark_chrono.cc (built as C++20).

#include <cstdint>

#include "benchmark/benchmark.h"
#include "zelk/time/internal/meridan/civil_time.h"

namespace {

namespace meridan = ::zelk::time_internal::meridan;

// Times civil-time addition, subtraction and weekday lookup, one operation per iteration. Starting
// values are built before the loop, and DoNotOptimize hides operands and results so the compiler
// can neither fold the arithmetic nor drop it. The addition cases also change their step each time
// round.
void BM_AddDays_zelk(benchmark::State& state) {
  meridan::civil_day d(2024, 3, 5);
  std::int64_t n = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n);
    meridan::civil_day r = d + n;
    benchmark::DoNotOptimize(r);
    // Steps go 1, 20, 153 and so on; the mask caps them at 65535 days, about 179 years.
    n = (n * 7 + 13) & 0xffff;
  }
}
BENCHMARK(BM_AddDays_zelk);

void BM_DayDifference_zelk(benchmark::State& state) {
  meridan::civil_day a(2024, 3, 5);
  meridan::civil_day b(1970, 1, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    // The expected difference is 19787 days.
    benchmark::DoNotOptimize(a - b);
  }
}
BENCHMARK(BM_DayDifference_zelk);

void BM_AddSeconds_zelk(benchmark::State& state) {
  meridan::civil_second s(2024, 3, 5, 7, 8, 9);
  std::int64_t n = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n);
    meridan::civil_second r = s + n;
    benchmark::DoNotOptimize(r);
    // This mask allows up to 16777215 seconds, about 194 days, so additions often carry into the
    // date.
    n = (n * 7 + 13) & 0xffffff;
  }
}
BENCHMARK(BM_AddSeconds_zelk);

void BM_AddMonths_zelk(benchmark::State& state) {
  meridan::civil_month m(2024, 3);
  std::int64_t n = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n);
    meridan::civil_month r = m + n;
    benchmark::DoNotOptimize(r);
    // At most 4095 months, about 341 years.
    n = (n * 7 + 13) & 0xfff;
  }
}
BENCHMARK(BM_AddMonths_zelk);

void BM_Weekday_zelk(benchmark::State& state) {
  meridan::civil_day d(2024, 3, 5);
  for (auto _ : state) {
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(meridan::get_weekday(d));
  }
}
BENCHMARK(BM_Weekday_zelk);

}  // namespace

BENCHMARK_MAIN();
