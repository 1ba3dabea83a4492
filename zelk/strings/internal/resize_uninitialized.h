// Growing a std::string for bytes that are about to be overwritten.
//
//   strings_internal::STLStringResizeUninitializedAmortized(&s, s.size() + n);
//   std::memcpy(&s[old_size], src, n);
//
// With C++23's resize_and_overwrite the new bytes are left uninitialised;
// otherwise they are zero-filled first.  The amortised form grows the
// capacity at least geometrically, so repeated appends stay linear.

#ifndef ZELK_STRINGS_INTERNAL_RESIZE_UNINITIALIZED_H_
#define ZELK_STRINGS_INTERNAL_RESIZE_UNINITIALIZED_H_

#include <cstddef>
#include <string>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

template <typename string_type>
inline void STLStringResizeUninitialized(string_type* s, size_t new_size) {
#if defined(__cpp_lib_string_resize_and_overwrite)
  s->resize_and_overwrite(new_size, [](auto*, size_t n) { return n; });
#else
  s->resize(new_size);
#endif
}

// Reserves room for new_size bytes, at least doubling a capacity that is too
// small.
template <typename string_type>
inline void STLStringReserveAmortized(string_type* s, size_t new_size) {
  const size_t capacity = s->capacity();
  if (new_size > capacity) {
    const size_t doubled = capacity <= s->max_size() / 2 ? 2 * capacity : s->max_size();
    s->reserve(new_size > doubled ? new_size : doubled);
  }
}

template <typename string_type>
inline void STLStringResizeUninitializedAmortized(string_type* s, size_t new_size) {
  STLStringReserveAmortized(s, new_size);
  STLStringResizeUninitialized(s, new_size);
}

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_RESIZE_UNINITIALIZED_H_
