// The cases of the table-sampling benchmark, for one table template.  Each
// file that includes this defines ZELK_SAMPLING_PEER (zelk or unsampled)
// and gives its tables an equality type of its own, so that the two
// builds of the table code never meet in one instantiation.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/container/flat_hash_map.h"

namespace {

template <typename K>
struct LocalEq : zelk::container_internal::DefaultEq<K> {};
template <typename K>
using Map = zelk::flat_hash_map<K, uint64_t, zelk::container_internal::DefaultHash<K>, LocalEq<K>>;

template <typename K>
K MakeKey(uint64_t i);
template <>
uint64_t MakeKey<uint64_t>(uint64_t i) {
  const uint64_t x = i * 0x9E3779B97F4A7C15ull;
  return x ^ (x >> 31);
}
template <>
std::string MakeKey<std::string>(uint64_t i) {
  return "key/" + std::to_string(i * 2654435761u);
}

// 2n distinct keys: the first n go into the table, the others are misses.
template <typename K>
std::vector<K> Keys(size_t n) {
  std::vector<K> keys;
  for (size_t i = 0; i < 2 * n; ++i) keys.push_back(MakeKey<K>(i));
  std::shuffle(keys.begin(), keys.end(), std::mt19937_64(n));
  return keys;
}

template <typename K>
void Insert(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<K> keys = Keys<K>(n);
  for (auto _ : state) {
    Map<K> m;
    for (size_t i = 0; i < n; ++i) m.emplace(keys[i], i);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

template <typename K>
void Find(benchmark::State& state, size_t first) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<K> keys = Keys<K>(n);
  Map<K> m;
  for (size_t i = 0; i < n; ++i) m.emplace(keys[i], i);
  size_t i = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    auto it = m.find(keys[first + i]);
    sum += it != m.end() ? it->second : 1;
    if (++i == n) i = 0;
  }
  benchmark::DoNotOptimize(sum);
}
template <typename K>
void FindHit(benchmark::State& state) {
  Find<K>(state, 0);
}
template <typename K>
void FindMiss(benchmark::State& state) {
  Find<K>(state, static_cast<size_t>(state.range(0)));
}

template <typename K>
void EraseChurn(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<K> keys = Keys<K>(n);
  Map<K> m;
  for (size_t i = 0; i < n; ++i) m.emplace(keys[i], i);
  size_t out = 0, in = n;
  for (auto _ : state) {
    m.erase(keys[out]);
    m.emplace(keys[in], in);
    if (++out == keys.size()) out = 0;
    if (++in == keys.size()) in = 0;
  }
  benchmark::DoNotOptimize(m.size());
}

// Many small tables: every one asks the sampler at its first element.
void SmallTables(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    Map<uint64_t> m;
    for (size_t i = 0; i < n; ++i) m.emplace(i, i);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations());
}

// ZELK_BENCH_ITERATIONS=N runs every case exactly N times, for instruction
// counts under callgrind (this version of the benchmark library has no
// fixed-count flag): the difference between two counts N1 < N2 divided by
// N2 - N1 is the cost of one iteration.
void Counted(benchmark::internal::Benchmark* b) {
  if (const char* n = std::getenv("ZELK_BENCH_ITERATIONS")) b->Iterations(std::atoll(n));
}

// BM_<Case>_<peer>: the name is pasted first, then handed on expanded.
#define ZELK_SAMPLING_CAT3(a, b, c) a##b##c
#define ZELK_SAMPLING_NAME(a, b, c) ZELK_SAMPLING_CAT3(a, b, c)
#define ZELK_SAMPLING_REGISTER(name) BENCHMARK(name)->Apply(Counted)
#define ZELK_SAMPLING_CASE(Case, Fn)                                                              \
  void ZELK_SAMPLING_NAME(BM_, Case, ZELK_SAMPLING_PEER)(benchmark::State & state) { Fn(state); } \
  ZELK_SAMPLING_REGISTER(ZELK_SAMPLING_NAME(BM_, Case, ZELK_SAMPLING_PEER))

ZELK_SAMPLING_CASE(InsertU64_, Insert<uint64_t>)->Arg(1000)->Arg(100000);
ZELK_SAMPLING_CASE(FindHitU64_, FindHit<uint64_t>)->Arg(1000)->Arg(100000);
ZELK_SAMPLING_CASE(FindMissU64_, FindMiss<uint64_t>)->Arg(1000)->Arg(100000);
ZELK_SAMPLING_CASE(EraseChurnU64_, EraseChurn<uint64_t>)->Arg(1000)->Arg(100000);
ZELK_SAMPLING_CASE(InsertStr_, Insert<std::string>)->Arg(1000);
ZELK_SAMPLING_CASE(FindHitStr_, FindHit<std::string>)->Arg(1000);
ZELK_SAMPLING_CASE(SmallTables_, SmallTables)->Arg(1)->Arg(4);

}  // namespace
