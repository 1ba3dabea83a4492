// System information: CPU count, nominal frequency, thread ids.

#include "zelk/base/internal/sysinfo.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "zelk/base/attributes.h"
#include "zelk/base/call_once.h"
#include "zelk/base/internal/errno_saver.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {
namespace {

ZELK_CONST_INIT once_flag num_cpus_once;
int num_cpus = 0;

ZELK_CONST_INIT once_flag frequency_once;
double nominal_frequency = 0;

thread_local pid_t cached_tid = 0;
thread_local bool cached_tid_valid = false;

// The child of fork() runs only the forking thread, whose cache holds the
// parent's id.
void ForgetCachedTIDInChild() { cached_tid_valid = false; }

// Registered when the library is loaded, not on the first GetCachedTID():
// that call may come from a signal handler, where pthread_atfork (which
// takes a lock and may allocate) must not run.
[[maybe_unused]] const int fork_handler_registered =
    pthread_atfork(nullptr, nullptr, ForgetCachedTIDInChild);

}  // namespace

int NumCPUs() {
  LowLevelCallOnce(&num_cpus_once, [] {
    // The count may come from files under /sys.
    const ErrnoSaver errno_saver;
    num_cpus = static_cast<int>(std::thread::hardware_concurrency());
  });
  return num_cpus;
}

bool ReadLongFromFile(const char* path, long* value) {
  const ErrnoSaver errno_saver;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd == -1) return false;
  char buf[1024];
  std::memset(buf, 0, sizeof(buf));
  ssize_t n;
  do {
    n = read(fd, buf, sizeof(buf) - 1);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0 || buf[0] == '\0') return false;
  char* end;
  errno = 0;
  const long parsed = std::strtol(buf, &end, 10);
  if (end == buf || (*end != '\n' && *end != '\0') || errno == ERANGE) {
    return false;
  }
  *value = parsed;
  return true;
}

double NominalCPUFrequencyFromFiles(const char* tsc_freq_khz_path,
                                    const char* cpuinfo_max_freq_path) {
  long khz = 0;
  if (ReadLongFromFile(tsc_freq_khz_path, &khz)) return khz * 1e3;
  if (ReadLongFromFile(cpuinfo_max_freq_path, &khz)) return khz * 1e3;
  return 1.0;
}

double NominalCPUFrequency() {
  LowLevelCallOnce(&frequency_once, [] {
    nominal_frequency =
        NominalCPUFrequencyFromFiles("/sys/devices/system/cpu/cpu0/tsc_freq_khz",
                                     "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  });
  return nominal_frequency;
}

pid_t GetTID() { return static_cast<pid_t>(syscall(SYS_gettid)); }

pid_t GetCachedTID() {
  if (ZELK_PREDICT_TRUE(cached_tid_valid)) return cached_tid;
  cached_tid = GetTID();
  cached_tid_valid = true;
  return cached_tid;
}

}  // namespace base_internal
ZELK_NAMESPACE_END
