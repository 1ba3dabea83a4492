// Tables in a program that samples every table: each table that takes a
// block carries a record in it, the record follows the table through
// growth, cleanup, copies, moves, swaps and shrinking, the statistics are
// the table's own, and the record goes back to the sampler when the table
// lets its block go.  Also the sampler under threads whose tables grow and
// die while a profiler reads the records.

#include <atomic>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/container/flat_hash_map.h"
#include "zelk/container/flat_hash_set.h"
#include "zelk/container/internal/hashtablez_sampler.h"
#include "zelk/container/internal/raw_hash_set_test_util.h"
#include "zelk/container/node_hash_set.h"

#if !ZELK_OPTION_TABLE_SAMPLING
#error "this test is built with the table sampling checks"
#endif

// Every table of this program is sampled.
extern "C" bool ZELK_INTERNAL_C_SYMBOL(ZelkContainerInternalSampleEverything)() { return true; }

namespace {

using zelk::container_internal::CommonFields;
using zelk::container_internal::GlobalHashtablezSampler;
using zelk::container_internal::HashtablezInfo;
using zelk::container_internal::RawHashSetTestPeer;

template <typename Table>
const HashtablezInfo* RecordOf(const Table& t) {
  const CommonFields& c = RawHashSetTestPeer::common(t);
  if (!c.has_infoz()) return nullptr;
  return zelk::container_internal::SampledRecord(c, sizeof(typename Table::slot_type));
}

size_t LiveRecords() {
  size_t n = 0;
  GlobalHashtablezSampler().Iterate([&](const HashtablezInfo&) { ++n; });
  return n;
}

bool IsLive(const HashtablezInfo* info) {
  bool found = false;
  GlobalHashtablezSampler().Iterate([&](const HashtablezInfo& r) { found |= &r == info; });
  return found;
}

// A hasher without noexcept: such tables rebuild through the guarded path.
struct MayThrowHash {
  size_t operator()(int64_t v) const { return zelk::Hash<int64_t>()(v); }
};

// Keys of every table type from one integer.
template <typename K>
K MakeKey(int64_t i);
template <>
int64_t MakeKey<int64_t>(int64_t i) {
  return i;
}
template <>
std::string MakeKey<std::string>(int64_t i) {
  return "key-" + std::to_string(i) + std::string(static_cast<size_t>(i % 3) * 10, 'x');
}

template <typename Table>
void Insert(Table& t, int64_t i) {
  using K = typename Table::key_type;
  if constexpr (std::is_same<typename Table::key_type, typename Table::value_type>::value) {
    t.insert(MakeKey<K>(i));
  } else {
    t.try_emplace(MakeKey<K>(i), std::to_string(i));
  }
}

template <typename Table>
class SampledTable : public ::testing::Test {};

using TableTypes =
    ::testing::Types<zelk::flat_hash_set<int64_t>,               // element inline when alone
                     zelk::flat_hash_map<int64_t, std::string>,  // heap table of capacity 1
                     zelk::node_hash_set<std::string>,           // nodes
                     zelk::flat_hash_set<int64_t, MayThrowHash>  // guarded rebuilds
                     >;
TYPED_TEST_SUITE(SampledTable, TableTypes);

// Random operations against a model; after each, the table is sound, a
// sampled table's record is live and states its size and capacity, and no
// record outlives its table.
TYPED_TEST(SampledTable, RecordFollowsTheTableThroughEveryOperation) {
  using Table = TypeParam;
  using K = typename Table::key_type;
  const size_t records_before = LiveRecords();
  std::mt19937_64 rng(42);
  const int kSteps = static_cast<int>(zelk_testing::SweepCount(6000, 200000));
  int sampled_steps = 0;
  {
    Table t;
    std::set<int64_t> model;
    Table other;
    std::set<int64_t> other_model;
    for (int step = 0; step < kSteps; ++step) {
      const int64_t key = static_cast<int64_t>(rng() % 300);
      switch (rng() % 16) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
          Insert(t, key);
          model.insert(key);
          break;
        case 6:
        case 7:
        case 8:
          EXPECT_EQ(model.erase(key), t.erase(MakeKey<K>(key)));
          break;
        case 9:
          t.reserve(rng() % 400);
          break;
        case 10:
          t.rehash(rng() % 4 == 0 ? 0 : rng() % 600);
          break;
        case 11:
          if (rng() % 8 == 0) {
            t.clear();
            model.clear();
          }
          break;
        case 12:
          other = t;  // a copy samples itself
          other_model = model;
          break;
        case 13:
          std::swap(t, other);
          std::swap(model, other_model);
          break;
        case 14:
          if (rng() % 4 == 0) {
            other = std::move(t);
            other_model = std::move(model);
            t = Table();
            model.clear();
          }
          break;
        case 15: {
          auto node = t.extract(MakeKey<K>(key));
          if (!node.empty()) other.insert(std::move(node));
          if (model.erase(key) != 0) other_model.insert(key);
          break;
        }
      }
      for (Table* table : {&t, &other}) {
        const std::string problem = RawHashSetTestPeer::Check(*table);
        ASSERT_EQ("", problem) << "step " << step;
        if (const HashtablezInfo* info = RecordOf(*table)) {
          ASSERT_TRUE(IsLive(info)) << "step " << step;
          ASSERT_EQ(table->size(), info->size.load()) << "step " << step;
          ASSERT_EQ(table->capacity(), info->capacity.load()) << "step " << step;
          ASSERT_EQ(0x8000u, RawHashSetTestPeer::seed(*table) & 0xffff) << "step " << step;
        }
      }
      ASSERT_EQ(model.size(), t.size());
      ASSERT_EQ(other_model.size(), other.size());
      for (int64_t k : model) ASSERT_TRUE(t.contains(MakeKey<K>(k))) << "step " << step;
      const size_t sampled = (RecordOf(t) != nullptr) + (RecordOf(other) != nullptr);
      ASSERT_EQ(records_before + sampled, LiveRecords()) << "step " << step;
      sampled_steps += RecordOf(t) != nullptr;
    }
  }
  EXPECT_GT(sampled_steps, kSteps / 2);
  EXPECT_EQ(records_before, LiveRecords());
}

// The statistics of one table, exactly.
TEST(SampledTableStatistics, AreTheTablesOwn) {
  using Table = zelk::flat_hash_set<int64_t>;
  const zelk::Time before = zelk::Now();
  Table t;
  EXPECT_EQ(nullptr, RecordOf(t));  // no block yet
  t.insert(7);
  EXPECT_EQ(nullptr, RecordOf(t)) << "an inline element has no block to profile";
  t.insert(8);
  const HashtablezInfo* info = RecordOf(t);
  ASSERT_NE(nullptr, info) << "the first block is sampled";
  EXPECT_EQ(3u, t.capacity());
  EXPECT_EQ(1, info->weight);
  EXPECT_EQ(sizeof(int64_t), info->inline_element_size);
  EXPECT_EQ(sizeof(int64_t), info->key_size);
  EXPECT_EQ(sizeof(int64_t), info->value_size);
  EXPECT_EQ(1u, info->soo_capacity);
  EXPECT_GE(info->create_time, before);
  EXPECT_LE(info->create_time, zelk::Now());

  size_t expect_or = 0, expect_and = ~size_t{0}, expect_xor = 0;
  const auto add = [&](int64_t k) {
    const size_t h = RawHashSetTestPeer::hash_of(t, k);
    expect_or |= h;
    expect_and &= h;
    expect_xor ^= h;
  };
  add(7);
  add(8);
  for (int64_t k = 100; k < 199; ++k) {
    add(k);
    t.insert(k);
  }
  ASSERT_EQ(info, RecordOf(t)) << "the record moves with the block";
  EXPECT_EQ(101u, info->size.load());
  EXPECT_EQ(t.capacity(), info->capacity.load());
  EXPECT_EQ(expect_or, info->hashes_bitwise_or.load());
  EXPECT_EQ(expect_and, info->hashes_bitwise_and.load());
  EXPECT_EQ(expect_xor, info->hashes_bitwise_xor.load());
  // 3 -> 7 -> 15 -> 31 -> 63 -> 127.
  EXPECT_EQ(5u, info->num_rehashes.load());

  for (int64_t k = 100; k < 110; ++k) t.erase(k);
  EXPECT_EQ(91u, info->size.load());
  EXPECT_EQ(10u, info->num_erases.load());

  t.reserve(1000);
  EXPECT_EQ(1000u, info->max_reserve.load());
  EXPECT_EQ(0u, info->num_erases.load()) << "a rebuild forgets the erasures";
  EXPECT_EQ(6u, info->num_rehashes.load());
  EXPECT_EQ(t.capacity(), info->capacity.load());

  // A clear that keeps the block keeps the record; one that frees it
  // returns the record, and the next block is sampled afresh.
  const size_t records = LiveRecords();
  t.clear();
  EXPECT_EQ(nullptr, RecordOf(t));
  EXPECT_FALSE(IsLive(info));
  EXPECT_EQ(records - 1, LiveRecords());
  t.insert(1);
  t.insert(2);
  t.insert(3);
  t.clear();  // capacity 3: the block stays
  ASSERT_NE(nullptr, RecordOf(t));
  EXPECT_EQ(0u, RecordOf(t)->size.load());
  EXPECT_EQ(3u, RecordOf(t)->capacity.load());
}

// The core's forced path: an empty inline table's first element goes to a
// sampled heap table of capacity 3, at position 1, with room for two more.
TEST(SampledTableStatistics, ForcedSamplingOfAnInlineTable) {
  zelk::flat_hash_set<int64_t> t;
  ASSERT_EQ(1u, t.capacity());
  EXPECT_EQ(1u, RawHashSetTestPeer::ForceSampledFirstInsert(t, int64_t{42}));
  const HashtablezInfo* info = RecordOf(t);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(3u, t.capacity());
  EXPECT_EQ(1u, t.size());
  EXPECT_EQ(2u, RawHashSetTestPeer::growth_info(t).GetGrowthLeft());
  EXPECT_EQ(1u, info->size.load());
  EXPECT_EQ(RawHashSetTestPeer::hash_of(t, int64_t{42}), info->hashes_bitwise_xor.load());
  EXPECT_TRUE(t.contains(42));
  for (int64_t k = 0; k < 20; ++k) t.insert(k);
  EXPECT_EQ("", RawHashSetTestPeer::Check(t));
  EXPECT_EQ(info, RecordOf(t));
  EXPECT_EQ(21u, info->size.load());
}

// Colliding keys make long probes; spread keys in a roomy table make none.
TEST(SampledTableStatistics, ProbeLengths) {
  zelk::flat_hash_set<int64_t, zelk::container_internal::ConstantHash> colliding;
  colliding.reserve(100);
  for (int64_t k = 0; k < 100; ++k) colliding.insert(k);
  const HashtablezInfo* info = RecordOf(colliding);
  ASSERT_NE(nullptr, info);
  // 100 keys in one probe sequence fill 13 groups: the last one is 12
  // groups past the start, and the groups before it add up.
  EXPECT_EQ(12u, info->max_probe_length.load());
  EXPECT_GT(info->total_probe_length.load(), 12u * 8);

  zelk::flat_hash_set<int64_t> spread;
  spread.reserve(4096);
  for (int64_t k = 0; k < 16; ++k) spread.insert(k * 7919);
  ASSERT_NE(nullptr, RecordOf(spread));
  EXPECT_EQ(0u, RecordOf(spread)->max_probe_length.load());
}

// Shrinking to the inline slot gives the record back; so does destruction.
TEST(SampledTableStatistics, ShrinkingAndDestructionReturnTheRecord) {
  const size_t records = LiveRecords();
  {
    zelk::flat_hash_set<int64_t> t = {1, 2, 3, 4};
    EXPECT_EQ(records + 1, LiveRecords());
    t.erase(1);
    t.erase(2);
    t.erase(3);
    t.rehash(0);
    EXPECT_EQ(1u, t.capacity());
    EXPECT_EQ(records, LiveRecords());
    EXPECT_TRUE(t.contains(4));
    zelk::flat_hash_map<int64_t, std::string> m;
    m[1] = "one";
    EXPECT_EQ(records + 1, LiveRecords());
  }
  EXPECT_EQ(records, LiveRecords());
}

// A hasher that throws on its n-th call from now, when armed.
struct ThrowingHash {
  static inline long countdown = -1;
  size_t operator()(int64_t v) const {
    if (countdown >= 0 && countdown-- == 0) throw std::runtime_error("hash");
    return zelk::Hash<int64_t>()(v);
  }
};

// Hashes that throw in the middle of growth, reservation and shrinking
// leave a sound table, its record (if any) live and current, and no record
// lost or returned twice.
TEST(SampledTableExceptions, ThrowingHashesKeepRecordsConsistent) {
  using Table = zelk::flat_hash_set<int64_t, ThrowingHash>;
  const size_t records_before = LiveRecords();
  std::mt19937_64 rng(7);
  int throws = 0;
  {
    Table t;
    std::set<int64_t> model;
    for (int step = 0; step < 4000; ++step) {
      const int64_t key = static_cast<int64_t>(rng() % 200);
      ThrowingHash::countdown = static_cast<long>(rng() % 40);
      try {
        switch (rng() % 6) {
          case 0:
            t.reserve(rng() % 300);
            break;
          case 1:
            t.rehash(rng() % 3 == 0 ? 0 : rng() % 300);
            break;
          case 2:
            t.erase(key);
            model.erase(key);
            break;
          default:
            t.insert(key);
            model.insert(key);
            break;
        }
      } catch (const std::runtime_error&) {
        ++throws;
        // A throwing insert or erase changed nothing; rebuilds keep every
        // element (hashes are all taken before anything moves).
        model.clear();
        ThrowingHash::countdown = -1;
        for (int64_t k : t) model.insert(k);
      }
      ThrowingHash::countdown = -1;
      ASSERT_EQ("", RawHashSetTestPeer::Check(t)) << "step " << step;
      ASSERT_EQ(model.size(), t.size()) << "step " << step;
      if (const HashtablezInfo* info = RecordOf(t)) {
        ASSERT_TRUE(IsLive(info)) << "step " << step;
        ASSERT_EQ(t.capacity(), info->capacity.load()) << "step " << step;
        ASSERT_EQ(t.size(), info->size.load()) << "step " << step;
      }
      ASSERT_EQ(records_before + (RecordOf(t) != nullptr), LiveRecords()) << "step " << step;
    }
  }
  EXPECT_GT(throws, 100);
  EXPECT_EQ(records_before, LiveRecords());
}

// Threads build, grow, shrink and drop sampled tables while another thread
// walks the records and reads every statistic (run under ThreadSanitizer).
TEST(SampledTableConcurrency, TablesGrowAndDieWhileTheProfilerReads) {
  std::atomic<bool> done{false};
  std::thread profiler([&] {
    size_t reads = 0;
    while (!done.load()) {
      GlobalHashtablezSampler().Iterate([&](const HashtablezInfo& info) {
        reads += info.size.load(std::memory_order_relaxed) +
                 info.capacity.load(std::memory_order_relaxed) +
                 info.max_probe_length.load(std::memory_order_relaxed) +
                 info.hashes_bitwise_xor.load(std::memory_order_relaxed);
      });
    }
    EXPECT_GE(reads, 0u);
  });
  const int kRounds = static_cast<int>(zelk_testing::SweepCount(150, 2000));
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([w, kRounds] {
      for (int round = 0; round < kRounds; ++round) {
        zelk::flat_hash_map<int64_t, int64_t> t;
        for (int64_t k = 0; k < 20 + (round % 7) * 30; ++k) t[k * (w + 1)] = k;
        for (int64_t k = 0; k < 10; ++k) t.erase(k * (w + 1));
        zelk::flat_hash_map<int64_t, int64_t> copy = t;
        copy.rehash(0);
      }
    });
  }
  for (auto& t : workers) t.join();
  done.store(true);
  profiler.join();
}

}  // namespace
