// Control bytes and 8-wide groups of the open-addressing tables.
//
// Each slot of a table has one control byte: 0..127 (the slot is full and
// the byte holds H2, the top 7 bits of the element's hash), kEmpty, kDeleted
// (a tombstone) or kSentinel (once, at index capacity, ending iteration).
// A Group reads 8 control bytes from any position and answers which of
// them match a value, are empty, full, or empty-or-deleted, as a mask whose
// set lanes iterate in increasing position.  On x86_64 the group uses SSE2;
// elsewhere (and in GroupPortable everywhere) 64-bit word arithmetic gives
// the same lanes.

#ifndef ZELK_CONTAINER_INTERNAL_CONTROL_BYTES_H_
#define ZELK_CONTAINER_INTERNAL_CONTROL_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zelk/base/config.h"

#if defined(ZELK_HAVE_SSE2)
#include <emmintrin.h>
#endif

ZELK_NAMESPACE_BEGIN
namespace container_internal {

using ctrl_t = int8_t;
using h2_t = uint8_t;

inline constexpr ctrl_t kEmpty = -128;   // 0x80
inline constexpr ctrl_t kDeleted = -2;   // 0xFE
inline constexpr ctrl_t kSentinel = -1;  // 0xFF

inline constexpr size_t kGroupWidth = 8;
// Bytes after the sentinel that repeat bytes 0..6, so that a group read
// starting at any slot stays inside the control array.
inline constexpr size_t kNumClonedBytes = kGroupWidth - 1;

inline bool IsFull(ctrl_t c) { return c >= 0; }
inline bool IsEmpty(ctrl_t c) { return c == kEmpty; }
inline bool IsDeleted(ctrl_t c) { return c == kDeleted; }
// Empty or deleted, but not the sentinel.
inline bool IsEmptyOrDeleted(ctrl_t c) { return (static_cast<uint8_t>(c) & 0x81) == 0x80; }

// The position part and the control-byte part of a table hash.
inline size_t H1(size_t hash) { return hash; }
inline h2_t H2(size_t hash) { return static_cast<h2_t>(hash >> (sizeof(size_t) * 8 - 7)); }

inline int CountTrailingZeros64(uint64_t v) { return __builtin_ctzll(v); }
inline int CountLeadingZeros64(uint64_t v) { return __builtin_clzll(v); }

// A set of group lanes.  Shift is 0 when lane i is bit i, 3 when it is bit
// 8i + 7 (the portable form).
template <int Shift>
class BitMask {
 public:
  explicit BitMask(uint64_t mask) : mask_(mask) {}

  explicit operator bool() const { return mask_ != 0; }
  // Lowest set lane; the mask must not be empty.
  uint32_t LowestBitSet() const {
    return static_cast<uint32_t>(CountTrailingZeros64(mask_)) >> Shift;
  }
  // Lanes below the lowest set lane (8 when empty).
  uint32_t TrailingZeros() const { return mask_ == 0 ? 8 : LowestBitSet(); }
  // Lanes above the highest set lane (8 when empty).
  uint32_t LeadingZeros() const {
    if (mask_ == 0) return 8;
    if constexpr (Shift == 0) {
      return static_cast<uint32_t>(CountLeadingZeros64(mask_)) - 56;
    } else {
      return static_cast<uint32_t>(CountLeadingZeros64(mask_)) >> 3;
    }
  }
  // Drops the lowest set lane; for loops that keep the mask in a register:
  //   for (auto m = g.Match(h2); m; m.ClearLowestBit()) use(m.LowestBitSet());
  void ClearLowestBit() { mask_ &= mask_ - 1; }
  uint64_t Raw() const { return mask_; }

  // The lanes as bits 0..7, whatever the representation.
  uint32_t LaneBits() const {
    if constexpr (Shift == 0) {
      return static_cast<uint32_t>(mask_);
    } else {
      uint32_t bits = 0;
      for (int i = 0; i < 8; ++i) bits |= static_cast<uint32_t>((mask_ >> (8 * i + 7)) & 1) << i;
      return bits;
    }
  }

  class iterator {
   public:
    explicit iterator(uint64_t mask) : mask_(mask) {}
    uint32_t operator*() const {
      return static_cast<uint32_t>(CountTrailingZeros64(mask_)) >> Shift;
    }
    iterator& operator++() {
      mask_ &= mask_ - 1;
      return *this;
    }
    friend bool operator!=(const iterator& a, const iterator& b) { return a.mask_ != b.mask_; }

   private:
    uint64_t mask_;
  };
  iterator begin() const { return iterator(mask_); }
  iterator end() const { return iterator(0); }

 private:
  uint64_t mask_;
};

// Word arithmetic on 8 little-endian control bytes; every mask is exact.
class GroupPortable {
 public:
  using Mask = BitMask<3>;
  explicit GroupPortable(const ctrl_t* pos) {
    std::memcpy(&ctrl_, pos, sizeof ctrl_);
#if defined(ZELK_IS_BIG_ENDIAN)
    ctrl_ = __builtin_bswap64(ctrl_);
#endif
  }

  Mask Match(h2_t hash) const { return Mask(ZeroBytes(ctrl_ ^ (kLsbs * hash))); }
  // 0x80: top bit set, bit 1 clear (kDeleted and kSentinel have bit 1 set).
  Mask MaskEmpty() const { return Mask(ctrl_ & ~(ctrl_ << 6) & kMsbs); }
  Mask MaskFull() const { return Mask(~ctrl_ & kMsbs); }
  // Top bit set, bit 0 clear: kEmpty or kDeleted.
  Mask MaskEmptyOrDeleted() const { return Mask(ctrl_ & ~(ctrl_ << 7) & kMsbs); }
  uint32_t CountLeadingEmptyOrDeleted() const {
    const uint64_t not_special = ~(ctrl_ & ~(ctrl_ << 7)) & kMsbs;
    return not_special == 0 ? 8 : static_cast<uint32_t>(CountTrailingZeros64(not_special)) >> 3;
  }
  // Full bytes become kDeleted, all others kEmpty.
  void ConvertSpecialToEmptyAndFullToDeleted(ctrl_t* dst) const {
    const uint64_t special = ctrl_ & kMsbs;
    uint64_t out = (~special + (special >> 7)) & ~kLsbs;
#if defined(ZELK_IS_BIG_ENDIAN)
    out = __builtin_bswap64(out);
#endif
    std::memcpy(dst, &out, sizeof out);
  }

 private:
  static constexpr uint64_t kMsbs = 0x8080808080808080ULL;
  static constexpr uint64_t kLsbs = 0x0101010101010101ULL;
  static constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  // The top bit of every byte of x that is zero, and no other bit.
  static uint64_t ZeroBytes(uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); }

  uint64_t ctrl_;
};

#if defined(ZELK_HAVE_SSE2)
// The same 8 lanes through SSE2 byte comparisons.
class GroupSse2 {
 public:
  using Mask = BitMask<0>;
  explicit GroupSse2(const ctrl_t* pos)
      : ctrl_(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pos))) {}

  Mask Match(h2_t hash) const { return Lanes(_mm_cmpeq_epi8(Broadcast(hash), ctrl_)); }
  Mask MaskEmpty() const { return Lanes(_mm_cmpeq_epi8(_mm_set1_epi8(kEmpty), ctrl_)); }
  Mask MaskFull() const { return Mask(~static_cast<uint32_t>(_mm_movemask_epi8(ctrl_)) & 0xff); }
  Mask MaskEmptyOrDeleted() const { return Lanes(_mm_cmpgt_epi8(_mm_set1_epi8(kSentinel), ctrl_)); }
  uint32_t CountLeadingEmptyOrDeleted() const {
    const uint32_t special =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(kSentinel), ctrl_)));
    return static_cast<uint32_t>(__builtin_ctz(~special | 0x100));
  }
  void ConvertSpecialToEmptyAndFullToDeleted(ctrl_t* dst) const {
    const __m128i msbs = _mm_set1_epi8(static_cast<char>(-128));
    const __m128i x126 = _mm_set1_epi8(126);
    const __m128i special = _mm_cmpgt_epi8(_mm_setzero_si128(), ctrl_);
    const __m128i out = _mm_or_si128(msbs, _mm_andnot_si128(special, x126));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
  }

 private:
  static Mask Lanes(__m128i bytes) {
    return Mask(static_cast<uint32_t>(_mm_movemask_epi8(bytes)) & 0xff);
  }
  // h2 in the 8 low lanes (the only ones read): a multiply and a move,
  // where SSE2's byte broadcast takes a chain of shuffles.
  static __m128i Broadcast(h2_t h2) {
#if defined(__x86_64__)
    return _mm_cvtsi64_si128(static_cast<long long>(0x0101010101010101ULL * h2));
#else
    return _mm_set1_epi8(static_cast<char>(h2));
#endif
  }
  __m128i ctrl_;
};
using Group = GroupSse2;
#else
using Group = GroupPortable;
#endif

// The probe sequence of a hash: groups at offset, offset + 8, offset + 24,
// ... (triangular steps of whole groups), modulo capacity + 1.
class ProbeSeq {
 public:
  ProbeSeq(size_t hash, size_t mask) : mask_(mask), offset_(hash & mask) {}
  size_t offset() const { return offset_; }
  size_t offset(size_t i) const { return (offset_ + i) & mask_; }
  void next() {
    index_ += kGroupWidth;
    offset_ = (offset_ + index_) & mask_;
  }
  // Positions advanced past the start group, in whole groups times 8.
  size_t index() const { return index_; }

 private:
  size_t mask_;
  size_t offset_;
  size_t index_ = 0;
};

}  // namespace container_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CONTAINER_INTERNAL_CONTROL_BYTES_H_
