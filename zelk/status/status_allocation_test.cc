// Which statuses allocate: OK and code-only statuses are one word and never
// do; copies share a record.  (Its own program, since it replaces operator
// new; the thread sanitizer's runtime defines its own, so under it the test
// is skipped.)

#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "zelk/base/config.h"
#include "zelk/status/status.h"

namespace {
thread_local long allocations = 0;
}  // namespace

#if !defined(ZELK_HAVE_THREAD_SANITIZER)
void* operator new(size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#endif

namespace {

using zelk::Status;
using zelk::StatusCode;

long AllocationsDuring(void (*fn)()) {
  const long before = allocations;
  fn();
  return allocations - before;
}

TEST(Status, OneWordStatusesNeverAllocate) {
#if defined(ZELK_HAVE_THREAD_SANITIZER)
  GTEST_SKIP() << "operator new belongs to the thread sanitizer";
#endif
  EXPECT_EQ(AllocationsDuring([] {
              Status a;
              Status b = zelk::NotFoundError("");
              Status c = b;
              Status d(StatusCode::kOk, "dropped message");
              c = a;
              a = std::move(b);
              Status e(static_cast<StatusCode>(-7), "");
              EXPECT_EQ(e.raw_code(), -7);
              EXPECT_EQ(d.message(), "");
            }),
            0);
  // Copying a status with a message shares its record.
  const Status with_message = zelk::InternalError("a message long enough to allocate");
  // A message makes one record (a short one fits in it).
  EXPECT_EQ(AllocationsDuring([] { Status s = zelk::InternalError("short"); }), 1);
  long before = allocations;
  {
    Status copy = with_message;
    Status copy2;
    copy2 = copy;
    EXPECT_EQ(copy2.message().data(), with_message.message().data());
  }
  EXPECT_EQ(allocations - before, 0);
}

}  // namespace
