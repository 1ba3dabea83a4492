// ScopedSetEnv: sets or removes an environment variable for the lifetime of
// a scope, then restores what was there before.
//
//   {
//     zelk::base_internal::ScopedSetEnv tz("TZ", "UTC");      // set
//     zelk::base_internal::ScopedSetEnv home("HOME", nullptr); // removed
//     ...
//   }  // TZ and HOME are back as they were
//
// The C library's environment is not thread-safe and this class adds no
// lock: use it in single-threaded phases (tests, start-up).  Nest scopes
// properly; each destructor restores what its constructor saw.

#ifndef ZELK_BASE_INTERNAL_SCOPED_SET_ENV_H_
#define ZELK_BASE_INTERNAL_SCOPED_SET_ENV_H_

#include <string>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

class ScopedSetEnv {
 public:
  // new_value null removes the variable for the scope.
  ScopedSetEnv(const char* var_name, const char* new_value);
  ScopedSetEnv(const ScopedSetEnv&) = delete;
  ScopedSetEnv& operator=(const ScopedSetEnv&) = delete;
  ~ScopedSetEnv();

 private:
  std::string var_name_;
  std::string old_value_;
  // True when the variable did not exist before the scope.
  bool was_unset_;
};

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_SCOPED_SET_ENV_H_
