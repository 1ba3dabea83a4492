// CommandLineFlag: the type-erased view of a flag.

#include "zelk/flags/commandlineflag.h"

// Supplies the base answers for a flag that is not retired and names no type, and forwards the
// public parse as a program's change.
ZELK_NAMESPACE_BEGIN

bool CommandLineFlag::IsRetired() const { return false; }

std::string_view CommandLineFlag::TypeName() const { return {}; }

bool CommandLineFlag::ParseFrom(std::string_view value, std::string* error) {
  return ParseFrom(value, flags_internal::kSetValue, flags_internal::kFromProgram, *error);
}

ZELK_NAMESPACE_END
