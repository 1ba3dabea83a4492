// The type-independent core of the open-addressing tables: capacities and
// growth, the backing-array layout, the table header CommonFields, the
// type-erased slot description PolicyFunctions, and the out-of-line
// operations (insertion slow paths, erasure, clearing, resizing, copying)
// that raw_hash_set<...> calls.  One compiled copy serves every element type.
//
// Backing array of a table of capacity c >= 3, one block:
//   [sampling byte, only when sampled] [growth-left: 4 bytes]
//   [control bytes: c, the sentinel, 7 clones] [padding] [c slots]
//   [record pointer, only when sampled]
// A heap table of capacity 1 has no control bytes: growth-left, then the
// slot.  A table whose slot fits in the header's inline storage keeps its
// only element there (capacity 1) until the second insertion.
//
// Sampling: a table the sampler chooses when it first takes a block (an
// inline table: at its second element) sets the size word's has-record
// bit.  The one-byte handle in front of the growth-left word cannot hold a
// pointer, so a sampled block also carries
// its statistics record's address after the last slot (unaligned, read with
// memcpy).  The record thus moves with the block: moving or swapping tables
// needs nothing, and every reallocation copies the pointer into the new
// block.  All offsets up to the slots are those of an unsampled block
// (shifted by the handle byte), so typed code needs nothing but the bit to
// find growth-left, control bytes and slots.  Inline code tests the bit and
// calls out of line.  Only table types compiled with
// ZELK_OPTION_TABLE_SAMPLING=1 (zelk/base/config.h; 0 in the target
// configuration) declare themselves eligible and carry those tests; the
// others are never sampled.  The block layout does not depend on the
// setting, so table types built either way may share a program.

#ifndef ZELK_CONTAINER_INTERNAL_RAW_HASH_SET_CORE_H_
#define ZELK_CONTAINER_INTERNAL_RAW_HASH_SET_CORE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/container/internal/control_bytes.h"

ZELK_NAMESPACE_BEGIN
namespace container_internal {

struct HashtablezInfo;

// A non-owning reference to a callable, for callbacks into typed code.
template <typename Signature>
class FunctionRef;
template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
 public:
  template <typename F,
            typename = std::enable_if_t<!std::is_same<std::decay_t<F>, FunctionRef>::value>>
  FunctionRef(const F& f)  // implicit
      : object_(static_cast<const void*>(&f)), call_([](const void* o, Args... args) -> R {
          return (*static_cast<const F*>(o))(std::forward<Args>(args)...);
        }) {}
  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  const void* object_;
  R (*call_)(const void*, Args...);
};

// ---------------------------------------------------------------------------
// Capacities: 0, 1 or 2^k - 1.

inline bool IsValidCapacity(size_t n) { return ((n + 1) & n) == 0 && n > 0; }

// The smallest 2^k - 1 that is >= n (1 for n = 0).
inline size_t NormalizeCapacity(size_t n) {
  return n == 0 ? 1
                : static_cast<size_t>(~uint64_t{0} >>
                                      __builtin_clzll(static_cast<unsigned long long>(n)));
}

// Elements a capacity may hold: 7/8 of it, except 6 for capacity 7.
inline size_t CapacityToGrowth(size_t capacity) {
  return capacity == 7 ? 6 : capacity - capacity / 8;
}

// The smallest capacity whose growth is >= n.
inline size_t SizeToCapacity(size_t n) {
  if (n <= 1) return 1;
  size_t c = NormalizeCapacity(n + (n - 1) / 7);
  if (CapacityToGrowth(c) < n) c = c * 2 + 1;
  return c;
}

inline size_t NextCapacity(size_t c) { return c * 2 + 1; }

// Requests whose slot memory would exceed this many bytes are fatal.
inline constexpr size_t kMaxSlotBytes = 0x38000000;

// Largest element count whose slots fit the limit; compares without
// multiplying, so huge counts cannot wrap.
inline size_t MaxValidSize(size_t slot_size) {
  return slot_size == 0 ? ~size_t{} : kMaxSlotBytes / slot_size;
}

// ---------------------------------------------------------------------------
// Layout of a backing array: the one place that knows the offsets.

inline constexpr size_t kGrowthInfoSize = 4;

class BackingArrayLayout {
 public:
  BackingArrayLayout(size_t capacity, size_t slot_size, size_t slot_align, bool has_infoz)
      : capacity_(capacity),
        slot_size_(slot_size),
        slot_align_(slot_align),
        has_infoz_(has_infoz) {}

  // Where the growth-left word starts (after the sampling byte).
  size_t growth_info_offset() const { return has_infoz_ ? 1 : 0; }
  // Where the control pointer points.
  size_t control_offset() const { return growth_info_offset() + kGrowthInfoSize; }
  size_t control_bytes() const { return capacity_ == 1 ? 0 : capacity_ + 1 + kNumClonedBytes; }
  size_t slot_offset() const {
    return (control_offset() + control_bytes() + slot_align_ - 1) & ~(slot_align_ - 1);
  }
  // Where a sampled block keeps its record pointer: right after the slots.
  size_t record_offset() const { return slot_offset() + capacity_ * slot_size_; }
  size_t alloc_size() const { return record_offset() + (has_infoz_ ? sizeof(HashtablezInfo*) : 0); }

 private:
  size_t capacity_;
  size_t slot_size_;
  size_t slot_align_;
  bool has_infoz_;
};

// The growth-left word: bit 31 says the table has tombstones, bits 0..30
// how many more elements fit before the table must grow or be cleaned.
class GrowthInfo {
 public:
  explicit GrowthInfo(uint32_t word) : word_(word) {}
  static constexpr uint32_t kDeletedBit = 0x80000000u;

  uint32_t word() const { return word_; }
  size_t GetGrowthLeft() const { return word_ & ~kDeletedBit; }
  bool HasDeleted() const { return (word_ & kDeletedBit) != 0; }
  bool HasNoDeletedAndGrowthLeft() const { return static_cast<int32_t>(word_) > 0; }
  bool HasNoGrowthLeftAssumingMayHaveDeleted() const { return GetGrowthLeft() == 0; }

 private:
  uint32_t word_;
};

// Control bytes for tables of capacity 1: one full byte, then the sentinel.
alignas(8) extern const ctrl_t kSooControl[2];
// For iterators that point nowhere.
extern const ctrl_t kDefaultIterControl;

// A new per-table seed: a per-thread counter advanced by 0xAD53 per call.
uint16_t NextSeed();

// ---------------------------------------------------------------------------
// The table header.

// Inline storage: a heap table's control and slot pointers, or the single
// element of a small table.  Two pointers wide (16 bytes on 64-bit targets,
// 8 on 32-bit ones), aligned to 8 so that 64-bit slots fit on both.
union alignas(8) HeapOrSoo {
  struct {
    ctrl_t* control;
    void* slots;
  } heap;
  unsigned char soo_data[2 * sizeof(void*)];
};

inline constexpr size_t kSooStorageSize = sizeof(HeapOrSoo);
inline constexpr size_t kSooStorageAlign = alignof(HeapOrSoo);

// Whether a slot type is stored inline in a table of capacity 1.
template <typename Slot>
constexpr bool SlotFitsInline() {
  return sizeof(Slot) <= kSooStorageSize && alignof(Slot) <= kSooStorageAlign;
}

class CommonFields {
 public:
  // Size word: bits 0..15 the seed, bit 16 "has a sampling record", bits
  // 17.. the number of elements.
  static constexpr uint64_t kSeedMask = 0xffff;
  static constexpr uint64_t kInfozBit = 0x10000;
  static constexpr int kSizeShift = 17;

  // An empty table: capacity 1 with an empty inline slot when `soo` (the
  // table type keeps a single element inline), else capacity 0.
  explicit CommonFields(bool soo) { Reset(soo); }
  // A table header owns its backing array: it is never copied, and it
  // moves only through MoveFrom, which leaves the source empty.
  CommonFields(const CommonFields&) = delete;
  CommonFields& operator=(const CommonFields&) = delete;

  // Forgets the table (whose elements and block the caller has released)
  // and becomes empty.
  void Reset(bool soo) {
    capacity_ = soo ? 1 : 0;
    size_ = 0;
    std::memset(&heap_or_soo_, 0, sizeof heap_or_soo_);
  }
  // Takes other's table, inline element included (such slots move as
  // bytes), and leaves `other` empty.  This table must hold nothing.
  void MoveFrom(CommonFields& other, bool soo) {
    capacity_ = other.capacity_;
    size_ = other.size_;
    heap_or_soo_ = other.heap_or_soo_;
    other.Reset(soo);
  }
  void Swap(CommonFields& other) {
    std::swap(capacity_, other.capacity_);
    std::swap(size_, other.size_);
    std::swap(heap_or_soo_, other.heap_or_soo_);
  }

  size_t capacity() const { return capacity_; }
  void set_capacity(size_t c) { capacity_ = c; }

  size_t size() const { return static_cast<size_t>(size_ >> kSizeShift); }
  bool empty() const { return (size_ >> kSizeShift) == 0; }
  void set_size(size_t n) {
    size_ = (size_ & (kSeedMask | kInfozBit)) | (static_cast<uint64_t>(n) << kSizeShift);
  }
  void increment_size() { size_ += uint64_t{1} << kSizeShift; }
  void increment_size(size_t n) { size_ += static_cast<uint64_t>(n) << kSizeShift; }
  void decrement_size() { size_ -= uint64_t{1} << kSizeShift; }
  uint64_t size_word() const { return size_; }
  void set_size_word(uint64_t w) { size_ = w; }

  bool has_infoz() const { return (size_ & kInfozBit) != 0; }
  void set_has_infoz(bool sampled) { size_ = (size_ & ~kInfozBit) | (sampled ? kInfozBit : 0); }
  // The seed, sign-extended: the starting state of every key hash.
  size_t seed() const { return SeedValue(static_cast<uint16_t>(size_ & kSeedMask)); }
  static size_t SeedValue(uint16_t seed) { return static_cast<size_t>(static_cast<int16_t>(seed)); }
  uint16_t seed_bits() const { return static_cast<uint16_t>(size_ & kSeedMask); }
  void set_seed(uint16_t seed) { size_ = (size_ & ~kSeedMask) | seed; }
  // A fresh seed (top bit set); sampled tables use the fixed 0x8000.
  void generate_new_seed(bool has_infoz) {
    set_seed(has_infoz ? uint16_t{0x8000} : static_cast<uint16_t>(NextSeed() | 0x8000));
  }

  ctrl_t* control() const { return heap_or_soo_.heap.control; }
  void set_control(ctrl_t* c) { heap_or_soo_.heap.control = c; }
  void* slot_array() const { return heap_or_soo_.heap.slots; }
  void set_slots(void* s) { heap_or_soo_.heap.slots = s; }
  void* soo_data() { return heap_or_soo_.soo_data; }
  const void* soo_data() const { return heap_or_soo_.soo_data; }

  // The growth-left word sits just before the control bytes; a sampling
  // byte in front can misalign it, hence memcpy.
  GrowthInfo growth_info() const {
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const char*>(control()) - kGrowthInfoSize, sizeof w);
    return GrowthInfo(w);
  }
  void set_growth_info(uint32_t w) {
    std::memcpy(reinterpret_cast<char*>(control()) - kGrowthInfoSize, &w, sizeof w);
  }
  void set_growth_left(size_t n) { set_growth_info(static_cast<uint32_t>(n)); }
  size_t growth_left() const { return growth_info().GetGrowthLeft(); }

  // Writes a control byte and its clone.
  void SetCtrl(size_t i, ctrl_t h) const { SetCtrlInArray(control(), capacity_, i, h); }
  static void SetCtrlInArray(ctrl_t* ctrl, size_t capacity, size_t i, ctrl_t h) {
    ctrl[i] = h;
    ctrl[((i - kNumClonedBytes) & capacity) + (kNumClonedBytes & capacity)] = h;
  }

 private:
  size_t capacity_;
  uint64_t size_;
  HeapOrSoo heap_or_soo_;
};

// A sampled table's record: the pointer after its last slot.
inline HashtablezInfo* SampledRecord(const CommonFields& common, size_t slot_size) {
  HashtablezInfo* info;
  std::memcpy(&info, static_cast<const char*>(common.slot_array()) + common.capacity() * slot_size,
              sizeof info);
  return info;
}
// Makes a new block of `layout` (laid out for sampling) a sampled one: its
// handle byte, which holds nothing, and its record pointer.
inline void MarkSampledBlock(char* block, const BackingArrayLayout& layout, HashtablezInfo* info) {
  block[0] = 0;
  std::memcpy(block + layout.record_offset(), &info, sizeof info);
}

// All control bytes empty, then the sentinel.
inline void ResetCtrl(const CommonFields& common) {
  const size_t capacity = common.capacity();
  ctrl_t* ctrl = common.control();
  std::memset(ctrl, static_cast<unsigned char>(kEmpty), capacity + 1 + kNumClonedBytes);
  ctrl[capacity] = kSentinel;
}

// Where an insertion goes, and how far its probe went.
struct FindInfo {
  size_t offset;
  size_t probe_length;
};

// The first empty or deleted position of the probe sequence of `hash`.
inline FindInfo FindFirstNonFull(const ctrl_t* ctrl, size_t capacity, size_t hash) {
  ProbeSeq seq(H1(hash), capacity);
  if (IsEmptyOrDeleted(ctrl[seq.offset()])) return {seq.offset(), 0};
  while (true) {
    const auto mask = Group(ctrl + seq.offset()).MaskEmptyOrDeleted();
    if (mask) return {seq.offset(mask.LowestBitSet()), seq.index()};
    seq.next();
  }
}
inline FindInfo FindFirstNonFull(const CommonFields& common, size_t hash) {
  return FindFirstNonFull(common.control(), common.capacity(), hash);
}

// ---------------------------------------------------------------------------
// Doubling a table: most elements are placed by arithmetic, group by group,
// the rest are recorded and probed in afterwards.

inline constexpr size_t kNoIndex = ~size_t{};

// Where an element at old_index with hash h1 goes in the doubled table
// without probing, or kNoIndex when it needs a probe.
inline size_t FindNewIndexWithoutProbing(size_t h1, size_t old_index, size_t old_capacity,
                                         const ctrl_t* new_ctrl, size_t new_capacity) {
  const size_t index_diff = old_index - h1;
  // In its first probe group: the offset within the group is kept.
  if ((index_diff & old_capacity & ~(kGroupWidth - 1)) == 0) {
    return (h1 + (index_diff & (kGroupWidth - 1))) & new_capacity;
  }
  // A probe that wrapped around may reach groups not yet rebuilt.
  if ((h1 & old_capacity) >= old_index) return kNoIndex;
  const size_t offset = h1 & new_capacity;
  const auto empty = Group(new_ctrl + offset).MaskEmpty();
  if (!empty) return kNoIndex;
  return offset + empty.LowestBitSet();
}

// Elements that must be probed into the doubled table: records in a
// 512-byte buffer on the stack, then, once it is full, kSentinel marks in
// the old control bytes (no longer read below the group being moved).
struct ProbedElements {
  struct Record {
    size_t old_index;
    size_t hash;
  };
  static constexpr size_t kMaxRecords = 512 / sizeof(Record);
  Record records[kMaxRecords];
  size_t count = 0;
  size_t first_marked = kNoIndex;

  void Add(ctrl_t* old_ctrl, size_t old_index, size_t hash) {
    if (count < kMaxRecords) {
      records[count++] = {old_index, hash};
      return;
    }
    old_ctrl[old_index] = kSentinel;
    if (first_marked == kNoIndex) first_marked = old_index;
  }
};

// The group loop of a doubling, for one slot type: hash(slot) and
// move(dst, src) are the typed operations.  Clears the new control bytes
// group by group and moves every element that needs no probe.
template <typename HashFn, typename MoveFn>
void TransferUnprobedElements(ctrl_t* old_ctrl, char* old_slots, size_t old_capacity,
                              ctrl_t* new_ctrl, char* new_slots, size_t slot_size,
                              ProbedElements& probed, const HashFn& hash, const MoveFn& move) {
  const size_t new_capacity = old_capacity * 2 + 1;
  for (size_t group = 0; group < old_capacity; group += kGroupWidth) {
    const Group old_group(old_ctrl + group);
    std::memset(new_ctrl + group, static_cast<unsigned char>(kEmpty), kGroupWidth);
    std::memset(new_ctrl + group + old_capacity + 1, static_cast<unsigned char>(kEmpty),
                kGroupWidth);
    for (uint32_t lane : old_group.MaskFull()) {
      const size_t old_index = group + lane;
      if (old_index >= old_capacity) break;
      char* old_slot = old_slots + old_index * slot_size;
      const size_t h = hash(old_slot);
      const size_t new_index =
          FindNewIndexWithoutProbing(H1(h), old_index, old_capacity, new_ctrl, new_capacity);
      if (new_index == kNoIndex) {
        probed.Add(old_ctrl, old_index, h);
        continue;
      }
      new_ctrl[new_index] = static_cast<ctrl_t>(H2(h));
      move(new_slots + new_index * slot_size, old_slot);
    }
  }
}

// Full bytes become kDeleted, empty and deleted ones kEmpty; the sentinel
// and the clones are restored.
void ConvertDeletedToEmptyAndFullToDeleted(ctrl_t* ctrl, size_t capacity);

// Rebuilds a table in place, turning its tombstones back into empty slots,
// for one slot type: hash(slot) and move(dst, src) are the typed operations.
// Every element is first marked kDeleted ("awaiting placement"); each then
// stays in its slot if that is in the group its probe would choose, moves to
// an empty target, or swaps with the waiting element at its target through
// a borrowed empty slot.  Returns the sum of the elements' probe lengths,
// for sampled tables.
template <typename HashFn, typename MoveFn>
size_t DropDeletesWithoutResizeImpl(CommonFields& common, size_t slot_size, const HashFn& hash,
                                    const MoveFn& move) {
  ctrl_t* ctrl = common.control();
  char* slots = static_cast<char*>(common.slot_array());
  const size_t capacity = common.capacity();
  // A control byte and, for the first 7 positions, its clone (capacity > 8
  // here, so every other position is its own mirror).
  const auto set_ctrl = [ctrl, capacity](size_t i, ctrl_t h) {
    ctrl[i] = h;
    if (i < kNumClonedBytes) ctrl[capacity + 1 + i] = h;
  };
  ConvertDeletedToEmptyAndFullToDeleted(ctrl, capacity);
  size_t scratch = kNoIndex;  // an empty slot, borrowed for swaps
  size_t total_probe_length = 0;
  for (size_t i = 0; i < capacity; ++i) {
    if (IsEmpty(ctrl[i])) {
      scratch = i;
      continue;
    }
    if (!IsDeleted(ctrl[i])) continue;
    char* slot = slots + i * slot_size;
    const size_t h = hash(slot);
    const FindInfo found = FindFirstNonFull(common, h);
    const size_t target = found.offset;
    const size_t probe_start = H1(h) & capacity;
    const ctrl_t h2 = static_cast<ctrl_t>(H2(h));
    // Both in the same probe group: their offsets from the probe start
    // (both at most capacity) differ only in the lane bits.
    if ((((target - probe_start) ^ (i - probe_start)) & capacity & ~(kGroupWidth - 1)) == 0) {
      total_probe_length += found.probe_length;
      set_ctrl(i, h2);
      continue;
    }
    char* target_slot = slots + target * slot_size;
    if (IsEmpty(ctrl[target])) {
      total_probe_length += found.probe_length;
      set_ctrl(target, h2);
      move(target_slot, slot);
      set_ctrl(i, kEmpty);
      scratch = i;
      continue;
    }
    // The target holds another element awaiting placement: swap them and
    // look at position i again.
    if (scratch == kNoIndex || !IsEmpty(ctrl[scratch])) {
      scratch = kNoIndex;
      for (size_t j = 1; j < capacity && scratch == kNoIndex; ++j) {
        const size_t k = (i + j) & capacity;
        if (k < capacity && IsEmpty(ctrl[k])) scratch = k;
      }
    }
    char* scratch_slot = slots + scratch * slot_size;
    total_probe_length += found.probe_length;
    set_ctrl(target, h2);
    move(scratch_slot, target_slot);
    move(target_slot, slot);
    move(slot, scratch_slot);
    --i;
  }
  common.set_growth_left(CapacityToGrowth(capacity) - common.size());
  return total_probe_length;
}

// ---------------------------------------------------------------------------
// The slot type, erased.

struct PolicyFunctions {
  uint32_t key_size;
  uint32_t value_size;
  uint32_t slot_size;
  uint16_t slot_align;
  uint8_t soo_capacity;         // 1 when the slot lives inline, else 0
  bool is_hashtablez_eligible;  // tables of this type may be sampled

  // The hash functor of the table that `common` belongs to.
  const void* (*hash_fn)(const CommonFields& common);
  // The hash of the element in `slot`, starting from `seed`.
  size_t (*hash_slot)(const void* hash_fn, void* slot, size_t seed);
  // Moves `count` adjacent elements from src to dst (uninitialised).
  void (*transfer_n)(CommonFields& common, void* dst, void* src, size_t count);
  // The table's allocator (rebound to bytes as needed by alloc/dealloc).
  void* (*get_char_alloc)(CommonFields& common);
  void* (*alloc)(void* alloc, size_t n);
  void (*dealloc)(void* alloc, size_t capacity, ctrl_t* ctrl, size_t slot_size, size_t slot_align,
                  bool had_infoz);
  // The group loop of a doubling (TransferUnprobedElements for this slot
  // type); the seed is common's.
  void (*transfer_unprobed_elements_to_next_capacity)(CommonFields& common, ctrl_t* old_ctrl,
                                                      void* old_slots, size_t old_capacity,
                                                      ProbedElements& probed);
  // In-place cleanup of tombstones (DropDeletesWithoutResizeImpl for this
  // slot type); returns the elements' probe total.
  size_t (*drop_deletes_without_resize)(CommonFields& common);
  // Set only for slot types whose hasher or move may throw: rebuilds the
  // table into a new block of new_capacity, with a new seed or the same,
  // so that an exception leaves the table as it was (or, for move-only
  // elements whose move threw, valid with what it still holds).  Every
  // growth, cleanup and resize of such a table goes through it.
  void (*rebuild_guarded)(CommonFields& common, size_t new_capacity, bool new_seed);
};

inline void* SlotAt(void* slots, size_t i, size_t slot_size) {
  return static_cast<char*>(slots) + i * slot_size;
}

// ---------------------------------------------------------------------------
// Out-of-line operations.

using HashRecomputer = FunctionRef<size_t(size_t seed)>;

// Insertion into a table of capacity >= 3 whose lookup found no match;
// `target` is the first free position the lookup saw.  The control byte of
// the returned position is set and the size counted; the caller constructs
// the element.
size_t PrepareInsertLarge(CommonFields& common, const PolicyFunctions& policy, size_t hash,
                          FindInfo target);

// Insertion into a heap table of capacity 0 or 1 (slots too large to live
// inline).  Returns the position (0 for capacity 1, else in the new table).
size_t PrepareInsertSmallNonSoo(CommonFields& common, const PolicyFunctions& policy,
                                HashRecomputer get_hash);

// Insertion into a full inline table: moves to capacity 3.
size_t GrowSooTableToNextCapacityAndPrepareInsert(CommonFields& common,
                                                  const PolicyFunctions& policy,
                                                  HashRecomputer get_hash, bool force_sampling);

// Marks the only element of a capacity-1 table erased.
void EraseMetaOnlySmall(CommonFields& common, bool soo, size_t slot_size);
// Marks the element at `it` erased (kEmpty or a tombstone).
void EraseMetaOnlyLarge(CommonFields& common, const ctrl_t* it, size_t slot_size);

// The same, compiled into the caller: erasing is a handful of instructions,
// less than the cost of a call into the shared library.
inline void EraseMetaOnlyLargeInline(CommonFields& common, const ctrl_t* it) {
  common.decrement_size();
  const ctrl_t* ctrl = common.control();
  const size_t capacity = common.capacity();
  const size_t index = static_cast<size_t>(it - ctrl);
  const uint32_t word = common.growth_info().word();
  if (capacity > 8) {
    const size_t before = (index - kGroupWidth) & capacity;
    const auto empty_after = Group(ctrl + index).MaskEmpty();
    const auto empty_before = Group(ctrl + before).MaskEmpty();
    // If a window of 8 around the position was never full, no probe ever
    // passed over it and the slot can become empty.
    const bool was_never_full =
        empty_before && empty_after &&
        empty_after.TrailingZeros() + empty_before.LeadingZeros() < kGroupWidth;
    if (!was_never_full) {
      common.SetCtrl(index, kDeleted);
      common.set_growth_info(word | GrowthInfo::kDeletedBit);
      return;
    }
  }
  common.SetCtrl(index, kEmpty);
  common.set_growth_info(word + 1);
}

// ---------------------------------------------------------------------------
// Sampling, for the typed code: it tests has_infoz() and calls these only
// for sampled tables.  (Erasures of sampled tables take the out-of-line
// EraseMetaOnlyLarge, which records them.)

// A sampled table gained an element at probe distance `distance` (slots).
void RecordInsertOnSampledTable(const CommonFields& common, size_t slot_size, size_t hash,
                                size_t distance);

// A sampled table was rebuilt into its current block; the sum of its
// elements' probe lengths in slots.
void RecordRebuildOnSampledTable(const CommonFields& common, size_t slot_size,
                                 size_t total_probe_length);
// A sampled table releases its block for good (destruction): its record
// goes back to the sampler.
void UnsampleTable(const CommonFields& common, size_t slot_size);

// Empties a table whose elements are already destroyed.
void ClearBackingArray(CommonFields& common, const PolicyFunctions& policy, void* alloc, bool reuse,
                       bool soo_enabled);

void Rehash(CommonFields& common, const PolicyFunctions& policy, size_t n);
void ReserveTableToFitNewSize(CommonFields& common, const PolicyFunctions& policy, size_t new_size);
void ReserveEmptyNonAllocatedTableToFitBucketCount(CommonFields& common,
                                                   const PolicyFunctions& policy,
                                                   size_t bucket_count);
void ResizeAllocatedTableWithSeedChange(CommonFields& common, const PolicyFunctions& policy,
                                        size_t new_capacity);

// Copies `other` (same policy) into the empty, unallocated `common`;
// copy(dst, src) copy-constructs one element.
void Copy(CommonFields& common, const PolicyFunctions& policy, const CommonFields& other,
          FunctionRef<void(void* dst, const void* src)> copy);

// Calls cb(control byte, slot) for every element.
void IterateOverFullSlots(const CommonFields& common, size_t slot_size,
                          FunctionRef<void(const ctrl_t*, void*)> cb);

// Where an element at old_index with hash h1 can go in the doubled table
// without probing, or all-ones when it needs a probe.
size_t TryFindNewIndexWithoutProbing(size_t h1, size_t old_index, size_t old_capacity,
                                     ctrl_t* new_ctrl, size_t new_capacity);

// Fatal: "Hash table size overflow".
[[noreturn]] void HashTableSizeOverflow();

inline void CheckSlotCount(size_t n, size_t slot_size) {
  if (ZELK_PREDICT_FALSE(n > MaxValidSize(slot_size))) HashTableSizeOverflow();
}

}  // namespace container_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CONTAINER_INTERNAL_RAW_HASH_SET_CORE_H_
