// Duration arithmetic, text and the clock against std::chrono (peers
// "chrono": integer nanoseconds, "chronodouble": duration<double> seconds),
// snprintf/strtod for the text forms, and clock_gettime / system_clock::now
// for reading the clock.

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/time/clock.h"
#include "zelk/time/duration.h"
#include "zelk/time/time.h"

namespace {

// Precomputes rings of 1024 operands and then times one operation per iteration over them, so
// generating inputs stays outside the measurement. NanosecondCounts is the common source:
// Durations, ChronoNanos and ChronoDoubles wrap its counts in each peer's type, so index i stands
// for nearly the same length of time in all three. BinaryLoop, MulLoop and DivLoop take such a
// vector as a parameter, while cases whose expression differs write out the same loop themselves.
// Results go through DoNotOptimize, or the compiler could drop the work. The clock cases at the
// end use no operands.
constexpr size_t kCount = 1024;  // operands cycled through per loop

// Nanosecond counts of up to about a day, both signs.
std::vector<int64_t> NanosecondCounts() {
  // The fixed seed makes each call return the same sequence, which keeps the peers' operands
  // matched although each vector is built by a separate call.
  std::mt19937_64 rng(42);
  std::vector<int64_t> v;
  for (size_t i = 0; i < kCount; ++i) {
    // The remainder lies in 0 to 86399999999999, so the result runs from -43200000000000 to
    // 43199999999999 ns, twelve hours either way. Sums and the products in MulLoop rely on this
    // bound to stay within int64_t.
    v.push_back(static_cast<int64_t>(rng() % 86400000000000) - 43200000000000);
  }
  return v;
}

std::vector<zelk::Duration> Durations() {
  std::vector<zelk::Duration> v;
  // Each value carries an extra MakeDuration(0, 1) on top of the whole nanosecond count, a term
  // that the chrono vectors do not have.
  for (int64_t n : NanosecondCounts())
    v.push_back(zelk::Nanoseconds(n) + zelk::time_internal::MakeDuration(0, uint32_t{1}));
  return v;
}
std::vector<std::chrono::nanoseconds> ChronoNanos() {
  std::vector<std::chrono::nanoseconds> v;
  for (int64_t n : NanosecondCounts()) v.emplace_back(n);
  return v;
}
std::vector<std::chrono::duration<double>> ChronoDoubles() {
  std::vector<std::chrono::duration<double>> v;
  for (int64_t n : NanosecondCounts()) v.emplace_back(static_cast<double>(n) * 1e-9);
  return v;
}

// Needs at least kCount elements in v. The second operand wraps as well: at i = 1023 the sum is
// v[1023] + v[0].
template <typename T>
void BinaryLoop(benchmark::State& state, const std::vector<T>& v) {
  size_t i = 0;
  for (auto _ : state) {
    T sum = v[i % kCount] + v[(i + 1) % kCount];
    benchmark::DoNotOptimize(sum);
    ++i;
  }
}

void BM_Add_zelk(benchmark::State& state) { BinaryLoop(state, Durations()); }
void BM_Add_chrono(benchmark::State& state) { BinaryLoop(state, ChronoNanos()); }
void BM_Add_chronodouble(benchmark::State& state) { BinaryLoop(state, ChronoDoubles()); }
BENCHMARK(BM_Add_zelk);
BENCHMARK(BM_Add_chrono);
BENCHMARK(BM_Add_chronodouble);

// The factor is taken seven places further on, so an operand is not multiplied by a number derived
// from itself. Shifting by 30 bits brings the counts down to between -40234 and 40233. The largest
// chrono product is then about 1.7e18, below the int64_t limit of about 9.2e18; unshifted factors
// would overflow it.
template <typename T>
void MulLoop(benchmark::State& state, const std::vector<T>& v) {
  const std::vector<int64_t> factors = NanosecondCounts();
  size_t i = 0;
  for (auto _ : state) {
    T product = v[i % kCount] * (factors[(i + 7) % kCount] >> 30);
    benchmark::DoNotOptimize(product);
    ++i;
  }
}
void BM_MulInt64_zelk(benchmark::State& state) { MulLoop(state, Durations()); }
void BM_MulInt64_chrono(benchmark::State& state) { MulLoop(state, ChronoNanos()); }
void BM_MulInt64_chronodouble(benchmark::State& state) {
  const std::vector<int64_t> factors = NanosecondCounts();
  const auto v = ChronoDoubles();
  size_t i = 0;
  for (auto _ : state) {
    // The factor is converted to double inside the loop, so that conversion is part of the
    // measured cost.
    auto product = v[i % kCount] * static_cast<double>(factors[(i + 7) % kCount] >> 30);
    benchmark::DoNotOptimize(product);
    ++i;
  }
}
BENCHMARK(BM_MulInt64_zelk);
BENCHMARK(BM_MulInt64_chrono);
BENCHMARK(BM_MulInt64_chronodouble);

// The divisor is hidden from the optimizer, as it is from an out-of-line
// division: a constant chrono divisor would become a multiplication.
template <typename T, typename U>
void DivLoop(benchmark::State& state, const std::vector<T>& v, U unit) {
  benchmark::DoNotOptimize(unit);
  size_t i = 0;
  for (auto _ : state) {
    int64_t q = v[i % kCount] / unit;
    benchmark::DoNotOptimize(q);
    ++i;
  }
}
void BM_DivMillisecond_zelk(benchmark::State& state) {
  DivLoop(state, Durations(), zelk::Milliseconds(1));
}
void BM_DivMillisecond_chrono(benchmark::State& state) {
  // Converting to nanoseconds up front turns the unit into a count of 1000000 with the same period
  // as the operands. With a milliseconds divisor, each iteration would also have to scale it.
  DivLoop(state, ChronoNanos(), std::chrono::nanoseconds(std::chrono::milliseconds(1)));
}
void BM_DivMillisecond_chronodouble(benchmark::State& state) {
  const auto v = ChronoDoubles();
  std::chrono::duration<double> unit(1e-3);
  benchmark::DoNotOptimize(unit);
  size_t i = 0;
  for (auto _ : state) {
    // Dividing two double durations gives a double, and the cast cuts it toward zero as integer
    // division does: 0.0025 s / 0.001 s is 2.5 and becomes 2.
    auto q = static_cast<int64_t>(v[i % kCount] / unit);
    benchmark::DoNotOptimize(q);
    ++i;
  }
}
BENCHMARK(BM_DivMillisecond_zelk);
BENCHMARK(BM_DivMillisecond_chrono);
BENCHMARK(BM_DivMillisecond_chronodouble);

// 7 ms + 3 ns: no fast path.
void BM_DivOddUnit_zelk(benchmark::State& state) {
  DivLoop(state, Durations(), zelk::Milliseconds(7) + zelk::Nanoseconds(3));
}
void BM_DivOddUnit_chrono(benchmark::State& state) {
  // The same unit as a plain count: 7 * 1000000 + 3.
  DivLoop(state, ChronoNanos(), std::chrono::nanoseconds(7000003));
}
void BM_DivOddUnit_chronodouble(benchmark::State& state) {
  const auto v = ChronoDoubles();
  std::chrono::duration<double> unit(7.000003e-3);
  benchmark::DoNotOptimize(unit);
  size_t i = 0;
  for (auto _ : state) {
    auto q = static_cast<int64_t>(v[i % kCount] / unit);
    benchmark::DoNotOptimize(q);
    ++i;
  }
}
BENCHMARK(BM_DivOddUnit_zelk);
BENCHMARK(BM_DivOddUnit_chrono);
BENCHMARK(BM_DivOddUnit_chronodouble);

// From the native representation to a nanosecond count; the chrono peer
// holds the same quarter-nanosecond ticks.
void BM_ToInt64Nanoseconds_zelk(benchmark::State& state) {
  const auto v = Durations();
  size_t i = 0;
  for (auto _ : state) {
    int64_t n = zelk::ToInt64Nanoseconds(v[i % kCount]);
    benchmark::DoNotOptimize(n);
    ++i;
  }
}
void BM_ToInt64Nanoseconds_chrono(benchmark::State& state) {
  using QuarterNanos = std::chrono::duration<int64_t, std::ratio<1, 4000000000>>;
  std::vector<QuarterNanos> v;
  // The implicit conversion is exact because it only multiplies by 4: 10 ns is stored as 40 ticks,
  // and the duration_cast in the loop divides back to 10.
  for (auto n : ChronoNanos()) v.push_back(n);
  size_t i = 0;
  for (auto _ : state) {
    int64_t n = std::chrono::duration_cast<std::chrono::nanoseconds>(v[i % kCount]).count();
    benchmark::DoNotOptimize(n);
    ++i;
  }
}
void BM_ToInt64Nanoseconds_chronodouble(benchmark::State& state) {
  const auto v = ChronoDoubles();
  size_t i = 0;
  for (auto _ : state) {
    // Here the cast scales by 1e9 in floating point and then truncates to an integer.
    int64_t n = std::chrono::duration_cast<std::chrono::nanoseconds>(v[i % kCount]).count();
    benchmark::DoNotOptimize(n);
    ++i;
  }
}
BENCHMARK(BM_ToInt64Nanoseconds_zelk);
BENCHMARK(BM_ToInt64Nanoseconds_chrono);
BENCHMARK(BM_ToInt64Nanoseconds_chronodouble);

void BM_FormatDuration_zelk(benchmark::State& state) {
  const auto v = Durations();
  size_t i = 0;
  for (auto _ : state) {
    std::string s = zelk::FormatDuration(v[i % kCount]);
    benchmark::DoNotOptimize(s);
    ++i;
  }
}
// The nearest thing in C: seconds with enough digits for a nanosecond.
void BM_FormatDuration_snprintf(benchmark::State& state) {
  const auto v = ChronoDoubles();
  size_t i = 0;
  for (auto _ : state) {
    char buf[32];
    // With nine significant digits the text is at most 16 characters, such as "-1.23456789e-05s",
    // so it fits buf and n is the full length. Passing n spares std::string a strlen.
    const int n = std::snprintf(buf, sizeof(buf), "%.9gs", v[i % kCount].count());
    std::string s(buf, static_cast<size_t>(n));
    benchmark::DoNotOptimize(s);
    ++i;
  }
}
BENCHMARK(BM_FormatDuration_zelk);
BENCHMARK(BM_FormatDuration_snprintf);

std::vector<std::string> DurationTexts() {
  std::vector<std::string> v;
  // The parser is fed what FormatDuration writes, so a change to that format also changes the
  // input of the parse benchmark.
  for (zelk::Duration d : Durations()) v.push_back(zelk::FormatDuration(d));
  return v;
}
void BM_ParseDuration_zelk(benchmark::State& state) {
  const auto texts = DurationTexts();
  size_t i = 0;
  for (auto _ : state) {
    zelk::Duration d;
    bool ok = zelk::ParseDuration(texts[i % kCount], &d);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(d);
    ++i;
  }
}
// strtod of plain seconds ("12.5s") and a unit check.
void BM_ParseDuration_strtod(benchmark::State& state) {
  std::vector<std::string> texts;
  char buf[32];
  for (auto d : ChronoDoubles()) {
    std::snprintf(buf, sizeof(buf), "%.9gs", d.count());
    texts.emplace_back(buf);
  }
  size_t i = 0;
  for (auto _ : state) {
    char* end = nullptr;
    // strtod stops at the first character that is not part of the number, so for "12.5s" it
    // returns 12.5 and leaves end on the 's' that the next line checks.
    double seconds = std::strtod(texts[i % kCount].c_str(), &end);
    bool ok = end != nullptr && *end == 's';
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(seconds);
    ++i;
  }
}
BENCHMARK(BM_ParseDuration_zelk);
BENCHMARK(BM_ParseDuration_strtod);

void BM_Now_zelk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zelk::Now());
}
void BM_Now_clockgettime(benchmark::State& state) {
  for (auto _ : state) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // The time arrives through the pointer, so ts itself must be marked as used.
    benchmark::DoNotOptimize(ts);
  }
}
void BM_Now_systemclock(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::chrono::system_clock::now());
}
BENCHMARK(BM_Now_zelk);
BENCHMARK(BM_Now_clockgettime);
BENCHMARK(BM_Now_systemclock);

void BM_GetCurrentTimeNanos_zelk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zelk::GetCurrentTimeNanos());
}
void BM_GetCurrentTimeNanos_systemclock(benchmark::State& state) {
  for (auto _ : state) {
    // The raw count is in the clock's own period, which depends on the standard library; nothing
    // converts it to nanoseconds here.
    benchmark::DoNotOptimize(std::chrono::system_clock::now().time_since_epoch().count());
  }
}
BENCHMARK(BM_GetCurrentTimeNanos_zelk);
BENCHMARK(BM_GetCurrentTimeNanos_systemclock);

}  // namespace

BENCHMARK_MAIN();
