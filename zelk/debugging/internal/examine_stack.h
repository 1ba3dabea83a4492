// Formatting captured stacks for crash reports and fatal log messages.
//
//   void Write(const char* text, void* arg) { ... }   // one line per call
//   debugging_internal::DumpStackTrace(0, 32, /*symbolize=*/true, Write, arg);
//
// Each frame becomes one line: "    @ " and the address right-aligned in a
// field of 2 + 2 * sizeof(void*) characters, with the frame size and the
// symbol when known:
//
//   PC: @         0x4005d6  (unknown)  main
//       @         0x4005d6        112  main
//       @ ... and at least 3 more frames
//
// Everything here is async-signal-safe: lines are formatted into fixed
// buffers on the stack, and only a capture of more than 64 frames maps
// memory (with mmap).

#ifndef ZELK_DEBUGGING_INTERNAL_EXAMINE_STACK_H_
#define ZELK_DEBUGGING_INTERNAL_EXAMINE_STACK_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

// Receives each line with its newline, and arg.
using OutputWriter = void(const char* text, void* arg);

// Called after DumpStackTrace's lines with the frames it captured (to print
// a link to a symbolization service, say).
using SymbolizeUrlEmitter = void (*)(void* const stack[], int depth, OutputWriter* writer,
                                     void* writer_arg);

// The hook stays until the next registration; null removes it.
void RegisterDebugStackTraceHook(SymbolizeUrlEmitter hook);
SymbolizeUrlEmitter GetDebugStackTraceHook();

// The program counter saved in a signal handler's ucontext, or null for a
// null context (or a machine this build does not know).
void* GetProgramCounter(void* const ucontext);

// Captures up to max_num_frames frames of the calling thread, skipping
// skip_count frames besides its own, writes one line per frame, and then
// calls the debug stack-trace hook.  (The first parameter is a skip count;
// its name is historical.)
void DumpStackTrace(int min_dropped_frames, int max_num_frames, bool symbolize,
                    OutputWriter* writer, void* writer_arg);

// Writes a "PC: " line for pc (when not null), one line per frame of stack
// with its size from frame_sizes (a size <= 0 prints "(unknown)"), and a
// last line counting min_dropped_frames when it is positive.
void DumpPCAndFrameSizesAndStackTrace(void* const pc, void* const stack[], int frame_sizes[],
                                      int depth, int min_dropped_frames, bool symbolize,
                                      OutputWriter* writer, void* writer_arg);

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_INTERNAL_EXAMINE_STACK_H_
