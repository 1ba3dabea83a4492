// from_chars(double) against fast_float, std::from_chars, strtod and
// double-conversion on short decimals, 17-digit decimals and long inputs.
// Each iteration parses the same batch of texts; items are texts.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/strings/charconv.h"

#if defined(ZELK_BENCH_HAVE_FAST_FLOAT)
#include "fast_float/fast_float.h"
#endif
#if defined(ZELK_BENCH_HAVE_DOUBLE_CONVERSION)
#include "double-conversion/double-conversion.h"
#endif

namespace {

// Each benchmark here builds one batch of number texts with MakeTexts and then times a parser over
// the whole batch in Run. Small adapters give every library the same begin-and-end-pointer
// signature, so one template drives them all. ZELK_CHARCONV_BENCHMARKS stamps out and registers a
// function per parser for a given kind, and the same token becomes both the benchmark name and the
// string that selects the texts. The fast_float and double-conversion variants expand to nothing
// unless their build macro is set.
constexpr int kBatch = 1000;

std::vector<std::string> MakeTexts(const char* kind) {
  // The constant seed gives every parser of a kind the same texts within one binary, so their
  // times compare like with like.
  std::mt19937_64 rng(42);
  std::vector<std::string> texts;
  char buf[64];
  const std::string k = kind;
  for (int i = 0; i < kBatch; ++i) {
    // A kind other than "Short" and "Digits17" falls through to the long texts without an error,
    // which is how "Long" gets there.
    if (k == "Short") {
      // Prices, measurements: up to 6 significant digits.
      std::snprintf(buf, sizeof(buf), "%.*f", static_cast<int>(rng() % 4),
                    static_cast<double>(rng() % 100000) / 10.0);
      texts.emplace_back(buf);
    } else if (k == "Digits17") {
      std::uniform_real_distribution<double> dist(-1e6, 1e6);
      // The draw is cast to int before 20 is subtracted, so the scale runs from 1e-20 to 1e19
      // instead of wrapping as unsigned.
      std::snprintf(buf, sizeof(buf), "%.17g",
                    dist(rng) * std::pow(10.0, static_cast<int>(rng() % 40) - 20));
      texts.emplace_back(buf);
    } else {
      // 100 significant digits: beyond the 19 of the fast paths.
      std::string t = std::to_string(1 + rng() % 9) + ".";
      for (int d = 0; d < 99; ++d) t.push_back(static_cast<char>('0' + rng() % 10));
      // One leading digit and the 99 above make 100; the exponent runs from -100 to 99, inside
      // double's range.
      t += "e" + std::to_string(static_cast<int>(rng() % 200) - 100);
      texts.push_back(t);
    }
  }
  return texts;
}

template <typename Parse>
void Run(benchmark::State& state, const char* kind, Parse parse) {
  const std::vector<std::string> texts = MakeTexts(kind);
  for (auto _ : state) {
    for (const std::string& t : texts) {
      // Parsing gets a pointer pair, but data() is also null-terminated, which ParseStrtod relies
      // on.
      double v = parse(t.data(), t.data() + t.size());
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

double ParseZelk(const char* first, const char* last) {
  double v = 0;
  // The status is dropped to keep the timed path short.
  zelk::from_chars(first, last, v);
  return v;
}

double ParseStd(const char* first, const char* last) {
  double v = 0;
  std::from_chars(first, last, v);
  return v;
}

// The end pointer is ignored: strtod stops at the string's terminator.
double ParseStrtod(const char* first, const char*) { return std::strtod(first, nullptr); }

#if defined(ZELK_BENCH_HAVE_FAST_FLOAT)
double ParseFastFloat(const char* first, const char* last) {
  double v = 0;
  fast_float::from_chars(first, last, v);
  return v;
}
#endif

#if defined(ZELK_BENCH_HAVE_DOUBLE_CONVERSION)
double ParseDoubleConversion(const char* first, const char* last) {
  // Static, so the converter is constructed on the first call and later calls don't pay for it
  // again.
  static const double_conversion::StringToDoubleConverter converter(
      double_conversion::StringToDoubleConverter::ALLOW_TRAILING_JUNK, 0.0, 0.0, "inf", "nan");
  int processed = 0;
  return converter.StringToDouble(first, static_cast<int>(last - first), &processed);
}
#endif

// The last two macros are defined further down, which works because they are expanded only where
// this one is used.
#define ZELK_CHARCONV_BENCHMARKS(Kind)                                         \
  void BM_##Kind##_zelk(benchmark::State& s) { Run(s, #Kind, ParseZelk); }     \
  BENCHMARK(BM_##Kind##_zelk);                                                 \
  void BM_##Kind##_std(benchmark::State& s) { Run(s, #Kind, ParseStd); }       \
  BENCHMARK(BM_##Kind##_std);                                                  \
  void BM_##Kind##_strtod(benchmark::State& s) { Run(s, #Kind, ParseStrtod); } \
  BENCHMARK(BM_##Kind##_strtod);                                               \
  ZELK_CHARCONV_FAST_FLOAT(Kind)                                               \
  ZELK_CHARCONV_DOUBLE_CONVERSION(Kind)

#if defined(ZELK_BENCH_HAVE_FAST_FLOAT)
#define ZELK_CHARCONV_FAST_FLOAT(Kind)                                               \
  void BM_##Kind##_fastfloat(benchmark::State& s) { Run(s, #Kind, ParseFastFloat); } \
  BENCHMARK(BM_##Kind##_fastfloat);
#else
#define ZELK_CHARCONV_FAST_FLOAT(Kind)
#endif

#if defined(ZELK_BENCH_HAVE_DOUBLE_CONVERSION)
#define ZELK_CHARCONV_DOUBLE_CONVERSION(Kind)                                                      \
  void BM_##Kind##_doubleconversion(benchmark::State& s) { Run(s, #Kind, ParseDoubleConversion); } \
  BENCHMARK(BM_##Kind##_doubleconversion);
#else
#define ZELK_CHARCONV_DOUBLE_CONVERSION(Kind)
#endif

ZELK_CHARCONV_BENCHMARKS(Short)
ZELK_CHARCONV_BENCHMARKS(Digits17)
ZELK_CHARCONV_BENCHMARKS(Long)

}  // namespace

BENCHMARK_MAIN();
