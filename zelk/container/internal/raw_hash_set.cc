// The out-of-line core of the open-addressing tables.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/log_severity.h"
#include "zelk/container/internal/hashtablez_sampler.h"
#include "zelk/container/internal/raw_hash_set_core.h"

ZELK_NAMESPACE_BEGIN
namespace container_internal {

// The control bytes of every inline (capacity 1) table: its one slot full,
// then the sentinel; and the byte an end iterator of an empty table points
// at.  Inline code of every table type reads them, so their values belong to
// the table layout and may not change.
alignas(8) const ctrl_t kSooControl[2] = {0, kSentinel};
const ctrl_t kDefaultIterControl = 0;

// Per-table seeds: a per-thread 16-bit counter that starts at the low bits
// of its own address and steps by 0xAD53 (odd, so it visits every value).
// Iteration order depends on it; the layout fixes the rule.
uint16_t NextSeed() {
  thread_local uint16_t seed = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&seed));
  seed = static_cast<uint16_t>(seed + 0xAD53);
  return seed;
}

void HashTableSizeOverflow() {
  raw_log_internal::RawLog(LogSeverity::kFatal, "raw_hash_set", 64, "Hash table size overflow");
  std::abort();
}

namespace {

constexpr size_t kNone = kNoIndex;

// The sentinel at `capacity`, then clones of bytes 0..6 (capacity >= 7).
void RestoreSentinelAndClones(ctrl_t* ctrl, size_t capacity) {
  ctrl[capacity] = kSentinel;
  for (size_t j = 0; j < kNumClonedBytes; ++j) ctrl[capacity + 1 + j] = ctrl[j];
}

void* SlotOf(const CommonFields& common, size_t i, const PolicyFunctions& policy) {
  return SlotAt(common.slot_array(), i, policy.slot_size);
}

size_t HashOfSlot(CommonFields& common, const PolicyFunctions& policy, void* slot) {
  return policy.hash_slot(policy.hash_fn(common), slot, common.seed());
}

void Transfer(CommonFields& common, const PolicyFunctions& policy, void* dst, void* src) {
  policy.transfer_n(common, dst, src, 1);
}

// A block for `capacity`; returns the control and slot pointers without
// touching `common`'s inline storage (which may still hold an element).
struct Backing {
  ctrl_t* control;
  void* slots;
};
Backing AllocateBacking(CommonFields& common, const PolicyFunctions& policy, size_t capacity) {
  const BackingArrayLayout layout(capacity, policy.slot_size, policy.slot_align, false);
  char* mem = static_cast<char*>(policy.alloc(policy.get_char_alloc(common), layout.alloc_size()));
  return {reinterpret_cast<ctrl_t*>(mem + layout.control_offset()), mem + layout.slot_offset()};
}

void DeallocateBacking(CommonFields& common, const PolicyFunctions& policy, size_t capacity,
                       ctrl_t* control, bool had_infoz) {
  policy.dealloc(policy.get_char_alloc(common), capacity, control, policy.slot_size,
                 policy.slot_align, had_infoz);
}

void InstallBacking(CommonFields& common, size_t capacity, Backing b) {
  common.set_capacity(capacity);
  common.set_control(b.control);
  common.set_slots(b.slots);
}

// Allocation from nothing: new block, new seed, empty control bytes.
void AllocateFromNothing(CommonFields& common, const PolicyFunctions& policy, size_t capacity) {
  InstallBacking(common, capacity, AllocateBacking(common, policy, capacity));
  common.set_size_word(common.size_word() & ~CommonFields::kInfozBit);
  common.generate_new_seed(false);
  if (capacity > 1) ResetCtrl(common);
  common.set_growth_left(CapacityToGrowth(capacity) - common.size());
}

// Places the element of hash `hash` at its first free position of a
// rebuilt table and returns the position.
size_t PlaceRehashed(CommonFields& common, size_t hash) {
  const size_t pos = FindFirstNonFull(common, hash).offset;
  common.SetCtrl(pos, static_cast<ctrl_t>(H2(hash)));
  return pos;
}

// A fresh seed (top bit set) for a table that is about to be rebuilt.
uint16_t NewSeedBits() { return static_cast<uint16_t>(NextSeed() | 0x8000); }

// An inline table's element goes into a newly allocated table.
void MoveInlineToNewTable(CommonFields& common, const PolicyFunctions& policy, size_t capacity) {
  const bool had_element = !common.empty();
  const Backing b = AllocateBacking(common, policy, capacity);
  const uint16_t seed = NewSeedBits();
  // The element is hashed first (a hasher may throw: the table is still
  // as it was), then moved out before the inline storage is reused.
  alignas(kSooStorageAlign) unsigned char element[kSooStorageSize];
  size_t hash = 0;
  if (had_element) {
    try {
      hash = policy.hash_slot(policy.hash_fn(common), common.soo_data(),
                              CommonFields::SeedValue(seed));
    } catch (...) {
      DeallocateBacking(common, policy, capacity, b.control, false);
      throw;
    }
    Transfer(common, policy, element, common.soo_data());
  }
  InstallBacking(common, capacity, b);
  common.set_size_word(0);
  common.set_seed(seed);
  ResetCtrl(common);
  if (had_element) {
    size_t pos = H1(hash) & capacity;
    if (pos == capacity) pos = 0;
    common.SetCtrl(pos, static_cast<ctrl_t>(H2(hash)));
    Transfer(common, policy, SlotOf(common, pos, policy), element);
    common.set_size(1);
  }
  common.set_growth_left(CapacityToGrowth(capacity) - common.size());
}

bool IsInline(const CommonFields& common, const PolicyFunctions& policy) {
  return policy.soo_capacity == 1 && common.capacity() == 1;
}

// Capacity 1 (inline or heap) with one element, whose slot is `old_slot`,
// grows to capacity 3 with a new seed.  Returns the new element's position.
size_t GrowSingleToThree(CommonFields& common, const PolicyFunctions& policy,
                         HashRecomputer get_hash, void* old_slot) {
  const Backing b = AllocateBacking(common, policy, 3);
  const uint16_t seed_bits = NewSeedBits();
  const size_t seed = CommonFields::SeedValue(seed_bits);
  // Both hashes first, the one move last: whatever throws (a hasher, or
  // the move, which copies elements whose move may throw) leaves the table
  // as it was.
  size_t old_hash, new_hash;
  try {
    old_hash = policy.hash_slot(policy.hash_fn(common), old_slot, seed);
    new_hash = get_hash(seed);
    Transfer(common, policy, SlotAt(b.slots, 1, policy.slot_size), old_slot);
  } catch (...) {
    DeallocateBacking(common, policy, 3, b.control, false);
    throw;
  }
  InstallBacking(common, 3, b);
  common.set_size_word(0);
  common.set_seed(seed_bits);
  const size_t new_pos = ((new_hash ^ seed) & 2) == 0 ? 0 : 2;
  ResetCtrl(common);
  common.SetCtrl(1, static_cast<ctrl_t>(H2(old_hash)));
  common.SetCtrl(new_pos, static_cast<ctrl_t>(H2(new_hash)));
  common.set_size(2);
  common.set_growth_left(1);
  return new_pos;
}

// Doubling 3 -> 7: the three elements shift up by one; nothing of the old
// sentinel or clones is carried along.
void GrowThreeToSeven(CommonFields& common, const PolicyFunctions& policy) {
  ctrl_t* old_ctrl = common.control();
  void* old_slots = common.slot_array();
  const bool had_infoz = common.has_infoz();
  const Backing b = AllocateBacking(common, policy, 7);
  ctrl_t* ctrl = b.control;
  std::memset(ctrl, static_cast<unsigned char>(kEmpty), 7 + 1 + kNumClonedBytes);
  std::memcpy(ctrl + 1, old_ctrl, 3);
  RestoreSentinelAndClones(ctrl, 7);
  policy.transfer_n(common, SlotAt(b.slots, 1, policy.slot_size), old_slots, 3);
  DeallocateBacking(common, policy, 3, old_ctrl, had_infoz);
  InstallBacking(common, 7, b);
  common.set_growth_left(CapacityToGrowth(7) - common.size());
}

// Doubling c -> 2c + 1 (c >= 7) with the seed kept.  Allocates nothing but
// the new block.
void GrowToNextCapacity(CommonFields& common, const PolicyFunctions& policy) {
  const size_t old_capacity = common.capacity();
  ctrl_t* old_ctrl = common.control();
  void* old_slots = common.slot_array();
  const bool had_infoz = common.has_infoz();
  const size_t new_capacity = NextCapacity(old_capacity);
  InstallBacking(common, new_capacity, AllocateBacking(common, policy, new_capacity));
  ctrl_t* new_ctrl = common.control();

  ProbedElements probed;
  policy.transfer_unprobed_elements_to_next_capacity(common, old_ctrl, old_slots, old_capacity,
                                                     probed);
  RestoreSentinelAndClones(new_ctrl, new_capacity);

  const size_t slot_size = policy.slot_size;
  for (size_t i = 0; i < probed.count; ++i) {
    const size_t pos = PlaceRehashed(common, probed.records[i].hash);
    policy.transfer_n(common, SlotOf(common, pos, policy),
                      SlotAt(old_slots, probed.records[i].old_index, slot_size), 1);
  }
  if (probed.first_marked != kNone) {
    const void* hash_fn = policy.hash_fn(common);
    for (size_t i = probed.first_marked; i < old_capacity; ++i) {
      if (old_ctrl[i] != kSentinel) continue;
      void* old_slot = SlotAt(old_slots, i, slot_size);
      const size_t pos = PlaceRehashed(common, policy.hash_slot(hash_fn, old_slot, common.seed()));
      policy.transfer_n(common, SlotOf(common, pos, policy), old_slot, 1);
    }
  }
  DeallocateBacking(common, policy, old_capacity, old_ctrl, had_infoz);
  common.set_growth_left(CapacityToGrowth(new_capacity) - common.size());
}

}  // namespace

void ConvertDeletedToEmptyAndFullToDeleted(ctrl_t* ctrl, size_t capacity) {
  for (size_t pos = 0; pos < capacity; pos += kGroupWidth) {
    Group(ctrl + pos).ConvertSpecialToEmptyAndFullToDeleted(ctrl + pos);
  }
  RestoreSentinelAndClones(ctrl, capacity);
}

size_t TryFindNewIndexWithoutProbing(size_t h1, size_t old_index, size_t old_capacity,
                                     ctrl_t* new_ctrl, size_t new_capacity) {
  return FindNewIndexWithoutProbing(h1, old_index, old_capacity, new_ctrl, new_capacity);
}

size_t PrepareInsertLarge(CommonFields& common, const PolicyFunctions& policy, size_t hash,
                          FindInfo target) {
  const GrowthInfo info = common.growth_info();
  if (ZELK_PREDICT_TRUE(info.HasNoDeletedAndGrowthLeft())) {
    common.set_growth_info(info.word() - 1);
  } else if (!info.HasNoGrowthLeftAssumingMayHaveDeleted()) {
    // Tombstones and growth left: reusing a tombstone costs no growth.
    if (IsEmpty(common.control()[target.offset])) common.set_growth_info(info.word() - 1);
  } else {
    const size_t capacity = common.capacity();
    const bool clean_in_place =
        info.HasDeleted() && capacity > 8 &&
        static_cast<uint64_t>(common.size()) * 32 <= static_cast<uint64_t>(capacity) * 25;
    if (policy.rebuild_guarded != nullptr) {
      // Hashing or moving may throw: rebuild into a new block, which an
      // exception leaves untouched.
      policy.rebuild_guarded(common, clean_in_place ? capacity : NextCapacity(capacity), false);
    } else if (capacity == 3) {
      GrowThreeToSeven(common, policy);
      const size_t pos = ((hash ^ common.seed()) & 1) != 0 ? 0 : 6;
      common.SetCtrl(pos, static_cast<ctrl_t>(H2(hash)));
      common.increment_size();
      common.set_growth_info(common.growth_info().word() - 1);
      return pos;
    } else if (clean_in_place) {
      policy.drop_deletes_without_resize(common);
    } else {
      GrowToNextCapacity(common, policy);
    }
    target = FindFirstNonFull(common, hash);
    common.set_growth_info(common.growth_info().word() - 1);
  }
  common.SetCtrl(target.offset, static_cast<ctrl_t>(H2(hash)));
  common.increment_size();
  return target.offset;
}

size_t PrepareInsertSmallNonSoo(CommonFields& common, const PolicyFunctions& policy,
                                HashRecomputer get_hash) {
  if (common.capacity() == 0) {
    AllocateFromNothing(common, policy, 1);
    common.set_growth_left(0);
    common.increment_size();
    return 0;
  }
  if (common.empty()) {
    common.set_growth_left(0);
    common.increment_size();
    return 0;
  }
  ctrl_t* old_ctrl = common.control();
  const bool had_infoz = common.has_infoz();
  const size_t pos = GrowSingleToThree(common, policy, get_hash, common.slot_array());
  DeallocateBacking(common, policy, 1, old_ctrl, had_infoz);
  return pos;
}

size_t GrowSooTableToNextCapacityAndPrepareInsert(CommonFields& common,
                                                  const PolicyFunctions& policy,
                                                  HashRecomputer get_hash, bool force_sampling) {
  if (ZELK_PREDICT_FALSE(force_sampling)) {
    // The sampler's handle is empty in this configuration (a table has one
    // byte for it, no room for a record), so the table stays unsampled.
    const HashtablezInfoHandle infoz =
        ForcedTrySample(policy.slot_size, policy.key_size, policy.value_size, policy.soo_capacity);
    static_cast<void>(infoz);
  }
  return GrowSingleToThree(common, policy, get_hash, common.soo_data());
}

void EraseMetaOnlySmall(CommonFields& common, bool soo, size_t /*slot_size*/) {
  if (soo) {
    common.set_size_word(0);
  } else {
    common.decrement_size();
    common.set_growth_left(1);
  }
}

void EraseMetaOnlyLarge(CommonFields& common, const ctrl_t* it, size_t /*slot_size*/) {
  EraseMetaOnlyLargeInline(common, it);
}

void ClearBackingArray(CommonFields& common, const PolicyFunctions& policy, void* /*alloc*/,
                       bool reuse, bool soo_enabled) {
  if (reuse) {
    common.set_size(0);
    // The whole array: with capacity 15 the two 8-byte windows of the
    // front would leave bytes 8..14 showing destroyed elements.
    ResetCtrl(common);
    common.set_growth_left(CapacityToGrowth(common.capacity()));
    return;
  }
  DeallocateBacking(common, policy, common.capacity(), common.control(), common.has_infoz());
  common.set_capacity(soo_enabled ? 1 : 0);
  common.set_size_word(0);
}

void ResizeAllocatedTableWithSeedChange(CommonFields& common, const PolicyFunctions& policy,
                                        size_t new_capacity) {
  if (policy.rebuild_guarded != nullptr) {
    policy.rebuild_guarded(common, new_capacity, true);
    return;
  }
  const size_t old_capacity = common.capacity();
  ctrl_t* old_ctrl = common.control();
  void* old_slots = common.slot_array();
  const bool had_infoz = common.has_infoz();
  const size_t size = common.size();
  InstallBacking(common, new_capacity, AllocateBacking(common, policy, new_capacity));
  common.set_size_word(common.size_word() & ~CommonFields::kInfozBit);
  common.generate_new_seed(false);
  if (new_capacity > 1) ResetCtrl(common);
  const auto place = [&](void* old_slot) {
    size_t pos = 0;
    if (new_capacity > 1) pos = PlaceRehashed(common, HashOfSlot(common, policy, old_slot));
    Transfer(common, policy, SlotOf(common, pos, policy), old_slot);
  };
  if (old_capacity == 1) {
    if (size == 1) place(old_slots);
  } else {
    size_t remaining = size;
    for (size_t group = 0; remaining > 0 && group < old_capacity; group += kGroupWidth) {
      for (uint32_t lane : Group(old_ctrl + group).MaskFull()) {
        const size_t i = group + lane;
        if (i >= old_capacity) break;
        place(SlotAt(old_slots, i, policy.slot_size));
        --remaining;
      }
    }
  }
  DeallocateBacking(common, policy, old_capacity, old_ctrl, had_infoz);
  common.set_growth_left(CapacityToGrowth(new_capacity) - size);
}

void Rehash(CommonFields& common, const PolicyFunctions& policy, size_t n) {
  const size_t capacity = common.capacity();
  if (n == 0) {
    if (capacity <= policy.soo_capacity) return;
    if (common.empty()) {
      ClearBackingArray(common, policy, nullptr, false, policy.soo_capacity == 1);
      return;
    }
    if (policy.soo_capacity == 1 && common.size() == 1) {
      // Back into the inline slot.
      void* slot = nullptr;
      IterateOverFullSlots(common, policy.slot_size, [&](const ctrl_t*, void* s) { slot = s; });
      alignas(kSooStorageAlign) unsigned char element[kSooStorageSize];
      Transfer(common, policy, element, slot);
      DeallocateBacking(common, policy, capacity, common.control(), common.has_infoz());
      common.set_capacity(1);
      Transfer(common, policy, common.soo_data(), element);
      common.set_size_word(uint64_t{1} << CommonFields::kSizeShift);
      return;
    }
  }
  CheckSlotCount(n, policy.slot_size);
  const size_t new_capacity = NormalizeCapacity(n | SizeToCapacity(common.size()));
  if (n != 0 && capacity >= new_capacity) return;
  if (IsInline(common, policy)) {
    MoveInlineToNewTable(common, policy, new_capacity);
  } else if (capacity == 0) {
    AllocateFromNothing(common, policy, new_capacity);
  } else {
    ResizeAllocatedTableWithSeedChange(common, policy, new_capacity);
  }
}

void ReserveTableToFitNewSize(CommonFields& common, const PolicyFunctions& policy,
                              size_t new_size) {
  const size_t capacity = common.capacity();
  if (IsInline(common, policy)) {
    if (new_size <= 1) return;
    CheckSlotCount(new_size, policy.slot_size);
    MoveInlineToNewTable(common, policy, SizeToCapacity(new_size));
    return;
  }
  if (capacity == 0) {
    if (new_size == 0) return;
    CheckSlotCount(new_size, policy.slot_size);
    AllocateFromNothing(common, policy, SizeToCapacity(new_size));
    return;
  }
  const size_t room = capacity > 1 ? common.size() + common.growth_left() : capacity;
  if (room >= new_size) return;
  CheckSlotCount(new_size, policy.slot_size);
  ResizeAllocatedTableWithSeedChange(common, policy, SizeToCapacity(new_size));
}

void ReserveEmptyNonAllocatedTableToFitBucketCount(CommonFields& common,
                                                   const PolicyFunctions& policy,
                                                   size_t bucket_count) {
  if (bucket_count == 0) return;
  const size_t capacity = NormalizeCapacity(bucket_count);
  CheckSlotCount(CapacityToGrowth(capacity), policy.slot_size);
  if (capacity <= policy.soo_capacity) return;
  if (IsInline(common, policy)) {
    MoveInlineToNewTable(common, policy, capacity);
  } else {
    AllocateFromNothing(common, policy, capacity);
  }
}

void Copy(CommonFields& common, const PolicyFunctions& policy, const CommonFields& other,
          FunctionRef<void(void* dst, const void* src)> copy) {
  const size_t size = other.size();
  if (size == 0) return;
  if (size == 1) {
    const void* src = nullptr;
    if (IsInline(other, policy)) {
      src = other.soo_data();
    } else {
      IterateOverFullSlots(other, policy.slot_size, [&](const ctrl_t*, void* s) { src = s; });
    }
    if (policy.soo_capacity == 1) {
      copy(common.soo_data(), src);
      common.set_size_word(uint64_t{1} << CommonFields::kSizeShift);
    } else {
      AllocateFromNothing(common, policy, 1);
      copy(common.slot_array(), src);
      common.increment_size();
      common.set_growth_left(0);
    }
    return;
  }
  ReserveTableToFitNewSize(common, policy, size);
  IterateOverFullSlots(other, policy.slot_size, [&](const ctrl_t*, void* src) {
    const size_t hash = HashOfSlot(common, policy, src);
    const FindInfo target = FindFirstNonFull(common, hash);
    // Construct first: if the copy throws, the table holds only what was
    // built.
    copy(SlotOf(common, target.offset, policy), src);
    common.SetCtrl(target.offset, static_cast<ctrl_t>(H2(hash)));
    common.increment_size();
    common.set_growth_info(common.growth_info().word() - 1);
  });
}

void IterateOverFullSlots(const CommonFields& common, size_t slot_size,
                          FunctionRef<void(const ctrl_t*, void*)> cb) {
  const size_t capacity = common.capacity();
  if (capacity <= 1) {
    if (capacity == 1 && !common.empty()) cb(kSooControl, common.slot_array());
    return;
  }
  const ctrl_t* ctrl = common.control();
  size_t remaining = common.size();
  for (size_t group = 0; remaining > 0 && group < capacity; group += kGroupWidth) {
    for (uint32_t lane : Group(ctrl + group).MaskFull()) {
      const size_t i = group + lane;
      if (i >= capacity) break;
      cb(ctrl + i, SlotAt(common.slot_array(), i, slot_size));
      --remaining;
    }
  }
}

}  // namespace container_internal
ZELK_NAMESPACE_END
