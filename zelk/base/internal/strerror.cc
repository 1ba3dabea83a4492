// StrError: the text of an errno value, thread-safe and locale-independent.

#include "zelk/base/internal/strerror.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <array>
#include <string>

#include "zelk/base/internal/errno_saver.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {
namespace {

#if defined(__GLIBC__)
// C++ compilers define _GNU_SOURCE, which makes glibc's strerror_r the GNU
// variant (returning a pointer that need not point into the buffer).  This
// is glibc's name for the POSIX variant.
extern "C" int __xpg_strerror_r(int errnum, char* buf, size_t buflen);
int PosixStrErrorR(int errnum, char* buf, size_t buflen) {
  return __xpg_strerror_r(errnum, buf, buflen);
}
#else
// Whichever variant the C library declares: an int result is POSIX; a
// pointer result is copied into the buffer.
int StrErrorResult(int result, char*, size_t) { return result; }
int StrErrorResult(const char* result, char* buf, size_t buflen) {
  if (result != buf) snprintf(buf, buflen, "%s", result);
  return 0;
}
int PosixStrErrorR(int errnum, char* buf, size_t buflen) {
  return StrErrorResult(strerror_r(errnum, buf, buflen), buf, buflen);
}
#endif

std::string ComputeStrError(int errnum) {
  char buf[100];
  buf[0] = '\0';
  if (PosixStrErrorR(errnum, buf, sizeof(buf)) != 0) buf[0] = '\0';
  if (buf[0] == '\0') snprintf(buf, sizeof(buf), "Unknown error %d", errnum);
  return buf;
}

constexpr int kSysNerr = 135;

const std::array<std::string, kSysNerr>& Table() {
  // Built once, under the runtime's thread-safe static initialisation, and
  // never destroyed.
  static const auto* const table = [] {
    auto* t = new std::array<std::string, kSysNerr>;
    for (int i = 0; i < kSysNerr; ++i) (*t)[static_cast<size_t>(i)] = ComputeStrError(i);
    return t;
  }();
  return *table;
}

}  // namespace

std::string StrError(int errnum) {
  const ErrnoSaver errno_saver;
  return errnum >= 0 && errnum < kSysNerr ? Table()[static_cast<size_t>(errnum)]
                                          : ComputeStrError(errnum);
}

}  // namespace base_internal
ZELK_NAMESPACE_END
