// Flat cord nodes: the node header followed directly by the bytes, in one
// allocation whose size class the one-byte tag records.
//
//   CordRepFlat* flat = CordRepFlat::New(100);   // capacity >= 100
//   memcpy(flat->Data(), text, 100);
//   flat->length = 100;
//
// Size classes (allocated size S, tag t):
//
//   S <=   512: multiples of 8,    t = S / 8 + 2      (tags   6 ...  66)
//   S <=  8192: multiples of 64,   t = S / 64 + 58    (tags  67 ... 186)
//   S <= 256 K: multiples of 4096, t = S / 4096 + 184 (tags 187 ... 248)
//
// The capacity is S - kFlatOverhead.  Ordinary flats are at most 4096 bytes
// (kMaxFlatLength usable), large ones at most 262144.

#ifndef ZELK_STRINGS_INTERNAL_CORD_REP_FLAT_H_
#define ZELK_STRINGS_INTERNAL_CORD_REP_FLAT_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/strings/internal/cord_internal.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

inline constexpr size_t kMinFlatSize = 32;
inline constexpr size_t kMaxFlatSize = 4096;
inline constexpr size_t kMaxLargeFlatSize = 256 * 1024;
inline constexpr size_t kMaxFlatLength = kMaxFlatSize - kFlatOverhead;
inline constexpr size_t kMinFlatLength = kMinFlatSize - kFlatOverhead;
inline constexpr size_t kMaxLargeFlatLength = kMaxLargeFlatSize - kFlatOverhead;

constexpr uint8_t AllocatedSizeToTagUnchecked(size_t size) {
  return static_cast<uint8_t>(size <= 512    ? size / 8 + 2
                              : size <= 8192 ? size / 64 + 58
                                             : size / 4096 + 184);
}

constexpr size_t TagToAllocatedSize(uint8_t tag) {
  return tag <= 66    ? (size_t{tag} - 2) * 8
         : tag <= 186 ? (size_t{tag} - 58) * 64
                      : (size_t{tag} - 184) * 4096;
}

constexpr size_t TagToLength(uint8_t tag) { return TagToAllocatedSize(tag) - kFlatOverhead; }

// The allocation for `size` bytes rounded up to its size class.
constexpr size_t RoundUpForTag(size_t size) {
  return size <= 512    ? (size + 7) & ~size_t{7}
         : size <= 8192 ? (size + 63) & ~size_t{63}
                        : (size + 4095) & ~size_t{4095};
}

static_assert(AllocatedSizeToTagUnchecked(kMinFlatSize) == FLAT, "");
static_assert(AllocatedSizeToTagUnchecked(kMaxLargeFlatSize) == MAX_FLAT_TAG, "");
static_assert(TagToAllocatedSize(122) == 4096, "");

struct CordRepFlat : public CordRep {
  struct Large {};

  // A flat with length 0 and room for at least min(len, max - overhead)
  // bytes; `max` is the largest allocation allowed.
  template <size_t max_flat_size>
  static CordRepFlat* NewImpl(size_t len) {
    static_assert(max_flat_size <= kMaxLargeFlatSize, "");
    // Clamped before adding the header, so that a huge request cannot wrap.
    size_t size;
    if (len <= kMinFlatLength) {
      size = kMinFlatSize;
    } else if (len >= max_flat_size - kFlatOverhead) {
      size = max_flat_size;
    } else {
      size = RoundUpForTag(len + kFlatOverhead);
    }
    if (size > max_flat_size) size = max_flat_size;
    void* memory = ::operator new(size);
    CordRepFlat* rep = new (memory) CordRepFlat();
    rep->length = 0;
    rep->tag = AllocatedSizeToTagUnchecked(size);
    return rep;
  }

  static CordRepFlat* New(size_t len) { return NewImpl<kMaxFlatSize>(len); }
  static CordRepFlat* New(Large, size_t len) { return NewImpl<kMaxLargeFlatSize>(len); }

  static void Delete(CordRep* rep) {
    assert(rep->IsFlat());
    rep->~CordRep();
    ::operator delete(static_cast<void*>(rep));
  }

  char* Data() { return reinterpret_cast<char*>(storage); }
  const char* Data() const { return reinterpret_cast<const char*>(storage); }

  size_t Capacity() const { return TagToLength(tag); }
  size_t AllocatedSize() const { return TagToAllocatedSize(tag); }
};

inline CordRepFlat* CordRep::flat() {
  assert(IsFlat());
  return static_cast<CordRepFlat*>(this);
}
inline const CordRepFlat* CordRep::flat() const {
  assert(IsFlat());
  return static_cast<const CordRepFlat*>(this);
}

// The bytes of a data node (flat, external, or a substring of one).
inline const char* EdgeData(const CordRep* rep) {
  if (rep->IsSubstring()) {
    return EdgeData(rep->substring()->child) + rep->substring()->start;
  }
  return rep->IsFlat() ? rep->flat()->Data() : rep->external()->base;
}
inline std::string_view EdgeView(const CordRep* rep) {
  return std::string_view(EdgeData(rep), rep->length);
}

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORD_REP_FLAT_H_
