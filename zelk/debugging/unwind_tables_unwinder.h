// An unwinder on the compiler's unwind tables, for programs that want stack
// traces with frames.  The library's built-in unwinder finds none on its
// target; install this one instead:
//
//   zelk::SetStackUnwinder(zelk::UnwindTablesStackUnwinder);
//   void* pcs[32];
//   int depth = zelk::GetStackTrace(pcs, 32, 0);   // now > 0
//
// It walks the calling thread's stack with the C++ runtime's
// _Unwind_Backtrace and reports each frame's size from the distance between
// consecutive canonical frame addresses (0 where that is not a plausible
// size, as across a signal frame).  A signal context is not needed: inside a
// signal handler the walk passes through the kernel's signal frame into the
// interrupted code, so a trace taken there shows the handler's own frames
// first.  *min_dropped_frames receives the number of frames past max_depth
// (counted up to 1024).
//
// The walk allocates nothing, but the runtime consults the loader's list of
// loaded objects under the loader's lock: a signal that arrives while its
// thread is loading a library can deadlock in it.

#ifndef ZELK_DEBUGGING_UNWIND_TABLES_UNWINDER_H_
#define ZELK_DEBUGGING_UNWIND_TABLES_UNWINDER_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

// A StackUnwinder (see zelk/debugging/stacktrace.h).
int UnwindTablesStackUnwinder(void** pcs, int* sizes, int max_depth, int skip_count,
                              const void* ucontext, int* min_dropped_frames);

ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_UNWIND_TABLES_UNWINDER_H_
