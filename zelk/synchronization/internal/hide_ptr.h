// HidePtr and UnhidePtr: an object's address kept in a form that a leak
// checker does not take for a pointer, so that the lock code's bookkeeping
// (the Mutex debug-event records, the lock-order graph) does not keep the
// objects it describes reachable.
//
//   record->masked_addr = HidePtr(mu);
//   ...
//   if (record->masked_addr == HidePtr(mu)) ...   // compares without unmasking

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_HIDE_PTR_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_HIDE_PTR_H_

#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

// 32 bits, so that the masked form is the same on every target.
constexpr uintptr_t kHidePtrMask = 0xF03A5F7Bu;

inline uintptr_t HidePtr(const void* p) { return reinterpret_cast<uintptr_t>(p) ^ kHidePtrMask; }
inline void* UnhidePtr(uintptr_t hidden) { return reinterpret_cast<void*>(hidden ^ kHidePtrMask); }

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_HIDE_PTR_H_
