// Stack-trace capture: the return addresses of the calling thread's frames.
//
//   void* pcs[32];
//   int depth = zelk::GetStackTrace(pcs, 32, /*skip_count=*/0);
//   for (int i = 0; i < depth; ++i) ... pcs[i] ...
//
// Capture goes through an unwinder.  This build has no built-in one: until
// a program installs its own with SetStackUnwinder(), every capture returns
// 0 frames.  An installed unwinder is called with the caller's arguments and
// a skip count one higher, which also skips the capture function's own
// frame; what it returns is returned unchanged.  For frames on Linux,
// install the unwinder on the unwind tables
// (zelk/debugging/unwind_tables_unwinder.h):
//
//   zelk::SetStackUnwinder(zelk::UnwindTablesStackUnwinder);
//
// or one of your own:
//
//   int MyUnwinder(void** pcs, int* sizes, int max_depth, int skip_count,
//                  const void* ucontext, int* min_dropped_frames);
//   zelk::SetStackUnwinder(MyUnwinder);
//
// All of this is async-signal-safe: no locks, no heap.

#ifndef ZELK_DEBUGGING_STACKTRACE_H_
#define ZELK_DEBUGGING_STACKTRACE_H_

#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

// Each capture writes at most max_depth entries to result and returns how
// many it wrote.  skip_count frames are skipped besides the capture function
// itself.  sizes (when given) receives each frame's size in bytes, 0 where
// unknown.  ucontext, when not null, is the signal context to unwind from.
// min_dropped_frames (when not null) receives a lower bound on the frames
// beyond max_depth that were not written.

int GetStackTrace(void** result, int max_depth, int skip_count);
int GetStackTraceWithContext(void** result, int max_depth, int skip_count, const void* uc,
                             int* min_dropped_frames);
int GetStackFrames(void** result, int* sizes, int max_depth, int skip_count);
int GetStackFramesWithContext(void** result, int* sizes, int max_depth, int skip_count,
                              const void* uc, int* min_dropped_frames);

// An unwinder fills pcs (and sizes, when not null) like the functions above.
using StackUnwinder = int (*)(void** pcs, int* sizes, int max_depth, int skip_count, const void* uc,
                              int* min_dropped_frames);

// Installs unwinder for every later capture in the process; null restores
// the built-in one.
void SetStackUnwinder(StackUnwinder unwinder);

// The built-in unwinder, for an installed one that wants to delegate.  In
// this build it finds no frames: it returns 0 and sets *min_dropped_frames
// to 0.
int DefaultStackUnwinder(void** pcs, int* sizes, int max_depth, int skip_count, const void* uc,
                         int* min_dropped_frames);

namespace internal_stacktrace {

// GetStackFrames with frames[i] receiving each frame's frame pointer, 0
// where unknown (an installed unwinder reports none, so they are zeroed).
int GetStackFrames(void** result, uintptr_t* frames, int* sizes, int max_depth, int skip_count);
int GetStackFramesWithContext(void** result, uintptr_t* frames, int* sizes, int max_depth,
                              int skip_count, const void* uc, int* min_dropped_frames);

}  // namespace internal_stacktrace

namespace debugging_internal {

// Whether captures find real frames without an installed unwinder, for tests
// that need them: false in this build.
bool StackTraceWorksForTest();

}  // namespace debugging_internal

ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_STACKTRACE_H_
