// Throwing of the standard exceptions on behalf of containers.

#include "zelk/base/internal/throw_delegate.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

ZELK_NAMESPACE_BEGIN
namespace base_internal {

// Each body is a single throw, so none of these functions returns to its caller. The exception
// keeps its own copy of the text, so what_arg may be a temporary. The const char* overloads need a
// non-null, terminated string.
void ThrowStdLogicError(const std::string& what_arg) { throw std::logic_error(what_arg); }
void ThrowStdLogicError(const char* what_arg) { throw std::logic_error(what_arg); }
// This type, like domain_error, length_error and out_of_range below, derives from
// std::logic_error, so a handler for that base catches them all.
void ThrowStdInvalidArgument(const std::string& what_arg) { throw std::invalid_argument(what_arg); }
void ThrowStdInvalidArgument(const char* what_arg) { throw std::invalid_argument(what_arg); }
void ThrowStdDomainError(const std::string& what_arg) { throw std::domain_error(what_arg); }
void ThrowStdDomainError(const char* what_arg) { throw std::domain_error(what_arg); }
void ThrowStdLengthError(const std::string& what_arg) { throw std::length_error(what_arg); }
void ThrowStdLengthError(const char* what_arg) { throw std::length_error(what_arg); }
void ThrowStdOutOfRange(const std::string& what_arg) { throw std::out_of_range(what_arg); }
void ThrowStdOutOfRange(const char* what_arg) { throw std::out_of_range(what_arg); }
// Base of the range, overflow and underflow errors below; a std::logic_error handler catches none
// of these four.
void ThrowStdRuntimeError(const std::string& what_arg) { throw std::runtime_error(what_arg); }
void ThrowStdRuntimeError(const char* what_arg) { throw std::runtime_error(what_arg); }
void ThrowStdRangeError(const std::string& what_arg) { throw std::range_error(what_arg); }
void ThrowStdRangeError(const char* what_arg) { throw std::range_error(what_arg); }
void ThrowStdOverflowError(const std::string& what_arg) { throw std::overflow_error(what_arg); }
void ThrowStdOverflowError(const char* what_arg) { throw std::overflow_error(what_arg); }
void ThrowStdUnderflowError(const std::string& what_arg) { throw std::underflow_error(what_arg); }
void ThrowStdUnderflowError(const char* what_arg) { throw std::underflow_error(what_arg); }
void ThrowStdBadFunctionCall() { throw std::bad_function_call(); }
// Takes no message, so no string has to be built when memory has already run out.
void ThrowStdBadAlloc() { throw std::bad_alloc(); }

}  // namespace base_internal
ZELK_NAMESPACE_END
