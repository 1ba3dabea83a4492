// Cord: a rope string for large or often-spliced text.
//
// A Cord holds up to 15 bytes inline and anything longer as a tree of
// reference-counted nodes, so copying a cord, appending a large piece or
// taking a sub-cord shares memory instead of copying bytes.  A Cord is a
// value: copy and move it freely; copies never see each other's changes.
//
//   zelk::Cord cord("header: ");
//   cord.Append(big_body);                     // large pieces are shared
//   zelk::Cord part = cord.Subcord(8, 1000);   // O(log n), no copy
//   for (std::string_view chunk : cord.Chunks()) write(fd, chunk);
//   std::string flat(cord);
//
// Data owned by someone else joins a cord without a copy:
//
//   zelk::Cord c = zelk::MakeCordFromExternal(view, [buf] { delete buf; });
//
// A Cord object is not synchronised; distinct cords that share nodes may be
// used from different threads.

#ifndef ZELK_STRINGS_CORD_H_
#define ZELK_STRINGS_CORD_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/crc/internal/crc_cord_state.h"
#include "zelk/strings/cord_buffer.h"
#include "zelk/strings/internal/cord_internal.h"
#include "zelk/strings/internal/cord_rep_btree.h"
#include "zelk/strings/internal/cord_rep_btree_reader.h"
#include "zelk/strings/internal/cord_rep_crc.h"
#include "zelk/strings/internal/cord_rep_flat.h"
#include "zelk/strings/internal/cordz_update_tracker.h"

ZELK_NAMESPACE_BEGIN

class Cord;

enum class CordMemoryAccounting { kTotal, kTotalMorePrecise, kFairShare };

template <typename Releaser>
Cord MakeCordFromExternal(std::string_view data, Releaser&& releaser);
void CopyCordToString(const Cord& src, std::string* dst);
void AppendCordToString(const Cord& src, std::string* dst);

namespace strings_internal {
struct CordTestAccess;
}  // namespace strings_internal

class Cord {
 private:
  template <typename T>
  using EnableIfString = std::enable_if_t<std::is_same<T, std::string>::value, int>;

 public:
  constexpr Cord() noexcept {}
  Cord(const Cord& src);
  Cord(Cord&& src) noexcept : contents_(src.contents_) { src.contents_.clear(); }
  explicit Cord(std::string_view src);
  // Takes over a large string's buffer instead of copying it.
  template <typename T, EnableIfString<T> = 0>
  explicit Cord(T&& src);

  Cord& operator=(const Cord& x);
  Cord& operator=(Cord&& x) noexcept;
  Cord& operator=(std::string_view src);
  template <typename T, EnableIfString<T> = 0>
  Cord& operator=(T&& src);

  ~Cord() {
    if (contents_.is_tree()) DestroyCordSlow();
  }

  void Clear();

  void Append(const Cord& src);
  void Append(Cord&& src);
  void Append(std::string_view src) { AppendArray(src); }
  template <typename T, EnableIfString<T> = 0>
  void Append(T&& src);

  void Prepend(const Cord& src);
  void Prepend(std::string_view src) { PrependArray(src); }
  template <typename T, EnableIfString<T> = 0>
  void Prepend(T&& src);

  // Adds a filled buffer's bytes without copying them (an inline buffer's
  // bytes are copied).
  void Append(CordBuffer buffer);
  void Prepend(CordBuffer buffer);

  // A buffer for at least `capacity` more bytes (within the buffer's
  // limit).  When the cord's last flat is private and has at least
  // `min_capacity` spare bytes, it is detached and returned holding the
  // cord's last bytes, which leave the cord until the buffer is appended.
  CordBuffer GetAppendBuffer(size_t capacity, size_t min_capacity = 16) {
    return GetAppendBufferSlowPath(0, capacity, min_capacity);
  }
  // The same with allocations sized for block_size (at most 64 KiB).
  CordBuffer GetCustomAppendBuffer(size_t block_size, size_t capacity, size_t min_capacity = 16) {
    return GetAppendBufferSlowPath(block_size == 0 ? 1 : block_size, capacity, min_capacity);
  }

  // Like Append/Prepend of a view, but into one node of exactly the data's
  // size (no spare capacity).
  void AppendPrecise(std::string_view src);
  void PrependPrecise(std::string_view src);

  // Removing more bytes than the cord holds is a fatal error.
  void RemovePrefix(size_t n);
  void RemoveSuffix(size_t n);

  // The bytes [pos, pos + new_size), clamped to the cord.
  Cord Subcord(size_t pos, size_t new_size) const;

  void swap(Cord& other) noexcept { std::swap(contents_, other.contents_); }
  friend void swap(Cord& a, Cord& b) noexcept { a.swap(b); }

  size_t size() const {
    return contents_.is_tree() ? contents_.as_tree()->length : contents_.inline_size();
  }
  bool empty() const { return size() == 0; }

  // Bytes this cord holds: kTotal counts shared nodes every time they are
  // reached, kTotalMorePrecise once, kFairShare divides shared nodes among
  // their owners.
  size_t EstimatedMemoryUsage(
      CordMemoryAccounting accounting_method = CordMemoryAccounting::kTotal) const;

  // -1, 0 or 1, comparing unsigned bytes.
  int Compare(std::string_view rhs) const;
  int Compare(const Cord& rhs) const;

  bool StartsWith(const Cord& rhs) const;
  bool StartsWith(std::string_view rhs) const;
  bool EndsWith(const Cord& rhs) const;
  bool EndsWith(std::string_view rhs) const;

  explicit operator std::string() const;

  friend void CopyCordToString(const Cord& src, std::string* dst);
  friend void AppendCordToString(const Cord& src, std::string* dst);

  // Iterates the cord's contiguous pieces in order.
  class ChunkIterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = ptrdiff_t;
    using pointer = const value_type*;
    using reference = value_type;

    ChunkIterator() = default;

    ChunkIterator& operator++();
    ChunkIterator operator++(int) {
      ChunkIterator tmp(*this);
      operator++();
      return tmp;
    }
    bool operator==(const ChunkIterator& other) const {
      return bytes_remaining_ == other.bytes_remaining_;
    }
    bool operator!=(const ChunkIterator& other) const { return !(*this == other); }
    reference operator*() const {
      assert(bytes_remaining_ != 0);
      return current_chunk_;
    }
    pointer operator->() const { return &current_chunk_; }

   private:
    friend class Cord;
    friend class CharIterator;

    explicit ChunkIterator(const Cord* cord);
    void InitTree(cord_internal::CordRep* tree);

    // Drops n bytes (n < bytes in the current chunk), returning them as a
    // cord in AdvanceAndReadBytes.
    void RemoveChunkPrefix(size_t n);
    Cord AdvanceAndReadBytes(size_t n);
    void AdvanceBytes(size_t n);
    void AdvanceBytesBtree(size_t n);

    std::string_view current_chunk_;
    // The node that is not a B-tree (flat, external, substring), if any.
    cord_internal::CordRep* current_leaf_ = nullptr;
    size_t bytes_remaining_ = 0;
    cord_internal::CordRepBtreeReader btree_reader_;
  };

  ChunkIterator chunk_begin() const { return ChunkIterator(this); }
  ChunkIterator chunk_end() const { return ChunkIterator(); }

  class ChunkRange {
   public:
    explicit ChunkRange(const Cord* cord) : cord_(cord) {}
    ChunkIterator begin() const { return cord_->chunk_begin(); }
    ChunkIterator end() const { return cord_->chunk_end(); }

   private:
    const Cord* cord_;
  };
  ChunkRange Chunks() const { return ChunkRange(this); }

  // Iterates the cord's bytes.
  class CharIterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CharIterator() = default;

    CharIterator& operator++() {
      assert(chunk_iterator_.bytes_remaining_ > 0);
      if (chunk_iterator_->size() == 1) {
        ++chunk_iterator_;
      } else {
        chunk_iterator_.RemoveChunkPrefix(1);
      }
      return *this;
    }
    CharIterator operator++(int) {
      CharIterator tmp(*this);
      operator++();
      return tmp;
    }
    bool operator==(const CharIterator& other) const {
      return chunk_iterator_ == other.chunk_iterator_;
    }
    bool operator!=(const CharIterator& other) const { return !(*this == other); }
    reference operator*() const { return *chunk_iterator_->data(); }

   private:
    friend class Cord;
    explicit CharIterator(const Cord* cord) : chunk_iterator_(cord) {}
    ChunkIterator chunk_iterator_;
  };

  // The next n bytes as a cord (shared where large), advancing past them.
  static Cord AdvanceAndRead(CharIterator* it, size_t n_bytes);
  static void Advance(CharIterator* it, size_t n_bytes);
  // The rest of the current chunk.
  static std::string_view ChunkRemaining(const CharIterator& it) { return *it.chunk_iterator_; }

  CharIterator char_begin() const { return CharIterator(this); }
  CharIterator char_end() const { return CharIterator(); }

  class CharRange {
   public:
    explicit CharRange(const Cord* cord) : cord_(cord) {}
    CharIterator begin() const { return cord_->char_begin(); }
    CharIterator end() const { return cord_->char_end(); }

   private:
    const Cord* cord_;
  };
  CharRange Chars() const { return CharRange(this); }

  char operator[](size_t i) const;

  // The bytes, when they are contiguous already.
  std::optional<std::string_view> TryFlat() const;
  // Makes the bytes contiguous (copying if needed) and returns them.
  std::string_view Flatten();

  // The first occurrence of needle, or char_end().
  CharIterator Find(std::string_view needle) const;
  CharIterator Find(const Cord& needle) const;
  bool Contains(std::string_view rhs) const;
  bool Contains(const Cord& rhs) const;

  // An expected CRC32C for the current bytes; any change of the bytes drops
  // it, copies keep it.
  void SetExpectedChecksum(uint32_t crc);
  std::optional<uint32_t> ExpectedChecksum() const;
  void SetCrcCordState(crc_internal::CrcCordState state);
  const crc_internal::CrcCordState* MaybeGetCrcCordState() const;

  // Calls f(std::string_view) with every chunk in order.
  template <typename F>
  void ForEachChunk(F&& f) const {
    for (std::string_view chunk : Chunks()) f(chunk);
  }

  template <typename H>
  friend H ZelkHashValue(H hash_state, const Cord& cord) {
    if (std::optional<std::string_view> flat = cord.TryFlat()) {
      return H::combine_contiguous(std::move(hash_state), flat->data(), flat->size());
    }
    const std::string copy(cord);
    return H::combine_contiguous(std::move(hash_state), copy.data(), copy.size());
  }

 private:
  friend struct strings_internal::CordTestAccess;
  template <typename Releaser>
  friend Cord MakeCordFromExternal(std::string_view, Releaser&&);

  using CordRep = cord_internal::CordRep;
  using MethodIdentifier = cord_internal::CordzUpdateTracker::MethodIdentifier;

  // Tree form without a sampling decision (cord.cc samples where a cord
  // enters tree form, and locks a sampled cord's record for mutations).
  void EmplaceTree(CordRep* rep) { contents_.make_tree(rep); }

  CordRep* tree() const { return contents_.is_tree() ? contents_.as_tree() : nullptr; }
  // Replaces the root (tree form), or becomes empty inline when rep is null.
  void SetTreeOrEmpty(CordRep* rep);
  // The root with any CRC node removed; null for an inline cord or an empty
  // checksummed cord (which then becomes empty inline).
  CordRep* StripCrc();
  // Keeps bytes [start, start + length) of a tree-form cord.
  void KeepTreeRange(size_t start, size_t length, MethodIdentifier method);

  void DestroyCordSlow();
  CordBuffer GetAppendBufferSlowPath(size_t block_size, size_t capacity, size_t min_capacity);
  void AppendArray(std::string_view src,
                   MethodIdentifier method = cord_internal::CordzUpdateTracker::kAppendString);
  void PrependArray(std::string_view src,
                    MethodIdentifier method = cord_internal::CordzUpdateTracker::kPrependString);
  // The end of the cord an addition goes to; one implementation serves both.
  enum class End : bool { kBack, kFront };
  static constexpr MethodIdentifier StringMethod(End end) {
    return end == End::kBack ? cord_internal::CordzUpdateTracker::kAppendString
                             : cord_internal::CordzUpdateTracker::kPrependString;
  }
  template <End kEnd>
  void AddArray(std::string_view src, MethodIdentifier method);
  template <End kEnd>
  void AddTree(CordRep* rep, MethodIdentifier method);
  template <End kEnd>
  void AddPrecise(std::string_view src);
  template <End kEnd>
  void AddBuffer(CordBuffer& buffer);
  template <typename C>
  void AppendImpl(C&& src);
  void AssignLargeString(std::string&& src);
  void AppendLargeString(std::string&& src);
  void PrependLargeString(std::string&& src);

  static bool GetFlatAux(CordRep* rep, std::string_view* fragment);
  std::string_view FlattenSlowPath();
  void CopyToArrayImpl(char* dst) const;
  int CompareImpl(const Cord& rhs) const;
  bool EqualsImpl(std::string_view rhs, size_t size_to_compare) const;
  bool EqualsImpl(const Cord& rhs, size_t size_to_compare) const;
  CharIterator FindImpl(CharIterator it, std::string_view needle) const;

  friend bool operator==(const Cord& lhs, const Cord& rhs);
  friend bool operator==(const Cord& lhs, std::string_view rhs);

  cord_internal::InlineData contents_;
};

// Wraps bytes owned elsewhere; `releaser` runs (with the bytes' view if it
// takes one) once no cord refers to them, or at once for empty data.
template <typename Releaser>
Cord MakeCordFromExternal(std::string_view data, Releaser&& releaser) {
  Cord cord;
  if (data.empty()) {
    using R = std::decay_t<Releaser>;
    R r(std::forward<Releaser>(releaser));
    if constexpr (std::is_invocable_v<R&, std::string_view>) {
      r(data);
    } else {
      r();
    }
    return cord;
  }
  cord.EmplaceTree(cord_internal::NewExternalRep(data, std::forward<Releaser>(releaser)));
  return cord;
}

template <typename T, Cord::EnableIfString<T>>
Cord::Cord(T&& src) {
  if (src.size() <= cord_internal::InlineData::kMaxInline) {
    std::memcpy(contents_.as_chars(), src.data(), src.size());
    contents_.set_inline_size(src.size());
  } else {
    AssignLargeString(std::move(src));
  }
}

template <typename T, Cord::EnableIfString<T>>
Cord& Cord::operator=(T&& src) {
  if (src.size() <= cord_internal::InlineData::kMaxInline) return operator=(std::string_view(src));
  AssignLargeString(std::move(src));
  return *this;
}

template <typename T, Cord::EnableIfString<T>>
void Cord::Append(T&& src) {
  if (src.size() < 512) {
    AppendArray(src);
  } else {
    AppendLargeString(std::move(src));
  }
}

template <typename T, Cord::EnableIfString<T>>
void Cord::Prepend(T&& src) {
  if (src.size() < 512) {
    PrependArray(src);
  } else {
    PrependLargeString(std::move(src));
  }
}

inline Cord::ChunkIterator::ChunkIterator(const Cord* cord) {
  if (CordRep* root = cord->tree()) {
    root = cord_internal::SkipCrcNode(root);
    if (root != nullptr && root->length > 0) InitTree(root);
  } else if (!cord->contents_.is_tree() && cord->contents_.inline_size() > 0) {
    current_chunk_ = std::string_view(cord->contents_.as_chars(), cord->contents_.inline_size());
    bytes_remaining_ = current_chunk_.size();
  }
}

inline Cord::ChunkIterator& Cord::ChunkIterator::operator++() {
  assert(bytes_remaining_ >= current_chunk_.size());
  bytes_remaining_ -= current_chunk_.size();
  if (bytes_remaining_ > 0) {
    current_chunk_ = btree_reader_.Next();
  } else {
    current_chunk_ = {};
  }
  return *this;
}

inline void Cord::ChunkIterator::RemoveChunkPrefix(size_t n) {
  assert(n < current_chunk_.size());
  current_chunk_.remove_prefix(n);
  bytes_remaining_ -= n;
}

inline bool operator==(const Cord& lhs, const Cord& rhs) {
  const size_t size = lhs.size();
  return size == rhs.size() && lhs.EqualsImpl(rhs, size);
}
inline bool operator==(const Cord& lhs, std::string_view rhs) {
  const size_t size = lhs.size();
  return size == rhs.size() && lhs.EqualsImpl(rhs, size);
}
inline bool operator!=(const Cord& x, const Cord& y) { return !(x == y); }
inline bool operator<(const Cord& x, const Cord& y) { return x.Compare(y) < 0; }
inline bool operator>(const Cord& x, const Cord& y) { return x.Compare(y) > 0; }
inline bool operator<=(const Cord& x, const Cord& y) { return x.Compare(y) <= 0; }
inline bool operator>=(const Cord& x, const Cord& y) { return x.Compare(y) >= 0; }

inline bool operator==(std::string_view x, const Cord& y) { return y == x; }
inline bool operator!=(const Cord& x, std::string_view y) { return !(x == y); }
inline bool operator!=(std::string_view x, const Cord& y) { return !(y == x); }
inline bool operator<(const Cord& x, std::string_view y) { return x.Compare(y) < 0; }
inline bool operator<(std::string_view x, const Cord& y) { return y.Compare(x) > 0; }
inline bool operator>(const Cord& x, std::string_view y) { return x.Compare(y) > 0; }
inline bool operator>(std::string_view x, const Cord& y) { return y.Compare(x) < 0; }
inline bool operator<=(const Cord& x, std::string_view y) { return x.Compare(y) <= 0; }
inline bool operator<=(std::string_view x, const Cord& y) { return y.Compare(x) >= 0; }
inline bool operator>=(const Cord& x, std::string_view y) { return x.Compare(y) >= 0; }
inline bool operator>=(std::string_view x, const Cord& y) { return y.Compare(x) <= 0; }

std::ostream& operator<<(std::ostream& out, const Cord& cord);

namespace strings_internal {

// Figures of the node layout, for tests.
struct CordTestAccess {
  static size_t FlatOverhead() { return cord_internal::kFlatOverhead; }
  static size_t MaxFlatLength() { return cord_internal::kMaxFlatLength; }
  static size_t SizeofCordRepExternal() { return sizeof(cord_internal::CordRepExternal); }
  static size_t SizeofCordRepSubstring() { return sizeof(cord_internal::CordRepSubstring); }
  static size_t FlatTagToLength(uint8_t tag) { return cord_internal::TagToLength(tag); }
  // The tag of the smallest flat holding `s` bytes (s <= MaxFlatLength()).
  static uint8_t LengthToTag(size_t s);
  static const cord_internal::CordRep* Root(const Cord& cord) { return cord.tree(); }
};

}  // namespace strings_internal

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_CORD_H_
