// Sampling records and their global list.
//
//   global_list_.head -> [record] <-> [record] <-> [record] -> null
//                        (newest)                  (oldest)
//
// - The links change only under the list's spin lock; walkers read them
//   with acquire loads and no lock, holding a snapshot.  A record removed
//   from the list keeps its next pointer, so a walker standing on it can go
//   on: the next record was listed when this one left, so it left (if at
//   all) after the walker's snapshot was taken and is still alive.
// - rep_ is the cord's current tree, read and written under the record's
//   mutex.  The cord owns the tree's reference while the record is listed;
//   owns_rep_ is set when Untrack() gives a queued record a reference of its
//   own, which its destructor releases.
//
// Memory accounting counts a node's own size: sizeof the node struct for
// CRC, substring and B-tree nodes (20, 20 and 36 bytes on 32-bit targets),
// the allocated size for flats, and the bytes plus node and releaser (24
// bytes on 32-bit targets) for external nodes.

#include "zelk/strings/internal/cordz_info.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "zelk/debugging/stacktrace.h"
#include "zelk/strings/internal/cord_rep_btree.h"
#include "zelk/strings/internal/cord_rep_crc.h"
#include "zelk/strings/internal/cord_rep_flat.h"
#include "zelk/time/clock.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

namespace {

constexpr size_t kCrcNodeSize = sizeof(CordRepCrc);
constexpr size_t kSubstringNodeSize = sizeof(CordRepSubstring);
constexpr size_t kBtreeNodeSize = sizeof(CordRepBtree);
// The node and a pointer-sized releaser in one allocation.
constexpr size_t kExternalNodeSize = sizeof(CordRepExternal) + sizeof(void*);

// Walks a tree, adding every node to the statistics.  `owners` is the
// product of the owner counts on the path down to (and including) a node;
// the node's fair share of its bytes is bytes / owners.
class TreeAnalyzer {
 public:
  explicit TreeAnalyzer(CordzStatistics& stats) : stats_(stats) {}

  // `rep` carries one reference of the walker's own, which does not count.
  void AnalyzeRoot(const CordRep* rep) {
    const int32_t owners = rep->refcount.Get() / Refcount::kRefIncrement - 1;
    Analyze(rep, std::max(owners, 1));
    stats_.estimated_memory_usage = memory_;
    stats_.estimated_fair_share_memory_usage = static_cast<size_t>(fair_share_);
  }

 private:
  static double Owners(const CordRep* rep) {
    return std::max(rep->refcount.Get() / Refcount::kRefIncrement, 1);
  }

  void Add(size_t bytes, double owners) {
    memory_ += bytes;
    fair_share_ += static_cast<double>(bytes) / owners;
  }

  void AnalyzeChild(const CordRep* child, double owners) {
    if (child != nullptr) Analyze(child, owners * Owners(child));
  }

  void Analyze(const CordRep* rep, double owners) {
    CordzStatistics::NodeCounts& counts = stats_.node_counts;
    ++stats_.node_count;
    if (rep->IsCrc()) {
      ++counts.crc;
      Add(kCrcNodeSize, owners);
      AnalyzeChild(rep->crc()->child, owners);  // null for an empty cord
    } else if (rep->IsSubstring()) {
      ++counts.substring;
      Add(kSubstringNodeSize, owners);
      AnalyzeChild(rep->substring()->child, owners);
    } else if (rep->IsBtree()) {
      ++counts.btree;
      Add(kBtreeNodeSize, owners);
      const CordRepBtree* tree = rep->btree();
      for (size_t i = tree->begin(); i < tree->end(); ++i) {
        AnalyzeChild(tree->Edge(i), owners);
      }
    } else if (rep->IsExternal()) {
      ++counts.external;
      Add(rep->length + kExternalNodeSize, owners);
    } else if (rep->IsFlat()) {
      const size_t size = rep->flat()->AllocatedSize();
      ++counts.flat;
      if (size <= 64) {
        ++counts.flat_64;
      } else if (size <= 128) {
        ++counts.flat_128;
      } else if (size <= 256) {
        ++counts.flat_256;
      } else if (size <= 512) {
        ++counts.flat_512;
      } else if (size <= 1024) {
        ++counts.flat_1k;
      }
      Add(size, owners);
    }
  }

  CordzStatistics& stats_;
  size_t memory_ = 0;
  double fair_share_ = 0;
};

}  // namespace

CordzInfo::List CordzInfo::global_list_;

CordzInfo::CordzInfo(CordRep* rep, const CordzInfo* src, MethodIdentifier method, int64_t stride)
    : rep_(rep),
      stack_depth_(static_cast<size_t>(
          std::max(GetStackTrace(stack_, kMaxStackDepth, /*skip_count=*/1), 0))),
      parent_stack_depth_(FillParentStack(src, parent_stack_)),
      method_(method),
      parent_method_(GetParentMethod(src)),
      create_time_(Now()),
      sampling_stride_(stride) {
  update_tracker_.Add(method);
  // A derived cord inherits the history of its bytes.
  if (src != nullptr) update_tracker_.Add(src->update_tracker_);
}

CordzInfo::~CordzInfo() ZELK_NO_THREAD_SAFETY_ANALYSIS {
  if (owns_rep_ && rep_ != nullptr) CordRep::Unref(rep_);
}

CordzInfo::MethodIdentifier CordzInfo::GetParentMethod(const CordzInfo* src) {
  if (src == nullptr) return CordzUpdateTracker::kUnknown;
  return src->parent_method_ != CordzUpdateTracker::kUnknown ? src->parent_method_ : src->method_;
}

size_t CordzInfo::FillParentStack(const CordzInfo* src, void** stack) {
  if (src == nullptr) return 0;
  if (src->parent_stack_depth_ > 0) {
    std::memcpy(stack, src->parent_stack_, src->parent_stack_depth_ * sizeof(void*));
    return src->parent_stack_depth_;
  }
  std::memcpy(stack, src->stack_, src->stack_depth_ * sizeof(void*));
  return src->stack_depth_;
}

void CordzInfo::TrackCord(InlineData& cord, MethodIdentifier method, int64_t sampling_stride) {
  assert(cord.is_tree());
  assert(!cord.is_profiled());
  auto* info = new CordzInfo(cord.as_tree(), nullptr, method, sampling_stride);
  SetCordzInfo(cord, info);
  info->Track();
}

void CordzInfo::TrackCord(InlineData& cord, const InlineData& src, MethodIdentifier method) {
  assert(cord.is_tree());
  assert(src.is_profiled());
  if (CordzInfo* old = GetCordzInfo(cord)) old->Untrack();
  const CordzInfo* parent = GetCordzInfo(src);
  auto* info = new CordzInfo(cord.as_tree(), parent, method, parent->sampling_stride());
  SetCordzInfo(cord, info);
  info->Track();
}

void CordzInfo::MaybeTrackCordImpl(InlineData& cord, const InlineData& src,
                                   MethodIdentifier method) {
  if (!cord.is_tree()) return;  // inline cords are never sampled
  if (src.is_profiled()) {
    TrackCord(cord, src, method);
  } else if (CordzInfo* info = GetCordzInfo(cord)) {
    info->Untrack();
    SetCordzInfo(cord, nullptr);
  }
}

void CordzInfo::Track() {
  base_internal::SpinLockHolder lock(&list_->mutex);
  CordzInfo* const head = list_->head.load(std::memory_order_relaxed);
  if (head != nullptr) head->ci_prev_.store(this, std::memory_order_release);
  ci_next_.store(head, std::memory_order_release);
  list_->head.store(this, std::memory_order_release);
}

void CordzInfo::Untrack() {
  {
    base_internal::SpinLockHolder lock(&list_->mutex);
    CordzInfo* const next = ci_next_.load(std::memory_order_relaxed);
    CordzInfo* const prev = ci_prev_.load(std::memory_order_relaxed);
    if (next != nullptr) next->ci_prev_.store(prev, std::memory_order_release);
    if (prev != nullptr) {
      prev->ci_next_.store(next, std::memory_order_release);
    } else {
      list_->head.store(next, std::memory_order_release);
    }
  }
  // No snapshot can reach the record any more: it may die at once, and the
  // tree stays the cord's.
  if (SafeToDelete()) {
    delete this;
    return;
  }
  // A snapshot may be looking at the record: keep the tree alive for it.
  {
    MutexLock lock(&mutex_);
    if (rep_ != nullptr) {
      CordRep::Ref(rep_);
      owns_rep_ = true;
    }
  }
  CordzHandle::Delete(this);
}

void CordzInfo::Lock(MethodIdentifier method) ZELK_NO_THREAD_SAFETY_ANALYSIS {
  mutex_.Lock();
  update_tracker_.Add(method);
}

void CordzInfo::Unlock() ZELK_NO_THREAD_SAFETY_ANALYSIS {
  const bool tracked = rep_ != nullptr;
  mutex_.Unlock();
  if (!tracked) Untrack();
}

CordRep* CordzInfo::RefCordRep() const {
  MutexLock lock(&mutex_);
  return rep_ != nullptr ? CordRep::Ref(rep_) : nullptr;
}

CordzInfo* CordzInfo::Head(const CordzSnapshot& snapshot) {
  assert(snapshot.is_snapshot());
  static_cast<void>(snapshot);
  return global_list_.head.load(std::memory_order_acquire);
}

CordzInfo* CordzInfo::Next(const CordzSnapshot& snapshot) const {
  assert(snapshot.is_snapshot());
  static_cast<void>(snapshot);
  return ci_next_.load(std::memory_order_acquire);
}

CordzStatistics CordzInfo::GetCordzStatistics() const {
  CordzStatistics stats;
  stats.method = method_;
  stats.parent_method = parent_method_;
  stats.update_tracker = update_tracker_;
  if (CordRep* rep = RefCordRep()) {
    stats.size = rep->length;
    TreeAnalyzer(stats).AnalyzeRoot(rep);
    CordRep::Unref(rep);
  }
  return stats;
}

}  // namespace cord_internal
ZELK_NAMESPACE_END
