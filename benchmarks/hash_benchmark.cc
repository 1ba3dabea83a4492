// zelk::Hash against std::hash and XXH3 for 64-bit integers and byte
// strings of several lengths.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/hash/hash.h"

#if defined(ZELK_BENCH_HAVE_XXHASH)
#include <xxhash.h>
#endif

namespace {

// Throughput: 1024 independent hashes per iteration, time per hash.
template <typename HashFn>
void HashU64Throughput(benchmark::State& state, HashFn hash) {
  uint64_t values[1024];
  // Multiplying by an odd constant modulo 2^64 keeps all 1024 inputs distinct; the first is 0.
  for (uint64_t i = 0; i < 1024; ++i) values[i] = i * 0x9E3779B97F4A7C15ull;
  for (auto _ : state) {
    uint64_t acc = 0;
    // Summing makes each result count, so no call can be dropped, while leaving the hashes
    // independent and free to overlap in the processor.
    for (uint64_t v : values) acc += hash(v);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
  // kIsRate divides the number of hashes by the elapsed seconds and kInvert turns that into
  // seconds per hash. For 1,024,000 hashes in 1.024 ms the value is 1e-9, which is one nanosecond.
  state.counters["ns_per_hash"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1024,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_HashU64_zelk(benchmark::State& state) {
  HashU64Throughput(state, [](uint64_t v) { return zelk::Hash<uint64_t>{}(v); });
}
BENCHMARK(BM_HashU64_zelk);
void BM_HashU64_std(benchmark::State& state) {
  HashU64Throughput(state, [](uint64_t v) { return std::hash<uint64_t>{}(v); });
}
BENCHMARK(BM_HashU64_std);
#if defined(ZELK_BENCH_HAVE_XXHASH)
void BM_HashU64_xxh3(benchmark::State& state) {
  // XXH3 reads memory, so it is given the address of the lambda's own copy of the integer.
  HashU64Throughput(state, [](uint64_t v) { return XXH3_64bits(&v, sizeof v); });
}
BENCHMARK(BM_HashU64_xxh3);
#endif

// Latency: each hash depends on the previous one.
void BM_HashU64Latency_zelk(benchmark::State& state) {
  uint64_t v = 0x12345678;
  zelk::Hash<uint64_t> h;
  for (auto _ : state) {
    // The result is the next input, so a hash cannot start before the last one ends, and the loop
    // time is the delay of one call.
    v = h(v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_HashU64Latency_zelk);

void BM_HashU64Latency_std(benchmark::State& state) {
  uint64_t v = 0x12345678;
  std::hash<uint64_t> h;
  for (auto _ : state) {
    // std::hash is the identity; add a step so the chain does not collapse.
    v = h(v) + 1;
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_HashU64Latency_std);

#if defined(ZELK_BENCH_HAVE_XXHASH)
void BM_HashU64Latency_xxh3(benchmark::State& state) {
  uint64_t v = 0x12345678;
  for (auto _ : state) {
    // The eight bytes of v are read before the result is assigned, so using it as both input and
    // output is fine.
    v = XXH3_64bits(&v, sizeof v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_HashU64Latency_xxh3);
#endif

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  // The cast keeps the value modulo 256: 7, 138, 13 and so on. As 131 is odd, the pattern repeats
  // only after 256 bytes.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + 7);
  return s;
}

void BM_HashString_zelk(benchmark::State& state) {
  const std::string s = Bytes(static_cast<size_t>(state.range(0)));
  zelk::Hash<std::string_view> h;
  for (auto _ : state) benchmark::DoNotOptimize(h(s));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Runs lengths 4, 16, 64, 256, 1024 and 4096. The peers below must use the same range for their
// rows to line up.
BENCHMARK(BM_HashString_zelk)->RangeMultiplier(4)->Range(4, 4096);

void BM_HashString_std(benchmark::State& state) {
  const std::string s = Bytes(static_cast<size_t>(state.range(0)));
  std::hash<std::string_view> h;
  for (auto _ : state) benchmark::DoNotOptimize(h(s));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashString_std)->RangeMultiplier(4)->Range(4, 4096);

#if defined(ZELK_BENCH_HAVE_XXHASH)
void BM_HashString_xxh3(benchmark::State& state) {
  const std::string s = Bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(XXH3_64bits(s.data(), s.size()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashString_xxh3)->RangeMultiplier(4)->Range(4, 4096);
#endif

}  // namespace

BENCHMARK_MAIN();
