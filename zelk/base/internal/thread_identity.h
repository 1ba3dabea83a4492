// The per-thread slot that holds the calling thread's ThreadIdentity, the
// record of the synchronization layer (which defines, creates and recycles
// it; this layer only stores and fetches the pointer).
//
//   ThreadIdentity* id = CurrentThreadIdentityIfPresent();
//   if (id == nullptr) {
//     id = Create();
//     SetCurrentThreadIdentity(id, ReclaimAtThreadExit);
//   }
//
// At thread exit the reclaimer given to the first SetCurrentThreadIdentity()
// of the process is called with the thread's identity.

#ifndef ZELK_BASE_INTERNAL_THREAD_IDENTITY_H_
#define ZELK_BASE_INTERNAL_THREAD_IDENTITY_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

// Defined by the synchronization layer; identities are 256-byte aligned.
struct ThreadIdentity;

// Stores identity for the calling thread, with signals blocked so that a
// signal handler never sees a half-made slot.  The first call in the process
// creates the slot's key with reclaimer as its destructor; a failure to
// create it is fatal.
void SetCurrentThreadIdentity(ThreadIdentity* identity, void (*reclaimer)(void*));

// The calling thread's identity, or null.  Before any identity was ever set
// in the process this returns null without creating the key.
ThreadIdentity* CurrentThreadIdentityIfPresent();

// Nothing to do here: the key's destructor has cleared the slot when the
// reclaimer runs.
void ClearCurrentThreadIdentity();

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_THREAD_IDENTITY_H_
