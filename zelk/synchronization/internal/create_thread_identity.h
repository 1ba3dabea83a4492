// Creation and recycling of ThreadIdentity records.  A thread gets one on its
// first blocking operation; at thread exit it goes to a free list, and a
// later thread takes it from there, so steady thread churn allocates nothing.
//
//   base_internal::ThreadIdentity* id = GetOrCreateCurrentThreadIdentity();

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_CREATE_THREAD_IDENTITY_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_CREATE_THREAD_IDENTITY_H_

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/base/internal/thread_identity.h"
#include "zelk/synchronization/internal/thread_identity_record.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

// Makes and installs an identity for the calling thread, which must not have
// one: from the free list if possible, else newly allocated (never freed).
base_internal::ThreadIdentity* CreateThreadIdentity();

// Sets up a newly allocated identity: its waiter and idle-tracking fields.
void OneTimeInitThreadIdentity(base_internal::ThreadIdentity* identity);

inline base_internal::ThreadIdentity* GetOrCreateCurrentThreadIdentity() {
  base_internal::ThreadIdentity* identity = base_internal::CurrentThreadIdentityIfPresent();
  if (ZELK_PREDICT_FALSE(identity == nullptr)) {
    return CreateThreadIdentity();
  }
  return identity;
}

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_CREATE_THREAD_IDENTITY_H_
