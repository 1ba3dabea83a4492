// zelk build configuration: the versioned namespace, platform facts and the
// target configuration that the components read.
//
// Every zelk header includes this one first.  Library code is written as
//
//   ZELK_NAMESPACE_BEGIN
//   namespace strings_internal { ... }
//   ZELK_NAMESPACE_END
//
// which places it in zelk::lts_20250814 (an inline namespace, so callers just
// write zelk::).  A C function that programs may replace is declared with
// ZELK_INTERNAL_C_SYMBOL(ZelkInternalFoo), which names it
// ZelkInternalFoo_lts_20250814.

#ifndef ZELK_BASE_CONFIG_H_
#define ZELK_BASE_CONFIG_H_

#include <cstddef>
#include <cstdint>

#if __cplusplus < 201703L && !defined(_MSVC_LANG)
#error "zelk needs C++17"
#endif

// ---------------------------------------------------------------------------
// Versioned namespace and exported C names.

#define ZELK_LTS_RELEASE_VERSION 20250814
#define ZELK_OPTION_INLINE_NAMESPACE_NAME lts_20250814

#define ZELK_NAMESPACE_BEGIN \
  namespace zelk {           \
  inline namespace lts_20250814 {
#define ZELK_NAMESPACE_END \
  }                        \
  }

#define ZELK_INTERNAL_TOKEN_STR(x) #x
#define ZELK_INTERNAL_TOKEN_CAT_(a, b) a##b
#define ZELK_INTERNAL_TOKEN_CAT(a, b) ZELK_INTERNAL_TOKEN_CAT_(a, b)

// The exported, versioned name of a replaceable C function.
#define ZELK_INTERNAL_C_SYMBOL(name) ZELK_INTERNAL_TOKEN_CAT(name, _lts_20250814)

// ---------------------------------------------------------------------------
// Platform.

#if defined(__x86_64__)
#define ZELK_ARCH_X86_64 1
#elif defined(__arm__)
#define ZELK_ARCH_ARM 1
#elif defined(__aarch64__)
#define ZELK_ARCH_AARCH64 1
#endif

#if defined(__ANDROID__)
#define ZELK_OS_ANDROID 1
#endif
#if defined(__linux__)
#define ZELK_OS_LINUX 1
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ZELK_IS_LITTLE_ENDIAN 1
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define ZELK_IS_BIG_ENDIAN 1
#else
#error "unknown byte order"
#endif

// The compiler's own 128-bit integer.  zelk's uint128/int128 never depend on
// it for their layout; it is used only to speed up some operations and as a
// test oracle.
#if defined(__SIZEOF_INT128__)
#define ZELK_HAVE_INTRINSIC_INT128 1
#endif

#if defined(__SSE2__)
#define ZELK_HAVE_SSE2 1
#endif

// `long double` is wider than `double` on x86_64 (80-bit x87) and the same as
// `double` on 32-bit ARM.
#if defined(__LDBL_MANT_DIG__) && defined(__DBL_MANT_DIG__) && __LDBL_MANT_DIG__ > __DBL_MANT_DIG__
#define ZELK_LONG_DOUBLE_IS_WIDER 1
#endif

#if defined(__has_feature)
#define ZELK_HAVE_FEATURE(f) __has_feature(f)
#else
#define ZELK_HAVE_FEATURE(f) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || ZELK_HAVE_FEATURE(address_sanitizer)
#define ZELK_HAVE_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__) || ZELK_HAVE_FEATURE(thread_sanitizer)
#define ZELK_HAVE_THREAD_SANITIZER 1
#endif

// ---------------------------------------------------------------------------
// Target configuration.  These are the settings of the Android-first target;
// a build may override any of them with -D on the compiler command line.

// Flags defined by the library itself carry no names or help texts.
#ifndef ZELK_OPTION_STRIP_FLAG_NAMES
#define ZELK_OPTION_STRIP_FLAG_NAMES 1
#endif

// CRC32C uses the portable table engine only; with 1, an x86_64 build may
// select a hardware engine at run time.
#ifndef ZELK_OPTION_HARDWARE_CRC32C
#define ZELK_OPTION_HARDWARE_CRC32C 0
#endif

// Randen uses the portable AES rounds only.
#ifndef ZELK_OPTION_HARDWARE_RANDEN
#define ZELK_OPTION_HARDWARE_RANDEN 0
#endif

// The stack unwinder returns no frames unless a program installs one.
#ifndef ZELK_OPTION_DEFAULT_UNWINDER
#define ZELK_OPTION_DEFAULT_UNWINDER 0
#endif

// The symbolizer finds no names unless a program installs one.
#ifndef ZELK_OPTION_DEFAULT_SYMBOLIZER
#define ZELK_OPTION_DEFAULT_SYMBOLIZER 0
#endif

// The mutex's deadlock detection is compiled out.
#ifndef ZELK_OPTION_DEADLOCK_DETECTION
#define ZELK_OPTION_DEADLOCK_DETECTION 0
#endif

// Hash tables carry no sampling checks and are never sampled; with 1, the
// tables a program compiles ask the table sampler when they take memory
// (and are sampled when its sample-everything hook says so).  Table code
// built either way may share a program.
#ifndef ZELK_OPTION_TABLE_SAMPLING
#define ZELK_OPTION_TABLE_SAMPLING 0
#endif

#endif  // ZELK_BASE_CONFIG_H_
