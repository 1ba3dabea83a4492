// Byte-range helpers under the string functions: case-insensitive compare
// and substring search over raw memory.
//
//   if (strings_internal::memcasecmp(a, b, n) == 0) ...   // equal ignoring case

#ifndef ZELK_STRINGS_INTERNAL_MEMUTIL_H_
#define ZELK_STRINGS_INTERNAL_MEMUTIL_H_

#include <cstddef>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

// 0 when the n bytes are equal ignoring ASCII case; otherwise the difference
// of the first differing bytes after lower-casing, as unsigned byte values.
int memcasecmp(const char* s1, const char* s2, size_t len);

// The first occurrence of needle[0, needle_len) in haystack[0, haystack_len),
// or null.  An empty needle is found at haystack.
const char* memmatch(const char* haystack, size_t haystack_len, const char* needle,
                     size_t needle_len);

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_MEMUTIL_H_
