#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "demo.h"
#include "zelk/debugging/failure_signal_handler.h"
#include "zelk/debugging/internal/demangle.h"
#include "zelk/debugging/internal/examine_stack.h"
#include "zelk/debugging/internal/vdso_support.h"
#include "zelk/debugging/stacktrace.h"
#include "zelk/debugging/unwind_tables_unwinder.h"

namespace {

// Adds the dynamic symbol of each frame, demangled, where the loader knows
// one (functions of shared libraries; the program's own are not exported).
void WriteWithName(const char* line, void*) {
  std::string text(line);
  void* pc = nullptr;
  if (std::sscanf(line, " @ %p", &pc) == 1 && pc != nullptr) {
    Dl_info info;
    if (dladdr(static_cast<char*>(pc) - 1, &info) != 0 && info.dli_sname != nullptr) {
      char demangled[256];
      const char* name =
          zelk::debugging_internal::Demangle(info.dli_sname, demangled, sizeof(demangled))
              ? demangled
              : info.dli_sname;
      text.insert(text.size() - 1, std::string("  ") + name);
    }
  }
  std::cout << "  " << text;
}

__attribute__((noinline)) void DumpFromHere() {
  zelk::debugging_internal::DumpStackTrace(0, 6, /*symbolize=*/false, WriteWithName, nullptr);
  __asm__ __volatile__("" : : : "memory");
}

// An address in the unmapped first page (not null, which the undefined-
// behaviour sanitizer would catch before the fault).
volatile uintptr_t bad_address = 16;

__attribute__((noinline)) void Crash() {
  *reinterpret_cast<volatile int*>(bad_address) = 42;
  __asm__ __volatile__("" : : : "memory");
}

}  // namespace

ZELK_DEMO(failure_signal, "Stack dumps, the vDSO and the failure signal handler") {
  std::cout << "vDSO "
            << (zelk::debugging_internal::VDSOSupport().IsPresent()
                    ? "present"
                    : "absent (the system call serves GetCPU)")
            << ", running on cpu " << zelk::debugging_internal::GetCPU() << "\n";

  zelk::SetStackUnwinder(zelk::UnwindTablesStackUnwinder);
  std::cout << "this thread's stack, innermost first:\n";
  DumpFromHere();
  std::cout.flush();

  // A crash in a child process, reported by the handler; the parent reads
  // the report from the child's standard error.
  int fds[2];
  if (pipe(fds) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    zelk::FailureSignalHandlerOptions options;
    options.symbolize_stacktrace = false;
    zelk::InstallFailureSignalHandler(options);
    Crash();
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0) report.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::cout << "a child that writes to address 16 reports:\n";
  size_t at = 0;
  while (at < report.size()) {
    const size_t nl = report.find('\n', at);
    if (nl == std::string::npos) break;
    const std::string line = report.substr(at, nl + 1 - at);
    // qemu-user adds a line of its own when the child dies.
    if (line.compare(0, 6, "qemu: ") != 0) WriteWithName(line.c_str(), nullptr);
    at = nl + 1;
  }
  std::cout << "and ends by signal "
            << (WIFSIGNALED(status) ? std::to_string(WTERMSIG(status)) : std::string("none"))
            << " (" << zelk::debugging_internal::FailureSignalToString(WTERMSIG(status)) << ")\n";
  zelk::SetStackUnwinder(nullptr);
}
