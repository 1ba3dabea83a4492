// Makes a flag defined in another file usable here.
//
//   ZELK_DECLARE_FLAG(int, port);   // defined elsewhere by ZELK_FLAG
//   int p = zelk::GetFlag(FLAGS_port);
//
// The type must be the defining type; a mismatch stops the program when the
// flag is first read.

#ifndef ZELK_FLAGS_DECLARE_H_
#define ZELK_FLAGS_DECLARE_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace flags_internal {
template <typename T>
class Flag;
}  // namespace flags_internal
template <typename T>
using Flag = flags_internal::Flag<T>;
ZELK_NAMESPACE_END

#define ZELK_DECLARE_FLAG(type, name) extern ::zelk::Flag<type> FLAGS_##name

#endif  // ZELK_FLAGS_DECLARE_H_
