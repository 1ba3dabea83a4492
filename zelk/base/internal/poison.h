// A pointer that faults on any access, for code that overwrites dangling
// pointers so that a later use crashes at once instead of reading freed
// memory.
//
//   ptr_ = static_cast<Node*>(zelk::base_internal::GetPoisonedPointer());
//
// The address lies in the middle of a page mapped with no access rights, so
// small offsets either way fault too.

#ifndef ZELK_BASE_INTERNAL_POISON_H_
#define ZELK_BASE_INTERNAL_POISON_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

// Maps a fresh inaccessible page on each call (never unmapped) and returns
// its middle; if the mapping fails, the fixed address 0xBAD0BAD0.
void* InitializePoisonedPointerInternal();

// The poisoned address, made on first use and then kept.
inline void* GetPoisonedPointer() {
  static void* const poisoned = InitializePoisonedPointerInternal();
  return poisoned;
}

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_POISON_H_
