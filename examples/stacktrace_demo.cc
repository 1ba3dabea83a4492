/*
 * Installs its own stack unwinder, captures a trace through two known functions, and checks the
 * result by printing how far each address lies from its function's start. GetStackTrace reaches
 * UnwindTablesUnwinder, which passes a Walk to Step for every frame. The unwinder is process-wide,
 * so it is reset at the end.
 */
#include <unwind.h>

#include <cstdint>
#include <iostream>

#include "demo.h"
#include "zelk/debugging/stacktrace.h"

namespace {

// A program-supplied unwinder on the compiler's unwind tables.
struct Walk {
  void** pcs;
  int* sizes;
  int max_depth;
  int skip;
  int depth;
};

// Called once per frame, innermost first. It uses up skip, then records frames until the arrays
// are full; any result other than _URC_NO_REASON ends the walk.
_Unwind_Reason_Code Step(_Unwind_Context* context, void* arg) {
  auto* walk = static_cast<Walk*>(arg);
  if (walk->skip > 0) {
    --walk->skip;
  } else if (walk->depth < walk->max_depth) {
    walk->pcs[walk->depth] = reinterpret_cast<void*>(_Unwind_GetIP(context));
    if (walk->sizes != nullptr) walk->sizes[walk->depth] = 0;
    ++walk->depth;
  } else {
    return _URC_END_OF_STACK;
  }
  return _URC_NO_REASON;
}

__attribute__((noinline)) int UnwindTablesUnwinder(void** pcs, int* sizes, int max_depth,
                                                   int skip_count, const void*, int*) {
  // The extra 1 drops this function's own frame, which is why it must not be inlined. A skip_count
  // of 2 passes over three frames.
  Walk walk = {pcs, sizes, max_depth, skip_count + 1, 0};
  _Unwind_Backtrace(Step, &walk);
  return walk.depth;
}

__attribute__((noinline)) int Leaf(void** pcs, int max_depth) {
  const int depth = zelk::GetStackTrace(pcs, max_depth, 0);
  // Leaves work after the call, so the compiler cannot turn it into a tail call and lose this
  // frame from the trace.
  __asm__ __volatile__("" : : : "memory");
  return depth;
}

__attribute__((noinline)) int Caller(void** pcs, int max_depth) {
  const int depth = Leaf(pcs, max_depth);
  __asm__ __volatile__("" : : : "memory");
  return depth;
}

}  // namespace

ZELK_DEMO(stacktrace, "Stack traces: capture through a replaceable unwinder") {
  void* pcs[8];
  std::cout << "built-in unwinder: " << zelk::GetStackTrace(pcs, 8, 0) << " frames\n";
  zelk::SetStackUnwinder(UnwindTablesUnwinder);
  const int depth = Caller(pcs, 8);
  std::cout << "with an unwinder on _Unwind_Backtrace, from Leaf() called by Caller(): " << depth
            << " frames\n";
  const auto offset = [](void* pc, int (*fn)(void**, int)) {
    return reinterpret_cast<intptr_t>(pc) - reinterpret_cast<intptr_t>(fn);
  };
  std::cout << "  frame 0 is Leaf+" << offset(pcs[0], Leaf) << ", frame 1 is Caller+"
            << offset(pcs[1], Caller) << "\n";
  zelk::SetStackUnwinder(nullptr);
}
