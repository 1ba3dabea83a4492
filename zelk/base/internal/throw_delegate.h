// Functions that throw the standard exceptions on behalf of header-level
// code, which then holds no throw expression of its own (and compiles the
// same with exceptions off).
//
//   if (pos > size()) base_internal::ThrowStdOutOfRange("Buffer::at");

#ifndef ZELK_BASE_INTERNAL_THROW_DELEGATE_H_
#define ZELK_BASE_INTERNAL_THROW_DELEGATE_H_

#include <string>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

[[noreturn]] void ThrowStdLogicError(const std::string& what_arg);
[[noreturn]] void ThrowStdLogicError(const char* what_arg);
[[noreturn]] void ThrowStdInvalidArgument(const std::string& what_arg);
[[noreturn]] void ThrowStdInvalidArgument(const char* what_arg);
[[noreturn]] void ThrowStdDomainError(const std::string& what_arg);
[[noreturn]] void ThrowStdDomainError(const char* what_arg);
[[noreturn]] void ThrowStdLengthError(const std::string& what_arg);
[[noreturn]] void ThrowStdLengthError(const char* what_arg);
[[noreturn]] void ThrowStdOutOfRange(const std::string& what_arg);
[[noreturn]] void ThrowStdOutOfRange(const char* what_arg);
[[noreturn]] void ThrowStdRuntimeError(const std::string& what_arg);
[[noreturn]] void ThrowStdRuntimeError(const char* what_arg);
[[noreturn]] void ThrowStdRangeError(const std::string& what_arg);
[[noreturn]] void ThrowStdRangeError(const char* what_arg);
[[noreturn]] void ThrowStdOverflowError(const std::string& what_arg);
[[noreturn]] void ThrowStdOverflowError(const char* what_arg);
[[noreturn]] void ThrowStdUnderflowError(const std::string& what_arg);
[[noreturn]] void ThrowStdUnderflowError(const char* what_arg);
[[noreturn]] void ThrowStdBadFunctionCall();
[[noreturn]] void ThrowStdBadAlloc();

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_THROW_DELEGATE_H_
