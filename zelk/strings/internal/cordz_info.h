// CordzInfo: the record of one sampled cord.  It holds the stack at which
// the cord was sampled (and, for a cord derived from a sampled one, the
// parent's stack and method), counts the operations applied to the cord,
// and points at the cord's current tree.  All records sit in one global
// list that diagnostic code walks under a snapshot (cordz_handle.h,
// cordz_sample_token.h) while cords keep changing.
//
// How Cord uses it (the record's address + 1 sits in the cord's first word;
// see InlineData):
//
//   // The cord just entered tree form:
//   CordzInfo::MaybeTrackCord(data, CordzUpdateTracker::kAppendString);
//   // The cord was copied from `src`:
//   CordzInfo::MaybeTrackCord(data, src.data, CordzUpdateTracker::kConstructorCord);
//   // Around every mutation of a sampled cord:
//   CordzUpdateScope scope(GetCordzInfo(data), CordzUpdateTracker::kAppendString);
//   ... build the new tree ...
//   scope.SetCordRep(new_tree);   // null when the cord became inline or empty
//   // The cord is destroyed, cleared or became inline:
//   CordzInfo::MaybeUntrackCord(GetCordzInfo(data));
//
// While tracked, the record does not own a reference to the tree: the cord
// does, and keeps the record's pointer current under the record's mutex.
// Only once untracked while a snapshot exists does the record take a
// reference of its own, so that the snapshot can still inspect the tree; it
// releases it when the record is finally destroyed.

#ifndef ZELK_STRINGS_INTERNAL_CORDZ_INFO_H_
#define ZELK_STRINGS_INTERNAL_CORDZ_INFO_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/base/internal/spinlock.h"
#include "zelk/strings/internal/cord_internal.h"
#include "zelk/strings/internal/cordz_functions.h"
#include "zelk/strings/internal/cordz_handle.h"
#include "zelk/strings/internal/cordz_statistics.h"
#include "zelk/strings/internal/cordz_update_tracker.h"
#include "zelk/synchronization/mutex.h"
#include "zelk/synchronization/thread_annotations.h"
#include "zelk/time/time.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

class CordzInfo;

// The record of a sampled tree-form cord, null for any other.
inline CordzInfo* GetCordzInfo(const InlineData& data) {
  return data.is_profiled() ? reinterpret_cast<CordzInfo*>(data.cordz_word() - 1) : nullptr;
}

// Stores `info` (null: not sampled) in the first word of a tree-form cord.
inline void SetCordzInfo(InlineData& data, CordzInfo* info) {
  static_assert(
      std::is_trivially_copyable<InlineData>::value && std::is_standard_layout<InlineData>::value,
      "the sampling word is the first word of InlineData");
  assert(data.is_tree());
  const uintptr_t word = reinterpret_cast<uintptr_t>(info) + 1;
  std::memcpy(static_cast<void*>(&data), &word, sizeof(word));
}

// A stack captured by a record: frames[0 .. size).
struct CordzStack {
  void* const* frames = nullptr;
  size_t size = 0;

  void* const* begin() const { return frames; }
  void* const* end() const { return frames + size; }
  void* operator[](size_t i) const { return frames[i]; }
};

class CordzInfo : public CordzHandle {
 public:
  using MethodIdentifier = CordzUpdateTracker::MethodIdentifier;

  static constexpr int kMaxStackDepth = 64;

  // Starts sampling the tree-form `cord`: a new record without parent,
  // weighted with `sampling_stride`, is stored in the cord and listed.
  static void TrackCord(InlineData& cord, MethodIdentifier method, int64_t sampling_stride);

  // Samples the tree-form `cord` derived from the sampled `src`: any old
  // record of `cord` is untracked (its tree must still be alive), and a new
  // one gets src's record as parent and src's stride.
  static void TrackCord(InlineData& cord, const InlineData& src, MethodIdentifier method);

  // The sampling decision for a cord that just entered tree form.  Only
  // the caller links the decision (zelk_cordz_functions).
  static void MaybeTrackCord(InlineData& cord, MethodIdentifier method) {
    if (const int64_t stride = cordz_should_profile(); ZELK_PREDICT_FALSE(stride > 0)) {
      TrackCord(cord, method, stride);
    }
  }

  // For a tree-form `cord` derived from `src`: sampled if src is, and no
  // longer sampled if src is not.
  static void MaybeTrackCord(InlineData& cord, const InlineData& src, MethodIdentifier method) {
    if (ZELK_PREDICT_FALSE(cord.is_profiled() || src.is_profiled())) {
      MaybeTrackCordImpl(cord, src, method);
    }
  }
  static void MaybeTrackCordImpl(InlineData& cord, const InlineData& src, MethodIdentifier method);

  // Untracks `info` if non-null.  The caller clears the cord's word.
  static void MaybeUntrackCord(CordzInfo* info) {
    if (ZELK_PREDICT_FALSE(info != nullptr)) info->Untrack();
  }

  // Lists the record at the head of the global list.
  void Track();

  // Removes the record from the list and destroys it, at once or (while
  // snapshots exist) through the delete queue.  The record's tree, if any,
  // must still be alive.
  void Untrack();

  // Lock before mutating the sampled cord, counting `method`; Unlock after.
  // A record whose tree was set to null is untracked by Unlock.
  void Lock(MethodIdentifier method) ZELK_EXCLUSIVE_LOCK_FUNCTION(mutex_);
  void Unlock() ZELK_UNLOCK_FUNCTION(mutex_);
  void AssertHeld() ZELK_ASSERT_EXCLUSIVE_LOCK(mutex_) { mutex_.AssertHeld(); }

  // The cord's new tree (null: the cord is no longer in tree form).
  void SetCordRep(CordRep* rep) ZELK_EXCLUSIVE_LOCKS_REQUIRED(mutex_) { rep_ = rep; }

  // A new reference to the current tree, or null.
  CordRep* RefCordRep() const ZELK_LOCKS_EXCLUDED(mutex_);

  // The first record of the global list, and the one after this; the
  // snapshot keeps records removed during the walk alive.
  static CordzInfo* Head(const CordzSnapshot& snapshot);
  CordzInfo* Next(const CordzSnapshot& snapshot) const;

  CordzStack GetStack() const { return {stack_, stack_depth_}; }
  CordzStack GetParentStack() const { return {parent_stack_, parent_stack_depth_}; }
  MethodIdentifier method() const { return method_; }
  MethodIdentifier parent_method() const { return parent_method_; }
  Time create_time() const { return create_time_; }
  int64_t sampling_stride() const { return sampling_stride_; }

  // Size, memory and node counts of the current tree, with the methods and
  // counters.  Safe while the cord changes.
  CordzStatistics GetCordzStatistics() const;

  // What a record derived from `src` reports as its parent's method and
  // stack: src's own parent data when it has some, else src's.  kUnknown and
  // 0 frames without src.  `stack` has room for kMaxStackDepth frames.
  static MethodIdentifier GetParentMethod(const CordzInfo* src);
  static size_t FillParentStack(const CordzInfo* src, void** stack);

  CordzInfo(const CordzInfo&) = delete;
  CordzInfo& operator=(const CordzInfo&) = delete;

 private:
  struct List {
    constexpr List() : mutex(base_internal::kScheduleKernelOnly), head(nullptr) {}
    base_internal::SpinLock mutex;
    std::atomic<CordzInfo*> head;
  };

  CordzInfo(CordRep* rep, const CordzInfo* src, MethodIdentifier method, int64_t stride);
  ~CordzInfo() override;

  static List global_list_;

  List* const list_ = &global_list_;
  // Links of the global list, guarded by its spin lock; read without it by
  // snapshot walkers.  A removed record keeps its next pointer.
  std::atomic<CordzInfo*> ci_prev_{nullptr};
  std::atomic<CordzInfo*> ci_next_{nullptr};

  mutable Mutex mutex_;
  CordRep* rep_ ZELK_GUARDED_BY(mutex_);
  // Owns a reference to rep_ (set once untracked under a snapshot).
  bool owns_rep_ = false;

  void* stack_[kMaxStackDepth];
  size_t stack_depth_;
  void* parent_stack_[kMaxStackDepth];
  size_t parent_stack_depth_;
  const MethodIdentifier method_;
  const MethodIdentifier parent_method_;
  CordzUpdateTracker update_tracker_;
  const Time create_time_;
  const int64_t sampling_stride_;
};

// Locks the record of a sampled cord (if any) for one mutation.
class CordzUpdateScope {
 public:
  CordzUpdateScope(CordzInfo* info,
                   CordzUpdateTracker::MethodIdentifier method) ZELK_NO_THREAD_SAFETY_ANALYSIS
      : info_(info) {
    if (ZELK_PREDICT_FALSE(info_ != nullptr)) info_->Lock(method);
  }
  ~CordzUpdateScope() ZELK_NO_THREAD_SAFETY_ANALYSIS {
    if (ZELK_PREDICT_FALSE(info_ != nullptr)) info_->Unlock();
  }
  CordzUpdateScope(const CordzUpdateScope&) = delete;
  CordzUpdateScope& operator=(const CordzUpdateScope&) = delete;

  void SetCordRep(CordRep* rep) const ZELK_NO_THREAD_SAFETY_ANALYSIS {
    if (ZELK_PREDICT_FALSE(info_ != nullptr)) info_->SetCordRep(rep);
  }
  CordzInfo* info() const { return info_; }

 private:
  CordzInfo* info_;
};

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORDZ_INFO_H_
