// The Rust demangler: nanoseconds per symbol over the committed corpus of
// rustc symbols, Punycode decoding, and the worst cases the limits allow
// (each hostile input fails).  No in-process Rust demangler exists to
// compare with, so the figures are absolute.

#include <fstream>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/debugging/internal/decode_rust_punycode.h"
#include "zelk/debugging/internal/demangle_rust.h"

namespace {

using zelk::debugging_internal::DecodeRustPunycode;
using zelk::debugging_internal::DemangleRustSymbolEncoding;

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string>* corpus = [] {
    auto* symbols = new std::vector<std::string>;
    std::ifstream in(ZELK_SOURCE_DIR "/zelk/debugging/testdata/rust_symbols.tsv");
    std::string line;
    while (std::getline(in, line)) symbols->push_back(line.substr(0, line.find('\t')));
    return symbols;
  }();
  return *corpus;
}

void BM_DemangleCorpus_zelk(benchmark::State& state) {
  const std::vector<std::string>& corpus = Corpus();
  char out[1024];
  size_t bytes = 0;
  for (const std::string& s : corpus) bytes += s.size();
  for (auto _ : state) {
    for (const std::string& s : corpus) {
      benchmark::DoNotOptimize(DemangleRustSymbolEncoding(s.c_str(), out, sizeof(out)));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_DemangleCorpus_zelk);

// The longest identifier of the Punycode oracle table (256 characters).
void BM_PunycodeLongest_zelk(benchmark::State& state) {
  std::ifstream in(ZELK_SOURCE_DIR "/zelk/debugging/testdata/rust_punycode_oracle.txt");
  std::string line, punycode;
  size_t longest = 0;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (line.size() - tab > longest) {
      longest = line.size() - tab;
      punycode = line.substr(0, tab);
    }
  }
  char out[256 * 4 + 1];
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeRustPunycode(
        {punycode.data(), punycode.data() + punycode.size(), out, out + sizeof(out)}));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(longest / 2) + " bytes of UTF-8");
}
BENCHMARK(BM_PunycodeLongest_zelk);

// Hostile inputs, each rejected by one of the limits.
std::string Nested(int n) {
  std::string s = "_R";
  for (int k = 0; k < n; ++k) s += "Nv";
  s += "C1a";
  for (int k = 0; k < n; ++k) s += "1b";
  return s;
}

std::string Closures(int n) {
  std::string s = "_R";
  for (int k = 0; k < n; ++k) s += "NC";
  s += "C1a";
  return s + std::string(n, '0');
}

std::string LongTuple(int n) { return "_RMC1aT" + std::string(n, 'u') + "E"; }

// "NvB_": a path whose parent is a back-reference to itself, expanded until
// 16 positions are saved.
std::string SelfReference() { return "_RNvB_3bar"; }

std::string Base62(int n) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (n == 0) return "_";
  std::string digits;
  for (int v = n - 1;; v /= 62) {
    digits.insert(digits.begin(), kDigits[v % 62]);
    if (v < 62) break;
  }
  return digits + "_";
}

// Tuples whose two elements are back-references to the previous level's
// tuple: 2^levels expansions of a path with `lifetimes` unprinted generic
// arguments, cut off by the limits.
std::string Doubling(int levels, int lifetimes) {
  std::string s = "_RMC1a";
  std::vector<size_t> starts;
  for (int k = 0; k < levels; ++k) {
    s += "T";  // an outer tuple holding this level and the next
    starts.push_back(s.size());
    if (k == 0) {
      s += "INvC1a1b";
      for (int n = 0; n < lifetimes; ++n) s += "L_";
      s += "E";
    } else {
      const std::string ref = "B" + Base62(static_cast<int>(starts[k - 1]) - 2);
      s += "T" + ref + ref + "E";
    }
  }
  return s + std::string(static_cast<size_t>(levels), 'E');
}

void RunHostile(benchmark::State& state, const std::string& symbol) {
  char out[1 << 16];
  for (auto _ : state) {
    const bool ok = DemangleRustSymbolEncoding(symbol.c_str(), out, sizeof(out));
    if (ok) state.SkipWithError("a hostile input was accepted");
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Hostile257Nesting_zelk(benchmark::State& state) { RunHostile(state, Nested(256)); }
BENCHMARK(BM_Hostile257Nesting_zelk);
void BM_Hostile65Namespaces_zelk(benchmark::State& state) { RunHostile(state, Closures(65)); }
BENCHMARK(BM_Hostile65Namespaces_zelk);
void BM_HostileSelfReference_zelk(benchmark::State& state) { RunHostile(state, SelfReference()); }
BENCHMARK(BM_HostileSelfReference_zelk);
void BM_HostileSteps_zelk(benchmark::State& state) { RunHostile(state, LongTuple(1 << 18)); }
BENCHMARK(BM_HostileSteps_zelk);
void BM_HostileDoubling_zelk(benchmark::State& state) { RunHostile(state, Doubling(16, 0)); }
BENCHMARK(BM_HostileDoubling_zelk);
// A 1 MB symbol whose 500000 unprinted lifetimes would be re-read 2^16 times.
void BM_HostileReparse_zelk(benchmark::State& state) { RunHostile(state, Doubling(16, 500000)); }
BENCHMARK(BM_HostileReparse_zelk);
void BM_HostileLongIdentifier_zelk(benchmark::State& state) {
  RunHostile(state, "_RNvC1a" + std::to_string(1 << 20) + std::string(1 << 20, 'x') + "!");
}
BENCHMARK(BM_HostileLongIdentifier_zelk);

}  // namespace

BENCHMARK_MAIN();
