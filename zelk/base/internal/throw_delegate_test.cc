/*
 * Checks that the throwing functions raise the standard exception they are named after, with the
 * message intact. ExpectBoth takes the two overloads as function pointers and runs each through
 * ExpectThrows, which compares both the text and the dynamic type. The two functions without a
 * message are checked by type alone.
 */
#include "zelk/base/internal/throw_delegate.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "gtest/gtest.h"

namespace {

using namespace zelk::base_internal;

template <typename E, typename Thrower, typename Arg>
void ExpectThrows(Thrower thrower, Arg arg) {
  try {
    thrower(arg);
    // Reached only when thrower returns normally. An exception that does not derive from E passes
    // the catch clause by and is left to the test framework.
    ADD_FAILURE() << "no exception";
  } catch (const E& e) {
    EXPECT_STREQ(e.what(), "what happened");
    EXPECT_EQ(typeid(e), typeid(E));  // exactly that class, not a subclass
  }
}

// The parameter types choose the overload, which is why the calls below can pass the same name
// twice.
template <typename E>
void ExpectBoth(void (*with_string)(const std::string&), void (*with_chars)(const char*)) {
  ExpectThrows<E>(with_string, std::string("what happened"));
  ExpectThrows<E>(with_chars, "what happened");
}

TEST(ThrowDelegate, EachFunctionThrowsItsStandardException) {
  ExpectBoth<std::logic_error>(ThrowStdLogicError, ThrowStdLogicError);
  ExpectBoth<std::invalid_argument>(ThrowStdInvalidArgument, ThrowStdInvalidArgument);
  ExpectBoth<std::domain_error>(ThrowStdDomainError, ThrowStdDomainError);
  ExpectBoth<std::length_error>(ThrowStdLengthError, ThrowStdLengthError);
  ExpectBoth<std::out_of_range>(ThrowStdOutOfRange, ThrowStdOutOfRange);
  ExpectBoth<std::runtime_error>(ThrowStdRuntimeError, ThrowStdRuntimeError);
  ExpectBoth<std::range_error>(ThrowStdRangeError, ThrowStdRangeError);
  ExpectBoth<std::overflow_error>(ThrowStdOverflowError, ThrowStdOverflowError);
  ExpectBoth<std::underflow_error>(ThrowStdUnderflowError, ThrowStdUnderflowError);
  EXPECT_THROW(ThrowStdBadFunctionCall(), std::bad_function_call);
  EXPECT_THROW(ThrowStdBadAlloc(), std::bad_alloc);
}

}  // namespace
