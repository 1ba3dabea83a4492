// StrFormat, SNPrintF and the floating-point conversions against snprintf,
// {fmt} and std::to_chars.

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/strings/str_format.h"

#if defined(ZELK_BENCHMARK_HAVE_FMT)
#include <fmt/format.h>
#endif

namespace {

// Nine characters, so "1 benchmark" has 11. From i = 100000 on the text reaches 16 characters,
// more than libstdc++ keeps inline, and an allocation joins the cost.
const std::string kName = "benchmark";

// %d %s: a small integer and a short string.
void BM_IntString_zelk(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    std::string s = zelk::StrFormat("%d %s", ++i, kName);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_IntString_zelk);

void BM_IntString_snprintf(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    // Sized first, then written: what a std::string result costs with it.
    const int n = std::snprintf(nullptr, 0, "%d %s", ++i, kName.c_str());
    // n leaves out the terminator: for i = 1 it is 11, and the second call is given 12 bytes so
    // that its '\0' lands on the string's own terminator. Only the sizing call increments i, so
    // both calls format the same number.
    std::string s(static_cast<size_t>(n), '\0');
    std::snprintf(&s[0], s.size() + 1, "%d %s", i, kName.c_str());
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_IntString_snprintf);

#if defined(ZELK_BENCHMARK_HAVE_FMT)
void BM_IntString_fmt(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    std::string s = fmt::format("{} {}", ++i, kName);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_IntString_fmt);
#endif

// Into a stack buffer.
void BM_StackBuffer_zelk(benchmark::State& state) {
  int i = 0;
  // Large enough for any int: the longest text, "-2147483648: value 80000000", takes 27 characters
  // and a terminator.
  char buf[64];
  for (auto _ : state) {
    ++i;
    benchmark::DoNotOptimize(zelk::SNPrintF(buf, sizeof(buf), "%d: %s %x", i, "value", i));
    // Makes the compiler assume that buf is read here, so the formatted bytes cannot be discarded
    // as dead stores.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StackBuffer_zelk);

void BM_StackBuffer_snprintf(benchmark::State& state) {
  int i = 0;
  char buf[64];
  for (auto _ : state) {
    ++i;
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), "%d: %s %x", i, "value", i));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StackBuffer_snprintf);

// The fixed seed gives all three peers of a case the same 1024 values, spread over zero up to
// scale.
std::vector<double> Values(double scale) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> dist(0.0, 1.0);
  std::vector<double> v(1024);
  for (double& d : v) d = dist(rng) * scale;
  return v;
}

// Floating point: each case formats into a stack buffer with SNPrintF, with
// snprintf, and with std::to_chars given the same precision.
template <typename Write>
void FloatCase(benchmark::State& state, double scale, Write write) {
  const std::vector<double> values = Values(scale);
  // Fixed notation of values up to 1e300 needs about 300 integer digits, a point and 6 decimals,
  // which fits.
  char buf[512];
  size_t i = 0;
  for (auto _ : state) {
    // The mask works because Values returns exactly 1024 elements, a power of two: index 1024
    // wraps to 0. Change both together.
    benchmark::DoNotOptimize(write(buf, sizeof(buf), values[i++ & 1023]));
    benchmark::ClobberMemory();
  }
}

// Case is pasted into three function names, so G6 yields BM_G6_zelk, BM_G6_snprintf and
// BM_G6_tochars, and each is registered. The printf format and the chars_format with its precision
// must be kept in agreement by hand. The last registration has no semicolon because the invocation
// supplies it.
#define ZELK_FLOAT_BENCHMARKS(Case, scale, format, chars_format, precision)                 \
  void BM_##Case##_zelk(benchmark::State& state) {                                          \
    FloatCase(state, scale,                                                                 \
              [](char* b, size_t n, double v) { return zelk::SNPrintF(b, n, format, v); }); \
  }                                                                                         \
  void BM_##Case##_snprintf(benchmark::State& state) {                                      \
    FloatCase(state, scale,                                                                 \
              [](char* b, size_t n, double v) { return std::snprintf(b, n, format, v); });  \
  }                                                                                         \
  void BM_##Case##_tochars(benchmark::State& state) {                                       \
    FloatCase(state, scale, [](char* b, size_t n, double v) {                               \
      return std::to_chars(b, b + n, v, chars_format, precision).ptr - b;                   \
    });                                                                                     \
  }                                                                                         \
  BENCHMARK(BM_##Case##_zelk);                                                              \
  BENCHMARK(BM_##Case##_snprintf);                                                          \
  BENCHMARK(BM_##Case##_tochars)

ZELK_FLOAT_BENCHMARKS(G6, 1e6, "%.6g", std::chars_format::general, 6);
// 17 significant digits are enough to identify any double exactly.
ZELK_FLOAT_BENCHMARKS(G17, 1e6, "%.17g", std::chars_format::general, 17);
// %f of values up to 1e300: the big-integer path.
ZELK_FLOAT_BENCHMARKS(FixedLarge, 1e300, "%f", std::chars_format::fixed, 6);
// Values below 10000 with three decimals, such as 1234.568.
ZELK_FLOAT_BENCHMARKS(Fixed3, 1e4, "%.3f", std::chars_format::fixed, 3);

}  // namespace

BENCHMARK_MAIN();
