// The out-of-line core of the open-addressing tables.
//
// Sampled tables (size word bit 16) carry their statistics record's
// address after the last slot of their block (see raw_hash_set_core.h).
// Every operation here that replaces a block copies that pointer into the
// new one and keeps the bit and the fixed seed; the operations that give a
// block up for good hand the record back to the sampler.  Record updates
// happen here, except for the typed code's inline insert, which calls
// RecordInsertOnSampledTable.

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

// A sampled table's record, or null.
HashtablezInfo* RecordOf(const CommonFields& common, const PolicyFunctions& policy) {
  return common.has_infoz() ? SampledRecord(common, policy.slot_size) : nullptr;
}

// A record for a table of this policy chosen for sampling, or null when
// the sampler has no room.
HashtablezInfo* RegisterSampledTable(const PolicyFunctions& policy) {
  return ForcedTrySample(policy.slot_size, policy.key_size, policy.value_size, policy.soo_capacity)
      .info();
}

// A table about to take its first block asks the sampler; the record of a
// chosen table, or null.
HashtablezInfo* SampleNewTable(const PolicyFunctions& policy) {
  if (!policy.is_hashtablez_eligible || ZELK_PREDICT_TRUE(!ShouldSampleNextTable())) {
    return nullptr;
  }
  return RegisterSampledTable(policy);
}

// A rebuilt sampled table: its probe total and its new storage.
void RecordRebuild(const CommonFields& common, HashtablezInfo* info, size_t total_probe_length) {
  RecordRehashSlow(info, total_probe_length);
  RecordStorageChangedSlow(info, common.size(), common.capacity());
}

// A block for `capacity` (sampled when `record` is set); returns the
// control and slot pointers without touching `common`'s inline storage
// (which may still hold an element).
struct Backing {
  ctrl_t* control;
  void* slots;
};
Backing AllocateBacking(CommonFields& common, const PolicyFunctions& policy, size_t capacity,
                        HashtablezInfo* record) {
  const BackingArrayLayout layout(capacity, policy.slot_size, policy.slot_align, record != nullptr);
  char* mem = static_cast<char*>(policy.alloc(policy.get_char_alloc(common), layout.alloc_size()));
  const Backing b = {reinterpret_cast<ctrl_t*>(mem + layout.control_offset()),
                     mem + layout.slot_offset()};
  if (record != nullptr) MarkSampledBlock(mem, layout, record);
  return b;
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

// Allocation from nothing: new block (sampled when `info` is set), new
// seed, empty control bytes.
void AllocateFromNothing(CommonFields& common, const PolicyFunctions& policy, size_t capacity,
                         HashtablezInfo* info) {
  InstallBacking(common, capacity, AllocateBacking(common, policy, capacity, info));
  common.set_has_infoz(info != nullptr);
  common.generate_new_seed(info != nullptr);
  if (capacity > 1) ResetCtrl(common);
  common.set_growth_left(CapacityToGrowth(capacity) - common.size());
  if (info != nullptr) RecordStorageChangedSlow(info, common.size(), capacity);
}
// The same, with the sampler's choice.
void AllocateFromNothing(CommonFields& common, const PolicyFunctions& policy, size_t capacity) {
  AllocateFromNothing(common, policy, capacity, SampleNewTable(policy));
}

// Places the element of hash `hash` at its first free position of a
// rebuilt table; returns the position and adds its probe length to
// `total_probe_length`.
size_t PlaceRehashed(CommonFields& common, size_t hash, size_t& total_probe_length) {
  const FindInfo target = FindFirstNonFull(common, hash);
  common.SetCtrl(target.offset, static_cast<ctrl_t>(H2(hash)));
  total_probe_length += target.probe_length;
  return target.offset;
}

// A fresh seed (top bit set) for a table that is about to be rebuilt.
uint16_t NewSeedBits() { return static_cast<uint16_t>(NextSeed() | 0x8000); }

// An inline table's element goes into a newly allocated table; an empty
// inline table takes its first block.
void MoveInlineToNewTable(CommonFields& common, const PolicyFunctions& policy, size_t capacity) {
  if (common.empty()) {
    AllocateFromNothing(common, policy, capacity);
    return;
  }
  HashtablezInfo* info = SampleNewTable(policy);
  const Backing b = AllocateBacking(common, policy, capacity, info);
  const uint16_t seed = info != nullptr ? uint16_t{0x8000} : NewSeedBits();
  // The element is hashed first (a hasher may throw: the table is still
  // as it was), then moved out before the inline storage is reused.
  alignas(kSooStorageAlign) unsigned char element[kSooStorageSize];
  size_t hash = 0;
  try {
    hash =
        policy.hash_slot(policy.hash_fn(common), common.soo_data(), CommonFields::SeedValue(seed));
  } catch (...) {
    DeallocateBacking(common, policy, capacity, b.control, info != nullptr);
    if (info != nullptr) UnsampleSlow(info);
    throw;
  }
  Transfer(common, policy, element, common.soo_data());
  InstallBacking(common, capacity, b);
  common.set_size_word(0);
  common.set_has_infoz(info != nullptr);
  common.set_seed(seed);
  ResetCtrl(common);
  size_t pos = H1(hash) & capacity;
  if (pos == capacity) pos = 0;
  common.SetCtrl(pos, static_cast<ctrl_t>(H2(hash)));
  Transfer(common, policy, SlotOf(common, pos, policy), element);
  common.set_size(1);
  common.set_growth_left(CapacityToGrowth(capacity) - 1);
  if (info != nullptr) {
    RecordStorageChangedSlow(info, 0, capacity);
    RecordInsertSlow(info, hash, 0);
  }
}

bool IsInline(const CommonFields& common, const PolicyFunctions& policy) {
  return policy.soo_capacity == 1 && common.capacity() == 1;
}

// Capacity 1 (inline or heap) with one element, whose slot is `old_slot`,
// grows to capacity 3 with a new seed; `info` is the record of the new
// block (a sampled heap table's own, or an inline table's fresh one), which
// also fixes the seed.  Returns the new element's position.
size_t GrowSingleToThree(CommonFields& common, const PolicyFunctions& policy,
                         HashRecomputer get_hash, void* old_slot, HashtablezInfo* info) {
  const bool fresh_record = info != nullptr && !common.has_infoz();
  const Backing b = AllocateBacking(common, policy, 3, info);
  const uint16_t seed_bits = info != nullptr ? uint16_t{0x8000} : NewSeedBits();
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
    DeallocateBacking(common, policy, 3, b.control, info != nullptr);
    if (fresh_record) UnsampleSlow(info);
    throw;
  }
  InstallBacking(common, 3, b);
  common.set_size_word(0);
  common.set_has_infoz(info != nullptr);
  common.set_seed(seed_bits);
  const size_t new_pos = ((new_hash ^ seed) & 2) == 0 ? 0 : 2;
  ResetCtrl(common);
  common.SetCtrl(1, static_cast<ctrl_t>(H2(old_hash)));
  common.set_size(1);
  if (fresh_record) {
    RecordStorageChangedSlow(info, 0, 3);
    RecordInsertSlow(info, old_hash, 0);
  } else if (info != nullptr) {
    RecordRebuild(common, info, 0);
  }
  common.SetCtrl(new_pos, static_cast<ctrl_t>(H2(new_hash)));
  common.set_size(2);
  common.set_growth_left(1);
  if (info != nullptr) RecordInsertSlow(info, new_hash, 0);
  return new_pos;
}

// Doubling 3 -> 7: the three elements shift up by one; nothing of the old
// sentinel or clones is carried along.
void GrowThreeToSeven(CommonFields& common, const PolicyFunctions& policy) {
  ctrl_t* old_ctrl = common.control();
  void* old_slots = common.slot_array();
  HashtablezInfo* info = RecordOf(common, policy);
  const Backing b = AllocateBacking(common, policy, 7, info);
  ctrl_t* ctrl = b.control;
  std::memset(ctrl, static_cast<unsigned char>(kEmpty), 7 + 1 + kNumClonedBytes);
  std::memcpy(ctrl + 1, old_ctrl, 3);
  RestoreSentinelAndClones(ctrl, 7);
  policy.transfer_n(common, SlotAt(b.slots, 1, policy.slot_size), old_slots, 3);
  DeallocateBacking(common, policy, 3, old_ctrl, info != nullptr);
  InstallBacking(common, 7, b);
  common.set_growth_left(CapacityToGrowth(7) - common.size());
  if (info != nullptr) RecordRebuild(common, info, 0);
}

// Doubling c -> 2c + 1 (c >= 7) with the seed kept.  Allocates nothing but
// the new block.
void GrowToNextCapacity(CommonFields& common, const PolicyFunctions& policy) {
  const size_t old_capacity = common.capacity();
  ctrl_t* old_ctrl = common.control();
  void* old_slots = common.slot_array();
  HashtablezInfo* info = RecordOf(common, policy);
  const size_t new_capacity = NextCapacity(old_capacity);
  InstallBacking(common, new_capacity, AllocateBacking(common, policy, new_capacity, info));
  ctrl_t* new_ctrl = common.control();

  ProbedElements probed;
  policy.transfer_unprobed_elements_to_next_capacity(common, old_ctrl, old_slots, old_capacity,
                                                     probed);
  RestoreSentinelAndClones(new_ctrl, new_capacity);

  const size_t slot_size = policy.slot_size;
  size_t total_probe_length = 0;
  for (size_t i = 0; i < probed.count; ++i) {
    const size_t pos = PlaceRehashed(common, probed.records[i].hash, total_probe_length);
    policy.transfer_n(common, SlotOf(common, pos, policy),
                      SlotAt(old_slots, probed.records[i].old_index, slot_size), 1);
  }
  if (probed.first_marked != kNone) {
    const void* hash_fn = policy.hash_fn(common);
    for (size_t i = probed.first_marked; i < old_capacity; ++i) {
      if (old_ctrl[i] != kSentinel) continue;
      void* old_slot = SlotAt(old_slots, i, slot_size);
      const size_t pos = PlaceRehashed(common, policy.hash_slot(hash_fn, old_slot, common.seed()),
                                       total_probe_length);
      policy.transfer_n(common, SlotOf(common, pos, policy), old_slot, 1);
    }
  }
  DeallocateBacking(common, policy, old_capacity, old_ctrl, info != nullptr);
  common.set_growth_left(CapacityToGrowth(new_capacity) - common.size());
  if (info != nullptr) RecordRebuild(common, info, total_probe_length);
}

// PrepareInsertLarge without the sampling record.  `target` comes back as
// the position taken, with its probe length.
size_t PrepareInsertLargeUnrecorded(CommonFields& common, const PolicyFunctions& policy,
                                    size_t hash, FindInfo& target) {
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
      target = {pos, 0};
      return pos;
    } else if (clean_in_place) {
      const size_t total_probe_length = policy.drop_deletes_without_resize(common);
      if (HashtablezInfo* sampled = RecordOf(common, policy)) {
        RecordRebuild(common, sampled, total_probe_length);
      }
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
  const size_t pos = PrepareInsertLargeUnrecorded(common, policy, hash, target);
  if (ZELK_PREDICT_FALSE(common.has_infoz())) {
    RecordInsertSlow(SampledRecord(common, policy.slot_size), hash, target.probe_length);
  }
  return pos;
}

size_t PrepareInsertSmallNonSoo(CommonFields& common, const PolicyFunctions& policy,
                                HashRecomputer get_hash) {
  if (common.capacity() == 0) AllocateFromNothing(common, policy, 1);
  if (common.empty()) {
    common.set_growth_left(0);
    common.increment_size();
    if (ZELK_PREDICT_FALSE(common.has_infoz())) {
      RecordInsertSlow(SampledRecord(common, policy.slot_size), get_hash(common.seed()), 0);
    }
    return 0;
  }
  ctrl_t* old_ctrl = common.control();
  const bool had_infoz = common.has_infoz();
  const size_t pos =
      GrowSingleToThree(common, policy, get_hash, common.slot_array(), RecordOf(common, policy));
  DeallocateBacking(common, policy, 1, old_ctrl, had_infoz);
  return pos;
}

size_t GrowSooTableToNextCapacityAndPrepareInsert(CommonFields& common,
                                                  const PolicyFunctions& policy,
                                                  HashRecomputer get_hash, bool force_sampling) {
  if (ZELK_PREDICT_FALSE(force_sampling)) {
    // The empty inline table's first element, chosen for sampling: it goes
    // straight to a heap table of capacity 3, where a record has room.  If
    // the hash throws, the table is left empty and valid.
    HashtablezInfo* info = RegisterSampledTable(policy);
    AllocateFromNothing(common, policy, 3, info);
    const size_t hash = get_hash(common.seed());
    common.SetCtrl(1, static_cast<ctrl_t>(H2(hash)));
    common.set_size(1);
    common.set_growth_left(CapacityToGrowth(3) - 1);
    if (info != nullptr) RecordInsertSlow(info, hash, 0);
    return 1;
  }
  // The inline table takes its first block: the sampler's turn.
  return GrowSingleToThree(common, policy, get_hash, common.soo_data(), SampleNewTable(policy));
}

void EraseMetaOnlySmall(CommonFields& common, bool soo, size_t slot_size) {
  if (soo) {
    common.set_size_word(0);
    return;
  }
  common.decrement_size();
  common.set_growth_left(1);
  if (ZELK_PREDICT_FALSE(common.has_infoz())) RecordEraseSlow(SampledRecord(common, slot_size));
}

void EraseMetaOnlyLarge(CommonFields& common, const ctrl_t* it, size_t slot_size) {
  EraseMetaOnlyLargeInline(common, it);
  if (ZELK_PREDICT_FALSE(common.has_infoz())) RecordEraseSlow(SampledRecord(common, slot_size));
}

void RecordInsertOnSampledTable(const CommonFields& common, size_t slot_size, size_t hash,
                                size_t distance) {
  RecordInsertSlow(SampledRecord(common, slot_size), hash, distance);
}

void RecordRebuildOnSampledTable(const CommonFields& common, size_t slot_size,
                                 size_t total_probe_length) {
  RecordRebuild(common, SampledRecord(common, slot_size), total_probe_length);
}

void UnsampleTable(const CommonFields& common, size_t slot_size) {
  UnsampleSlow(SampledRecord(common, slot_size));
}

void ClearBackingArray(CommonFields& common, const PolicyFunctions& policy, void* /*alloc*/,
                       bool reuse, bool soo_enabled) {
  HashtablezInfo* info = RecordOf(common, policy);
  if (reuse) {
    common.set_size(0);
    // The whole array: with capacity 15 the two 8-byte windows of the
    // front would leave bytes 8..14 showing destroyed elements.
    ResetCtrl(common);
    common.set_growth_left(CapacityToGrowth(common.capacity()));
    if (info != nullptr) RecordStorageChangedSlow(info, 0, common.capacity());
    return;
  }
  // The block goes for good: the next one asks the sampler afresh.
  if (info != nullptr) {
    RecordClearedReservationSlow(info);
    RecordStorageChangedSlow(info, 0, 0);
    UnsampleSlow(info);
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
  HashtablezInfo* info = RecordOf(common, policy);
  const size_t size = common.size();
  InstallBacking(common, new_capacity, AllocateBacking(common, policy, new_capacity, info));
  common.generate_new_seed(info != nullptr);
  if (new_capacity > 1) ResetCtrl(common);
  size_t total_probe_length = 0;
  const auto place = [&](void* old_slot) {
    size_t pos = 0;
    if (new_capacity > 1) {
      pos = PlaceRehashed(common, HashOfSlot(common, policy, old_slot), total_probe_length);
    }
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
  DeallocateBacking(common, policy, old_capacity, old_ctrl, info != nullptr);
  common.set_growth_left(CapacityToGrowth(new_capacity) - size);
  if (info != nullptr) RecordRebuild(common, info, total_probe_length);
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
      // Inline tables are not sampled.
      if (HashtablezInfo* info = RecordOf(common, policy)) UnsampleSlow(info);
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

namespace {

void ReserveTableUnrecorded(CommonFields& common, const PolicyFunctions& policy, size_t new_size) {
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

}  // namespace

void ReserveTableToFitNewSize(CommonFields& common, const PolicyFunctions& policy,
                              size_t new_size) {
  ReserveTableUnrecorded(common, policy, new_size);
  if (HashtablezInfo* info = RecordOf(common, policy)) RecordReservationSlow(info, new_size);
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
      if (HashtablezInfo* info = RecordOf(common, policy)) {
        RecordInsertSlow(info, HashOfSlot(common, policy, common.slot_array()), 0);
      }
    }
    return;
  }
  ReserveTableToFitNewSize(common, policy, size);
  HashtablezInfo* info = RecordOf(common, policy);
  IterateOverFullSlots(other, policy.slot_size, [&](const ctrl_t*, void* src) {
    const size_t hash = HashOfSlot(common, policy, src);
    const FindInfo target = FindFirstNonFull(common, hash);
    // Construct first: if the copy throws, the table holds only what was
    // built.
    copy(SlotOf(common, target.offset, policy), src);
    common.SetCtrl(target.offset, static_cast<ctrl_t>(H2(hash)));
    common.increment_size();
    common.set_growth_info(common.growth_info().word() - 1);
    if (info != nullptr) RecordInsertSlow(info, hash, target.probe_length);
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
