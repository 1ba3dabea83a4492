// The delete queue.
//
//   oldest                                                   newest (tail)
//   [snapshot A] <-> [record] <-> [record] <-> [snapshot B] <-> [record]
//
// Invariants (under the queue mutex):
// - The queue is empty or starts with a snapshot: non-snapshot handles are
//   queued only while some snapshot exists, and when the oldest snapshot
//   leaves, the records up to the next snapshot leave with it.
// - A queued record is alive because some snapshot older than it is alive;
//   it is destroyed when the last such snapshot goes, i.e. when it becomes
//   the front of the queue.
// - SafeToDelete() takes the mutex too.  A record is unlisted before its
//   owner asks; taking the mutex orders that question against a snapshot's
//   creation, so that either the question sees the snapshot or the
//   snapshot's walk (which starts after its creation) cannot see the record.
//   Acquire and release atomics alone would allow both to miss each other.

#include "zelk/strings/internal/cordz_handle.h"

#include <vector>

#include "zelk/synchronization/mutex.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

struct DeleteQueue {
  Mutex mutex;
  CordzHandle* tail ZELK_GUARDED_BY(mutex) = nullptr;

  // Appends `handle` at the tail.
  void Append(CordzHandle* handle) ZELK_EXCLUSIVE_LOCKS_REQUIRED(mutex) {
    handle->dq_prev_ = tail;
    handle->dq_next_ = nullptr;
    if (tail != nullptr) tail->dq_next_ = handle;
    tail = handle;
  }

  bool IsEmpty() const ZELK_EXCLUSIVE_LOCKS_REQUIRED(mutex) { return tail == nullptr; }
};

namespace {

// Created on first use and never destroyed, so that handles deleted during
// process exit still find it.
DeleteQueue& GlobalQueue() {
  static DeleteQueue* queue = new DeleteQueue;
  return *queue;
}

}  // namespace

CordzHandle::CordzHandle(bool is_snapshot) : is_snapshot_(is_snapshot) {
  if (is_snapshot) {
    DeleteQueue& queue = GlobalQueue();
    MutexLock lock(&queue.mutex);
    queue.Append(this);
  }
}

CordzHandle::~CordzHandle() {
  if (!is_snapshot_) return;
  DeleteQueue& queue = GlobalQueue();
  std::vector<CordzHandle*> to_delete;
  {
    MutexLock lock(&queue.mutex);
    CordzHandle* next = dq_next_;
    if (dq_prev_ == nullptr) {
      // The oldest snapshot: the records behind it up to the next snapshot
      // are protected by nothing else.
      while (next != nullptr && !next->is_snapshot_) {
        to_delete.push_back(next);
        next = next->dq_next_;
      }
    } else {
      dq_prev_->dq_next_ = next;
    }
    if (next != nullptr) {
      next->dq_prev_ = dq_prev_;
    } else {
      queue.tail = dq_prev_;
    }
  }
  for (CordzHandle* handle : to_delete) delete handle;
}

bool CordzHandle::SafeToDelete() const {
  if (is_snapshot_) return true;
  DeleteQueue& queue = GlobalQueue();
  MutexLock lock(&queue.mutex);
  return queue.IsEmpty();
}

void CordzHandle::Delete(CordzHandle* handle) {
  if (handle == nullptr) return;
  if (!handle->is_snapshot_) {
    DeleteQueue& queue = GlobalQueue();
    MutexLock lock(&queue.mutex);
    if (!queue.IsEmpty()) {
      queue.Append(handle);
      return;
    }
  }
  delete handle;
}

std::vector<const CordzHandle*> CordzHandle::DiagnosticsGetDeleteQueue() {
  std::vector<const CordzHandle*> handles;
  DeleteQueue& queue = GlobalQueue();
  MutexLock lock(&queue.mutex);
  for (const CordzHandle* p = queue.tail; p != nullptr; p = p->dq_prev_) {
    handles.push_back(p);
  }
  return handles;
}

bool CordzHandle::DiagnosticsHandleIsSafeToInspect(const CordzHandle* handle) const {
  if (!is_snapshot_) return false;
  if (handle == nullptr) return true;
  if (handle->is_snapshot_) return false;
  DeleteQueue& queue = GlobalQueue();
  MutexLock lock(&queue.mutex);
  // Walking from the newest: meeting the handle before this snapshot means
  // it was queued after it.
  bool passed_this = false;
  for (const CordzHandle* p = queue.tail; p != nullptr; p = p->dq_prev_) {
    if (p == handle) return !passed_this;
    if (p == this) passed_this = true;
  }
  return true;
}

std::vector<const CordzHandle*> CordzHandle::DiagnosticsGetSafeToInspectDeletedHandles() {
  std::vector<const CordzHandle*> handles;
  if (!is_snapshot_) return handles;
  DeleteQueue& queue = GlobalQueue();
  MutexLock lock(&queue.mutex);
  for (const CordzHandle* p = queue.tail; p != this; p = p->dq_prev_) {
    if (!p->is_snapshot_) handles.push_back(p);
  }
  return handles;
}

}  // namespace cord_internal
ZELK_NAMESPACE_END
