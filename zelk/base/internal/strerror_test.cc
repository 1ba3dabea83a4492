/*
 * Compares StrError with the C library's own strerror_r for known and unknown errno values, and
 * checks that errno survives the call and that concurrent callers get the right text.
 */
#include "zelk/base/internal/strerror.h"

#include <errno.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

using zelk::base_internal::StrError;

// The POSIX strerror_r, as an independent oracle (glibc's GNU variant is
// what <string.h> declares under C++).
std::string OracleText(int errnum) {
  char buf[100] = "";
#if defined(__GLIBC__)
  // The GNU variant may return a pointer to a fixed string and leave buf untouched, so the
  // returned pointer is what counts.
  const char* text = strerror_r(errnum, buf, sizeof(buf));
  return text;
#else
  return strerror_r(errnum, buf, sizeof(buf)) == 0 ? buf : "";
#endif
}

TEST(StrError, MatchesTheSystemAndKeepsErrno) {
  // StrError keeps a table for 0 to 134, so 134 is its last entry, while 135 and 200 are computed
  // on each call.
  for (int errnum : {0, EPERM, ENOENT, EINTR, EAGAIN, ERANGE, ENOSYS, 133, 134, 135, 200}) {
    errno = 1234;
    const std::string text = StrError(errnum);
    EXPECT_EQ(errno, 1234) << errnum;
    EXPECT_EQ(text, OracleText(errnum)) << errnum;
    EXPECT_FALSE(text.empty());
  }
  EXPECT_EQ(StrError(ENOENT), "No such file or directory");
}

TEST(StrError, UnknownValues) {
  for (int errnum : {-1, 100000, -2147483647 - 1}) {
    errno = EDOM;
    EXPECT_EQ(StrError(errnum), "Unknown error " + std::to_string(errnum));
    EXPECT_EQ(errno, EDOM);
  }
}

TEST(StrError, ThreadSafe) {
  // This call fills the table if no earlier one has, so the threads below only read it.
  const std::string expected = StrError(EACCES);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (StrError(EACCES) != expected) ++mismatches;
        // Each thread asks for its own number, 1000 to 1003, so text leaking between threads would
        // show as a mismatch.
        if (StrError(1000 + t) != "Unknown error " + std::to_string(1000 + t)) ++mismatches;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
