// ErrnoSaver: restores errno when it goes out of scope, so that a routine
// making system calls on its caller's behalf leaves errno as it found it on
// every way out, exceptions included.
//
//   int ReadSomething() {
//     const base_internal::ErrnoSaver errno_saver;
//     ... open(), read(), close() ...
//   }

#ifndef ZELK_BASE_INTERNAL_ERRNO_SAVER_H_
#define ZELK_BASE_INTERNAL_ERRNO_SAVER_H_

#include <cerrno>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

class ErrnoSaver {
 public:
  ErrnoSaver() : saved_errno_(errno) {}
  ErrnoSaver(const ErrnoSaver&) = delete;
  ErrnoSaver& operator=(const ErrnoSaver&) = delete;
  ~ErrnoSaver() { errno = saved_errno_; }

 private:
  const int saved_errno_;
};

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_ERRNO_SAVER_H_
