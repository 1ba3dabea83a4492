// The nodes of a Cord: a rope of reference-counted, immutable-once-shared
// pieces.  This header holds the common node header (CordRep), the reference
// count, substring and external nodes, the 16-byte inline representation a
// Cord starts from, and Consume() which unwraps substrings.  Flats live in
// cord_rep_flat.h, CRC nodes in cord_rep_crc.h, B-tree nodes in
// cord_rep_btree.h.
//
//   CordRepFlat* flat = CordRepFlat::New(5);      // refcount: one owner
//   memcpy(flat->Data(), "hello", 5);
//   flat->length = 5;
//   CordRep* tail = NewSubstring(CordRep::Ref(flat), 1, 4);   // "ello"
//   CordRep::Unref(flat);   // the substring keeps the flat alive
//   CordRep::Unref(tail);   // frees both
//
// Layout of every node (32-bit figures; 64-bit in parentheses):
//
//   offset 0  length    size_t      bytes the node represents
//          4  refcount  atomic i32  2 x owners  (8)
//          8  tag       uint8       node kind   (12)
//          9  storage   3 x uint8   B-tree height, begin, end (13)
//
// A flat's bytes start at `storage`, so a flat's header is 9 (13) bytes.
//
// Invariants: a node is mutated only while its count is exactly 2 (one
// owner); a substring never points at a substring; a CRC node only ever
// sits at the root of a cord's tree.

#ifndef ZELK_STRINGS_INTERNAL_CORD_INTERNAL_H_
#define ZELK_STRINGS_INTERNAL_CORD_INTERNAL_H_

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

// When set, B-tree validity checks recurse into every child.
void SetCordBtreeExhaustiveValidation(bool do_exhaustive_validation);
bool IsCordBtreeExhaustiveValidationEnabled();

// Kept for callers that set it; nothing in the library reads it.
extern bool shallow_subcords_enabled;

enum CordRepKind : uint8_t {
  UNUSED_0 = 0,
  SUBSTRING = 1,
  CRC = 2,
  BTREE = 3,
  UNUSED_4 = 4,
  EXTERNAL = 5,
  // Tags FLAT ... MAX_FLAT_TAG are flats; the tag encodes the allocated size.
  FLAT = 6,
  MAX_FLAT_TAG = 248,
};

// Twice the number of owners, so that a count of exactly 2 means "one
// owner".  Releasing the last reference skips the atomic read-modify-write.
class Refcount {
 public:
  static constexpr int32_t kRefIncrement = 2;

  Refcount() : count_(kRefIncrement) {}

  void Increment() { count_.fetch_add(kRefIncrement, std::memory_order_relaxed); }

  // True when the caller held the last reference (and must destroy).
  bool Decrement() {
    int32_t value = count_.load(std::memory_order_acquire);
    return value == kRefIncrement ||
           count_.fetch_sub(kRefIncrement, std::memory_order_acq_rel) == kRefIncrement;
  }

  int32_t Get() const { return count_.load(std::memory_order_acquire); }
  bool IsOne() const { return Get() == kRefIncrement; }

 private:
  std::atomic<int32_t> count_;
};

struct CordRepSubstring;
struct CordRepExternal;
struct CordRepFlat;
struct CordRepCrc;
class CordRepBtree;

struct CordRep {
  CordRep() = default;

  size_t length = 0;
  Refcount refcount;
  uint8_t tag = 0;
  // B-tree nodes keep height, begin and end here; a flat's bytes start here.
  uint8_t storage[3] = {0, 0, 0};

  bool IsSubstring() const { return tag == SUBSTRING; }
  bool IsCrc() const { return tag == CRC; }
  bool IsBtree() const { return tag == BTREE; }
  bool IsExternal() const { return tag == EXTERNAL; }
  bool IsFlat() const { return tag >= FLAT; }

  inline CordRepSubstring* substring();
  inline const CordRepSubstring* substring() const;
  inline CordRepExternal* external();
  inline const CordRepExternal* external() const;
  inline CordRepFlat* flat();
  inline const CordRepFlat* flat() const;
  inline CordRepCrc* crc();
  inline const CordRepCrc* crc() const;
  inline CordRepBtree* btree();
  inline const CordRepBtree* btree() const;

  // Frees `rep`, whose last reference the caller held.
  static void Destroy(CordRep* rep);

  static CordRep* Ref(CordRep* rep) {
    assert(rep != nullptr);
    rep->refcount.Increment();
    return rep;
  }
  static void Unref(CordRep* rep) {
    assert(rep != nullptr);
    if (ZELK_PREDICT_FALSE(rep->refcount.Decrement())) Destroy(rep);
  }
};

// Bytes a flat's header takes before its data.
inline constexpr size_t kFlatOverhead = offsetof(CordRep, storage);

struct CordRepSubstring : public CordRep {
  size_t start = 0;          // into child
  CordRep* child = nullptr;  // a flat or external node
};

// The releaser of an external node frees its own allocation, which holds
// the node and the caller's releaser object.
using ExternalReleaserInvoker = void (*)(CordRepExternal*);

struct CordRepExternal : public CordRep {
  CordRepExternal() = default;
  const char* base = nullptr;
  ExternalReleaserInvoker releaser_invoker = nullptr;

  static void Delete(CordRepExternal* rep) { rep->releaser_invoker(rep); }
};

// The node and the releaser in one allocation.  A releaser is called with
// the bytes' view when it accepts one, else with no argument.
template <typename Releaser>
struct CordRepExternalImpl final : public CordRepExternal {
  explicit CordRepExternalImpl(Releaser&& r) : releaser(std::forward<Releaser>(r)) {
    releaser_invoker = &Release;
  }
  static void Release(CordRepExternal* rep) {
    auto* self = static_cast<CordRepExternalImpl*>(rep);
    if constexpr (std::is_invocable_v<Releaser&, std::string_view>) {
      self->releaser(std::string_view(rep->base, rep->length));
    } else {
      self->releaser();
    }
    delete self;
  }
  std::decay_t<Releaser> releaser;
};

template <typename Releaser>
CordRepExternal* NewExternalRep(std::string_view data, Releaser&& releaser) {
  auto* rep = new CordRepExternalImpl<Releaser>(std::forward<Releaser>(releaser));
  rep->length = data.size();
  rep->tag = EXTERNAL;
  rep->base = data.data();
  return rep;
}

// The node for [start, start + length) of `rep`, whose reference the caller
// hands over: rep itself when the range is the whole node, else a substring.
// A substring of a substring points at the innermost node.  `length` must be
// > 0 and the range inside rep.
CordRep* NewSubstring(CordRep* rep, size_t start, size_t length);

// Like NewSubstring, but a node the caller owns alone is trimmed in place
// where it can be: a substring moves its window, a flat keeps a prefix.
CordRep* TrimOwned(CordRep* rep, size_t start, size_t length);

// a + b, or the largest size_t where the sum would wrap (capacity requests).
inline size_t SaturatingAdd(size_t a, size_t b) {
  const size_t sum = a + b;
  return sum < a ? ~size_t{0} : sum;
}

// Reports an impossible tag and terminates.
[[noreturn]] void LogFatalNodeType(CordRep* rep);

// True for the node kinds a B-tree leaf may hold.
inline bool IsDataEdge(const CordRep* edge);

// Hands a data node and its reference to `consumer` as (node, offset,
// length), unwrapping a substring: a uniquely owned substring is freed and
// its reference passes on; a shared one gives the child a new reference.
template <typename Consumer>
void Consume(CordRep* rep, Consumer&& consumer) {
  if (rep->IsSubstring()) {
    CordRepSubstring* sub = rep->substring();
    CordRep* child = sub->child;
    size_t start = sub->start, length = sub->length;
    if (sub->refcount.IsOne()) {
      delete sub;
    } else {
      CordRep::Ref(child);
      CordRep::Unref(sub);
    }
    consumer(child, start, length);
  } else {
    consumer(rep, size_t{0}, rep->length);
  }
}
template <typename Consumer>
void ReverseConsume(CordRep* rep, Consumer&& consumer) {
  Consume(rep, std::forward<Consumer>(consumer));
}

// The 16 bytes of a Cord.
//
//   inline: byte 0 = size * 2, bytes 1..15 = data, zero after the size
//   tree:   word at 0 = 1 + address of the sampling record (1: not sampled);
//           on 32-bit the next word is 0; the root pointer sits at byte 8.
class InlineData {
 public:
  static constexpr size_t kMaxInline = 15;
  static constexpr size_t kSize = 16;

  constexpr InlineData() : bytes_{} {}

  bool is_tree() const { return (bytes_[0] & 1) != 0; }
  size_t inline_size() const { return static_cast<uint8_t>(bytes_[0]) >> 1; }
  void set_inline_size(size_t n) { bytes_[0] = static_cast<char>(n << 1); }
  char* as_chars() { return bytes_ + 1; }
  const char* as_chars() const { return bytes_ + 1; }

  CordRep* as_tree() const {
    CordRep* rep;
    std::memcpy(&rep, bytes_ + kTreeOffset, sizeof(rep));
    return rep;
  }
  uintptr_t cordz_word() const {
    uintptr_t w;
    std::memcpy(&w, bytes_, sizeof(w));
    return w;
  }
  bool is_profiled() const { return is_tree() && cordz_word() != 1; }

  // Tree form, not sampled.
  void make_tree(CordRep* rep) {
    std::memset(bytes_, 0, kSize);
    uintptr_t one = 1;
    std::memcpy(bytes_, &one, sizeof(one));
    set_tree(rep);
  }
  // Keeps the sampling word.
  void set_tree(CordRep* rep) { std::memcpy(bytes_ + kTreeOffset, &rep, sizeof(rep)); }

  // Empty inline form.
  void clear() { std::memset(bytes_, 0, kSize); }

 private:
  static constexpr size_t kTreeOffset = 8;
  static_assert(sizeof(CordRep*) <= kTreeOffset, "root must fit after the sampling word");
  char bytes_[kSize];
};
static_assert(sizeof(InlineData) == 16, "a cord is 16 bytes");

inline CordRepSubstring* CordRep::substring() {
  assert(IsSubstring());
  return static_cast<CordRepSubstring*>(this);
}
inline const CordRepSubstring* CordRep::substring() const {
  assert(IsSubstring());
  return static_cast<const CordRepSubstring*>(this);
}
inline CordRepExternal* CordRep::external() {
  assert(IsExternal());
  return static_cast<CordRepExternal*>(this);
}
inline const CordRepExternal* CordRep::external() const {
  assert(IsExternal());
  return static_cast<const CordRepExternal*>(this);
}

inline bool IsDataEdge(const CordRep* edge) {
  if (edge->IsSubstring()) edge = edge->substring()->child;
  return edge->IsFlat() || edge->IsExternal();
}

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORD_INTERNAL_H_
