// Demangle against the runtime's __cxa_demangle: time per symbol over the
// committed corpus (zelk/debugging/testdata/demangle_corpus.txt) and the
// worst case on hostile inputs.  Heap allocations are counted with a
// malloc replacement in this program and reported per symbol
// ("allocs_per_symbol"); Demangle must make none.
//
// The peer gets every advantage it can take: one output buffer that it may
// grow and that is reused across calls.

#include <cxxabi.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/debugging/internal/demangle.h"

// ---------------------------------------------------------------------------
// Allocation counting: every malloc, calloc and realloc of the process goes
// through these (operator new calls malloc).

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {
std::atomic<long long> g_allocations{0};
}  // namespace

extern "C" void* malloc(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t count, size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, n);
}
extern "C" void* realloc(void* p, size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

namespace {

using zelk::debugging_internal::Demangle;

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string>* corpus = [] {
    auto* v = new std::vector<std::string>;
    std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/zelk/debugging/testdata/demangle_corpus.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t tab = line.find('\t');
      // Only symbols both demanglers accept.
      if (tab == std::string::npos || tab + 1 == line.size()) continue;
      v->push_back(line.substr(0, tab));
    }
    return v;
  }();
  return *corpus;
}

void ReportPerSymbol(benchmark::State& state, size_t symbols, long long allocations) {
  const double calls = double(state.iterations()) * double(symbols);
  state.counters["allocs_per_symbol"] = double(allocations) / calls;
  state.counters["ns_per_symbol"] =
      benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<int64_t>(calls));
}

void BM_Corpus_zelk(benchmark::State& state) {
  const std::vector<std::string>& corpus = Corpus();
  char out[4096];
  const long long before = g_allocations.load();
  for (auto _ : state) {
    for (const std::string& s : corpus) {
      benchmark::DoNotOptimize(Demangle(s.c_str(), out, sizeof(out)));
      benchmark::ClobberMemory();
    }
  }
  ReportPerSymbol(state, corpus.size(), g_allocations.load() - before);
}
BENCHMARK(BM_Corpus_zelk);

void BM_Corpus_cxa_demangle(benchmark::State& state) {
  const std::vector<std::string>& corpus = Corpus();
  size_t length = 4096;
  char* buf = static_cast<char*>(std::malloc(length));
  const long long before = g_allocations.load();
  for (auto _ : state) {
    for (const std::string& s : corpus) {
      int status = 0;
      char* d = abi::__cxa_demangle(s.c_str(), buf, &length, &status);
      if (d != nullptr) buf = d;
      benchmark::DoNotOptimize(status);
      benchmark::ClobberMemory();
    }
  }
  ReportPerSymbol(state, corpus.size(), g_allocations.load() - before);
  std::free(buf);
}
BENCHMARK(BM_Corpus_cxa_demangle);

// Hostile inputs, each rejected by Demangle.
std::string Hostile(int which) {
  std::string s;
  switch (which) {
    case 0:  // 257 levels of pointers
      return "_Z1f" + std::string(257, 'P') + "i";
    case 1:  // 100000 levels of pointers
      return "_Z1f" + std::string(100000, 'P') + "i";
    case 2:  // 300 nested template-argument lists
      s = "_Z1f";
      for (int i = 0; i < 300; ++i) s += "1AI";
      s += "i";
      for (int i = 0; i < 300; ++i) s += "E";
      return s;
    case 3:  // more than 2^17 steps over flat parameters
      s = "_Z1f";
      for (int i = 0; i < 100000; ++i) s += "N1a1bE";
      return s;
    default:  // qualifier runs that once backtracked exponentially
      s = "_Z4aoeuI";
      for (int i = 0; i < 200; ++i) s += "rMv";
      return s + "vE";
  }
}

void BM_Hostile_zelk(benchmark::State& state) {
  const std::string input = Hostile(static_cast<int>(state.range(0)));
  char out[4096];
  for (auto _ : state) {
    benchmark::DoNotOptimize(Demangle(input.c_str(), out, sizeof(out)));
  }
}
BENCHMARK(BM_Hostile_zelk)->DenseRange(0, 4);

void BM_Hostile_cxa_demangle(benchmark::State& state) {
  const std::string input = Hostile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int status = 0;
    char* d = abi::__cxa_demangle(input.c_str(), nullptr, nullptr, &status);
    benchmark::DoNotOptimize(d);
    std::free(d);
  }
}
BENCHMARK(BM_Hostile_cxa_demangle)->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
