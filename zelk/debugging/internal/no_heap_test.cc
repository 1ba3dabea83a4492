// The code that runs in signal handlers allocates nothing: this program
// replaces malloc, calloc and realloc with versions that count the calls
// made while a flag is set (and that, in a child that crashes, end it with
// a distinct status).  Sanitizer runtimes own malloc themselves, so there
// the cases are skipped.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "testing/child_process.h"
#include "zelk/debugging/failure_signal_handler.h"
#include "zelk/debugging/internal/elf_mem_image.h"
#include "zelk/debugging/internal/examine_stack.h"
#include "zelk/debugging/internal/vdso_support.h"
#include "zelk/debugging/stacktrace.h"
#include "zelk/debugging/unwind_tables_unwinder.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
// The __has_feature test is nested because a preprocessor without that operator could not parse it
// in the same condition as the defined() check.
#define ZELK_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Defining the macro twice is harmless, as both definitions are identical.
#define ZELK_TEST_SANITIZED 1
#endif

namespace {

std::atomic<bool> counting{false};
// Set only in the child of FailureReport; the other tests just count.
std::atomic<bool> die_on_malloc{false};
std::atomic<int> mallocs{0};

// Runs inside malloc, so it must not allocate: it uses only atomics, write and _exit. Sanitized
// builds leave out its callers, hence maybe_unused.
[[maybe_unused]] void Note() {
  if (!counting.load(std::memory_order_relaxed)) return;
  mallocs.fetch_add(1, std::memory_order_relaxed);
  if (die_on_malloc.load(std::memory_order_relaxed)) {
    const char msg[] = "malloc called in the failure report\n";
    ssize_t ignored = write(2, msg, sizeof(msg) - 1);
    (void)ignored;
    // Ends the process without exit handlers or stdio flushing, which might allocate and come back
    // here.
    _exit(99);
  }
}

// Counts what runs while alive.
class Counting {
 public:
  Counting() {
    // The count is cleared before counting starts, so each scope begins at zero.
    mallocs.store(0);
    counting.store(true);
  }
  ~Counting() { counting.store(false); }
};

}  // namespace

#if !defined(ZELK_TEST_SANITIZED)
extern "C" {
// The GNU C library's own entry points. Forwarding to them avoids calling the replacements
// recursively, and the memory still belongs to the library's allocator, so free needs no
// replacement.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t size) {
  Note();
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  Note();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  Note();
  return __libc_realloc(p, size);
}
}
#endif

namespace {

class NoHeap : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(ZELK_TEST_SANITIZED)
    GTEST_SKIP() << "the sanitizer runtime owns malloc";
#endif
  }
  void TearDown() override { zelk::SetStackUnwinder(nullptr); }
};

TEST_F(NoHeap, TheCountingMallocSeesCalls) {
  // volatile keeps the compiler from removing the malloc and free pair, which would leave nothing
  // to count. Without this test, a count of zero elsewhere could simply mean that the replacements
  // were not linked in.
  void* volatile p;
  {
    Counting counting;
    p = malloc(10);
    EXPECT_EQ(mallocs.load(), 1);
  }
  free(p);
}

// Static storage, because collecting the text in a std::string would itself allocate.
char sink[1 << 16];
size_t sink_used = 0;
void Sink(const char* text, void*) {
  const size_t n = std::strlen(text);
  // Text that does not fit is dropped whole, so sink_used stays below the array's size.
  if (sink_used + n < sizeof(sink)) {
    std::memcpy(sink + sink_used, text, n);
    sink_used += n;
  }
}

// Fills every frame asked for, so the caller chooses the depth of the dump.
int FakeUnwinder(void** pcs, int* sizes, int max_depth, int, const void*, int* dropped) {
  for (int i = 0; i < max_depth; ++i) {
    pcs[i] = reinterpret_cast<void*>(0x1000 + i);
    if (sizes != nullptr) sizes[i] = i;
  }
  if (dropped != nullptr) *dropped = 2;
  return max_depth;
}

TEST_F(NoHeap, DumpsAndCaptures) {
  void* stack[8] = {};
  int sizes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  zelk::SetStackUnwinder(zelk::UnwindTablesStackUnwinder);
  zelk::GetStackTrace(stack, 8, 0);  // the runtime's first use may set up
  {
    Counting counting;
    EXPECT_GT(zelk::GetStackFrames(stack, sizes, 8, 0), 0);
    zelk::debugging_internal::DumpStackTrace(0, 32, true, Sink, nullptr);
    zelk::SetStackUnwinder(FakeUnwinder);
    // 200 frames exceed the 64 that fit on the stack, so this takes the mmap path, which must not
    // reach malloc either.
    zelk::debugging_internal::DumpStackTrace(0, 200, true, Sink, nullptr);
    zelk::debugging_internal::DumpPCAndFrameSizesAndStackTrace(stack[0], stack, sizes, 8, 3, true,
                                                               Sink, nullptr);
    EXPECT_EQ(mallocs.load(), 0);
  }
  // Guards against a pass in which the dumps wrote nothing.
  EXPECT_GT(sink_used, 0u);
}

TEST_F(NoHeap, VdsoAndGetCpu) {
  Counting counting;
  zelk::debugging_internal::VDSOSupport vdso;
  size_t names = 0;
  for (const auto& info : vdso) names += std::strlen(info.name);
  EXPECT_EQ(names > 0, vdso.IsPresent());
  // The result does not matter here; the lookup is made for the allocations it might cause.
  vdso.LookupSymbol("__vdso_getcpu", "LINUX_2.6", STT_FUNC, nullptr);
  EXPECT_GE(zelk::debugging_internal::GetCPU(), 0);
  EXPECT_EQ(mallocs.load(), 0);
}

// The whole report, in a child whose malloc ends it with status 99.
TEST_F(NoHeap, FailureReport) {
  for (bool frames : {false, true}) {
    const zelk_testing::ChildResult r = zelk_testing::RunChild([frames] {
      if (frames) zelk::SetStackUnwinder(zelk::UnwindTablesStackUnwinder);
      void* warm[4];
      // Lets the unwinder do any first-use setup before allocations become fatal.
      zelk::GetStackTrace(warm, 4, 0);
      zelk::InstallFailureSignalHandler(zelk::FailureSignalHandlerOptions());
      // Set before counting, which is the flag Note checks first; from the moment counting is on,
      // any allocation is fatal.
      die_on_malloc.store(true);
      counting.store(true);
      raise(SIGSEGV);
    });
    const int status = r.status;
    const std::string& err = r.err;
    // A child stopped by Note exits with status 99 instead of dying from the signal, and the
    // message below then shows that status.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV)
        << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << "\n"
        << err;
    EXPECT_NE(err.find("*** SIGSEGV received"), std::string::npos) << err;
    // Frame lines must appear exactly when an unwinder was installed.
    EXPECT_EQ(err.find("\n    @ ") != std::string::npos, frames) << err;
  }
}

}  // namespace
