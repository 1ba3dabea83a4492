// Frame sizes come from one mark per frame.  Where the runtime reports the
// canonical frame address (CFA: the stack pointer just before the call into
// the frame, the frame's top), a frame's size is its CFA less its callee's.
// ARM's unwinder has no CFA (it returns one value for every frame); there
// the mark is the frame's stack pointer, its bottom, and a frame's size is
// known one step later: its caller's mark less its own.

#include "zelk/debugging/unwind_tables_unwinder.h"

#include <unwind.h>

#include <climits>
#include <cstdint>

#include "zelk/base/attributes.h"
#include "zelk/debugging/internal/block_tail_call.h"

ZELK_NAMESPACE_BEGIN
namespace {

constexpr int kMaxDroppedFramesCounted = 1024;
// Larger distances between frames are stack switches, not frames.
constexpr uintptr_t kMaxFrameSize = uintptr_t{1} << 20;

#if defined(__arm__)
constexpr bool kMarkIsFrameBottom = true;
uintptr_t FrameMark(_Unwind_Context* context) {
  return _Unwind_GetGR(context, 13);  // sp
}
#else
constexpr bool kMarkIsFrameBottom = false;
uintptr_t FrameMark(_Unwind_Context* context) { return _Unwind_GetCFA(context); }
#endif

// The distance from the lower mark to the higher one, or 0 when it is not
// a plausible frame size.
int FrameSize(uintptr_t lower, uintptr_t higher) {
  const bool plausible = lower != 0 && higher > lower && higher - lower < kMaxFrameSize;
  return plausible ? static_cast<int>(higher - lower) : 0;
}

struct Walk {
  void** pcs;
  int* sizes;
  int max_depth;
  int skip;
  int depth;
  int dropped;
  uintptr_t previous_mark;
  int size_pending;  // frame whose size the next mark gives, or -1
};

_Unwind_Reason_Code Step(_Unwind_Context* context, void* arg) {
  auto* walk = static_cast<Walk*>(arg);
  const uintptr_t pc = _Unwind_GetIP(context);
  if (pc == 0) return _URC_END_OF_STACK;
  const uintptr_t mark = FrameMark(context);
  const uintptr_t previous_mark = walk->previous_mark;
  walk->previous_mark = mark;
  if (walk->size_pending >= 0) {
    walk->sizes[walk->size_pending] = FrameSize(previous_mark, mark);
    walk->size_pending = -1;
  }
  if (walk->skip > 0) {
    --walk->skip;
    return _URC_NO_REASON;
  }
  if (walk->depth < walk->max_depth) {
    walk->pcs[walk->depth] = reinterpret_cast<void*>(pc);
    if (walk->sizes != nullptr) {
      if (kMarkIsFrameBottom) {
        walk->sizes[walk->depth] = 0;
        walk->size_pending = walk->depth;
      } else {
        walk->sizes[walk->depth] = FrameSize(previous_mark, mark);
      }
    }
    ++walk->depth;
    return _URC_NO_REASON;
  }
  if (++walk->dropped >= kMaxDroppedFramesCounted) return _URC_END_OF_STACK;
  return _URC_NO_REASON;
}

}  // namespace

ZELK_ATTRIBUTE_NOINLINE int UnwindTablesStackUnwinder(void** pcs, int* sizes, int max_depth,
                                                      int skip_count, const void* /*ucontext*/,
                                                      int* min_dropped_frames) {
  // The first frame the walk sees is this function's own.
  Walk walk;
  walk.pcs = pcs;
  walk.sizes = sizes;
  walk.max_depth = max_depth < 0 ? 0 : max_depth;
  walk.skip = skip_count < 0 ? 1 : skip_count < INT_MAX ? skip_count + 1 : INT_MAX;
  walk.depth = 0;
  walk.dropped = 0;
  walk.previous_mark = 0;
  walk.size_pending = -1;
  _Unwind_Backtrace(Step, &walk);
  if (min_dropped_frames != nullptr) *min_dropped_frames = walk.dropped;
  ZELK_INTERNAL_BLOCK_TAIL_CALL();  // keeps this frame
  return walk.depth;
}

ZELK_NAMESPACE_END
