// Cord's operations.
//
// A cord is 16 bytes (cord_internal::InlineData): up to 15 bytes inline, or
// a root node.  The root is a flat, external or substring node, a B-tree, or
// a CRC node over any of those (or over nothing, for an empty cord with a
// checksum).  Rules kept throughout:
//
//   - every change of the bytes first strips a CRC root (StripCrc);
//   - a node is written in place only while uniquely owned;
//   - pieces under kMaxBytesToCopy (512) are copied, larger ones shared;
//   - the source of an operation may be this cord's own bytes: new nodes
//     are built before old ones are released, and inline bytes are copied
//     out before they are overwritten.

#include "zelk/strings/cord.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/strings/internal/cord_analysis.h"
#include "zelk/strings/internal/cordz_info.h"

// Builds, edits, slices, reads and compares a byte sequence held either inline or in
// reference-counted nodes. Additions at either end arrive as raw bytes (AppendArray, PrependArray)
// or as a ready node (AddTree), and both paths end in contents_, the state the methods share.
// Reading goes through ChunkIterator, which yields contiguous pieces for copying, comparing and
// searching. References are passed by hand: a root that leaves contents_ has to be released or
// handed on. Edits of a sampled cord run under a MutationScope, so the order of locking, swapping
// the root and untracking matters.
ZELK_NAMESPACE_BEGIN

using cord_internal::CordRep;
using cord_internal::CordRepBtree;
using cord_internal::CordRepCrc;
using cord_internal::CordRepExternal;
using cord_internal::CordRepFlat;
using cord_internal::CordzInfo;
using cord_internal::CordzUpdateTracker;
using cord_internal::EdgeView;
using cord_internal::GetCordzInfo;
using cord_internal::InlineData;
using cord_internal::kMaxFlatLength;

namespace {

constexpr size_t kMaxInline = InlineData::kMaxInline;
// The limit is inclusive: tests use <=, so 511 bytes are copied and 512 is the first size that is
// shared.
constexpr size_t kMaxBytesToCopy = 511;

CordRepFlat* NewFlatFrom(std::string_view data) {
  CordRepFlat* flat = CordRepFlat::New(data.size());
  std::memcpy(flat->Data(), data.data(), data.size());
  flat->length = data.size();
  return flat;
}

// A new tree for data (non-empty): one flat if it fits, else full flats.
CordRep* NewTree(std::string_view data) {
  // Bytes past the first full flat go to the B-tree append with no extra capacity, since nothing
  // says that this data will grow.
  if (data.size() <= kMaxFlatLength) return NewFlatFrom(data);
  CordRepBtree* tree = CordRepBtree::Create(NewFlatFrom(data.substr(0, kMaxFlatLength)));
  return CordRepBtree::Append(tree, data.substr(kMaxFlatLength), 0);
}

// Owns the string whose buffer an external node points at. The call does nothing because the bytes
// are freed by the string's destructor, when the releaser itself is destroyed.
struct StringReleaser {
  std::string data;
  void operator()(std::string_view) const {}
};

// Takes over a large string's buffer in an external node; copies strings
// that are short or mostly unused capacity.
CordRep* CordRepFromString(std::string&& src) {
  assert(!src.empty());
  // The second test avoids pinning a mostly empty buffer. With 600 bytes in a capacity of 2000,
  // 600 < 1000 and the bytes are copied; in a capacity of 1000, 600 is not below 500 and the
  // buffer is adopted.
  if (src.size() <= kMaxBytesToCopy || src.size() < src.capacity() / 2) return NewTree(src);
  // The size is read before the move, which leaves src in an unspecified state.
  const size_t size = src.size();
  auto* rep =
      new cord_internal::CordRepExternalImpl<StringReleaser>(StringReleaser{std::move(src)});
  rep->length = size;
  rep->tag = cord_internal::EXTERNAL;
  // The address is taken from the string in its final place inside the node, not from src, so it
  // is right wherever the move put the bytes.
  rep->base = rep->releaser.data.data();
  return rep;
}

int Sign(int r) { return (r > 0) - (r < 0); }

// Sampling.  A cord that enters tree form asks the sampling decision; a
// sampled cord locks its record for every mutation (MutationScope), and the
// record follows the cord's root when the mutation ends.  Whatever drops a
// sampled cord's tree untracks the record first, while the tree still lives.

// Puts `data` (inline) into tree form with `rep`; the decision may sample it.
void EnterTree(InlineData& data, CordRep* rep, CordzUpdateTracker::MethodIdentifier method) {
  // The tree must be in place before the sampling call, which works on data in tree form. Callers
  // build rep in full beforehand, because this overwrites the inline bytes.
  data.make_tree(rep);
  CordzInfo::MaybeTrackCord(data, method);
}

// Locks the record of a sampled cord for one mutation, counting `method`.
// At the end the record gets the cord's root, or null (which untracks it)
// when the cord left tree form or no longer carries the record.  Inside the
// scope nothing may untrack this record (Clear() must not be called).
class MutationScope {
 public:
  MutationScope(InlineData& data, CordzUpdateTracker::MethodIdentifier method)
      : data_(data), info_(GetCordzInfo(data)) {
    if (ZELK_PREDICT_FALSE(info_ != nullptr)) info_->Lock(method);
  }
  ~MutationScope() {
    if (ZELK_PREDICT_FALSE(info_ != nullptr)) {
      // The record is compared with the one locked at the start, because the cord may have gone
      // inline and even entered tree form again under a new record during the scope. In that case
      // the old record gets null instead of a root it does not belong to.
      info_->SetCordRep(GetCordzInfo(data_) == info_ ? data_.as_tree() : nullptr);
      info_->Unlock();
    }
  }
  MutationScope(const MutationScope&) = delete;
  MutationScope& operator=(const MutationScope&) = delete;

 private:
  InlineData& data_;
  // Kept from the start of the scope, so the record can still be unlocked after data_ has lost it.
  CordzInfo* const info_;
};

// Compares the first n bytes of two chunk streams; each Next returns the
// following chunk.
template <typename NextA, typename NextB>
int CompareChunks(std::string_view a, NextA next_a, std::string_view b, NextB next_b, size_t n) {
  // Both streams must hold at least n bytes. A chunk is refilled only when it is used up and bytes
  // are still wanted, so neither stream is stepped past its end. For "abc","def" against
  // "abcd","ef" with n = 6, the steps compare 3, 1 and 2 bytes.
  while (n > 0) {
    if (a.empty()) a = next_a();
    if (b.empty()) b = next_b();
    const size_t k = std::min({a.size(), b.size(), n});
    if (int r = std::memcmp(a.data(), b.data(), k)) return Sign(r);
    a.remove_prefix(k);
    b.remove_prefix(k);
    n -= k;
  }
  return 0;
}

// n bytes of the cord, from chunk iterator `it` on.
template <typename ChunkIt>
int CompareAt(ChunkIt it, std::string_view rhs) {
  // With an empty rhs the iterator may stand at the end, where there is no chunk to read.
  std::string_view first = rhs.empty() ? std::string_view() : *it;
  return CompareChunks(
      first, [&it] { return *++it; }, rhs, [] { return std::string_view(); }, rhs.size());
}

}  // namespace

// ---- construction, assignment, destruction ---------------------------------

Cord::Cord(std::string_view src) {
  if (src.size() <= kMaxInline) {
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!src.empty()) std::memcpy(contents_.as_chars(), src.data(), src.size());
    contents_.set_inline_size(src.size());
  } else {
    EnterTree(contents_, NewTree(src), CordzUpdateTracker::kConstructorString);
  }
}

// The member copy duplicates the root pointer without counting it. The body then takes the new
// cord's own reference; without it both destructors would release the same one.
Cord::Cord(const Cord& src) : contents_(src.contents_) {
  if (CordRep* root = src.tree()) {
    contents_.make_tree(CordRep::Ref(root));
    CordzInfo::MaybeTrackCord(contents_, src.contents_, CordzUpdateTracker::kConstructorCord);
  }
}

// The new root is referenced before the old one is released, so the assignment holds even when
// both cords share nodes or the very same root.
Cord& Cord::operator=(const Cord& x) {
  if (this == &x) return *this;
  CordRep* old = tree();
  if (CordRep* root = x.tree()) {
    // The old record (if any) stays until MaybeTrackCord decides.
    if (old != nullptr) {
      contents_.set_tree(CordRep::Ref(root));
    } else {
      contents_.make_tree(CordRep::Ref(root));
    }
    CordzInfo::MaybeTrackCord(contents_, x.contents_, CordzUpdateTracker::kAssignCord);
  } else {
    // The record is reached through contents_, so it has to be untracked before the next line
    // overwrites them.
    CordzInfo::MaybeUntrackCord(GetCordzInfo(contents_));
    contents_ = x.contents_;
  }
  if (old != nullptr) CordRep::Unref(old);
  return *this;
}

Cord& Cord::operator=(Cord&& x) noexcept {
  if (this == &x) return *this;
  CordRep* old = tree();
  CordzInfo::MaybeUntrackCord(GetCordzInfo(contents_));
  contents_ = x.contents_;  // x's record, if any, comes along with its tree
  // Clearing without an Unref hands x's reference to this cord and leaves x empty.
  x.contents_.clear();
  if (old != nullptr) CordRep::Unref(old);
  return *this;
}

Cord& Cord::operator=(std::string_view src) {
  CordRep* old = tree();
  MutationScope scope(contents_, CordzUpdateTracker::kAssignString);
  if (src.size() <= kMaxInline) {
    // src may point at this cord's inline bytes, which clear() wipes, so they pass through a local
    // buffer first.
    char buffer[kMaxInline];
    if (!src.empty()) std::memcpy(buffer, src.data(), src.size());
    contents_.clear();
    std::memcpy(contents_.as_chars(), buffer, src.size());
    contents_.set_inline_size(src.size());
  } else if (old != nullptr && old->IsFlat() && old->refcount.IsOne() &&
             old->flat()->Capacity() >= src.size()) {
    // memmove, since src may be a part of this same flat and overlap the destination.
    std::memmove(old->flat()->Data(), src.data(), src.size());
    old->length = src.size();
    return *this;
  } else if (old != nullptr) {
    contents_.set_tree(NewTree(src));
  } else {
    EnterTree(contents_, NewTree(src), CordzUpdateTracker::kAssignString);
  }
  // Released last, because src may have pointed into the old tree while the new contents were
  // built from it.
  if (old != nullptr) CordRep::Unref(old);
  return *this;
}

// src must not be empty, as CordRepFromString asserts. A short string is still accepted and
// becomes a flat, so the cord ends in tree form whatever the size.
void Cord::AssignLargeString(std::string&& src) {
  CordRep* old = tree();
  MutationScope scope(contents_, CordzUpdateTracker::kAssignString);
  if (old != nullptr) {
    contents_.set_tree(CordRepFromString(std::move(src)));
    CordRep::Unref(old);
  } else {
    EnterTree(contents_, CordRepFromString(std::move(src)), CordzUpdateTracker::kAssignString);
  }
}

void Cord::Clear() {
  if (CordRep* root = tree()) {
    // Untracking comes before Unref, so the record never refers to a released tree. This must not
    // run inside a MutationScope on the same cord.
    CordzInfo::MaybeUntrackCord(GetCordzInfo(contents_));
    CordRep::Unref(root);
  }
  contents_.clear();
}

// Expects tree form: as_tree() is called without a test. contents_ keep the stale pointer
// afterwards, so this is fit only for a cord at the end of its life.
void Cord::DestroyCordSlow() {
  CordzInfo::MaybeUntrackCord(GetCordzInfo(contents_));
  CordRep::Unref(contents_.as_tree());
}

// Installs rep and takes over its reference. The previous root is not released here; the caller
// must already have consumed or released it.
void Cord::SetTreeOrEmpty(CordRep* rep) {
  if (rep == nullptr) {
    contents_.clear();
  } else if (contents_.is_tree()) {
    contents_.set_tree(rep);
  } else {
    contents_.make_tree(rep);
  }
}

// Returns the root without its checksum, or null if the cord is inline or was an empty cord with a
// checksum. In the latter case the cord is now inline, so callers must test the result before
// using it as a tree.
CordRep* Cord::StripCrc() {
  CordRep* root = tree();
  if (root == nullptr || !root->IsCrc()) return root;
  // This uses up the cord's reference to the CRC node and yields one to the child, so contents_
  // must be updated at once.
  CordRep* child = cord_internal::RemoveCrcNode(root);
  SetTreeOrEmpty(child);
  return child;
}

// ---- appending and prepending ---------------------------------------------

void Cord::AppendArray(std::string_view src, MethodIdentifier method) {
  // Returning before StripCrc means that appending nothing keeps an existing checksum.
  if (src.empty()) return;
  MutationScope scope(contents_, method);
  if (contents_.is_tree()) {
    CordRep* root = contents_.as_tree();
    if (root->IsCrc()) root = StripCrc();
    if (root != nullptr) {
      if (root->IsBtree() && root->refcount.IsOne()) {
        // Spare room at the tail of a uniquely owned tree is filled first. The buffer may be
        // smaller than src; the rest goes on to the B-tree append below.
        CordRepBtree::AppendBuffer buffer = root->btree()->GetAppendBuffer(src.size());
        if (buffer.size > 0) {
          std::memcpy(buffer.data, src.data(), buffer.size);
          src.remove_prefix(buffer.size);
        }
      } else if (root->IsFlat() && root->refcount.IsOne()) {
        CordRepFlat* flat = root->flat();
        // A unique flat takes what fits. With capacity 100 and length 90, a 25-byte src puts 10
        // bytes here and leaves 15 for a new B-tree edge.
        const size_t k = std::min(flat->Capacity() - flat->length, src.size());
        std::memcpy(flat->Data() + flat->length, src.data(), k);
        flat->length += k;
        src.remove_prefix(k);
      }
      if (src.empty()) return;
      const size_t tenth = root->length / 10;
      // Asks for spare space of about a tenth of the cord, so that runs of small appends do not
      // each need a new flat. For a 10000-byte root and 200 bytes left, tenth is 1000 and extra is
      // 800; for 1000 bytes or more left, it is 0.
      const size_t extra = tenth > src.size() ? tenth - src.size() : 0;
      CordRepBtree* tree = CordRepBtree::Create(root);
      contents_.set_tree(CordRepBtree::Append(tree, src, extra));
      return;
    }
  }
  // Reached in inline form, including a cord that StripCrc has just emptied, whose inline size is
  // 0.
  const size_t size = contents_.inline_size();
  if (size + src.size() <= kMaxInline) {
    std::memcpy(contents_.as_chars() + size, src.data(), src.size());
    contents_.set_inline_size(size + src.size());
    return;
  }
  // The flat may be smaller than asked for, hence the min below. Inline bytes and src are both
  // copied in before EnterTree overwrites contents_, as src may be those inline bytes.
  CordRepFlat* flat = CordRepFlat::New(size + src.size());
  std::memcpy(flat->Data(), contents_.as_chars(), size);
  const size_t k = std::min(flat->Capacity() - size, src.size());
  std::memcpy(flat->Data() + size, src.data(), k);
  flat->length = size + k;
  src.remove_prefix(k);
  if (src.empty()) {
    EnterTree(contents_, flat, method);
    return;
  }
  const size_t tenth = flat->length / 10;
  const size_t extra = tenth > src.size() ? tenth - src.size() : 0;
  EnterTree(contents_, CordRepBtree::Append(CordRepBtree::Create(flat), src, extra), method);
}

void Cord::PrependArray(std::string_view src, MethodIdentifier method) {
  if (src.empty()) return;
  if (!contents_.is_tree()) {
    const size_t size = contents_.inline_size();
    if (size + src.size() <= kMaxInline) {
      // src may lie in the inline bytes about to be shifted, so it is saved first. Prepending "ab"
      // to "xyz" moves "xyz" to offset 2 and then writes "ab" at 0.
      char buffer[kMaxInline];
      std::memcpy(buffer, src.data(), src.size());
      std::memmove(contents_.as_chars() + src.size(), contents_.as_chars(), size);
      std::memcpy(contents_.as_chars(), buffer, src.size());
      contents_.set_inline_size(size + src.size());
      return;
    }
  }
  // NewTree copies src before AddTree touches this cord, so src may view the cord's own bytes.
  // Unlike AppendArray, no spare room in an existing flat is used.
  AddTree<End::kFront>(NewTree(src), method);
}

template <Cord::End kEnd>
void Cord::AddArray(std::string_view src, MethodIdentifier method) {
  if constexpr (kEnd == End::kBack) {
    AppendArray(src, method);
  } else {
    PrependArray(src, method);
  }
}

// Adds src without reserving growth space: it bypasses the spare-room filling and the extra tenth
// of AppendArray, and builds nodes for src alone unless the result stays inline.
template <Cord::End kEnd>
void Cord::AddPrecise(std::string_view src) {
  if (src.empty()) return;
  if (!contents_.is_tree() && contents_.inline_size() + src.size() <= kMaxInline) {
    AddArray<kEnd>(src, StringMethod(kEnd));
    return;
  }
  // Data over the largest ordinary flat is split rather than overrunning it.
  AddTree<kEnd>(NewTree(src), StringMethod(kEnd));
}

void Cord::AppendPrecise(std::string_view src) { AddPrecise<End::kBack>(src); }
void Cord::PrependPrecise(std::string_view src) { AddPrecise<End::kFront>(src); }

// Adds a whole tree at one end: onto the B-tree of a tree cord, or onto a
// one-flat B-tree made of the inline bytes.
template <Cord::End kEnd>
void Cord::AddTree(CordRep* rep, MethodIdentifier method) {
  assert(rep != nullptr && !rep->IsCrc() && rep->length > 0);
  auto add = [rep](CordRepBtree* tree) {
    if constexpr (kEnd == End::kBack) {
      return CordRepBtree::Append(tree, rep);
    } else {
      return CordRepBtree::Prepend(tree, rep);
    }
  };
  MutationScope scope(contents_, method);
  if (contents_.is_tree()) {
    // Null means an empty cord with a checksum; it is inline now and falls through to the inline
    // case.
    if (CordRep* root = StripCrc()) {
      contents_.set_tree(add(CordRepBtree::Create(root)));
      return;
    }
  }
  const size_t size = contents_.inline_size();
  // With no bytes to join, rep becomes the root as it is and no B-tree is built around it.
  if (size == 0) {
    EnterTree(contents_, rep, method);
    return;
  }
  // The arguments are evaluated before the call, so the inline bytes are copied into the flat
  // before make_tree replaces them.
  EnterTree(contents_,
            add(CordRepBtree::Create(NewFlatFrom(std::string_view(contents_.as_chars(), size)))),
            method);
}

template <typename C>
void Cord::AppendImpl(C&& src) {
  // An rvalue argument deduces C = Cord: its tree is taken over, not shared.
  constexpr bool kMoved = !std::is_lvalue_reference<C>::value;
  // Done before any MutationScope is opened, since Clear() untracks the record. It also happens
  // when src turns out to be empty, so the checksum is dropped even then.
  if (contents_.is_tree() && size() == 0) Clear();  // an empty checksummed cord
  if (src.empty()) return;
  if (empty()) {
    if (CordRep* root = src.tree()) {
      if constexpr (kMoved) {
        // The source's record is untracked while its tree lives; clearing without Unref then
        // passes its reference to this cord. The source's checksum is removed below, as it is not
        // carried over.
        CordzInfo::MaybeUntrackCord(GetCordzInfo(src.contents_));
        src.contents_.clear();
      } else {
        CordRep::Ref(root);
      }
      EnterTree(contents_, cord_internal::RemoveCrcNode(root), CordzUpdateTracker::kAppendCord);
    } else {
      contents_ = src.contents_;
    }
    return;
  }
  CordRep* src_root = src.tree();
  if (src_root == nullptr) {
    char buffer[kMaxInline];
    const size_t n = src.contents_.inline_size();
    std::memcpy(buffer, src.contents_.as_chars(), n);
    AppendArray(std::string_view(buffer, n), CordzUpdateTracker::kAppendCord);
    return;
  }
  // Small sources are copied so that they can fill spare room at the tail instead of adding a
  // node. A moved source taking this path is left unchanged.
  if (src.size() <= kMaxBytesToCopy) {
    if (&src == this) {
      // Appending changes the tree that the chunk iterator would be walking, so a self-append
      // works from a separate copy.
      const std::string copy(src);
      AppendArray(copy, CordzUpdateTracker::kAppendCord);
      return;
    }
    std::string_view flat;
    if (GetFlatAux(src_root, &flat)) {
      AppendArray(flat, CordzUpdateTracker::kAppendCord);
    } else {
      for (std::string_view chunk : src.Chunks())
        AppendArray(chunk, CordzUpdateTracker::kAppendCord);
    }
    return;
  }
  bool taken = false;
  if constexpr (kMoved) {
    // Moving a cord onto itself must not empty it; taken stays false and the tree is shared
    // through an extra reference instead.
    if (&src != this) {
      CordzInfo::MaybeUntrackCord(GetCordzInfo(src.contents_));
      src.contents_.clear();
      taken = true;
    }
  }
  // AddTree consumes one reference, so one is added unless the source's own was taken.
  if (!taken) CordRep::Ref(src_root);
  AddTree<End::kBack>(cord_internal::RemoveCrcNode(src_root), CordzUpdateTracker::kAppendCord);
}

void Cord::Append(const Cord& src) { AppendImpl(src); }
void Cord::Append(Cord&& src) { AppendImpl(std::move(src)); }

// src must not be empty. The node is built before AddTree opens its scope, so copying or adopting
// the string happens outside the record's lock.
void Cord::AppendLargeString(std::string&& src) {
  AddTree<End::kBack>(CordRepFromString(std::move(src)), StringMethod(End::kBack));
}
void Cord::PrependLargeString(std::string&& src) {
  AddTree<End::kFront>(CordRepFromString(std::move(src)), StringMethod(End::kFront));
}

// A tree source is shared whatever its size; unlike Append, there is no copying path for small
// trees. The reference is taken before AddTree, which keeps the bytes alive when a cord is
// prepended to itself.
void Cord::Prepend(const Cord& src) {
  if (src.empty()) return;
  if (CordRep* root = src.tree()) {
    AddTree<End::kFront>(cord_internal::RemoveCrcNode(CordRep::Ref(root)),
                         CordzUpdateTracker::kPrependCord);
    return;
  }
  char buffer[kMaxInline];
  const size_t n = src.contents_.inline_size();
  std::memcpy(buffer, src.contents_.as_chars(), n);
  PrependArray(std::string_view(buffer, n), CordzUpdateTracker::kPrependCord);
}

// ---- append buffers -----------------------------------------------------------

template <Cord::End kEnd>
void Cord::AddBuffer(CordBuffer& buffer) {
  if (buffer.length() == 0) return;
  CordRepFlat* flat = buffer.ReleaseRep();
  // Null means the buffer has no node to give up, so its bytes are copied. Otherwise the node's
  // ownership moves to AddTree.
  if (flat == nullptr) {
    AddArray<kEnd>(std::string_view(buffer.data(), buffer.length()), StringMethod(kEnd));
    return;
  }
  AddTree<kEnd>(flat, StringMethod(kEnd));
}

void Cord::Append(CordBuffer buffer) { AddBuffer<End::kBack>(buffer); }
void Cord::Prepend(CordBuffer buffer) { AddBuffer<End::kFront>(buffer); }

// Returns a buffer for appending. It may already hold bytes taken from the end of this cord, so
// the cord can be shorter afterwards, and the caller must append the buffer to get them back.
CordBuffer Cord::GetAppendBufferSlowPath(size_t block_size, size_t capacity, size_t min_capacity) {
  block_size = std::min(block_size, CordBuffer::kCustomLimit);
  auto make_buffer = [block_size](size_t want) {
    return block_size == 0 ? CordBuffer::CreateWithDefaultLimit(want)
                           : CordBuffer::CreateWithCustomLimit(block_size, want);
  };
  if (contents_.is_tree()) {
    MutationScope scope(contents_, CordzUpdateTracker::kGetAppendBuffer);
    CordRep* root = StripCrc();
    if (root != nullptr && root->IsBtree()) {
      // The last flat can be detached if it suits min_capacity. The cord keeps the rest of the
      // tree, or becomes empty when nothing is left.
      CordRepBtree::ExtractResult result =
          CordRepBtree::ExtractAppendBuffer(root->btree(), min_capacity);
      if (result.extracted != nullptr) {
        SetTreeOrEmpty(result.tree);
        return CordBuffer(result.extracted->flat());
      }
    } else if (root != nullptr && root->IsFlat() && root->refcount.IsOne() &&
               root->flat()->Capacity() - root->length >= min_capacity) {
      // The cord gives up its only reference without Unref, and the buffer becomes the owner of
      // the flat.
      contents_.clear();
      return CordBuffer(root->flat());
    }
    // No flat could be reused, so the tree keeps its bytes and the buffer starts empty.
    if (contents_.is_tree()) return make_buffer(capacity);
  }
  // Inline: the bytes move into the buffer.
  const size_t size = contents_.inline_size();
  if (size == 0) return make_buffer(capacity);
  // The inline bytes are added to the request, so capacity stays free behind them: 5 inline bytes
  // and a capacity of 100 ask for 105. The addition saturates, so a huge capacity cannot wrap to a
  // small one.
  CordBuffer buffer = make_buffer(cord_internal::SaturatingAdd(capacity, size));
  std::memcpy(buffer.data(), contents_.as_chars(), size);
  buffer.SetLength(size);
  contents_.clear();
  return buffer;
}

// ---- removing and slicing ---------------------------------------------------

void Cord::RemovePrefix(size_t n) {
  ZELK_INTERNAL_CHECK(n <= size(), "Requested prefix size " + std::to_string(n) +
                                       " exceeds Cord's size " + std::to_string(size()));
  if (n == 0) return;
  // size() is at least n and n is not 0, so the tree is not an empty checksummed one;
  // KeepTreeRange relies on that.
  if (contents_.is_tree()) return KeepTreeRange(n, size() - n, CordzUpdateTracker::kRemovePrefix);
  const size_t size = contents_.inline_size();
  char* data = contents_.as_chars();
  std::memmove(data, data + n, size - n);
  // Clears the vacated bytes. Removing 4 of 9 bytes moves 5 to the front and zeroes offsets 5 to
  // 8.
  std::memset(data + size - n, 0, n);
  contents_.set_inline_size(size - n);
}

void Cord::RemoveSuffix(size_t n) {
  ZELK_INTERNAL_CHECK(n <= size(), "Requested suffix size " + std::to_string(n) +
                                       " exceeds Cord's size " + std::to_string(size()));
  if (n == 0) return;
  if (contents_.is_tree()) return KeepTreeRange(0, size() - n, CordzUpdateTracker::kRemoveSuffix);
  const size_t size = contents_.inline_size();
  std::memset(contents_.as_chars() + size - n, 0, n);
  contents_.set_inline_size(size - n);
}

// Keeps bytes [start, start + length) of a tree cord. The tree must not be empty, as root is used
// without a null test. A result short enough to be inline still stays a tree.
void Cord::KeepTreeRange(size_t start, size_t length, MethodIdentifier method) {
  MutationScope scope(contents_, method);
  CordRep* root = StripCrc();
  CordRep* result = nullptr;
  if (length == 0) {
    CordRep::Unref(root);
  } else if (root->IsBtree() && start == 0) {
    // Cutting only the end hands the cord's reference to RemoveSuffix, so there is no separate
    // Unref here. The SubTree branch does need one: it makes its result from a root that the cord
    // still owns.
    result = CordRepBtree::RemoveSuffix(root->btree(), root->length - length);
  } else if (root->IsBtree()) {
    result = root->btree()->SubTree(start, length);
    CordRep::Unref(root);
  } else {
    result = cord_internal::TrimOwned(root, start, length);
  }
  SetTreeOrEmpty(result);  // emptied: the scope untracks the record
}

Cord Cord::Subcord(size_t pos, size_t new_size) const {
  Cord sub;
  const size_t length = size();
  // Out-of-range requests are clamped, not rejected. For a 10-byte cord, pos 8 and new_size 5 give
  // 2 bytes, and pos 12 gives an empty cord.
  pos = std::min(pos, length);
  new_size = std::min(new_size, length - pos);
  if (new_size == 0) return sub;
  if (!contents_.is_tree()) {
    std::memcpy(sub.contents_.as_chars(), contents_.as_chars() + pos, new_size);
    sub.contents_.set_inline_size(new_size);
    return sub;
  }
  if (new_size <= kMaxInline) {
    // Short pieces are copied, so a few bytes do not keep a large node alive.
    ChunkIterator it = chunk_begin();
    it.AdvanceBytes(pos);
    return it.AdvanceAndReadBytes(new_size);  // copied into an inline cord
  }
  // The checksum covers the whole cord, not a part of it, so the result is built from the node
  // below the CRC.
  CordRep* root = cord_internal::SkipCrcNode(tree());
  CordRep* rep;
  if (root->IsBtree()) {
    rep = root->btree()->SubTree(pos, new_size);
  } else {
    // The substring node gets its own reference, which keeps the whole underlying node alive as
    // long as the piece exists.
    rep = cord_internal::NewSubstring(CordRep::Ref(root), pos, new_size);
  }
  sub.contents_.make_tree(rep);
  CordzInfo::MaybeTrackCord(sub.contents_, contents_, CordzUpdateTracker::kSubCord);
  return sub;
}

// ---- reading ----------------------------------------------------------------

char Cord::operator[](size_t i) const {
  assert(i < size());
  if (!contents_.is_tree()) return contents_.as_chars()[i];
  const CordRep* root = cord_internal::SkipCrcNode(tree());
  if (root->IsBtree()) return root->btree()->GetCharacter(i);
  return cord_internal::EdgeData(root)[i];
}

// Returns false only for a B-tree whose bytes are not in one piece. rep may be null, or become
// null below the CRC node of an empty cord; both give an empty view.
bool Cord::GetFlatAux(CordRep* rep, std::string_view* fragment) {
  rep = cord_internal::SkipCrcNode(rep);
  if (rep == nullptr) {
    *fragment = std::string_view();
    return true;
  }
  if (rep->IsBtree()) return rep->btree()->IsFlat(fragment);
  *fragment = EdgeView(rep);
  return true;
}

// The view points into the cord object itself when inline, otherwise into its nodes, so it must
// not outlive a change or the destruction of the cord.
std::optional<std::string_view> Cord::TryFlat() const {
  if (!contents_.is_tree()) {
    return std::string_view(contents_.as_chars(), contents_.inline_size());
  }
  std::string_view fragment;
  if (GetFlatAux(tree(), &fragment)) return fragment;
  return std::nullopt;
}

std::string_view Cord::Flatten() {
  if (std::optional<std::string_view> flat = TryFlat()) return *flat;
  return FlattenSlowPath();
}

// Reached when TryFlat fails, which means a tree with several pieces; the tree pointer below is
// therefore not null.
std::string_view Cord::FlattenSlowPath() {
  const size_t total = size();
  CordRep* rep;
  char* data;
  if (total > kMaxFlatLength) {
    data = new char[total];
    // The node takes only the address and size here; the bytes are filled in by CopyToArrayImpl
    // below.
    rep = cord_internal::NewExternalRep(std::string_view(data, total),
                                        [data](std::string_view) { delete[] data; });
  } else {
    CordRepFlat* flat = CordRepFlat::New(total);
    flat->length = total;
    data = flat->Data();
    rep = flat;
  }
  // The copy reads the old tree, so it has to finish before set_tree replaces it. Doing it ahead
  // of the scope also keeps the record's lock short.
  CopyToArrayImpl(data);
  MutationScope scope(contents_, CordzUpdateTracker::kFlatten);
  CordRep* old = tree();
  // The new node holds bytes alone, so a CRC root and its checksum are not carried over.
  contents_.set_tree(rep);
  CordRep::Unref(old);
  return std::string_view(data, total);
}

// dst must have room for size() bytes; no terminator is written.
void Cord::CopyToArrayImpl(char* dst) const {
  for (std::string_view chunk : Chunks()) {
    std::memcpy(dst, chunk.data(), chunk.size());
    dst += chunk.size();
  }
}

Cord::operator std::string() const {
  std::string s;
  CopyCordToString(*this, &s);
  return s;
}

void CopyCordToString(const Cord& src, std::string* dst) {
  dst->resize(src.size());
  if (!dst->empty()) src.CopyToArrayImpl(&(*dst)[0]);
}

void AppendCordToString(const Cord& src, std::string* dst) {
  const size_t old = dst->size();
  const size_t wanted = old + src.size();
  // Growing at least twofold keeps repeated appends cheap. With 90 bytes in a capacity of 100,
  // adding 20 needs 110 and reserves 200.
  if (wanted > dst->capacity()) dst->reserve(std::max(wanted, 2 * dst->capacity()));
  dst->resize(wanted);
  if (src.size() > 0) src.CopyToArrayImpl(&(*dst)[old]);
}

size_t Cord::EstimatedMemoryUsage(CordMemoryAccounting accounting_method) const {
  const CordRep* root = tree();
  switch (accounting_method) {
    case CordMemoryAccounting::kFairShare:
      return sizeof(Cord) + cord_internal::GetEstimatedFairShareMemoryUsage(root);
    case CordMemoryAccounting::kTotalMorePrecise:
      return sizeof(Cord) + cord_internal::GetMorePreciseMemoryUsage(root);
    // Shares the default branch, so an unlisted method value is counted as kTotal.
    case CordMemoryAccounting::kTotal:
    default:
      return sizeof(Cord) + cord_internal::GetEstimatedMemoryUsage(root);
  }
}

// Uses unformatted writes, so field width and fill are ignored and embedded zero bytes are written
// as they are.
std::ostream& operator<<(std::ostream& out, const Cord& cord) {
  for (std::string_view chunk : cord.Chunks())
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  return out;
}

// ---- iteration --------------------------------------------------------------

void Cord::ChunkIterator::InitTree(CordRep* tree) {
  if (tree->IsBtree()) {
    current_chunk_ = btree_reader_.Init(tree->btree());
  } else {
    current_leaf_ = tree;
    current_chunk_ = EdgeView(tree);
  }
  bytes_remaining_ = tree->length;
}

void Cord::ChunkIterator::AdvanceBytes(size_t n) {
  assert(n <= bytes_remaining_);
  if (n < current_chunk_.size()) {
    RemoveChunkPrefix(n);
  } else if (n == current_chunk_.size()) {
    operator++();
  } else {
    AdvanceBytesBtree(n);
  }
}

void Cord::ChunkIterator::AdvanceBytesBtree(size_t n) {
  // Only a B-tree has more than one chunk.
  if (n == bytes_remaining_) {
    // The end is set directly, because a seek to the full length would have no chunk to return.
    bytes_remaining_ = 0;
    current_chunk_ = {};
    return;
  }
  // Turns the relative step into an offset from the start of the tree. With length 1000, 700 bytes
  // remaining and n = 500, the position is 300 and the seek goes to 800.
  const size_t pos = btree_reader_.length() - bytes_remaining_ + n;
  bytes_remaining_ -= n;
  current_chunk_ = btree_reader_.Seek(pos);
}

// Returns the next n bytes as a cord and moves past them. Up to 15 bytes are copied inline, a
// single-node cord is shared through a substring, and B-tree pieces are shared or copied by size
// and by whether they cross a chunk.
Cord Cord::ChunkIterator::AdvanceAndReadBytes(size_t n) {
  assert(n <= bytes_remaining_);
  Cord sub;
  if (n == 0) return sub;
  if (n <= kMaxInline) {
    char* dst = sub.contents_.as_chars();
    size_t left = n;
    while (left > 0) {
      const size_t k = std::min(left, current_chunk_.size());
      std::memcpy(dst, current_chunk_.data(), k);
      dst += k;
      left -= k;
      AdvanceBytes(k);
    }
    sub.contents_.set_inline_size(n);
    return sub;
  }
  if (current_leaf_ != nullptr) {
    // The bytes already consumed give the offset: a 100-byte leaf with 60 remaining starts at 40.
    const size_t offset = current_leaf_->length - bytes_remaining_;
    EnterTree(sub.contents_, cord_internal::NewSubstring(CordRep::Ref(current_leaf_), offset, n),
              CordzUpdateTracker::kCordReader);
    AdvanceBytes(n);
    return sub;
  }
  // A read that crosses chunks goes through the tree reader even when small. What remains below is
  // 16 to 511 bytes within the current chunk, which are copied.
  if (n > kMaxBytesToCopy || n > current_chunk_.size()) {
    CordRep* tree = nullptr;
    const std::string_view rest = btree_reader_.Read(n, current_chunk_.size(), tree);
    EnterTree(sub.contents_, tree, CordzUpdateTracker::kCordReader);
    bytes_remaining_ -= n;
    // At the end the chunk must be empty to match a remaining count of zero; otherwise it is the
    // unread part of the chunk where the read stopped.
    current_chunk_ = bytes_remaining_ == 0 ? std::string_view() : rest;
    return sub;
  }
  EnterTree(sub.contents_, NewTree(current_chunk_.substr(0, n)), CordzUpdateTracker::kCordReader);
  AdvanceBytes(n);
  return sub;
}

Cord Cord::AdvanceAndRead(CharIterator* it, size_t n_bytes) {
  return it->chunk_iterator_.AdvanceAndReadBytes(n_bytes);
}

void Cord::Advance(CharIterator* it, size_t n_bytes) { it->chunk_iterator_.AdvanceBytes(n_bytes); }

// ---- comparison and search --------------------------------------------------

int Cord::Compare(std::string_view rhs) const {
  const size_t lhs_size = size();
  const size_t n = std::min(lhs_size, rhs.size());
  ChunkIterator it = chunk_begin();
  if (int r = CompareAt(it, rhs.substr(0, n))) return r;
  // When the common part is equal, the shorter side sorts first: "abc" against "abcd" gives -1.
  return lhs_size < rhs.size() ? -1 : lhs_size > rhs.size() ? 1 : 0;
}

int Cord::CompareImpl(const Cord& rhs) const {
  const size_t lhs_size = size(), rhs_size = rhs.size();
  const size_t n = std::min(lhs_size, rhs_size);
  // An empty cord has no chunk to dereference, so only the sizes decide in that case.
  if (n > 0) {
    ChunkIterator a = chunk_begin(), b = rhs.chunk_begin();
    std::string_view first_a = *a, first_b = *b;
    if (int r = CompareChunks(
            first_a, [&a] { return *++a; }, first_b, [&b] { return *++b; }, n)) {
      return r;
    }
  }
  return lhs_size < rhs_size ? -1 : lhs_size > rhs_size ? 1 : 0;
}

int Cord::Compare(const Cord& rhs) const { return CompareImpl(rhs); }

// Compares at most size_to_compare bytes and does not check the sizes; the cord must hold as many
// bytes as are compared.
bool Cord::EqualsImpl(std::string_view rhs, size_t size_to_compare) const {
  return CompareAt(chunk_begin(), rhs.substr(0, size_to_compare)) == 0;
}

bool Cord::EqualsImpl(const Cord& rhs, size_t size_to_compare) const {
  if (size_to_compare == 0) return true;
  ChunkIterator a = chunk_begin(), b = rhs.chunk_begin();
  std::string_view first_a = *a, first_b = *b;
  return CompareChunks(
             first_a, [&a] { return *++a; }, first_b, [&b] { return *++b; }, size_to_compare) == 0;
}

bool Cord::StartsWith(std::string_view rhs) const {
  return rhs.size() <= size() && CompareAt(chunk_begin(), rhs) == 0;
}

// The size test comes first because Subcord clamps its range. The prefix of a large tree is shared
// rather than copied before the comparison.
bool Cord::StartsWith(const Cord& rhs) const {
  return rhs.size() <= size() && Subcord(0, rhs.size()) == rhs;
}

bool Cord::EndsWith(std::string_view rhs) const {
  if (rhs.size() > size()) return false;
  ChunkIterator it = chunk_begin();
  // The iterator skips to where the suffix would start: offset 7 for a 10-byte cord and a 3-byte
  // rhs.
  it.AdvanceBytes(size() - rhs.size());
  return CompareAt(it, rhs) == 0;
}

bool Cord::EndsWith(const Cord& rhs) const {
  return rhs.size() <= size() && Subcord(size() - rhs.size(), rhs.size()) == rhs;
}

// The needle must not be empty, since its first byte drives the search. memchr finds candidates
// within a chunk and CompareAt checks each one, across chunks if needed. Partial matches are not
// remembered, so a repetitive text can cost up to text length times needle length.
Cord::CharIterator Cord::FindImpl(CharIterator it, std::string_view needle) const {
  // A reference into it, so moving chunks also moves the position that is returned.
  ChunkIterator& chunks = it.chunk_iterator_;
  while (chunks.bytes_remaining_ >= needle.size()) {
    const std::string_view chunk = *chunks;
    const void* hit = std::memchr(chunk.data(), needle.front(), chunk.size());
    if (hit == nullptr) {
      chunks.AdvanceBytes(chunk.size());
      continue;
    }
    chunks.AdvanceBytes(static_cast<size_t>(static_cast<const char*>(hit) - chunk.data()));
    // The candidate is too close to the end to fit the needle, and later ones would be closer
    // still. The test also gives CompareAt the bytes it requires.
    if (chunks.bytes_remaining_ < needle.size()) break;
    if (CompareAt(chunks, needle) == 0) return it;
    // Moves one byte, not a needle length, as matches may overlap a failed candidate: "aab" in
    // "aaab" fails at 0 and matches at 1.
    ++it;
  }
  return char_end();
}

Cord::CharIterator Cord::Find(std::string_view needle) const {
  if (needle.empty()) return char_begin();
  if (needle.size() > size()) return char_end();
  // With equal sizes the start is the sole possible match, so one comparison settles it.
  if (needle.size() == size()) return *this == needle ? char_begin() : char_end();
  return FindImpl(char_begin(), needle);
}

Cord::CharIterator Cord::Find(const Cord& needle) const {
  if (std::optional<std::string_view> flat = needle.TryFlat()) return Find(*flat);
  // A needle in several pieces is joined first, because the search needs contiguous bytes. The
  // returned iterator refers to this cord, so the copy may go away.
  const std::string copy(needle);
  return Find(std::string_view(copy));
}

// The empty case is tested apart: in an empty cord Find returns the beginning, which equals the
// end and would read as not found.
bool Cord::Contains(std::string_view rhs) const { return rhs.empty() || Find(rhs) != char_end(); }
bool Cord::Contains(const Cord& rhs) const { return rhs.empty() || Find(rhs) != char_end(); }

// ---- checksums --------------------------------------------------------------

void Cord::SetCrcCordState(crc_internal::CrcCordState state) {
  if (CordRep* root = tree()) {
    MutationScope scope(contents_, CordzUpdateTracker::kSetExpectedChecksum);
    contents_.set_tree(CordRepCrc::New(root, std::move(state)));
    return;
  }
  const size_t n = contents_.inline_size();
  // Inline bytes are copied to a flat before EnterTree overwrites them; an empty cord gets a CRC
  // node with no child.
  CordRep* child = n == 0 ? nullptr : NewFlatFrom(std::string_view(contents_.as_chars(), n));
  EnterTree(contents_, CordRepCrc::New(child, std::move(state)),
            CordzUpdateTracker::kSetExpectedChecksum);
}

void Cord::SetExpectedChecksum(uint32_t crc) {
  crc_internal::CrcCordState state;
  // A single entry covers the whole cord at its present size. The value is stored as given and not
  // compared with the bytes.
  state.mutable_rep()->prefix_crc.emplace_back(size(), crc32c_t{crc});
  SetCrcCordState(std::move(state));
}

// The pointer leads into the cord's CRC node, so it must not be used after the cord is changed or
// destroyed.
const crc_internal::CrcCordState* Cord::MaybeGetCrcCordState() const {
  CordRep* root = tree();
  if (root == nullptr || !root->IsCrc()) return nullptr;
  return &root->crc()->crc_cord_state;
}

std::optional<uint32_t> Cord::ExpectedChecksum() const {
  const crc_internal::CrcCordState* state = MaybeGetCrcCordState();
  if (state == nullptr) return std::nullopt;
  return static_cast<uint32_t>(state->Checksum());
}

namespace strings_internal {

uint8_t CordTestAccess::LengthToTag(size_t s) {
  ZELK_INTERNAL_CHECK(s <= kMaxFlatLength, "Invalid length " + std::to_string(s));
  // s is a flat capacity: its allocation is s plus the header.
  return cord_internal::AllocatedSizeToTagUnchecked(s + cord_internal::kFlatOverhead);
}

}  // namespace strings_internal

ZELK_NAMESPACE_END
