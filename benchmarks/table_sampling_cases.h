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
#include "benchmarks/table_cases.h"
#include "zelk/container/flat_hash_map.h"

namespace {

template <typename K>
struct LocalEq : zelk::container_internal::DefaultEq<K> {};
template <typename K>
using Map = zelk::flat_hash_map<K, uint64_t, zelk::container_internal::DefaultHash<K>, LocalEq<K>>;

// Many small tables: each asks the sampler when it takes its first block.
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

using table_cases::EraseChurn;
using table_cases::FindHit;
using table_cases::FindMiss;
using table_cases::Insert;
ZELK_SAMPLING_CASE(InsertU64_, (Insert<Map<uint64_t>, uint64_t>))->Arg(1000)->Arg(100000);
ZELK_SAMPLING_CASE(FindHitU64_, (FindHit<Map<uint64_t>, uint64_t>))->Arg(1000)->Arg(100000);
ZELK_SAMPLING_CASE(FindMissU64_, (FindMiss<Map<uint64_t>, uint64_t>))->Arg(1000)->Arg(100000);
ZELK_SAMPLING_CASE(EraseChurnU64_, (EraseChurn<Map<uint64_t>, uint64_t>))->Arg(1000)->Arg(100000);
ZELK_SAMPLING_CASE(InsertStr_, (Insert<Map<std::string>, std::string>))->Arg(1000);
ZELK_SAMPLING_CASE(FindHitStr_, (FindHit<Map<std::string>, std::string>))->Arg(1000);
ZELK_SAMPLING_CASE(SmallTables_, SmallTables)->Arg(1)->Arg(4);

}  // namespace
