// Compiler attributes and hints used across zelk, spelled once here so that
// code reads the same on g++ and clang.

#ifndef ZELK_BASE_ATTRIBUTES_H_
#define ZELK_BASE_ATTRIBUTES_H_

#include "zelk/base/config.h"

#ifdef __has_attribute
#define ZELK_HAVE_ATTRIBUTE(x) __has_attribute(x)
#else
#define ZELK_HAVE_ATTRIBUTE(x) 0
#endif

#ifdef __has_builtin
#define ZELK_HAVE_BUILTIN(x) __has_builtin(x)
#else
#define ZELK_HAVE_BUILTIN(x) 0
#endif

#define ZELK_ATTRIBUTE_NORETURN __attribute__((noreturn))
#define ZELK_ATTRIBUTE_WEAK __attribute__((weak))
#define ZELK_ATTRIBUTE_NOINLINE __attribute__((noinline))
#define ZELK_ATTRIBUTE_ALWAYS_INLINE __attribute__((always_inline))
#define ZELK_ATTRIBUTE_COLD __attribute__((cold))
#define ZELK_ATTRIBUTE_UNUSED __attribute__((unused))
#define ZELK_ATTRIBUTE_PACKED __attribute__((packed))
#define ZELK_ATTRIBUTE_PRINTF(string_index, first_to_check) \
  __attribute__((format(printf, string_index, first_to_check)))
#define ZELK_EXPORT __attribute__((visibility("default")))

// Asks the compiler to prove that a variable with static storage is
// initialised at compile time (no constructor runs before main).
#if ZELK_HAVE_ATTRIBUTE(require_constant_initialization)
#define ZELK_CONST_INIT [[clang::require_constant_initialization]]
#else
#define ZELK_CONST_INIT
#endif

#if ZELK_HAVE_ATTRIBUTE(no_sanitize)
#define ZELK_ATTRIBUTE_NO_SANITIZE_THREAD __attribute__((no_sanitize("thread")))
#else
#define ZELK_ATTRIBUTE_NO_SANITIZE_THREAD
#endif

#define ZELK_PREDICT_FALSE(x) (__builtin_expect(false || (x), false))
#define ZELK_PREDICT_TRUE(x) (__builtin_expect(false || (x), true))

#define ZELK_MUST_USE_RESULT [[nodiscard]]
#define ZELK_FALLTHROUGH_INTENDED [[fallthrough]]

#endif  // ZELK_BASE_ATTRIBUTES_H_
