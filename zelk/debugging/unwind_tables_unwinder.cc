// The walk keeps the previous frame's canonical frame address (CFA: the
// stack pointer just before the call into the frame) so that each reported
// frame's size is its CFA less its callee's.

#include "zelk/debugging/unwind_tables_unwinder.h"

#include <unwind.h>

#include <climits>
#include <cstdint>

#include "zelk/base/attributes.h"

ZELK_NAMESPACE_BEGIN
namespace {

constexpr int kMaxDroppedFramesCounted = 1024;
// Larger distances between frames are stack switches, not frames.
constexpr uintptr_t kMaxFrameSize = uintptr_t{1} << 20;

struct Walk {
  void** pcs;
  int* sizes;
  int max_depth;
  int skip;
  int depth;
  int dropped;
  uintptr_t previous_cfa;
};

_Unwind_Reason_Code Step(_Unwind_Context* context, void* arg) {
  auto* walk = static_cast<Walk*>(arg);
  const uintptr_t pc = _Unwind_GetIP(context);
  if (pc == 0) return _URC_END_OF_STACK;
  const uintptr_t cfa = _Unwind_GetCFA(context);
  const uintptr_t previous_cfa = walk->previous_cfa;
  walk->previous_cfa = cfa;
  if (walk->skip > 0) {
    --walk->skip;
    return _URC_NO_REASON;
  }
  if (walk->depth < walk->max_depth) {
    walk->pcs[walk->depth] = reinterpret_cast<void*>(pc);
    if (walk->sizes != nullptr) {
      const bool plausible = previous_cfa != 0 && cfa > previous_cfa &&
                             cfa - previous_cfa < kMaxFrameSize;
      walk->sizes[walk->depth] =
          plausible ? static_cast<int>(cfa - previous_cfa) : 0;
    }
    ++walk->depth;
    return _URC_NO_REASON;
  }
  if (++walk->dropped >= kMaxDroppedFramesCounted) return _URC_END_OF_STACK;
  return _URC_NO_REASON;
}

}  // namespace

ZELK_ATTRIBUTE_NOINLINE int UnwindTablesStackUnwinder(
    void** pcs, int* sizes, int max_depth, int skip_count,
    const void* /*ucontext*/, int* min_dropped_frames) {
  // The first frame the walk sees is this function's own.
  Walk walk = {pcs,      sizes, max_depth < 0 ? 0 : max_depth,
               skip_count < 0 ? 1 : skip_count < INT_MAX ? skip_count + 1 : INT_MAX,
               0,        0,     0};
  _Unwind_Backtrace(Step, &walk);
  if (min_dropped_frames != nullptr) *min_dropped_frames = walk.dropped;
  __asm__ __volatile__("" : : : "memory");  // keeps this frame
  return walk.depth;
}

ZELK_NAMESPACE_END
