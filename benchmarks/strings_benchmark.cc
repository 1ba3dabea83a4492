// Number conversion, concatenation and splitting, side by side with the
// standard library, the C library and {fmt}.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/strings/numbers.h"
#include "zelk/strings/str_cat.h"
#include "zelk/strings/str_split.h"

#if defined(ZELK_BENCHMARK_HAVE_FMT)
#include <fmt/format.h>
#endif

namespace {

// Length of every number and text list below, and so the number of conversions in one iteration;
// the SetItemsProcessed calls depend on the two being equal.
constexpr int kValues = 1024;

// Values spread over all decimal lengths.
template <typename T>
std::vector<T> MixedIntegers() {
  // A fixed seed, so each peer that calls this gets the same list.
  std::mt19937_64 rng(42);
  std::vector<T> v(kValues);
  for (auto& x : v) {
    // Picks a bit width first: 1 to 31 for int32_t and 1 to 63 for int64_t. Drawing uniform values
    // instead would make nearly all of them close to the maximum length. The width never reaches
    // 64, which keeps the shift below defined.
    const int bits = static_cast<int>(rng() % (8 * sizeof(T) - 1)) + 1;
    // Keeps the low bits only: a width of 4 gives the mask 15 and a value from 0 to 15.
    x = static_cast<T>(rng() & ((uint64_t{1} << bits) - 1));
    // Negates about half of the signed values. The sign bit is still clear at this point, so the
    // negation cannot overflow.
    if (std::is_signed<T>::value && rng() % 2) x = static_cast<T>(-x);
  }
  return v;
}

std::vector<double> MixedDoubles() {
  std::mt19937_64 rng(7);
  std::vector<double> v(kValues);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  // A mantissa from 1 up to 10 times a power from 10^-20 to 10^19, so six-digit output uses both
  // plain and exponent notation. The cast comes before the subtraction because the unsigned
  // remainder would wrap below zero.
  for (auto& d : v) d = mantissa(rng) * std::pow(10.0, static_cast<int>(rng() % 40) - 20);
  return v;
}

// ---------------------------------------------------------------------------
// Integer to text.

template <typename T>
void IntToTextZelk(benchmark::State& state) {
  const auto values = MixedIntegers<T>();
  // The longest 64-bit text is 20 characters including the sign, which leaves room for a
  // terminator.
  char buf[32];
  for (auto _ : state) {
    for (T v : values) {
      benchmark::DoNotOptimize(zelk::numbers_internal::FastIntToBuffer(v, buf));
      benchmark::ClobberMemory();
    }
  }
  // Counts single conversions, so the reported rate is per number and not per pass over the list.
  state.SetItemsProcessed(state.iterations() * kValues);
}
template <typename T>
void IntToTextToChars(benchmark::State& state) {
  const auto values = MixedIntegers<T>();
  char buf[32];
  for (auto _ : state) {
    for (T v : values) {
      // to_chars writes no terminator; the next line adds it at the returned end, so that this
      // peer also produces a C string.
      auto r = std::to_chars(buf, buf + sizeof(buf), v);
      *r.ptr = '\0';
      benchmark::DoNotOptimize(r.ptr);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
#if defined(ZELK_BENCHMARK_HAVE_FMT)
template <typename T>
void IntToTextFmt(benchmark::State& state) {
  const auto values = MixedIntegers<T>();
  for (auto _ : state) {
    for (T v : values) {
      // format_int keeps the digits in a buffer inside the object, so no outside buffer is passed.
      fmt::format_int f(v);
      benchmark::DoNotOptimize(f.c_str());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
#endif

// Thin wrappers that give each template instance a plain function name to register and report.
void BM_Int32ToText_zelk(benchmark::State& s) { IntToTextZelk<int32_t>(s); }
void BM_Int32ToText_tochars(benchmark::State& s) { IntToTextToChars<int32_t>(s); }
void BM_Int64ToText_zelk(benchmark::State& s) { IntToTextZelk<int64_t>(s); }
void BM_Int64ToText_tochars(benchmark::State& s) { IntToTextToChars<int64_t>(s); }
BENCHMARK(BM_Int32ToText_zelk);
BENCHMARK(BM_Int32ToText_tochars);
BENCHMARK(BM_Int64ToText_zelk);
BENCHMARK(BM_Int64ToText_tochars);
#if defined(ZELK_BENCHMARK_HAVE_FMT)
void BM_Int32ToText_fmt(benchmark::State& s) { IntToTextFmt<int32_t>(s); }
void BM_Int64ToText_fmt(benchmark::State& s) { IntToTextFmt<int64_t>(s); }
BENCHMARK(BM_Int32ToText_fmt);
BENCHMARK(BM_Int64ToText_fmt);
#endif

// ---------------------------------------------------------------------------
// Text to integer.

template <typename T>
std::vector<std::string> IntegerTexts() {
  std::vector<std::string> texts;
  // The texts come from the same mixed list, so the parsers meet short and long numbers and a
  // leading minus.
  for (T v : MixedIntegers<T>()) texts.push_back(std::to_string(v));
  return texts;
}

template <typename T>
void TextToIntZelk(benchmark::State& state) {
  const auto texts = IntegerTexts<T>();
  for (auto _ : state) {
    for (const auto& t : texts) {
      T v = 0;
      // Both the returned status and the parsed value are kept alive, so neither half of the work
      // can be optimized away.
      benchmark::DoNotOptimize(zelk::SimpleAtoi(t, &v));
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
template <typename T>
void TextToIntFromChars(benchmark::State& state) {
  const auto texts = IntegerTexts<T>();
  for (auto _ : state) {
    for (const auto& t : texts) {
      T v = 0;
      // Takes an explicit character range and needs no terminator; the base defaults to 10.
      benchmark::DoNotOptimize(std::from_chars(t.data(), t.data() + t.size(), v));
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
template <typename T>
void TextToIntStrtoll(benchmark::State& state) {
  const auto texts = IntegerTexts<T>();
  for (auto _ : state) {
    for (const auto& t : texts) {
      // Needs the terminated c_str(). It parses to long long whatever T is, so the int32_t run
      // does no narrowing or 32-bit range check, and the null end pointer means that the stopping
      // position is not reported.
      benchmark::DoNotOptimize(std::strtoll(t.c_str(), nullptr, 10));
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_TextToInt32_zelk(benchmark::State& s) { TextToIntZelk<int32_t>(s); }
void BM_TextToInt32_fromchars(benchmark::State& s) { TextToIntFromChars<int32_t>(s); }
void BM_TextToInt32_strtoll(benchmark::State& s) { TextToIntStrtoll<int32_t>(s); }
void BM_TextToInt64_zelk(benchmark::State& s) { TextToIntZelk<int64_t>(s); }
void BM_TextToInt64_fromchars(benchmark::State& s) { TextToIntFromChars<int64_t>(s); }
void BM_TextToInt64_strtoll(benchmark::State& s) { TextToIntStrtoll<int64_t>(s); }
BENCHMARK(BM_TextToInt32_zelk);
BENCHMARK(BM_TextToInt32_fromchars);
BENCHMARK(BM_TextToInt32_strtoll);
BENCHMARK(BM_TextToInt64_zelk);
BENCHMARK(BM_TextToInt64_fromchars);
BENCHMARK(BM_TextToInt64_strtoll);

// ---------------------------------------------------------------------------
// Six significant digits.

void BM_SixDigits_zelk(benchmark::State& state) {
  const auto values = MixedDoubles();
  // Six significant digits of these positive values take at most 11 characters, as in 1.23457e-20.
  char buf[32];
  for (auto _ : state) {
    for (double d : values) {
      benchmark::DoNotOptimize(zelk::numbers_internal::SixDigitsToBuffer(d, buf));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
void BM_SixDigits_snprintf(benchmark::State& state) {
  const auto values = MixedDoubles();
  char buf[32];
  for (auto _ : state) {
    for (double d : values) {
      // %g without a precision means six significant digits, the same as the explicit 6 in the
      // to_chars peer.
      benchmark::DoNotOptimize(std::snprintf(buf, sizeof(buf), "%g", d));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
void BM_SixDigits_tochars(benchmark::State& state) {
  const auto values = MixedDoubles();
  char buf[32];
  for (auto _ : state) {
    for (double d : values) {
      auto r = std::to_chars(buf, buf + sizeof(buf), d, std::chars_format::general, 6);
      *r.ptr = '\0';
      benchmark::DoNotOptimize(r.ptr);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_SixDigits_zelk);
BENCHMARK(BM_SixDigits_snprintf);
BENCHMARK(BM_SixDigits_tochars);

// ---------------------------------------------------------------------------
// Concatenation of mixed pieces.

const std::string kName = "benchmark";
// A view has to be turned into a temporary std::string before it can join a + chain, a cost that
// the plus peers below include.
const std::string_view kView = "view";

void BM_StrCat2_zelk(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(zelk::StrCat(kName, ++i));
}
void BM_StrCat2_plus(benchmark::State& state) {
  int i = 0;
  // Incrementing i changes the text on each pass, so the result cannot be computed once and
  // reused.
  for (auto _ : state) benchmark::DoNotOptimize(kName + std::to_string(++i));
}
void BM_StrCat5_zelk(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    // For i = 1 this gives "id=1 name=benchmarkview"; the peers build the same text.
    benchmark::DoNotOptimize(zelk::StrCat("id=", ++i, " name=", kName, kView));
  }
}
void BM_StrCat5_plus(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    // Each + appends to the temporary on its left, so one string grows along the chain and may
    // reallocate on the way.
    benchmark::DoNotOptimize("id=" + std::to_string(++i) + " name=" + kName + std::string(kView));
  }
}
void BM_StrCat10_zelk(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    // Incremented in its own statement because i is used three times below and the order in which
    // arguments are evaluated is not fixed.
    ++i;
    benchmark::DoNotOptimize(
        zelk::StrCat("a=", i, " b=", kName, " c=", i * 7, " d=", kView, " e=", -i));
  }
}
void BM_StrCat10_plus(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    ++i;
    benchmark::DoNotOptimize("a=" + std::to_string(i) + " b=" + kName +
                             " c=" + std::to_string(i * 7) + " d=" + std::string(kView) +
                             " e=" + std::to_string(-i));
  }
}
BENCHMARK(BM_StrCat2_zelk);
BENCHMARK(BM_StrCat2_plus);
BENCHMARK(BM_StrCat5_zelk);
BENCHMARK(BM_StrCat5_plus);
BENCHMARK(BM_StrCat10_zelk);
BENCHMARK(BM_StrCat10_plus);
#if defined(ZELK_BENCHMARK_HAVE_FMT)
void BM_StrCat2_fmt(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(fmt::format("{}{}", kName, ++i));
}
void BM_StrCat5_fmt(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    // The pieces are described by a format string, so its handling is part of what this peer is
    // timed on.
    benchmark::DoNotOptimize(fmt::format("id={} name={}{}", ++i, kName, kView));
  }
}
void BM_StrCat10_fmt(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    ++i;
    benchmark::DoNotOptimize(fmt::format("a={} b={} c={} d={} e={}", i, kName, i * 7, kView, -i));
  }
}
BENCHMARK(BM_StrCat2_fmt);
BENCHMARK(BM_StrCat5_fmt);
BENCHMARK(BM_StrCat10_fmt);
#endif

// ---------------------------------------------------------------------------
// Splitting into views.

std::string SplitInput() {
  std::string text;
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) {
    // A comma goes before every piece but the first: 199 commas, hence 200 pieces.
    if (i) text.push_back(',');
    // Lengths run from 0 to 11, so empty pieces occur and a splitter has to keep them.
    text.append(rng() % 12, 'x');
  }
  return text;
}

void BM_StrSplitViews_zelk(benchmark::State& state) {
  const std::string text = SplitInput();
  for (auto _ : state) {
    // The pieces point into text, which is built outside the loop and outlives them; no characters
    // need copying.
    std::vector<std::string_view> pieces = zelk::StrSplit(text, ',');
    benchmark::DoNotOptimize(pieces.data());
  }
}
void BM_StrSplitViews_findloop(benchmark::State& state) {
  const std::string text = SplitInput();
  for (auto _ : state) {
    // Starts empty in each iteration and reserves nothing, so the growth of the vector is timed as
    // well.
    std::vector<std::string_view> pieces;
    const std::string_view view = text;
    size_t pos = 0;
    for (;;) {
      const size_t found = view.find(',', pos);
      if (found == std::string_view::npos) {
        // The rest after the last comma is a piece too. If the text ends in a comma, pos equals
        // the size and substr returns an empty view.
        pieces.push_back(view.substr(pos));
        break;
      }
      // For "xx,,x" this pushes "xx" and then, with found equal to pos, an empty piece; the final
      // "x" is pushed by the branch above.
      pieces.push_back(view.substr(pos, found - pos));
      pos = found + 1;
    }
    benchmark::DoNotOptimize(pieces.data());
  }
}
BENCHMARK(BM_StrSplitViews_zelk);
BENCHMARK(BM_StrSplitViews_findloop);

}  // namespace

BENCHMARK_MAIN();
