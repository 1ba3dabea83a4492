// ScopedSetEnv: sets an environment variable for a scope and restores it.

#include "zelk/base/internal/scoped_set_env.h"

#include <cstdlib>

#include "zelk/base/internal/errno_saver.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {
namespace {

// Failures of setenv and unsetenv (a bad name, no memory) are ignored, and
// leave errno as it was: the scope then simply has no effect on that
// variable.
void SetEnvVar(const char* name, const char* value) {
  const ErrnoSaver errno_saver;
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

}  // namespace

ScopedSetEnv::ScopedSetEnv(const char* var_name, const char* new_value) : var_name_(var_name) {
  const char* old_value = std::getenv(var_name);
  was_unset_ = old_value == nullptr;
  if (!was_unset_) old_value_ = old_value;
  SetEnvVar(var_name, new_value);
}

ScopedSetEnv::~ScopedSetEnv() {
  SetEnvVar(var_name_.c_str(), was_unset_ ? nullptr : old_value_.c_str());
}

}  // namespace base_internal
ZELK_NAMESPACE_END
