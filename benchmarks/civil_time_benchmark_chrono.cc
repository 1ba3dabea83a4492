// The std::chrono C++20 calendar peers of civil_time_benchmark.cc.

#include <chrono>
#include <cstdint>

#include "benchmark/benchmark.h"

namespace {

using namespace std::chrono;

// Runs the calendar operations through std::chrono, using the same dates, step sequence and masks
// as the civil-time cases. Chrono counts time in days or seconds, so cases that need calendar
// fields convert explicitly inside the loop, and that conversion is part of the measured time.
void BM_AddDays_chrono(benchmark::State& state) {
  const sys_days d = year(2024) / 3 / 5;
  std::int64_t n = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n);
    // Adding to a day count is a plain integer addition; turning the sum back into year, month and
    // day is the larger part.
    year_month_day r(d + days(n));
    benchmark::DoNotOptimize(r);
    n = (n * 7 + 13) & 0xffff;
  }
}
BENCHMARK(BM_AddDays_chrono);

void BM_DayDifference_chrono(benchmark::State& state) {
  year_month_day a = year(2024) / 3 / 5;
  year_month_day b = year(1970) / 1 / 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    // Both dates are stored as fields, so each must become a day count before subtracting.
    benchmark::DoNotOptimize((sys_days(a) - sys_days(b)).count());
  }
}
BENCHMARK(BM_DayDifference_chrono);

void BM_AddSeconds_chrono(benchmark::State& state) {
  const sys_seconds s = sys_days(year(2024) / 3 / 5) + hours(7) + minutes(8) + seconds(9);
  std::int64_t n = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n);
    const sys_seconds r = s + seconds(n);
    // The sum is split at midnight: the floored day yields the date and the remainder the time of
    // day. For example, 07:08:09 plus 61200 seconds becomes 00:08:09 on the next day.
    const sys_days day = floor<days>(r);
    year_month_day ymd(day);
    hh_mm_ss<seconds> hms(r - day);
    benchmark::DoNotOptimize(ymd);
    benchmark::DoNotOptimize(hms);
    n = (n * 7 + 13) & 0xffffff;
  }
}
BENCHMARK(BM_AddSeconds_chrono);

void BM_AddMonths_chrono(benchmark::State& state) {
  const year_month m = year(2024) / 3;
  std::int64_t n = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n);
    // year_month has no day field, so no end-of-month adjustment arises.
    year_month r = m + months(n);
    benchmark::DoNotOptimize(r);
    n = (n * 7 + 13) & 0xfff;
  }
}
BENCHMARK(BM_AddMonths_chrono);

void BM_Weekday_chrono(benchmark::State& state) {
  year_month_day d = year(2024) / 3 / 5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(weekday(sys_days(d)));
  }
}
BENCHMARK(BM_Weekday_chrono);

}  // namespace
