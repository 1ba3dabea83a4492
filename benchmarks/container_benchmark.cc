// flat_hash_map against boost::unordered_flat_map and std::unordered_map.
//
// Cases (N = 1e3 and 1e5 elements, and 1e7 with --large; time per element
// or operation):
//   Insert<K>     build a table of N random keys from empty
//   FindHit<K>    look up present keys in random order
//   FindMiss<K>   look up absent keys
//   EraseChurn<K> erase one key and insert another at size N
//   Iterate<K>    visit every element
//   Memory<K>     build with a counting allocator; the bytes_per_element
//                 counter is the result (the time is the build)
// K is U64 (uint64_t) or Str (std::string of 6 to 19 characters).
//
//   container_benchmark                        1e3 and 1e5, a few minutes
//   container_benchmark --large                also 1e7 (well over 20 min)
//   container_benchmark --benchmark_filter=U64 only the uint64_t keys

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "benchmark/benchmark.h"
#include "benchmarks/table_cases.h"
#include "zelk/container/flat_hash_map.h"

#if defined(ZELK_BENCH_HAVE_BOOST_UNORDERED)
#include <boost/unordered/unordered_flat_map.hpp>
#endif

namespace {

size_t g_bytes = 0;

template <typename T>
struct CountingAllocator {
  using value_type = T;
  CountingAllocator() = default;
  template <typename U>
  CountingAllocator(const CountingAllocator<U>&) {}
  T* allocate(size_t n) {
    g_bytes += n * sizeof(T);
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    g_bytes -= n * sizeof(T);
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const CountingAllocator<U>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const CountingAllocator<U>&) const {
    return false;
  }
};

using namespace table_cases;

template <typename K>
using ZelkMap = zelk::flat_hash_map<K, uint64_t>;
template <typename K>
using StdMap = std::unordered_map<K, uint64_t>;
#if defined(ZELK_BENCH_HAVE_BOOST_UNORDERED)
template <typename K>
using BoostMap = boost::unordered_flat_map<K, uint64_t>;
#endif

template <template <typename, typename, typename...> class Counting, typename K>
void MemoryOf(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const auto& keys = Keys<K>(n);
  double per_element = 0;
  for (auto _ : state) {
    g_bytes = 0;
    Counting<K, uint64_t> m;
    for (size_t i = 0; i < n; ++i) m.emplace(keys[i], i);
    per_element = static_cast<double>(g_bytes) / static_cast<double>(n);
  }
  state.counters["bytes_per_element"] = per_element;
}

template <typename K, typename V>
using ZelkCounting = zelk::flat_hash_map<K, V, zelk::container_internal::DefaultHash<K>,
                                         zelk::container_internal::DefaultEq<K>,
                                         CountingAllocator<std::pair<const K, V>>>;
template <typename K, typename V>
using StdCounting = std::unordered_map<K, V, std::hash<K>, std::equal_to<K>,
                                       CountingAllocator<std::pair<const K, V>>>;
#if defined(ZELK_BENCH_HAVE_BOOST_UNORDERED)
template <typename K, typename V>
using BoostCounting = boost::unordered_flat_map<K, V, boost::hash<K>, std::equal_to<K>,
                                                CountingAllocator<std::pair<const K, V>>>;
#endif

// Every case, registered in main() with the sizes the command line asks
// for.
struct Case {
  const char* name;
  void (*run)(benchmark::State&);
  bool once;  // a single iteration (the memory cases)
};
std::vector<Case>& Cases() {
  static std::vector<Case>* cases = new std::vector<Case>;
  return *cases;
}
struct AddCase {
  AddCase(const char* name, void (*run)(benchmark::State&), bool once) {
    Cases().push_back({name, run, once});
  }
};

#define ZELK_REGISTER(fn, once) const AddCase add_##fn(#fn, fn, once);

#define ZELK_CASE(Case, Fn, K)                                         \
  void BM_##Case##_zelk(benchmark::State& s) { Fn<ZelkMap<K>, K>(s); } \
  ZELK_REGISTER(BM_##Case##_zelk, false)                               \
  ZELK_BOOST_CASE(Case, Fn, K)                                         \
  void BM_##Case##_std(benchmark::State& s) { Fn<StdMap<K>, K>(s); }   \
  ZELK_REGISTER(BM_##Case##_std, false)

#if defined(ZELK_BENCH_HAVE_BOOST_UNORDERED)
#define ZELK_BOOST_CASE(Case, Fn, K)                                     \
  void BM_##Case##_boost(benchmark::State& s) { Fn<BoostMap<K>, K>(s); } \
  ZELK_REGISTER(BM_##Case##_boost, false)
#else
#define ZELK_BOOST_CASE(Case, Fn, K)
#endif

ZELK_CASE(InsertU64, Insert, uint64_t)
ZELK_CASE(FindHitU64, FindHit, uint64_t)
ZELK_CASE(FindMissU64, FindMiss, uint64_t)
ZELK_CASE(EraseChurnU64, EraseChurn, uint64_t)
ZELK_CASE(IterateU64, Iterate, uint64_t)
ZELK_CASE(InsertStr, Insert, std::string)
ZELK_CASE(FindHitStr, FindHit, std::string)
ZELK_CASE(FindMissStr, FindMiss, std::string)
ZELK_CASE(EraseChurnStr, EraseChurn, std::string)
ZELK_CASE(IterateStr, Iterate, std::string)

void BM_MemoryU64_zelk(benchmark::State& s) { MemoryOf<ZelkCounting, uint64_t>(s); }
ZELK_REGISTER(BM_MemoryU64_zelk, true)
void BM_MemoryU64_std(benchmark::State& s) { MemoryOf<StdCounting, uint64_t>(s); }
ZELK_REGISTER(BM_MemoryU64_std, true)
void BM_MemoryStr_zelk(benchmark::State& s) { MemoryOf<ZelkCounting, std::string>(s); }
ZELK_REGISTER(BM_MemoryStr_zelk, true)
void BM_MemoryStr_std(benchmark::State& s) { MemoryOf<StdCounting, std::string>(s); }
ZELK_REGISTER(BM_MemoryStr_std, true)
#if defined(ZELK_BENCH_HAVE_BOOST_UNORDERED)
void BM_MemoryU64_boost(benchmark::State& s) { MemoryOf<BoostCounting, uint64_t>(s); }
ZELK_REGISTER(BM_MemoryU64_boost, true)
void BM_MemoryStr_boost(benchmark::State& s) { MemoryOf<BoostCounting, std::string>(s); }
ZELK_REGISTER(BM_MemoryStr_boost, true)
#endif

}  // namespace

// glibc serves large blocks with fresh mmap pages and moves its mmap and
// trim thresholds as blocks are freed, so without fixed thresholds a table
// that grows pays page faults or not depending on which benchmark ran
// before it.  Fixed thresholds give every table the same reused heap.
int main(int argc, char** argv) {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  // --large adds the 1e7-element tables (string keys included), which
  // take most of an hour together.
  bool large = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--large") == 0) {
      large = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  for (const Case& c : Cases()) {
    auto* b = benchmark::RegisterBenchmark(c.name, c.run);
    b->Arg(1000)->Arg(100000)->Unit(benchmark::kNanosecond);
    if (large) b->Arg(10000000);
    if (c.once) b->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
