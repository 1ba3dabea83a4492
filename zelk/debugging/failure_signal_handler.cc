// The failure signal handler.
//
//   failure_signal_data[]   one entry per handled signal, in report order:
//                           signo, name, the action saved at installation
//   fsh_options             the options of the last installation
//   failed_tid              the thread reporting a failure, 0 before any;
//                           never reset, so a report happens once
//
// The handler runs with SA_NODEFER and an empty mask: the SIGABRT of the
// alarm path, and a fault inside the report itself, arrive while it runs.
// The report goes through fixed buffers and raw writes only.  The saved
// action is never this handler: a second installation keeps the one saved
// by the first, or re-raising would call this handler again forever.

#include "zelk/debugging/failure_signal_handler.h"

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "zelk/base/attributes.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/internal/sysinfo.h"
#include "zelk/debugging/internal/block_tail_call.h"
#include "zelk/debugging/internal/examine_stack.h"
#include "zelk/debugging/internal/signal_safe_line.h"
#include "zelk/debugging/stacktrace.h"

#ifndef PR_SET_VMA
#define PR_SET_VMA 0x53564d41
#endif
#ifndef PR_SET_VMA_ANON_NAME
#define PR_SET_VMA_ANON_NAME 0
#endif

ZELK_NAMESPACE_BEGIN
namespace {

using debugging_internal::OutputWriter;
using debugging_internal::SignalSafeLine;

ZELK_CONST_INIT FailureSignalHandlerOptions fsh_options;

struct FailureSignalData {
  const int signo;
  const char* const as_string;
  struct sigaction previous_action;
};

FailureSignalData failure_signal_data[] = {
    {SIGSEGV, "SIGSEGV", {}}, {SIGILL, "SIGILL", {}},   {SIGFPE, "SIGFPE", {}},
    {SIGABRT, "SIGABRT", {}}, {SIGTERM, "SIGTERM", {}}, {SIGBUS, "SIGBUS", {}},
    {SIGTRAP, "SIGTRAP", {}},
};

std::atomic<pid_t> failed_tid{0};

void ZelkFailureSignalHandler(int signo, siginfo_t*, void* ucontext);

void SetSignalAction(int signo, void (*handler)(int)) {
  struct sigaction act;
  std::memset(&act, 0, sizeof(act));
  sigemptyset(&act.sa_mask);
  act.sa_handler = handler;
  sigaction(signo, &act, nullptr);
}

void RaiseToDefaultHandler(int signo) {
  SetSignalAction(signo, SIG_DFL);
  raise(signo);
}

void RaiseToPreviousHandler(int signo) {
  for (const FailureSignalData& data : failure_signal_data) {
    if (data.signo == signo) {
      sigaction(signo, &data.previous_action, nullptr);
      raise(signo);
      return;
    }
  }
  RaiseToDefaultHandler(signo);
}

void ImmediateAbortSignalHandler(int) { RaiseToDefaultHandler(SIGABRT); }

void SetUpAlternateStack() {
  const size_t page_mask = static_cast<size_t>(sysconf(_SC_PAGESIZE)) - 1;
  const size_t stack_size =
      (std::max<size_t>(static_cast<size_t>(SIGSTKSZ), 65536) + page_mask) & ~page_mask;
  void* stack = mmap(nullptr, stack_size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    ZELK_RAW_LOG(FATAL, "mmap() for alternate signal stack failed");
  }
  stack_t sigstk;
  std::memset(&sigstk, 0, sizeof(sigstk));
  sigstk.ss_sp = stack;
  sigstk.ss_size = stack_size;
  sigstk.ss_flags = 0;
  if (sigaltstack(&sigstk, nullptr) != 0) {
    ZELK_RAW_LOG(FATAL, "sigaltstack() failed with errno=%d", errno);
  }
  // Names the mapping in /proc/<pid>/maps where the kernel supports it.
  prctl(PR_SET_VMA, PR_SET_VMA_ANON_NAME, stack, stack_size, "zelk-signalstack");
}

void InstallOneFailureHandler(FailureSignalData* data) {
  struct sigaction act;
  std::memset(&act, 0, sizeof(act));
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_SIGINFO | SA_NODEFER;
  if (fsh_options.use_alternate_stack) {
    static const bool alternate_stack_ready = [] {
      SetUpAlternateStack();
      return true;
    }();
    (void)alternate_stack_ready;
    act.sa_flags |= SA_ONSTACK;
  }
  act.sa_sigaction = &ZelkFailureSignalHandler;
  struct sigaction previous;
  if (sigaction(data->signo, &act, &previous) != 0) {
    ZELK_RAW_LOG(FATAL, "Check %s failed: %s",
                 "sigaction(data->signo, &act, &data->previous_action) == 0", "sigaction() failed");
  }
  const bool previous_is_ours =
      (previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction == &ZelkFailureSignalHandler;
  if (!previous_is_ours) data->previous_action = previous;
}

void WriteToStderr(const char* text, void*) {
  raw_log_internal::AsyncSignalSafeWriteError(text, std::strlen(text));
}

void WriteToWriterFn(const char* text, void* arg) {
  reinterpret_cast<void (*)(const char*)>(arg)(text);
}

void WriteSignalMessage(int signo, int cpu, OutputWriter* writer, void* writer_arg) {
  char on_cpu_buf[32];
  SignalSafeLine on_cpu(on_cpu_buf, sizeof(on_cpu_buf));
  if (cpu != -1) on_cpu.Append(" on cpu ").AppendInt(cpu);
  char buf[96];
  SignalSafeLine line(buf, sizeof(buf));
  const char* name = debugging_internal::FailureSignalToString(signo);
  if (*name != '\0') {
    line.Append("*** ").Append(name);
  } else {
    line.Append("*** Signal ").AppendInt(signo);
  }
  line.Append(" received at time=")
      .AppendInt(static_cast<long>(time(nullptr)))
      .Append(on_cpu.c_str())
      .Append(" ***\n");
  writer(line.c_str(), writer_arg);
}

// Not inlined: the capture skips this function's frame.
ZELK_ATTRIBUTE_NOINLINE void WriteStackTrace(void* ucontext, bool symbolize, OutputWriter* writer,
                                             void* writer_arg) {
  constexpr int kNumStackFrames = 32;
  void* stack[kNumStackFrames];
  int frame_sizes[kNumStackFrames];
  int min_dropped_frames = 0;
  int depth = GetStackFramesWithContext(stack, frame_sizes, kNumStackFrames, 1, ucontext,
                                        &min_dropped_frames);
  depth = std::min(std::max(depth, 0), kNumStackFrames);
  debugging_internal::DumpPCAndFrameSizesAndStackTrace(
      debugging_internal::GetProgramCounter(ucontext), stack, frame_sizes, depth,
      min_dropped_frames, symbolize, writer, writer_arg);
  ZELK_INTERNAL_BLOCK_TAIL_CALL();
}

void WriteFailureInfo(int signo, void* ucontext, int cpu, OutputWriter* writer, void* writer_arg) {
  WriteSignalMessage(signo, cpu, writer, writer_arg);
  WriteStackTrace(ucontext, fsh_options.symbolize_stacktrace, writer, writer_arg);
}

// nanosleep, not the library's sleep: that may be replaced by code that is
// not async-signal-safe.
void SleepForSeconds(int seconds) {
  struct timespec remaining = {seconds, 0};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void ZelkFailureSignalHandler(int signo, siginfo_t*, void* ucontext) {
  const pid_t this_tid = base_internal::GetTID();
  pid_t previous_failed_tid = 0;
  if (!failed_tid.compare_exchange_strong(previous_failed_tid, this_tid, std::memory_order_acq_rel,
                                          std::memory_order_relaxed)) {
    ZELK_RAW_LOG(ERROR, "Signal %d raised at PC=%p while already in ZelkFailureSignalHandler()",
                 signo, debugging_internal::GetProgramCounter(ucontext));
    if (previous_failed_tid != this_tid) {
      // Another thread is reporting: let it finish, then die.
      SleepForSeconds(3);
      RaiseToDefaultHandler(signo);
      return;
    }
    // A failure inside this thread's own report: report it too.
  }

  const int cpu = sched_getcpu();

  if (fsh_options.alarm_on_failure_secs > 0) {
    alarm(0);
    SetSignalAction(SIGALRM, ImmediateAbortSignalHandler);
    alarm(static_cast<unsigned>(fsh_options.alarm_on_failure_secs));
  }

  WriteFailureInfo(signo, ucontext, cpu, WriteToStderr, nullptr);

  if (fsh_options.writerfn != nullptr) {
    WriteFailureInfo(signo, ucontext, cpu, WriteToWriterFn,
                     reinterpret_cast<void*>(fsh_options.writerfn));
    fsh_options.writerfn(nullptr);
  }

  if (fsh_options.call_previous_handler) {
    RaiseToPreviousHandler(signo);
  } else {
    RaiseToDefaultHandler(signo);
  }
}

}  // namespace

void InstallFailureSignalHandler(const FailureSignalHandlerOptions& options) {
  fsh_options = options;
  for (FailureSignalData& data : failure_signal_data) {
    InstallOneFailureHandler(&data);
  }
}

namespace debugging_internal {

const char* FailureSignalToString(int signo) {
  for (const FailureSignalData& data : failure_signal_data) {
    if (data.signo == signo) return data.as_string;
  }
  return "";
}

}  // namespace debugging_internal
ZELK_NAMESPACE_END
