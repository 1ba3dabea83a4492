// Direct futex system calls (private wait, absolute deadline, wake).

#include "zelk/synchronization/internal/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "zelk/base/internal/errno_saver.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {
namespace {

// The timespec passed to SYS_futex is the C library's own: 64-bit seconds on
// x86_64, 32-bit seconds on 32-bit ARM (whose futex call takes the old
// layout).
constexpr int kWaitBitsetRealtime =
    FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME;  // 393
constexpr int kWaitPrivate = FUTEX_WAIT | FUTEX_PRIVATE_FLAG;       // 128
constexpr int kWakePrivate = FUTEX_WAKE | FUTEX_PRIVATE_FLAG;       // 129

static_assert(kWaitBitsetRealtime == 393 && kWaitPrivate == 128 && kWakePrivate == 129,
              "futex operation values");

int Result(long r) { return r < 0 ? -errno : static_cast<int>(r); }

}  // namespace

int FutexWaitAbsoluteRealtime(std::atomic<int32_t>* word, int32_t expected, const timespec* abs) {
  const base_internal::ErrnoSaver errno_saver;
  return Result(syscall(SYS_futex, reinterpret_cast<int32_t*>(word), kWaitBitsetRealtime, expected,
                        abs, nullptr, FUTEX_BITSET_MATCH_ANY));
}

int FutexWaitRelative(std::atomic<int32_t>* word, int32_t expected, const timespec* rel) {
  const base_internal::ErrnoSaver errno_saver;
  return Result(syscall(SYS_futex, reinterpret_cast<int32_t*>(word), kWaitPrivate, expected, rel));
}

int FutexWake(std::atomic<int32_t>* word, int32_t count) {
  const base_internal::ErrnoSaver errno_saver;
  return Result(syscall(SYS_futex, reinterpret_cast<int32_t*>(word), kWakePrivate, count));
}

}  // namespace synchronization_internal
ZELK_NAMESPACE_END
