// The futex operations the waiters need, as direct system calls.  Each
// returns 0 (or the number woken) on success and -errno on failure, and
// leaves errno as it was.
//
//   FutexWaitRelative(&word, 0, &ts);   // sleep while word == 0, ts relative
//   FutexWake(&word, 1);

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_FUTEX_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_FUTEX_H_

#include <time.h>

#include <atomic>
#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

// Sleeps while *word == expected, at most until the absolute real-time
// deadline *abs (null: no deadline).
int FutexWaitAbsoluteRealtime(std::atomic<int32_t>* word, int32_t expected, const timespec* abs);
// Sleeps while *word == expected, at most for the relative time *rel.
int FutexWaitRelative(std::atomic<int32_t>* word, int32_t expected, const timespec* rel);
// Wakes up to count sleepers on word.
int FutexWake(std::atomic<int32_t>* word, int32_t count);

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_FUTEX_H_
