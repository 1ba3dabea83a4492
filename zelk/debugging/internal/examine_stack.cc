// The dump formats.  Every line is built in a buffer on the stack: 1024
// bytes for lines that carry a symbol, 100 for the others, cut as snprintf
// would cut them.  Symbols of return addresses are looked up at the address
// less one, which lies inside the call instruction and so inside the
// caller even when the call is the last instruction of a function.

#include "zelk/debugging/internal/examine_stack.h"

#include <sys/mman.h>
#include <ucontext.h>

#include <atomic>

#include "zelk/base/attributes.h"
#include "zelk/debugging/internal/signal_safe_line.h"
#include "zelk/debugging/stacktrace.h"
#include "zelk/debugging/symbolize.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {
namespace {

constexpr int kDefaultDumpStackFramesLimit = 64;
constexpr int kPointerWidth = 2 + 2 * static_cast<int>(sizeof(void*));
constexpr size_t kSymbolizedLineSize = 1024;
constexpr size_t kPlainLineSize = 100;

std::atomic<SymbolizeUrlEmitter> debug_stack_trace_hook{nullptr};

// The symbol of pc into buf, or "(unknown)".
const char* SymbolOf(const void* pc, char* buf, int size) {
  return Symbolize(pc, buf, size) ? buf : "(unknown)";
}

const void* Before(const void* pc) { return reinterpret_cast<const char*>(pc) - 1; }

// One frame line: prefix, "@ ", the address, then the frame size (or
// "(unknown)" when size_column is set and the size is not positive, or
// nothing when size_column is false), then the symbol when given.
void WriteFrame(OutputWriter* writer, void* writer_arg, const char* prefix, const void* pc,
                bool size_column, int frame_size, const char* symbol) {
  char buf[kSymbolizedLineSize];
  SignalSafeLine line(buf, symbol != nullptr ? kSymbolizedLineSize : kPlainLineSize);
  line.Append(prefix).Append("@ ").AppendPointer(pc, kPointerWidth);
  if (size_column) {
    line.Append("  ");
    if (frame_size > 0) {
      line.AppendInt(frame_size, 9);
    } else {
      line.Append("(unknown)");
    }
  }
  if (symbol != nullptr) line.Append("  ").Append(symbol);
  line.Append("\n");
  writer(line.c_str(), writer_arg);
}

}  // namespace

void RegisterDebugStackTraceHook(SymbolizeUrlEmitter hook) {
  debug_stack_trace_hook.store(hook, std::memory_order_release);
}

SymbolizeUrlEmitter GetDebugStackTraceHook() {
  return debug_stack_trace_hook.load(std::memory_order_acquire);
}

void* GetProgramCounter(void* const ucontext) {
  if (ucontext == nullptr) return nullptr;
  const auto* context = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
  return reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_EIP]);
#elif defined(__arm__)
  return reinterpret_cast<void*>(context->uc_mcontext.arm_pc);
#elif defined(__aarch64__)
  return reinterpret_cast<void*>(context->uc_mcontext.pc);
#else
  (void)context;
  return nullptr;
#endif
}

ZELK_ATTRIBUTE_NOINLINE void DumpStackTrace(int min_dropped_frames, int max_num_frames,
                                            bool symbolize, OutputWriter* writer,
                                            void* writer_arg) {
  void* stack_buf[kDefaultDumpStackFramesLimit];
  void** stack = stack_buf;
  int capacity = max_num_frames < 0 ? 0 : max_num_frames;
  size_t mapped_bytes = 0;
  if (capacity > kDefaultDumpStackFramesLimit) {
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(void*);
    void* region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
    if (region != MAP_FAILED) {
      stack = static_cast<void**>(region);
      mapped_bytes = bytes;
    } else {
      capacity = kDefaultDumpStackFramesLimit;
    }
  }
  int depth = GetStackTrace(stack, capacity, min_dropped_frames + 1);
  // An installed unwinder may report more frames than it could store.
  if (depth > capacity) depth = capacity;
  if (depth < 0) depth = 0;
  for (int i = 0; i < depth; ++i) {
    if (symbolize) {
      char symbol[kSymbolizedLineSize];
      const char* name = Symbolize(Before(stack[i]), symbol, sizeof(symbol))
                             ? symbol
                             : SymbolOf(stack[i], symbol, sizeof(symbol));
      WriteFrame(writer, writer_arg, "    ", stack[i], false, 0, name);
    } else {
      WriteFrame(writer, writer_arg, "    ", stack[i], false, 0, nullptr);
    }
  }
  if (SymbolizeUrlEmitter hook = GetDebugStackTraceHook()) {
    hook(stack, depth, writer, writer_arg);
  }
  if (mapped_bytes != 0) munmap(stack, mapped_bytes);
}

void DumpPCAndFrameSizesAndStackTrace(void* const pc, void* const stack[], int frame_sizes[],
                                      int depth, int min_dropped_frames, bool symbolize,
                                      OutputWriter* writer, void* writer_arg) {
  char symbol[kSymbolizedLineSize];
  if (pc != nullptr) {
    WriteFrame(writer, writer_arg, "PC: ", pc, true, 0,
               symbolize ? SymbolOf(pc, symbol, sizeof(symbol)) : nullptr);
  }
  for (int i = 0; i < depth; ++i) {
    WriteFrame(writer, writer_arg, "    ", stack[i], true,
               frame_sizes != nullptr ? frame_sizes[i] : 0,
               symbolize ? SymbolOf(Before(stack[i]), symbol, sizeof(symbol)) : nullptr);
  }
  if (min_dropped_frames > 0) {
    char buf[kPlainLineSize];
    SignalSafeLine line(buf, sizeof(buf));
    line.Append("    @ ... and at least ").AppendInt(min_dropped_frames).Append(" more frames\n");
    writer(line.c_str(), writer_arg);
  }
}

}  // namespace debugging_internal
ZELK_NAMESPACE_END
