// StrError: the system's text for an errno value, thread-safe and
// errno-preserving.
//
//   std::string text = base_internal::StrError(ENOENT);  // "No such file or directory"
//
// Values without a system text give "Unknown error <n>".

#ifndef ZELK_BASE_INTERNAL_STRERROR_H_
#define ZELK_BASE_INTERNAL_STRERROR_H_

#include <string>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

std::string StrError(int errnum);

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_STRERROR_H_
