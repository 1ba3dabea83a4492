// The table cases shared by the container benchmarks, for any map type
// with emplace/find/erase and any key type K (uint64_t or std::string):
//   Insert     build a table of N keys from empty
//   FindHit    look up present keys in random order
//   FindMiss   look up absent keys
//   EraseChurn erase one key and insert another at size N
//   Iterate    visit every element
// N is the benchmark's first argument.

#ifndef ZELK_BENCHMARKS_TABLE_CASES_H_
#define ZELK_BENCHMARKS_TABLE_CASES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"

namespace table_cases {

// Key i is unique by construction: a bijective mix of i, or random
// letters followed by i in decimal.
template <typename K>
K MakeKey(uint64_t i, uint64_t r);
template <>
inline uint64_t MakeKey<uint64_t>(uint64_t i, uint64_t) {
  uint64_t x = i * 0x9E3779B97F4A7C15ull;
  return x ^ (x >> 31);
}
template <>
inline std::string MakeKey<std::string>(uint64_t i, uint64_t r) {
  std::string s(4 + r % 8, 'a');
  for (char& c : s) {
    c = static_cast<char>('a' + r % 26);
    r /= 26;
  }
  return s + "#" + std::to_string(i);
}

// 2n distinct keys: the first n go into the table, the others are misses.
template <typename K>
const std::vector<K>& Keys(size_t n) {
  static std::vector<K>* keys = new std::vector<K>;
  static size_t made_for = 0;
  if (made_for != n) {
    std::mt19937_64 rng(n);
    keys->clear();
    keys->reserve(2 * n);
    for (size_t i = 0; i < 2 * n; ++i) keys->push_back(MakeKey<K>(i, rng()));
    std::shuffle(keys->begin(), keys->end(), rng);
    made_for = n;
  }
  return *keys;
}

template <typename Map, typename K>
Map Build(size_t n) {
  const auto& keys = Keys<K>(n);
  Map m;
  for (size_t i = 0; i < n; ++i) m.emplace(keys[i], i);
  return m;
}

template <typename Map, typename K>
void Insert(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const auto& keys = Keys<K>(n);
  for (auto _ : state) {
    Map m;
    for (size_t i = 0; i < n; ++i) m.emplace(keys[i], i);
    benchmark::DoNotOptimize(m.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

template <typename Map, typename K>
void Find(benchmark::State& state, size_t first) {
  const size_t n = static_cast<size_t>(state.range(0));
  const Map m = Build<Map, K>(n);
  const auto& keys = Keys<K>(n);
  size_t i = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    auto it = m.find(keys[first + i]);
    sum += it != m.end() ? it->second : 1;
    if (++i == n) i = 0;
  }
  benchmark::DoNotOptimize(sum);
}
template <typename Map, typename K>
void FindHit(benchmark::State& state) {
  Find<Map, K>(state, 0);
}
template <typename Map, typename K>
void FindMiss(benchmark::State& state) {
  Find<Map, K>(state, static_cast<size_t>(state.range(0)));
}

template <typename Map, typename K>
void EraseChurn(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Map m = Build<Map, K>(n);
  const auto& keys = Keys<K>(n);
  size_t out = 0, in = n;
  for (auto _ : state) {
    m.erase(keys[out]);
    m.emplace(keys[in], in);
    if (++out == keys.size()) out = 0;
    if (++in == keys.size()) in = 0;
  }
  benchmark::DoNotOptimize(m.size());
}

template <typename Map, typename K>
void Iterate(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const Map m = Build<Map, K>(n);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const auto& e : m) sum += e.second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

}  // namespace table_cases

#endif  // ZELK_BENCHMARKS_TABLE_CASES_H_
