// Runs a piece of a test in a forked child and collects what the child
// wrote to standard error, for code that ends the process (crash handlers,
// signals, exit paths).
//
//   const zelk_testing::ChildResult r = zelk_testing::RunChild([] { raise(SIGSEGV); });
//   EXPECT_TRUE(WIFSIGNALED(r.status));
//   EXPECT_NE(r.err.find("SIGSEGV"), std::string::npos);
//
// The child writes no core file, and between fork and body it allocates
// nothing, so body may check that the code it runs allocates nothing.

#ifndef ZELK_TESTING_CHILD_PROCESS_H_
#define ZELK_TESTING_CHILD_PROCESS_H_

#include <errno.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace zelk_testing {

struct ChildResult {
  int status = 0;                          // as waitpid reports it
  std::string err;                         // the child's standard error, less qemu-user's own lines
  double seconds = 0;                      // from fork to the child's end
  long long start_time = 0, end_time = 0;  // time(nullptr) around the child
};

// Runs body in a forked child with standard error on a pipe; the child exits
// 0 if body returns.
inline ChildResult RunChild(const std::function<void()>& body) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  result.start_time = time(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  // Without a child, waitpid below would report no status at all: a pass.
  if (pid < 0) std::abort();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    close(fds[1]);
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    body();
    _exit(0);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof(buf))) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.err.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.end_time = time(nullptr);
  // qemu-user adds a line of its own when the guest dies by a signal.
  for (size_t at; (at = result.err.find("qemu: uncaught target signal")) != std::string::npos;) {
    const size_t nl = result.err.find('\n', at);
    result.err.erase(at, nl == std::string::npos ? std::string::npos : nl + 1 - at);
  }
  return result;
}

}  // namespace zelk_testing

#endif  // ZELK_TESTING_CHILD_PROCESS_H_
