// The capture front end.  Every public capture is one frame that hands its
// arguments, with the skip count raised by one for that frame, to the
// installed unwinder or to the built-in one.  The unwinder pointer is set
// with release and read with acquire, so an unwinder that reads data its
// installer prepared sees it.

#include "zelk/debugging/stacktrace.h"

#include <atomic>
#include <climits>

#include "zelk/base/attributes.h"
#include "zelk/debugging/internal/block_tail_call.h"

ZELK_NAMESPACE_BEGIN
namespace {

std::atomic<StackUnwinder> custom_unwinder{nullptr};

// Inlined into each capture, so that the capture's own frame is the one
// skipped here.
ZELK_ATTRIBUTE_ALWAYS_INLINE inline int Unwind(void** result, uintptr_t* frames, int* sizes,
                                               int max_depth, int skip_count, const void* uc,
                                               int* min_dropped_frames) {
  const int skip = skip_count < INT_MAX ? skip_count + 1 : INT_MAX;
  StackUnwinder unwinder = custom_unwinder.load(std::memory_order_acquire);
  if (unwinder == nullptr) {
    return DefaultStackUnwinder(result, sizes, max_depth, skip, uc, min_dropped_frames);
  }
  const int depth = unwinder(result, sizes, max_depth, skip, uc, min_dropped_frames);
  // An installed unwinder reports no frame pointers.
  if (frames != nullptr) {
    const int written = depth < max_depth ? depth : max_depth;
    for (int i = 0; i < written; ++i) frames[i] = 0;
  }
  return depth;
}

}  // namespace

ZELK_ATTRIBUTE_NOINLINE int GetStackTrace(void** result, int max_depth, int skip_count) {
  const int depth = Unwind(result, nullptr, nullptr, max_depth, skip_count, nullptr, nullptr);
  ZELK_INTERNAL_BLOCK_TAIL_CALL();
  return depth;
}

ZELK_ATTRIBUTE_NOINLINE int GetStackTraceWithContext(void** result, int max_depth, int skip_count,
                                                     const void* uc, int* min_dropped_frames) {
  const int depth = Unwind(result, nullptr, nullptr, max_depth, skip_count, uc, min_dropped_frames);
  ZELK_INTERNAL_BLOCK_TAIL_CALL();
  return depth;
}

ZELK_ATTRIBUTE_NOINLINE int GetStackFrames(void** result, int* sizes, int max_depth,
                                           int skip_count) {
  const int depth = Unwind(result, nullptr, sizes, max_depth, skip_count, nullptr, nullptr);
  ZELK_INTERNAL_BLOCK_TAIL_CALL();
  return depth;
}

ZELK_ATTRIBUTE_NOINLINE int GetStackFramesWithContext(void** result, int* sizes, int max_depth,
                                                      int skip_count, const void* uc,
                                                      int* min_dropped_frames) {
  const int depth = Unwind(result, nullptr, sizes, max_depth, skip_count, uc, min_dropped_frames);
  ZELK_INTERNAL_BLOCK_TAIL_CALL();
  return depth;
}

namespace internal_stacktrace {

ZELK_ATTRIBUTE_NOINLINE int GetStackFrames(void** result, uintptr_t* frames, int* sizes,
                                           int max_depth, int skip_count) {
  const int depth = Unwind(result, frames, sizes, max_depth, skip_count, nullptr, nullptr);
  ZELK_INTERNAL_BLOCK_TAIL_CALL();
  return depth;
}

ZELK_ATTRIBUTE_NOINLINE int GetStackFramesWithContext(void** result, uintptr_t* frames, int* sizes,
                                                      int max_depth, int skip_count, const void* uc,
                                                      int* min_dropped_frames) {
  const int depth = Unwind(result, frames, sizes, max_depth, skip_count, uc, min_dropped_frames);
  ZELK_INTERNAL_BLOCK_TAIL_CALL();
  return depth;
}

}  // namespace internal_stacktrace

void SetStackUnwinder(StackUnwinder unwinder) {
  custom_unwinder.store(unwinder, std::memory_order_release);
}

int DefaultStackUnwinder(void** /*pcs*/, int* /*sizes*/, int /*max_depth*/, int /*skip_count*/,
                         const void* /*uc*/, int* min_dropped_frames) {
  // No unwinder is built for this target.
  if (min_dropped_frames != nullptr) *min_dropped_frames = 0;
  return 0;
}

namespace debugging_internal {

bool StackTraceWorksForTest() { return false; }

}  // namespace debugging_internal

ZELK_NAMESPACE_END
