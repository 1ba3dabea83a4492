// DIE_IF_NULL: passes a pointer through, ending the process when it is null.
//
//   Foo* foo = DIE_IF_NULL(FindFoo(name));
//   std::unique_ptr<Bar> bar = DIE_IF_NULL(MakeBar());
//
// A null value logs FATAL "Check failed: 'FindFoo(name)' Must be non-null"
// at the caller's file and line.  The value is evaluated once and returned
// as it came (an lvalue as a reference, an rvalue moved), so it works on raw
// and smart pointers alike.

#ifndef ZELK_LOG_DIE_IF_NULL_H_
#define ZELK_LOG_DIE_IF_NULL_H_

#include <utility>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"

#define DIE_IF_NULL(val) ::zelk::log_internal::DieIfNull(__FILE__, __LINE__, #val, (val))

ZELK_NAMESPACE_BEGIN
namespace log_internal {

// Logs "Check failed: '<exprtext>' Must be non-null" as FATAL from
// (file, line) and ends the process.
[[noreturn]] ZELK_ATTRIBUTE_NOINLINE void DieBecauseNull(const char* file, int line,
                                                         const char* exprtext);

template <typename T>
[[nodiscard]] T DieIfNull(const char* file, int line, const char* exprtext, T&& value) {
  if (ZELK_PREDICT_FALSE(value == nullptr)) {
    DieBecauseNull(file, line, exprtext);
  }
  return std::forward<T>(value);
}

}  // namespace log_internal
ZELK_NAMESPACE_END

#endif  // ZELK_LOG_DIE_IF_NULL_H_
