// Tests of the table core: control-byte groups, capacities and growth,
// placement, erasure and tombstones, in-place cleanup, rebuilding, limits.

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/container/flat_hash_map.h"
#include "zelk/container/flat_hash_set.h"
#include "zelk/container/internal/raw_hash_set_test_util.h"

namespace zelk {
namespace container_internal {
namespace {

using Peer = RawHashSetTestPeer;

// ---- groups ------------------------------------------------------------------

uint32_t ReferenceLanes(const ctrl_t* g, bool (*pred)(ctrl_t, int), int arg) {
  uint32_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint32_t>(pred(g[i], arg)) << i;
  return bits;
}

TEST(Group, MasksMatchByteByByteReferenceAndBothImplementations) {
  std::mt19937 rng(zelk_testing::TestSeed());
  const ctrl_t specials[] = {kEmpty, kDeleted, kSentinel};
  for (long round = 0; round < zelk_testing::SweepCount(20000, 2000000); ++round) {
    ctrl_t g[8];
    for (auto& b : g) {
      const uint32_t r = rng();
      b = (r & 3) == 0 ? specials[(r >> 2) % 3] : static_cast<ctrl_t>((r >> 8) % 4);
    }
    const GroupPortable portable(g);
    const Group native(g);
    for (int h2 = 0; h2 < 4; ++h2) {
      const uint32_t want = ReferenceLanes(
          g, [](ctrl_t c, int h) { return c == static_cast<ctrl_t>(h); }, h2);
      ASSERT_EQ(portable.Match(static_cast<h2_t>(h2)).LaneBits(), want);
      ASSERT_EQ(native.Match(static_cast<h2_t>(h2)).LaneBits(), want);
    }
    const uint32_t empty = ReferenceLanes(
        g, [](ctrl_t c, int) { return IsEmpty(c); }, 0);
    const uint32_t full = ReferenceLanes(
        g, [](ctrl_t c, int) { return IsFull(c); }, 0);
    const uint32_t free_ = ReferenceLanes(
        g, [](ctrl_t c, int) { return IsEmptyOrDeleted(c); }, 0);
    ASSERT_EQ(portable.MaskEmpty().LaneBits(), empty);
    ASSERT_EQ(native.MaskEmpty().LaneBits(), empty);
    ASSERT_EQ(portable.MaskFull().LaneBits(), full);
    ASSERT_EQ(native.MaskFull().LaneBits(), full);
    ASSERT_EQ(portable.MaskEmptyOrDeleted().LaneBits(), free_);
    ASSERT_EQ(native.MaskEmptyOrDeleted().LaneBits(), free_);
    const uint32_t leading = static_cast<uint32_t>(__builtin_ctz(~free_ | 0x100));
    ASSERT_EQ(portable.CountLeadingEmptyOrDeleted(), leading);
    ASSERT_EQ(native.CountLeadingEmptyOrDeleted(), leading);
    ASSERT_EQ(portable.MaskEmpty().TrailingZeros(), native.MaskEmpty().TrailingZeros());
    ASSERT_EQ(portable.MaskEmpty().LeadingZeros(), native.MaskEmpty().LeadingZeros());
    ctrl_t a[8], b[8];
    portable.ConvertSpecialToEmptyAndFullToDeleted(a);
    native.ConvertSpecialToEmptyAndFullToDeleted(b);
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(a[i], IsFull(g[i]) ? kDeleted : kEmpty);
      ASSERT_EQ(b[i], a[i]);
    }
  }
}

TEST(Group, MatchIteratesLowestPositionFirst) {
  const ctrl_t g[8] = {5, kEmpty, 5, 3, kDeleted, 5, kSentinel, 5};
  std::vector<uint32_t> lanes;
  for (uint32_t i : Group(g).Match(5)) lanes.push_back(i);
  EXPECT_EQ(lanes, (std::vector<uint32_t>{0, 2, 5, 7}));
}

// ---- capacities --------------------------------------------------------------

TEST(Capacity, Arithmetic) {
  struct Case {
    size_t n, normalized, growth, needed;
  };
  // needed = SizeToCapacity(n); growth = CapacityToGrowth(normalized).
  const Case cases[] = {{0, 1, 1, 1},     {1, 1, 1, 1},     {2, 3, 3, 3},     {3, 3, 3, 3},
                        {4, 7, 6, 7},     {6, 7, 6, 7},     {7, 7, 6, 15},    {14, 15, 14, 15},
                        {15, 15, 14, 31}, {28, 31, 28, 31}, {29, 31, 28, 63}, {100, 127, 112, 127}};
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeCapacity(c.n), c.normalized) << c.n;
    EXPECT_EQ(CapacityToGrowth(c.normalized), c.growth) << c.n;
    EXPECT_EQ(SizeToCapacity(c.n), c.needed) << c.n;
  }
  EXPECT_EQ(NormalizeCapacity(~size_t{0}), ~size_t{0});
  // Huge counts are refused without wrapping the product.
  EXPECT_EQ(MaxValidSize(8), size_t{0x38000000} / 8);
}

struct Big {  // too large for the inline slot on every target
  int64_t key;
  char pad[40];
  friend bool operator==(const Big& a, const Big& b) { return a.key == b.key; }
  template <typename H>
  friend H ZelkHashValue(H h, const Big& b) {
    return H::combine(std::move(h), b.key);
  }
};

TEST(Capacity, GrowthSequence) {
  flat_hash_set<int64_t> inline_set;
  flat_hash_set<Big> heap_set;
  EXPECT_EQ(inline_set.capacity(), 1u);
  EXPECT_EQ(heap_set.capacity(), 0u);
  // Capacity after inserting the n-th element, n = 1, 2, ...
  const size_t expected[] = {1, 3, 3, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15, 31};
  for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
    inline_set.insert(static_cast<int64_t>(i));
    heap_set.insert(Big{static_cast<int64_t>(i), {}});
    EXPECT_EQ(inline_set.capacity(), expected[i]) << "element " << i + 1;
    EXPECT_EQ(heap_set.capacity(), expected[i]) << "element " << i + 1;
    ASSERT_EQ(Peer::Check(inline_set), "");
    ASSERT_EQ(Peer::Check(heap_set), "");
  }
}

TEST(Placement, SecondElementOfSmallTable) {
  for (int64_t second = 1; second < 200; ++second) {
    flat_hash_set<int64_t> s = {0};
    s.insert(second);
    ASSERT_EQ(s.capacity(), 3u);
    const size_t seed = Peer::seed(s);
    EXPECT_NE(seed & 0x8000, 0u);
    EXPECT_EQ(Peer::position_of(s, 0), 1);
    const size_t h = Peer::hash_of(s, second);
    EXPECT_EQ(Peer::position_of(s, second), ((h ^ seed) & 2) == 0 ? 0 : 2);
  }
}

TEST(Placement, GrowingThreeToSevenCarriesNoStaleBytes) {
  for (int64_t base = 0; base < 100; ++base) {
    flat_hash_set<int64_t> s = {base, base + 1000, base + 2000};
    ASSERT_EQ(s.capacity(), 3u);
    const std::vector<ctrl_t> before = Peer::control_bytes(s);
    s.insert(base + 3000);
    ASSERT_EQ(s.capacity(), 7u);
    const std::vector<ctrl_t> after = Peer::control_bytes(s);
    // Old positions 0..2 moved to 1..3; the new element is at 0 or 6.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(after[static_cast<size_t>(i) + 1], before[static_cast<size_t>(i)]);
    EXPECT_TRUE(IsEmpty(after[4]) && IsEmpty(after[5]));
    ASSERT_EQ(Peer::Check(s), "");
  }
}

// ---- erasure -----------------------------------------------------------------

TEST(Erase, SmallTablesNeverLeaveTombstones) {
  flat_hash_set<int64_t, ConstantHash> s = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(s.capacity(), 7u);
  s.erase(3);
  for (ctrl_t c : Peer::control_bytes(s)) EXPECT_FALSE(IsDeleted(c));
  EXPECT_EQ(Peer::growth_info(s).word(), 1u);
  ASSERT_EQ(Peer::Check(s), "");
}

TEST(Erase, DenseRegionLeavesTombstoneThatReinsertionReuses) {
  flat_hash_set<int64_t, IdentityHash> s;
  s.reserve(28);
  ASSERT_EQ(s.capacity(), 31u);
  for (int64_t k = 0; k < 20; ++k) s.insert(k);  // positions 0..19
  const uint32_t growth = static_cast<uint32_t>(Peer::growth_info(s).GetGrowthLeft());
  s.erase(10);
  EXPECT_TRUE(IsDeleted(Peer::control_bytes(s)[10]));
  EXPECT_TRUE(Peer::growth_info(s).HasDeleted());
  EXPECT_EQ(Peer::growth_info(s).GetGrowthLeft(), growth);
  s.insert(10);
  EXPECT_EQ(Peer::position_of(s, 10), 10);
  EXPECT_EQ(Peer::growth_info(s).GetGrowthLeft(), growth);
  // Away from the dense run the slot becomes empty again.
  s.insert(25);
  s.erase(25);
  EXPECT_TRUE(IsEmpty(Peer::control_bytes(s)[25]));
  EXPECT_EQ(Peer::growth_info(s).GetGrowthLeft(), growth);
  ASSERT_EQ(Peer::Check(s), "");
}

// 28 dense elements, then `erased` of them erased as tombstones and one new
// key inserted: cleaned in place while size * 32 <= capacity * 25.
TEST(Erase, InPlaceCleanupThreshold) {
  for (int64_t erased : {4, 3}) {
    flat_hash_set<int64_t, IdentityHash> s;
    s.reserve(28);
    for (int64_t k = 0; k < 28; ++k) s.insert(k);
    ASSERT_EQ(s.capacity(), 31u);
    ASSERT_EQ(Peer::growth_info(s).GetGrowthLeft(), 0u);
    for (int64_t k = 0; k < erased; ++k) s.erase(8 + k * 2);
    ASSERT_TRUE(Peer::growth_info(s).HasDeleted());
    s.insert(1000);
    // 24 elements before the insertion: 768 <= 775, in place; 25: grows.
    EXPECT_EQ(s.capacity(), erased == 4 ? 31u : 63u) << erased;
    for (ctrl_t c : Peer::control_bytes(s)) EXPECT_FALSE(IsDeleted(c));
    ASSERT_EQ(Peer::Check(s), "");
    EXPECT_EQ(s.size(), static_cast<size_t>(28 - erased + 1));
  }
}

// Churn at a steady size: erase a quarter, insert fresh keys.  Tombstones
// pile up until the table is cleaned in place, with elements displaced from
// their best groups swapping through a borrowed empty slot.
template <typename HashFn>
void ChurnWithModel(uint32_t seed) {
  std::mt19937 rng(seed);
  flat_hash_set<int64_t, HashFn> s;
  std::set<int64_t> model;
  int64_t next = 0;
  for (int round = 0; round < 200; ++round) {
    const std::vector<int64_t> keys(model.begin(), model.end());
    for (int64_t k : keys) {
      if (rng() % 4 == 0) {
        ASSERT_EQ(s.erase(k), 1u);
        model.erase(k);
      }
    }
    for (int i = 0; i < 60; ++i) {
      ASSERT_TRUE(s.insert(next).second);
      model.insert(next++);
    }
    ASSERT_EQ(Peer::Check(s), "") << "round " << round;
  }
  ASSERT_EQ(s.size(), model.size());
  for (int64_t k : model) ASSERT_TRUE(s.contains(k));
}

TEST(Erase, InPlaceCleanupUnderChurn) {
  ChurnWithModel<FewGroupsHash>(static_cast<uint32_t>(zelk_testing::TestSeed()));
  ChurnWithModel<Hash<int64_t>>(static_cast<uint32_t>(zelk_testing::TestSeed()));
  ChurnWithModel<LowBitsCollideHash>(static_cast<uint32_t>(zelk_testing::TestSeed()));
}

// ---- clear, rehash, reserve ----------------------------------------------

TEST(Clear, ReusedArrayIsWhollyEmpty) {
  for (size_t n : {3, 6, 14, 28, 100}) {
    flat_hash_set<int64_t> s;
    for (size_t i = 0; i < n; ++i) s.insert(static_cast<int64_t>(i));
    const size_t cap = s.capacity();
    s.clear();
    EXPECT_EQ(s.capacity(), cap);
    EXPECT_TRUE(s.begin() == s.end());
    for (ctrl_t c : Peer::control_bytes(s)) EXPECT_FALSE(IsFull(c));
    EXPECT_EQ(Peer::growth_info(s).word(), CapacityToGrowth(cap));
    ASSERT_EQ(Peer::Check(s), "");
  }
  flat_hash_set<int64_t> big;
  for (int64_t i = 0; i < 200; ++i) big.insert(i);
  big.clear();  // capacity 255 >= 128: the array is released
  EXPECT_EQ(big.capacity(), 1u);
}

TEST(Rehash, ZeroRebuildsAndShrinks) {
  flat_hash_set<int64_t> s;
  for (int64_t i = 0; i < 100; ++i) s.insert(i);
  for (int64_t i = 0; i < 90; ++i) s.erase(i);
  s.rehash(0);
  EXPECT_EQ(s.capacity(), 15u);
  const size_t seed = Peer::seed(s);
  const ctrl_t* array = Peer::common(s).control();
  s.rehash(0);  // same capacity, rebuilt with a new seed
  EXPECT_EQ(s.capacity(), 15u);
  EXPECT_NE(Peer::seed(s), seed);
  const size_t seed2 = Peer::seed(s);
  array = Peer::common(s).control();
  s.rehash(10);  // not above the capacity: nothing happens
  EXPECT_EQ(Peer::seed(s), seed2);
  EXPECT_EQ(Peer::common(s).control(), array);
  ASSERT_EQ(Peer::Check(s), "");
  // One element goes back into the inline slot; none releases the array.
  for (int64_t i = 90; i < 99; ++i) s.erase(i);
  s.rehash(0);
  EXPECT_EQ(s.capacity(), 1u);
  EXPECT_TRUE(s.contains(99));
  s.erase(99);
  flat_hash_set<Big> b = {Big{1, {}}, Big{2, {}}};
  b.clear();
  b.rehash(0);
  EXPECT_EQ(b.capacity(), 0u);
}

// Moving a table leaves the source empty in the state of a new table of
// its type (inline capacity 1, or capacity 0), ready for reuse; swap
// exchanges whole tables.
template <typename Set, typename MakeKey>
void CheckMovesLeaveTheSourceEmpty(size_t empty_capacity, MakeKey key) {
  for (int n : {0, 1, 2, 40}) {
    Set a;
    for (int i = 0; i < n; ++i) a.insert(key(i));
    Set b(std::move(a));
    EXPECT_EQ(b.size(), static_cast<size_t>(n));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.capacity(), empty_capacity);
    EXPECT_EQ(Peer::Check(a), "");
    a.insert(key(1000));
    Set c;
    c.insert(key(7));
    c = std::move(b);
    EXPECT_EQ(c.size(), static_cast<size_t>(n));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.capacity(), empty_capacity);
    swap(a, c);
    EXPECT_EQ(a.size(), static_cast<size_t>(n));
    EXPECT_EQ(c.size(), 1u);
    EXPECT_TRUE(c.contains(key(1000)));
    for (int i = 0; i < n; ++i) EXPECT_TRUE(a.contains(key(i)));
    EXPECT_EQ(Peer::Check(a), "");
    EXPECT_EQ(Peer::Check(c), "");
  }
}

TEST(Move, LeavesTheSourceEmpty) {
  CheckMovesLeaveTheSourceEmpty<flat_hash_set<int64_t>>(1, [](int i) { return int64_t{i}; });
  CheckMovesLeaveTheSourceEmpty<flat_hash_set<std::string>>(
      0, [](int i) { return std::to_string(i) + "-a-string-too-long-for-sso"; });
}

TEST(Reserve, RoomWithoutRegrowth) {
  flat_hash_map<int64_t, int64_t> m;
  m.reserve(1000);
  const size_t cap = m.capacity();
  EXPECT_GE(CapacityToGrowth(cap), 1000u);
  for (int64_t i = 0; i < 1000; ++i) m[i] = i;
  EXPECT_EQ(m.capacity(), cap);
  flat_hash_set<int64_t> bucketed(100);
  EXPECT_EQ(bucketed.capacity(), 127u);
}

using ReserveDeathTest = ::testing::Test;
TEST(ReserveDeathTest, HugeRequestsAreFatalNotWrapped) {
  EXPECT_DEATH(flat_hash_set<int64_t>().reserve(~size_t{0}), "Hash table size overflow");
  EXPECT_DEATH(flat_hash_set<int64_t>().reserve(size_t{0x38000000} / 8 + 1),
               "Hash table size overflow");
  EXPECT_DEATH(flat_hash_set<int64_t>().rehash(~size_t{0} / 2), "Hash table size overflow");
  EXPECT_DEATH(flat_hash_set<int64_t>(~size_t{0} / 4), "Hash table size overflow");
}

// ---- growth with probing -------------------------------------------------

// Equal hashes: every element of a doubling probes, overflowing the record
// buffer into the marking path.
TEST(Growth, AllElementsProbing) {
  flat_hash_set<int64_t, ConstantHash> s;
  const int64_t n = zelk_testing::SweepCount(1500, 6000);
  for (int64_t i = 0; i < n; ++i) {
    ASSERT_TRUE(s.insert(i).second);
    if ((i & (i + 1)) == 0) {
      ASSERT_EQ(Peer::Check(s), "") << i;
    }
  }
  EXPECT_EQ(s.size(), static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) ASSERT_TRUE(s.contains(i)) << i;
  ASSERT_EQ(Peer::Check(s), "");
}

TEST(Growth, PositionsWithoutProbing) {
  // Elements in their first probe group keep their offset in it.
  ctrl_t new_ctrl[15 + 8];
  std::memset(new_ctrl, static_cast<unsigned char>(kEmpty), sizeof new_ctrl);
  EXPECT_EQ(TryFindNewIndexWithoutProbing(5, 6, 7, new_ctrl, 15), 6u);
  EXPECT_EQ(TryFindNewIndexWithoutProbing(13, 6, 7, new_ctrl, 15), 14u);
  // Reached through the clones of a group that wrapped: same offset, 3.
  EXPECT_EQ(TryFindNewIndexWithoutProbing(6, 1, 7, new_ctrl, 15), 9u);
  // Probed past the first group without wrapping: the lowest empty byte of
  // the new start group.
  new_ctrl[1] = 0;
  EXPECT_EQ(TryFindNewIndexWithoutProbing(1, 12, 15, new_ctrl, 31), 2u);
  // A wrapped probe is left for the probing pass.
  EXPECT_EQ(TryFindNewIndexWithoutProbing(12, 4, 15, new_ctrl, 31), ~size_t{0});
}

}  // namespace
}  // namespace container_internal
}  // namespace zelk
