// Tables compiled with the sampling checks (ZELK_OPTION_TABLE_SAMPLING=1 for
// this file), in a program whose sample-everything hook says yes.  Their
// types are this file's own, so no other file's table code, built without
// the checks, stands in for theirs.

#include "zelk/profiling/internal/profile_oracle_sampled_tables.h"

#include <memory>
#include <string>

#include "zelk/container/flat_hash_map.h"
#include "zelk/container/flat_hash_set.h"
#include "zelk/container/internal/raw_hash_set_test_util.h"

#if !ZELK_OPTION_TABLE_SAMPLING
#error "this file is built with the table sampling checks"
#endif

extern "C" bool ZELK_INTERNAL_C_SYMBOL(ZelkContainerInternalSampleEverything)() { return true; }

namespace profile_oracle {
namespace {

template <typename K>
struct LocalEq : zelk::container_internal::DefaultEq<K> {};
using Words =
    zelk::flat_hash_map<std::string, int64_t, zelk::container_internal::DefaultHash<std::string>,
                        LocalEq<std::string>>;
using Numbers =
    zelk::flat_hash_set<int64_t, zelk::container_internal::DefaultHash<int64_t>, LocalEq<int64_t>>;

struct Tables {
  Words words;
  Numbers numbers;
};
std::unique_ptr<Tables>& Live() {
  static auto* tables = new std::unique_ptr<Tables>;
  return *tables;
}

template <typename Table>
SampledTableFacts FactsOf(const Table& t, int64_t erases, int64_t rehashes, int64_t soo_capacity,
                          int64_t reserve, const std::vector<typename Table::key_type>& inserted) {
  using Peer = zelk::container_internal::RawHashSetTestPeer;
  uint64_t x = 0;
  for (const auto& k : inserted) x ^= static_cast<uint64_t>(Peer::hash_of(t, k));
  return {static_cast<int64_t>(t.capacity()),
          static_cast<int64_t>(t.size()),
          erases,
          rehashes,
          static_cast<int64_t>(sizeof(typename Table::slot_type)),
          static_cast<int64_t>(sizeof(typename Table::key_type)),
          static_cast<int64_t>(sizeof(typename Table::value_type)),
          soo_capacity,
          reserve,
          x};
}

}  // namespace

std::vector<SampledTableFacts> BuildSampledTables() {
  Live() = std::make_unique<Tables>();
  Tables& t = *Live();
  std::vector<std::string> words;
  for (int i = 0; i < 40; ++i) {
    words.push_back("word-" + std::to_string(i));
    t.words[words.back()] = i;
  }
  for (int i = 0; i < 5; ++i) t.words.erase(words[static_cast<size_t>(i)]);
  std::vector<int64_t> numbers;
  t.numbers.reserve(100);
  for (int64_t i = 0; i < 90; ++i) {
    numbers.push_back(i * 7919);
    t.numbers.insert(numbers.back());
  }
  // Words (a heap table from the first element): 1 -> 3 -> 7 -> 15 -> 31
  // -> 63, five rebuilds, then five erasures.  Numbers (an inline table
  // until it takes a block): its first block is the reserved one.
  return {FactsOf(t.words, 5, 5, 0, 0, words), FactsOf(t.numbers, 0, 0, 1, 100, numbers)};
}

void DestroySampledTables() { Live().reset(); }

}  // namespace profile_oracle
