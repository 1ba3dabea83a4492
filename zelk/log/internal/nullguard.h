// The text a null character pointer is logged as, and the guard that swaps it
// in before a pointer reaches a stream.
//
//   os << log_internal::NullGuard<const char*>::Guard(p);   // "(null)" if p is null
//
// Streaming a null `const char*` into a std::ostream is undefined; log
// messages and check-failure texts route character pointers through here.

#ifndef ZELK_LOG_INTERNAL_NULLGUARD_H_
#define ZELK_LOG_INTERNAL_NULLGUARD_H_

#include <array>
#include <cstddef>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

// Each holds "(null)" and its NUL.
extern const std::array<char, 7> kCharNull;
extern const std::array<signed char, 7> kSignedCharNull;
extern const std::array<unsigned char, 7> kUnsignedCharNull;

template <typename T>
struct NullGuard final {
  static const T& Guard(const T& v) { return v; }
};
template <>
struct NullGuard<char*> final {
  static const char* Guard(const char* v) { return v ? v : kCharNull.data(); }
};
template <>
struct NullGuard<const char*> final {
  static const char* Guard(const char* v) { return v ? v : kCharNull.data(); }
};
template <>
struct NullGuard<signed char*> final {
  static const signed char* Guard(const signed char* v) { return v ? v : kSignedCharNull.data(); }
};
template <>
struct NullGuard<const signed char*> final {
  static const signed char* Guard(const signed char* v) { return v ? v : kSignedCharNull.data(); }
};
template <>
struct NullGuard<unsigned char*> final {
  static const unsigned char* Guard(const unsigned char* v) {
    return v ? v : kUnsignedCharNull.data();
  }
};
template <>
struct NullGuard<const unsigned char*> final {
  static const unsigned char* Guard(const unsigned char* v) {
    return v ? v : kUnsignedCharNull.data();
  }
};
template <>
struct NullGuard<std::nullptr_t> final {
  static const char* Guard(std::nullptr_t) { return kCharNull.data(); }
};

}  // namespace log_internal
ZELK_NAMESPACE_END

#endif  // ZELK_LOG_INTERNAL_NULLGUARD_H_
