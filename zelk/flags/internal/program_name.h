// The program's invocation name, as flag parsing records it from argv[0].
//
//   flags_internal::SetProgramInvocationName(argv[0]);   // "/usr/bin/tool"
//   flags_internal::ShortProgramInvocationName();        // "tool"

#ifndef ZELK_FLAGS_INTERNAL_PROGRAM_NAME_H_
#define ZELK_FLAGS_INTERNAL_PROGRAM_NAME_H_

#include <string>
#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace flags_internal {

// The stored name, or "UNKNOWN".
std::string ProgramInvocationName();
// The stored name after its last '/' or '\\', or "UNKNOWN".
std::string ShortProgramInvocationName();
// Stores a copy, replacing any earlier name.
void SetProgramInvocationName(std::string_view prog_name_str);

}  // namespace flags_internal
ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_INTERNAL_PROGRAM_NAME_H_
