// The waiter the per-thread semaphore uses.  ZELK_FORCE_WAITER_MODE selects
// one at build time (-DZELK_FORCE_WAITER_MODE=...); the default is the futex.
//
//   Waiter* w = Waiter::GetWaiter(identity);
//   w->Post();

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_WAITER_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_WAITER_H_

#include "zelk/base/config.h"
#include "zelk/synchronization/internal/futex_waiter.h"
#include "zelk/synchronization/internal/pthread_waiter.h"
#include "zelk/synchronization/internal/sem_waiter.h"
#include "zelk/synchronization/internal/stdcpp_waiter.h"

#define ZELK_WAITER_MODE_FUTEX 0
#define ZELK_WAITER_MODE_SEM 1
#define ZELK_WAITER_MODE_CONDVAR 2
#define ZELK_WAITER_MODE_STDCPP 3

#ifndef ZELK_FORCE_WAITER_MODE
#define ZELK_FORCE_WAITER_MODE ZELK_WAITER_MODE_FUTEX
#endif

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

#if ZELK_FORCE_WAITER_MODE == ZELK_WAITER_MODE_FUTEX
using Waiter = FutexWaiter;
#elif ZELK_FORCE_WAITER_MODE == ZELK_WAITER_MODE_SEM
using Waiter = SemWaiter;
#elif ZELK_FORCE_WAITER_MODE == ZELK_WAITER_MODE_CONDVAR
using Waiter = PthreadWaiter;
#elif ZELK_FORCE_WAITER_MODE == ZELK_WAITER_MODE_STDCPP
using Waiter = StdcppWaiter;
#else
#error "unknown ZELK_FORCE_WAITER_MODE"
#endif

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_WAITER_H_
