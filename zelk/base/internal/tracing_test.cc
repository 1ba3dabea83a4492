/*
 * Replaces two of the four tracing hooks with definitions that append to a shared list, then calls
 * all four wrappers. Just the replaced hooks may leave a record, in call order and with their
 * arguments passed through.
 */
#include "zelk/base/internal/tracing.h"

#include <vector>

#include "gtest/gtest.h"

namespace {
struct Event {
  char hook;
  const void* object;
  zelk::base_internal::ObjectKind kind;
};
// Not cleared by the test, whose expected count of 2 relies on no hook having fired earlier in the
// process.
std::vector<Event> events;
}  // namespace

// The program's definitions replace the library's weak do-nothing hooks.
extern "C" void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceWait)(
    const void* object, zelk::base_internal::ObjectKind kind) {
  events.push_back({'W', object, kind});
}
extern "C" void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceSignal)(
    const void* object, zelk::base_internal::ObjectKind kind) {
  events.push_back({'S', object, kind});
}

namespace {

using zelk::base_internal::ObjectKind;

TEST(Tracing, ReplacedHooksAreCalledAndTheOthersDoNothing) {
  static_assert(static_cast<int>(ObjectKind::kBlockingCounter) == 1, "");
  static_assert(static_cast<int>(ObjectKind::kNotification) == 2, "");
  int object = 0;
  zelk::base_internal::TraceWait(&object, ObjectKind::kNotification);
  zelk::base_internal::TraceContinue(&object, ObjectKind::kNotification);
  zelk::base_internal::TraceSignal(&object, ObjectKind::kBlockingCounter);
  zelk::base_internal::TraceObserved(&object, ObjectKind::kBlockingCounter);
  // Fatal on mismatch, because the checks after it index elements 0 and 1.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].hook, 'W');
  EXPECT_EQ(events[0].object, &object);
  EXPECT_EQ(events[0].kind, ObjectKind::kNotification);
  EXPECT_EQ(events[1].hook, 'S');
  EXPECT_EQ(events[1].kind, ObjectKind::kBlockingCounter);
}

}  // namespace
