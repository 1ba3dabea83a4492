// Case-insensitive byte comparison and search.

#include "zelk/strings/internal/memutil.h"

#include <cstring>

// Compares and searches raw byte ranges by explicit length, so NUL bytes are ordinary data and no
// terminator is needed.
ZELK_NAMESPACE_BEGIN
namespace strings_internal {

namespace {
// The subtraction wraps for bytes below 'A', so one comparison tests both ends of the range. Bytes
// above 'Z' are left alone, whatever the locale.
inline unsigned char LowerByte(unsigned char c) {
  return static_cast<unsigned char>(c - 'A') < 26 ? c ^ 0x20 : c;
}
}  // namespace

int memcasecmp(const char* s1, const char* s2, size_t len) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(s1);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(s2);
  for (size_t i = 0; i < len; ++i) {
    // Only bytes that differ are lower-cased.
    if (a[i] != b[i]) {
      const int diff = LowerByte(a[i]) - LowerByte(b[i]);
      if (diff != 0) return diff;
    }
  }
  return 0;
}

const char* memmatch(const char* haystack, size_t haystack_len, const char* needle,
                     size_t needle_len) {
  if (needle_len == 0) return haystack;
  if (haystack_len < needle_len) return nullptr;
  // The last position where the needle still fits, which keeps the memcmp below inside the
  // haystack.
  const char* const last = haystack + (haystack_len - needle_len);
  const char first = needle[0];
  for (const char* p = haystack; p <= last;) {
    // Jumps to the next candidate first byte, and the rest is compared only there.
    p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(last - p) + 1));
    if (p == nullptr) return nullptr;
    if (std::memcmp(p + 1, needle + 1, needle_len - 1) == 0) return p;
    ++p;
  }
  return nullptr;
}

}  // namespace strings_internal
ZELK_NAMESPACE_END
