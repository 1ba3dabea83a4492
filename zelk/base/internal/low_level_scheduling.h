// SchedulingGuard: lets lock code ask that the calling thread not be
// rescheduled cooperatively while it holds a lock.  This build has no
// cooperative scheduler, so rescheduling can never be disabled: disabling
// reports false and the scoped enabler keeps a depth that stays 0.
//
//   bool disabled = SchedulingGuard::DisableRescheduling();
//   ...
//   SchedulingGuard::EnableRescheduling(disabled);

#ifndef ZELK_BASE_INTERNAL_LOW_LEVEL_SCHEDULING_H_
#define ZELK_BASE_INTERNAL_LOW_LEVEL_SCHEDULING_H_

#include "zelk/base/config.h"
#include "zelk/base/internal/raw_logging.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

class SchedulingGuard {
 public:
  SchedulingGuard() = delete;

  // Whether the calling thread may be rescheduled (always, here).
  static bool ReschedulingIsAllowed() { return true; }

  // Returns whether rescheduling was disabled (never here); pass the result
  // to EnableRescheduling().
  static bool DisableRescheduling() { return false; }
  static void EnableRescheduling(bool /*disable_result*/) {}

  // Re-allows rescheduling inside a region that disabled it, for as long as
  // the object lives.
  class ScopedEnable {
   public:
    ScopedEnable() = default;
    ScopedEnable(const ScopedEnable&) = delete;
    ScopedEnable& operator=(const ScopedEnable&) = delete;
    // Inline on purpose: the check's raw log belongs to the caller's library.
    ~ScopedEnable() { ZELK_RAW_CHECK(scheduling_disabled_depth_ == 0, "disable unused warning"); }

   private:
    int scheduling_disabled_depth_ = 0;
  };
};

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_LOW_LEVEL_SCHEDULING_H_
