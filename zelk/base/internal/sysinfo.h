// System information for the low-level layers: CPU count, nominal CPU
// frequency and kernel thread ids.
//
//   int cpus = base_internal::NumCPUs();          // may be 0 if unknown
//   pid_t tid = base_internal::GetCachedTID();    // cheap after the first call

#ifndef ZELK_BASE_INTERNAL_SYSINFO_H_
#define ZELK_BASE_INTERNAL_SYSINFO_H_

#include <sys/types.h>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

// The number of CPUs the standard thread library reports (0 if it cannot
// tell), computed once.
int NumCPUs();

// The nominal frequency of the CPU in hertz, from the kernel's TSC or
// maximum-frequency file, or 1.0 when neither can be read.  Computed once.
double NominalCPUFrequency();

// The kernel's id of the calling thread, by a system call each time.
pid_t GetTID();

// The same, cached per thread.  The cache does not survive fork(): the child
// sees its own id.
pid_t GetCachedTID();

// Reads a base-10 integer that makes up the whole of a file (a final newline
// allowed).  False if the file cannot be read or holds anything else.
bool ReadLongFromFile(const char* path, long* value);

// NominalCPUFrequency() with the two files it reads given as arguments.
double NominalCPUFrequencyFromFiles(const char* tsc_freq_khz_path,
                                    const char* cpuinfo_max_freq_path);

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_SYSINFO_H_
