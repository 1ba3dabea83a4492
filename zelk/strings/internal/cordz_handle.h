// CordzHandle: safe deletion of sampling records while diagnostic code
// inspects them without locks.
//
// A snapshot (CordzSnapshot) is a handle that, while it lives, keeps alive
// every record deleted after it was taken.  Records are deleted through
// CordzHandle::Delete: with no snapshot alive they die at once, otherwise
// they wait in the delete queue until every snapshot older than them is
// gone.
//
//   {
//     CordzSnapshot snapshot;               // joins the delete queue
//     for (const CordzInfo* info = CordzInfo::Head(snapshot); info != nullptr;
//          info = info->Next(snapshot)) {
//       ... read *info: it is not freed before `snapshot` is destroyed ...
//     }
//   }                                       // records queued after it die
//
// The queue is process-wide, protected by its own mutex, and created on
// first use.

#ifndef ZELK_STRINGS_INTERNAL_CORDZ_HANDLE_H_
#define ZELK_STRINGS_INTERNAL_CORDZ_HANDLE_H_

#include <vector>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

class CordzHandle {
 public:
  CordzHandle() : CordzHandle(false) {}
  CordzHandle(const CordzHandle&) = delete;
  CordzHandle& operator=(const CordzHandle&) = delete;

  bool is_snapshot() const { return is_snapshot_; }

  // Whether this handle may be destroyed right now: always for a snapshot,
  // for other handles only while no snapshot exists.
  bool SafeToDelete() const;

  // Destroys `handle` now, or queues it (a non-snapshot while snapshots
  // exist) until every older snapshot is gone.  Null is ignored.
  static void Delete(CordzHandle* handle);

  // Every queued handle, snapshots included, newest first.
  static std::vector<const CordzHandle*> DiagnosticsGetDeleteQueue();

  // For a snapshot: whether `handle` stays alive as long as this snapshot.
  // True for null and for handles not in the delete queue (which are either
  // live or, if the caller got them from this snapshot's walk, could not
  // have been freed); for a queued handle, true only if it was queued after
  // this snapshot; false for snapshots.  Always false for non-snapshots.
  bool DiagnosticsHandleIsSafeToInspect(const CordzHandle* handle) const;

  // For a snapshot: the non-snapshot handles queued after it, newest first.
  // Empty for non-snapshots.
  std::vector<const CordzHandle*> DiagnosticsGetSafeToInspectDeletedHandles();

 protected:
  explicit CordzHandle(bool is_snapshot);
  virtual ~CordzHandle();

 private:
  friend struct DeleteQueue;

  const bool is_snapshot_;
  // Links in the delete queue (older towards prev), guarded by its mutex.
  // A snapshot is linked from birth; other handles once Delete queues them.
  CordzHandle* dq_prev_ = nullptr;
  CordzHandle* dq_next_ = nullptr;
};

// A handle that keeps records deleted after its creation alive.
class CordzSnapshot : public CordzHandle {
 public:
  CordzSnapshot() : CordzHandle(true) {}
};

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORDZ_HANDLE_H_
