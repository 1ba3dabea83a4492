// The Base64 encoder core, shared by the public escaping functions and by
// other encoders in the library.
//
//   std::string out;
//   strings_internal::Base64EscapeInternal(
//       data, size, &out, /*do_padding=*/true, strings_internal::kBase64Chars);
//
// The raw form writes into a caller's buffer, which must hold
// CalculateBase64EscapedLenInternal(szsrc, do_padding) bytes.

#ifndef ZELK_STRINGS_INTERNAL_ESCAPING_H_
#define ZELK_STRINGS_INTERNAL_ESCAPING_H_

#include <cstddef>
#include <string>

#include "zelk/base/config.h"
#include "zelk/strings/internal/resize_uninitialized.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

// The standard alphabet (RFC 4648 section 4) and the URL- and
// file-name-safe one (section 5), 64 characters and a NUL each.
extern const char kBase64Chars[65];
extern const char kWebSafeBase64Chars[65];

// The encoded length of input_len bytes: 4 characters per 3 bytes, and for
// a 1- or 2-byte tail 4 characters with padding or 2 or 3 without.  An
// input whose encoding would not fit in size_t ends the process.
size_t CalculateBase64EscapedLenInternal(size_t input_len, bool do_padding);

// Encodes szsrc bytes into dest; returns the number of characters written,
// or 0 (writing nothing) if szdest is below the encoded length.
size_t Base64EscapeInternal(const unsigned char* src, size_t szsrc, char* dest, size_t szdest,
                            const char* base64, bool do_padding);

// Replaces *dest with the encoding of szsrc bytes.
template <typename String>
void Base64EscapeInternal(const unsigned char* src, size_t szsrc, String* dest, bool do_padding,
                          const char* base64_chars) {
  const size_t calc_escaped_size = CalculateBase64EscapedLenInternal(szsrc, do_padding);
  STLStringResizeUninitialized(dest, calc_escaped_size);
  const size_t escaped_len =
      Base64EscapeInternal(src, szsrc, &(*dest)[0], dest->size(), base64_chars, do_padding);
  dest->erase(escaped_len);
}

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_ESCAPING_H_
