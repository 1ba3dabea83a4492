#include "zelk/base/internal/sysinfo.h"

#include <errno.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/base/internal/cycleclock.h"

namespace {

using namespace zelk::base_internal;

class TempFile {
 public:
  explicit TempFile(const std::string& contents) {
    char path[] = "/tmp/zelk_sysinfo_testXXXXXX";
    const int fd = mkstemp(path);
    path_ = path;
    EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    close(fd);
  }
  ~TempFile() { unlink(path_.c_str()); }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

TEST(SysInfo, ReadLongFromFile) {
  const struct {
    const char* contents;
    bool ok;
    long value;
  } cases[] = {
      {"2000000\n", true, 2000000},
      {"42", true, 42},
      {"-7\n", true, -7},
      {"", false, 0},
      {"abc\n", false, 0},
      {"12 \n", false, 0},
      {"12x", false, 0},
      {"\n", false, 0},
      {"99999999999999999999999\n", false, 0},
  };
  for (const auto& c : cases) {
    TempFile file(c.contents);
    long value = -1;
    errno = EDOM;
    EXPECT_EQ(ReadLongFromFile(file.path(), &value), c.ok) << c.contents;
    EXPECT_EQ(errno, EDOM) << c.contents;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.contents;
    }
  }
  long value;
  errno = EDOM;
  EXPECT_FALSE(ReadLongFromFile("/nonexistent/zelk", &value));
  EXPECT_EQ(errno, EDOM);
}

TEST(SysInfo, NominalFrequencySources) {
  TempFile good("2000000\n"), other("3000000\n"), bad("3000000 kHz\n");
  EXPECT_EQ(NominalCPUFrequencyFromFiles(good.path(), other.path()), 2.0e9);
  EXPECT_EQ(NominalCPUFrequencyFromFiles(bad.path(), other.path()), 3.0e9);
  EXPECT_EQ(NominalCPUFrequencyFromFiles("/nonexistent/a", good.path()), 2.0e9);
  EXPECT_EQ(NominalCPUFrequencyFromFiles("/nonexistent/a", bad.path()), 1.0);
  errno = EDOM;
  const double f = NominalCPUFrequency();
  EXPECT_EQ(errno, EDOM);
  EXPECT_GT(f, 0.0);
  EXPECT_EQ(NominalCPUFrequency(), f);
}

TEST(SysInfo, NumCPUsIsTheStandardCount) {
  EXPECT_EQ(NumCPUs(), static_cast<int>(std::thread::hardware_concurrency()));
}

TEST(SysInfo, ThreadIdsAreTheKernels) {
  EXPECT_EQ(GetTID(), static_cast<pid_t>(syscall(SYS_gettid)));
  EXPECT_EQ(GetTID(), getpid());  // the main thread's id is the process id
  EXPECT_EQ(GetCachedTID(), GetTID());
  std::vector<std::thread> threads;
  std::vector<pid_t> ids(4);
  for (size_t i = 0; i < ids.size(); ++i) {
    threads.emplace_back([&ids, i] {
      ids[i] = GetCachedTID();
      EXPECT_EQ(GetCachedTID(), GetTID());
    });
  }
  for (auto& t : threads) t.join();
  std::set<pid_t> distinct(ids.begin(), ids.end());
  distinct.insert(GetCachedTID());
  EXPECT_EQ(distinct.size(), ids.size() + 1);
}

TEST(SysInfo, CachedThreadIdDoesNotSurviveFork) {
  const pid_t parent = GetCachedTID();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit status 0 only if the child reports its own id.
    _exit(GetCachedTID() == getpid() && GetCachedTID() != parent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(GetCachedTID(), parent);
}

// The library's fork handler is in place before the program runs, so a
// first GetCachedTID() (which may happen in a signal handler) registers
// nothing.  Child handlers run in the order they were registered: one the
// program registers sees the cache already forgotten.  This must run before
// anything else in the process has called GetCachedTID(): death-test
// suites run first, and the death test's child is a copy of the process.
pid_t tid_seen_in_child_handler = 0;

TEST(SysInfoDeathTest, ForkHandlerIsRegisteredAtLoad) {
  EXPECT_EXIT(
      {
        pthread_atfork(nullptr, nullptr, [] { tid_seen_in_child_handler = GetCachedTID(); });
        const pid_t parent = GetCachedTID();
        const pid_t child = fork();
        if (child == 0) _exit(tid_seen_in_child_handler == getpid() ? 0 : 1);
        int status = 0;
        const bool ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0 && GetCachedTID() == parent;
        std::exit(ok ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(CycleClock, MonotonicNanoseconds) {
  EXPECT_EQ(CycleClock::Frequency(), 1e9);
  const int64_t a = CycleClock::Now();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const int64_t b = CycleClock::Now();
  EXPECT_GE(b - a, 2000000);
  EXPECT_LT(b - a, 2000000000);
}

}  // namespace
