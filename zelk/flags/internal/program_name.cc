// The invocation name: one heap string, replaced under its mutex.

#include "zelk/flags/internal/program_name.h"

#include <string>
#include <string_view>

#include "zelk/synchronization/mutex.h"

// Keeps the name in a string that is created by the first store and reused by later ones. Nothing
// deletes it, so it stays readable during shutdown, and readers get copies made under the lock.
ZELK_NAMESPACE_BEGIN
namespace flags_internal {

namespace {
ZELK_CONST_INIT Mutex program_name_guard;
std::string* program_name ZELK_GUARDED_BY(program_name_guard) = nullptr;
}  // namespace

std::string ProgramInvocationName() {
  MutexLock lock(&program_name_guard);
  return program_name != nullptr ? *program_name : "UNKNOWN";
}

std::string ShortProgramInvocationName() {
  MutexLock lock(&program_name_guard);
  if (program_name == nullptr) return "UNKNOWN";
  const std::size_t last_sep = program_name->find_last_of("/\\");
  // For "/usr/bin/tool" the last separator is at index 8, so the result starts at 9 and is "tool".
  return last_sep == std::string::npos ? *program_name : program_name->substr(last_sep + 1);
}

void SetProgramInvocationName(std::string_view prog_name_str) {
  MutexLock lock(&program_name_guard);
  if (program_name == nullptr) {
    program_name = new std::string(prog_name_str);
  } else {
    program_name->assign(prog_name_str.data(), prog_name_str.size());
  }
}

}  // namespace flags_internal
ZELK_NAMESPACE_END
