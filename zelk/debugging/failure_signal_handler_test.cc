#include "zelk/debugging/failure_signal_handler.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/child_process.h"
#include "zelk/debugging/stacktrace.h"
#include "zelk/debugging/unwind_tables_unwinder.h"

namespace {

using zelk::FailureSignalHandlerOptions;
using zelk::InstallFailureSignalHandler;

using zelk_testing::ChildResult;
using zelk_testing::RunChild;

bool DiedBy(const ChildResult& r, int signo) {
  return WIFSIGNALED(r.status) && WTERMSIG(r.status) == signo;
}

std::string Describe(const ChildResult& r) {
  std::string s = WIFSIGNALED(r.status) ? "killed by signal " + std::to_string(WTERMSIG(r.status))
                                        : "exit status " + std::to_string(WEXITSTATUS(r.status));
  return s + ", stderr:\n" + r.err;
}

const char kPointer[] = "[ (]{0,16}(0x[0-9a-f]+|\\(nil\\))";

// The report of a signal with no frames (no unwinder installed): the signal
// line and the PC line; the cpu suffix when sched_getcpu works here.
std::string ReportPattern(const std::string& name, bool symbolize) {
  const std::string cpu = sched_getcpu() != -1 ? " on cpu [0-9]+" : "";
  return "\\*\\*\\* " + name + " received at time=([0-9]+)" + cpu + " \\*\\*\\*\nPC: @ " +
         kPointer + "  \\(unknown\\)" + (symbolize ? "  \\(unknown\\)" : "") + "\n";
}

void ExpectTimeInRange(const std::smatch& m, const ChildResult& r) {
  const long long t = std::stoll(m[1].str());
  EXPECT_GE(t, r.start_time);
  EXPECT_LE(t, r.end_time);
}

TEST(FailureSignalHandler, SignalNames) {
  const struct {
    int signo;
    const char* name;
  } kNames[] = {{SIGSEGV, "SIGSEGV"}, {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"},
                {SIGABRT, "SIGABRT"}, {SIGTERM, "SIGTERM"}, {SIGBUS, "SIGBUS"},
                {SIGTRAP, "SIGTRAP"}, {SIGUSR1, ""},        {0, ""}};
  for (const auto& n : kNames) {
    EXPECT_STREQ(zelk::debugging_internal::FailureSignalToString(n.signo), n.name);
  }
}

TEST(FailureSignalHandler, DefaultOptions) {
  const FailureSignalHandlerOptions options;
  EXPECT_TRUE(options.symbolize_stacktrace);
  EXPECT_TRUE(options.use_alternate_stack);
  EXPECT_EQ(options.alarm_on_failure_secs, 3);
  EXPECT_FALSE(options.call_previous_handler);
  EXPECT_EQ(options.writerfn, nullptr);
}

// Each handled signal: the report, byte for byte up to the address and the
// time, and death by the same signal.
TEST(FailureSignalHandler, ReportsEachSignalAndDiesByIt) {
  for (int signo : {SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGTERM, SIGBUS, SIGTRAP}) {
    const std::string name = zelk::debugging_internal::FailureSignalToString(signo);
    SCOPED_TRACE(name);
    for (bool symbolize : {true, false}) {
      const ChildResult r = RunChild([&] {
        FailureSignalHandlerOptions options;
        options.symbolize_stacktrace = symbolize;
        InstallFailureSignalHandler(options);
        raise(signo);
      });
      EXPECT_TRUE(DiedBy(r, signo)) << Describe(r);
      std::smatch m;
      ASSERT_TRUE(std::regex_match(r.err, m, std::regex(ReportPattern(name, symbolize)))) << r.err;
      ExpectTimeInRange(m, r);
      // The address column is exactly 2 + 2 * sizeof(void*) wide.
      const size_t pc_line = r.err.find("PC: @ ");
      EXPECT_EQ(r.err.compare(pc_line + 6 + 2 + 2 * sizeof(void*), 11, "  (unknown)"), 0) << r.err;
    }
  }
}

// An address in the unmapped first page (not null, which the undefined-
// behaviour sanitizer would catch before the fault).
volatile uintptr_t bad_address = 16;
__attribute__((noinline)) void WriteThroughNull() {
  *reinterpret_cast<volatile int*>(bad_address) = 1;
  __asm__ __volatile__("" : : : "memory");
}

// A real fault, with the unwinder installed: the PC line names the faulting
// function's address and frames follow with sizes.
TEST(FailureSignalHandler, RealFaultWithFrames) {
  const ChildResult r = RunChild([] {
    zelk::SetStackUnwinder(zelk::UnwindTablesStackUnwinder);
    FailureSignalHandlerOptions options;
    options.symbolize_stacktrace = false;
    InstallFailureSignalHandler(options);
    WriteThroughNull();
  });
  EXPECT_TRUE(DiedBy(r, SIGSEGV)) << Describe(r);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("PC: @ +(0x[0-9a-f]+)  \\(unknown\\)\n")))
      << r.err;
  const uintptr_t pc = std::stoull(m[1].str(), nullptr, 16);
  const uintptr_t fn = reinterpret_cast<uintptr_t>(&WriteThroughNull) & ~uintptr_t{1};
  EXPECT_GE(pc, fn);
  EXPECT_LT(pc - fn, 256u);
  // Frames after the PC line, at least one with a size.
  EXPECT_TRUE(std::regex_search(r.err, std::regex("\n    @ +0x[0-9a-f]+ +[0-9]+\n"))) << r.err;
}

// Faults raised by the machine itself.  Each function faults inside its own
// body, so the PC line of the report must fall inside it.
#if defined(__x86_64__) || defined(__i386__)
volatile int zero_divisor = 0;
volatile int dividend = 1000;  // 1 / x compiles to a comparison
#endif
volatile int* bus_address = nullptr;

__attribute__((noinline)) void IllegalInstruction() { __builtin_trap(); }
__attribute__((noinline)) void BreakpointTrap() {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ __volatile__("int3");
#elif defined(__arm__) || defined(__aarch64__)
  __asm__ __volatile__("bkpt #0");
#endif
  __asm__ __volatile__("" : : : "memory");
}
#if defined(__x86_64__) || defined(__i386__)
// The sanitizer would report the division before the machine faults.
__attribute__((noinline, no_sanitize("undefined"))) void DivideByZero() {
  volatile int quotient = dividend / zero_divisor;
  (void)quotient;
  __asm__ __volatile__("" : : : "memory");
}
#endif
__attribute__((noinline)) void ReadPastTheEndOfAFile() {
  volatile int value = *bus_address;
  (void)value;
  __asm__ __volatile__("" : : : "memory");
}

TEST(FailureSignalHandler, MachineFaultsReportTheFaultingAddress) {
  struct Fault {
    int signo;
    void (*fn)();
    bool pc_in_fn;
  };
  std::vector<Fault> faults = {
      {SIGSEGV, WriteThroughNull, true},
      {SIGILL, IllegalInstruction, true},
      {SIGTRAP, BreakpointTrap, false},  // the PC is past the breakpoint
      {SIGBUS, ReadPastTheEndOfAFile, true},
  };
#if defined(__x86_64__) || defined(__i386__)
  // ARM's integer division by zero gives 0, without a signal.
  faults.push_back({SIGFPE, DivideByZero, true});
#endif
  for (const Fault& f : faults) {
    SCOPED_TRACE(zelk::debugging_internal::FailureSignalToString(f.signo));
    const ChildResult r = RunChild([&f] {
      if (f.signo == SIGBUS) {
        // A shared mapping of an empty file: reading it is a bus error.
        char path[] = "/tmp/zelk_fsh_test_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) _exit(3);
        unlink(path);
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        if (page == MAP_FAILED) _exit(4);
        bus_address = static_cast<volatile int*>(page);
      }
      FailureSignalHandlerOptions options;
      options.symbolize_stacktrace = false;
      InstallFailureSignalHandler(options);
      f.fn();
    });
    EXPECT_TRUE(DiedBy(r, f.signo)) << Describe(r);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        r.err, m,
        std::regex(ReportPattern(zelk::debugging_internal::FailureSignalToString(f.signo), false))))
        << r.err;
    ExpectTimeInRange(m, r);
    const size_t at = r.err.find("PC: @ ") + 6;
    const uintptr_t pc = std::stoull(r.err.substr(at, 2 + 2 * sizeof(void*)), nullptr, 16);
    const uintptr_t fn = reinterpret_cast<uintptr_t>(f.fn) & ~uintptr_t{1};
    EXPECT_GE(pc, fn);
    EXPECT_LT(pc - fn, f.pc_in_fn ? 128u : 129u);
  }
}

void LineWriter(const char* text) {
  const std::string line = text == nullptr ? std::string("W:<null>\n") : "W:" + std::string(text);
  ssize_t ignored = write(2, line.data(), line.size());
  (void)ignored;
}

// A fault in a thread other than the installing one: that thread has no
// alternate stack, and the report runs on its own stack.
TEST(FailureSignalHandler, FaultInAnotherThread) {
  const ChildResult r = RunChild([] {
    zelk::SetStackUnwinder(zelk::UnwindTablesStackUnwinder);
    FailureSignalHandlerOptions options;
    options.symbolize_stacktrace = false;
    InstallFailureSignalHandler(options);
    std::thread faulting(WriteThroughNull);
    faulting.join();
  });
  EXPECT_TRUE(DiedBy(r, SIGSEGV)) << Describe(r);
  EXPECT_EQ(r.err.find("*** SIGSEGV received at time="), 0u) << r.err;
  EXPECT_NE(r.err.find("\n    @ "), std::string::npos) << r.err;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size() - 1;
    lines.push_back(text.substr(at, nl + 1 - at));
    at = nl + 1;
  }
  return lines;
}

// The writer gets the report that standard error got, then null.  With
// frames, the two captures differ only in the handler's own call site.
TEST(FailureSignalHandler, WriterReceivesTheSameReportThenNull) {
  for (bool frames : {false, true}) {
    SCOPED_TRACE(frames ? "with frames" : "without frames");
    const ChildResult r = RunChild([frames] {
      if (frames) zelk::SetStackUnwinder(zelk::UnwindTablesStackUnwinder);
      FailureSignalHandlerOptions options;
      options.writerfn = LineWriter;
      InstallFailureSignalHandler(options);
      raise(SIGABRT);
    });
    EXPECT_TRUE(DiedBy(r, SIGABRT)) << Describe(r);
    const size_t first_w = r.err.find("W:");
    ASSERT_NE(first_w, std::string::npos) << r.err;
    const std::vector<std::string> report = Lines(r.err.substr(0, first_w));
    const std::vector<std::string> written = Lines(r.err.substr(first_w));
    ASSERT_EQ(written.size(), report.size() + 1) << r.err;
    EXPECT_EQ(written.back(), "W:<null>\n");
    for (size_t i = 0; i < report.size(); ++i) {
      if (frames && i == 2) continue;  // the handler's call of the report
      EXPECT_EQ(written[i], "W:" + report[i]) << i;
    }
    EXPECT_EQ(report[0].find("*** SIGABRT received"), 0u) << r.err;
    EXPECT_EQ(report.size() > 2, frames) << r.err;
  }
}

void PreviousTermHandler(int) {
  const char msg[] = "previous handler ran\n";
  ssize_t ignored = write(2, msg, sizeof(msg) - 1);
  (void)ignored;
  _exit(42);
}

TEST(FailureSignalHandler, CallsThePreviousHandler) {
  for (int installs : {1, 2}) {
    for (bool call_previous : {true, false}) {
      SCOPED_TRACE(std::to_string(installs) + " installs, call_previous " +
                   std::to_string(call_previous));
      const ChildResult r = RunChild([&] {
        signal(SIGTERM, PreviousTermHandler);
        FailureSignalHandlerOptions options;
        options.call_previous_handler = call_previous;
        // Installing again must not make the handler its own "previous".
        for (int i = 0; i < installs; ++i) InstallFailureSignalHandler(options);
        raise(SIGTERM);
      });
      if (call_previous) {
        ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 42) << Describe(r);
        EXPECT_NE(r.err.find("*** SIGTERM received"), std::string::npos);
        EXPECT_LT(r.err.find("*** SIGTERM received"), r.err.find("previous handler ran"));
      } else {
        EXPECT_TRUE(DiedBy(r, SIGTERM)) << Describe(r);
        EXPECT_EQ(r.err.find("previous handler ran"), std::string::npos);
      }
    }
  }
}

// A failure inside the report, in the reporting thread: logged, reported,
// and the process dies by the second signal.
int nested_raised = 0;
void RaisingWriter(const char* text) {
  if (text != nullptr && nested_raised++ == 0) raise(SIGSEGV);
}

TEST(FailureSignalHandler, SecondFailureInTheSameThread) {
  const ChildResult r = RunChild([] {
    FailureSignalHandlerOptions options;
    options.writerfn = RaisingWriter;
    InstallFailureSignalHandler(options);
    raise(SIGABRT);
  });
  EXPECT_TRUE(DiedBy(r, SIGSEGV)) << Describe(r);
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("\\[failure_signal_handler : [0-9]+\\] RAW: Signal 11 raised at "
                        "PC=(0x[0-9a-f]+|\\(nil\\)) while already in "
                        "ZelkFailureSignalHandler\\(\\)\n")))
      << r.err;
  const size_t abrt = r.err.find("*** SIGABRT received");
  const size_t segv = r.err.find("*** SIGSEGV received");
  ASSERT_NE(abrt, std::string::npos) << r.err;
  ASSERT_NE(segv, std::string::npos) << r.err;
  EXPECT_LT(abrt, segv);
}

std::atomic<bool> writer_blocked{false};
void BlockingWriter(const char* text) {
  if (text == nullptr) return;
  writer_blocked.store(true);
  for (;;) pause();
}

// A failure in another thread while one is reported: that thread waits 3
// seconds, then dies by its own signal.
TEST(FailureSignalHandler, SecondFailureInAnotherThread) {
  const ChildResult r = RunChild([] {
    FailureSignalHandlerOptions options;
    options.writerfn = BlockingWriter;
    options.alarm_on_failure_secs = 0;
    InstallFailureSignalHandler(options);
    std::thread second([] {
      while (!writer_blocked.load()) sched_yield();
      raise(SIGTERM);
    });
    raise(SIGABRT);
    second.join();
  });
  EXPECT_TRUE(DiedBy(r, SIGTERM)) << Describe(r);
  EXPECT_GE(r.seconds, 2.9);
  EXPECT_NE(r.err.find("*** SIGABRT received"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("RAW: Signal 15 raised at PC="), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("*** SIGTERM received"), std::string::npos) << r.err;
}

TEST(FailureSignalHandler, AlarmEndsABlockedWriter) {
  const ChildResult r = RunChild([] {
    FailureSignalHandlerOptions options;
    options.writerfn = BlockingWriter;
    options.alarm_on_failure_secs = 1;
    InstallFailureSignalHandler(options);
    raise(SIGSEGV);
  });
  EXPECT_TRUE(DiedBy(r, SIGABRT)) << Describe(r);
  EXPECT_GE(r.seconds, 0.9);
  EXPECT_LT(r.seconds, 30);
  EXPECT_NE(r.err.find("*** SIGSEGV received"), std::string::npos) << r.err;
}

volatile int recursion_limit = 1 << 30;  // never reached; hides the recursion
__attribute__((noinline)) int Recurse(int n) {
  volatile char pad[512];
  pad[0] = static_cast<char>(n);
  if (n >= recursion_limit) return pad[0];
  return Recurse(n + 1) + pad[0];
}

// A stack overflow is reported from the alternate stack.
TEST(FailureSignalHandler, StackOverflowOnTheAlternateStack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reports stack overflows itself";
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer reports stack overflows itself";
#endif
#endif
  const ChildResult r = RunChild([] {
    struct rlimit stack = {1 << 20, 1 << 20};
    setrlimit(RLIMIT_STACK, &stack);
    InstallFailureSignalHandler(FailureSignalHandlerOptions());
    std::printf("%d", Recurse(0));
  });
  EXPECT_TRUE(DiedBy(r, SIGSEGV)) << Describe(r);
  EXPECT_NE(r.err.find("*** SIGSEGV received"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("PC: @ "), std::string::npos) << r.err;
}

// The alternate stack is a named mapping where the kernel names mappings.
TEST(FailureSignalHandler, AlternateStackMappingIsNamed) {
  const ChildResult r = RunChild([] {
    InstallFailureSignalHandler(FailureSignalHandlerOptions());
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0 || current.ss_sp == nullptr) _exit(3);
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) _exit(4);
    char line[512];
    bool named = false;
    while (std::fgets(line, sizeof(line), maps) != nullptr) {
      unsigned long long start;
      if (std::sscanf(line, "%llx-", &start) == 1 &&
          start == reinterpret_cast<uintptr_t>(current.ss_sp)) {
        named = std::strstr(line, "[anon:zelk-signalstack]") != nullptr;
      }
    }
    const long page = sysconf(_SC_PAGESIZE);
    if (current.ss_size < 65536 || current.ss_size % static_cast<size_t>(page) != 0) {
      _exit(7);
    }
    // Kernels without anonymous mapping names refuse the call; the name is
    // then not checked.
    if (!named && prctl(0x53564d41, 0, current.ss_sp, current.ss_size, "x") != 0) {
      _exit(5);
    }
    _exit(named ? 0 : 6);
  });
  ASSERT_TRUE(WIFEXITED(r.status)) << Describe(r);
  if (WEXITSTATUS(r.status) == 5) {
    RecordProperty("mapping_name", "not supported by this kernel");
  } else {
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << Describe(r);
  }
}

}  // namespace
