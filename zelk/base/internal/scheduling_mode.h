// SchedulingMode: whether a thread that waits for a low-level lock may be
// descheduled cooperatively (by a user-level scheduler) as well as by the
// kernel.  The mode is handed to the sleep routine; the futex sleep ignores
// it, a replacement of the delay function may honour it.

#ifndef ZELK_BASE_INTERNAL_SCHEDULING_MODE_H_
#define ZELK_BASE_INTERNAL_SCHEDULING_MODE_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

enum SchedulingMode : int {
  kScheduleKernelOnly = 0,            // allocator, spin count, system info
  kScheduleCooperativeAndKernel = 1,  // everything else
};

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_SCHEDULING_MODE_H_
