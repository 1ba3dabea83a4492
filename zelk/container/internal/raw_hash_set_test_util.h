// Test helpers for the tables: a peer that reads a table's header and
// control bytes, an invariant checker, hashers with chosen collisions and a
// value type that counts its live instances.

#ifndef ZELK_CONTAINER_INTERNAL_RAW_HASH_SET_TEST_UTIL_H_
#define ZELK_CONTAINER_INTERNAL_RAW_HASH_SET_TEST_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/container/internal/raw_hash_set.h"

ZELK_NAMESPACE_BEGIN
namespace container_internal {

struct RawHashSetTestPeer {
#define ZELK_TABLE_PARAMS typename P, typename H, typename E, typename A
#define ZELK_TABLE raw_hash_set<P, H, E, A>
  template <ZELK_TABLE_PARAMS>
  static const CommonFields& common(const ZELK_TABLE& t) {
    return t.common();
  }
  template <ZELK_TABLE_PARAMS>
  static size_t seed(const ZELK_TABLE& t) {
    return t.common().seed();
  }
  template <ZELK_TABLE_PARAMS>
  static std::vector<ctrl_t> control_bytes(const ZELK_TABLE& t) {
    const CommonFields& c = t.common();
    if (c.capacity() <= 1) return {};
    return std::vector<ctrl_t>(c.control(), c.control() + c.capacity() + 1 + kNumClonedBytes);
  }
  template <ZELK_TABLE_PARAMS>
  static GrowthInfo growth_info(const ZELK_TABLE& t) {
    return t.common().growth_info();
  }
  template <ZELK_TABLE_PARAMS, typename K>
  static size_t hash_of(const ZELK_TABLE& t, const K& key) {
    return t.hash_of(key);
  }
  // The slot index of the element with this key, or -1.
  template <ZELK_TABLE_PARAMS, typename K>
  static ptrdiff_t position_of(ZELK_TABLE& t, const K& key) {
    auto it = t.find(key);
    if (it == t.end()) return -1;
    if (t.capacity() <= 1) return 0;
    return it.ctrl_ - t.common().control();
  }

  // Inserts `key` into an empty inline table through the core's forced
  // sampling path, as a table chosen at its first element would.
  template <ZELK_TABLE_PARAMS, typename K>
  static size_t ForceSampledFirstInsert(ZELK_TABLE& t, const K& key) {
    const auto rehash = [&](size_t seed) { return HashKey(t.hash_ref(), key, seed); };
    const size_t pos = GrowSooTableToNextCapacityAndPrepareInsert(
        t.common(), ZELK_TABLE::GetPolicyFunctions(), rehash, true);
    t.construct_slot(t.slot_array() + pos, key);
    return pos;
  }

  // Every structural invariant of a table; returns a description of the
  // first violation, or "" when the table is sound.
  template <ZELK_TABLE_PARAMS>
  static std::string Check(ZELK_TABLE& t) {
    const CommonFields& c = t.common();
    const size_t cap = c.capacity();
    size_t iterated = 0;
    for (auto it = t.begin(); it != t.end(); ++it) {
      ++iterated;
      if (t.find(ZELK_TABLE::key_of(*it)) != it) return "an element is not found where it is";
    }
    if (iterated != t.size())
      return "iteration visits " + std::to_string(iterated) + " of " + std::to_string(t.size());
    if (cap <= 1) return t.size() <= 1 ? "" : "small table with more than one element";
    if (!IsValidCapacity(cap)) return "invalid capacity";
    const ctrl_t* ctrl = c.control();
    if (ctrl[cap] != kSentinel) return "no sentinel";
    for (size_t j = 0; j < kNumClonedBytes; ++j) {
      const ctrl_t expected = j < cap ? ctrl[j] : kEmpty;
      if (ctrl[cap + 1 + j] != expected) return "clone byte " + std::to_string(j) + " differs";
    }
    size_t full = 0, deleted = 0, empty = 0;
    for (size_t i = 0; i < cap; ++i) {
      if (IsFull(ctrl[i]))
        ++full;
      else if (IsDeleted(ctrl[i]))
        ++deleted;
      else if (IsEmpty(ctrl[i]))
        ++empty;
      else
        return "bad control byte at " + std::to_string(i);
    }
    if (full != t.size()) return "full bytes " + std::to_string(full) + " != size";
    if (empty == 0 && cap > 3) return "no empty slot";
    const GrowthInfo g = c.growth_info();
    if (g.HasDeleted() != (deleted > 0) && deleted > 0) return "deleted bit not set";
    if (g.GetGrowthLeft() + full + deleted > CapacityToGrowth(cap)) {
      return "growth left too large";
    }
    return "";
  }
#undef ZELK_TABLE
#undef ZELK_TABLE_PARAMS
};

// Hashers whose values the table uses as they are (is_avalanching), so that
// tests choose positions and collisions.
struct ConstantHash {
  using is_avalanching = std::true_type;
  size_t operator()(int64_t) const { return 0; }
};
// Few probe starts: every key starts in one of four groups.
struct FewGroupsHash {
  using is_avalanching = std::true_type;
  size_t operator()(int64_t v) const {
    return static_cast<size_t>((static_cast<uint64_t>(v) % 4) * 8) |
           (static_cast<size_t>(v) << (sizeof(size_t) * 8 - 7));
  }
};
// The low bits (the position) collide; the control bytes differ.
struct LowBitsCollideHash {
  using is_avalanching = std::true_type;
  size_t operator()(int64_t v) const {
    return static_cast<size_t>(static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15ull) & ~size_t{0xffff};
  }
};
// hash == key: positions follow the keys, H2 is 0 for small keys.
struct IdentityHash {
  using is_avalanching = std::true_type;
  size_t operator()(int64_t v) const { return static_cast<size_t>(v); }
};

// A value that counts live instances and can be told to throw when built.
class Counted {
 public:
  static inline long live = 0;
  static inline long throw_countdown = -1;  // throws when it reaches 0

  Counted(int64_t v = 0) : v_(v) { Born(); }  // implicit
  Counted(const Counted& o) : v_(o.v_) { Born(); }
  Counted(Counted&& o) noexcept : v_(o.v_) { ++live; }
  Counted& operator=(const Counted& o) = default;
  Counted& operator=(Counted&& o) = default;
  ~Counted() { --live; }
  int64_t value() const { return v_; }
  friend bool operator==(const Counted& a, const Counted& b) { return a.v_ == b.v_; }

 private:
  void Born() {
    if (throw_countdown >= 0 && throw_countdown-- == 0) throw std::runtime_error("boom");
    ++live;
  }
  int64_t v_;
};

}  // namespace container_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CONTAINER_INTERNAL_RAW_HASH_SET_TEST_UTIL_H_
