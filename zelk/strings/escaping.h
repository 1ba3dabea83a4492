// Escaping and encodings: C escapes, Base64 and hexadecimal.
//
//   zelk::CEscape("tab\there")            // "tab\\there"
//   zelk::CHexEscape("\x01" "a")          // "\\x01\\x61"
//   std::string raw, error;
//   if (!zelk::CUnescape("\\101\\u00e9", &raw, &error)) ...   // raw == "A\xc3\xa9"
//
//   zelk::Base64Escape("foo")             // "Zm9v"
//   zelk::WebSafeBase64Escape("\xfb\xff") // "-_8" (no padding)
//   std::string bytes;
//   zelk::Base64Unescape("Zg==", &bytes); // bytes == "f"
//
//   zelk::BytesToHexString("JK")          // "4a4b"
//   zelk::HexStringToBytes("4a4B", &bytes)  // true, bytes == "JK"
//
// Decoders return false on malformed input and never read or write out of
// bounds; what they leave in the output on failure is documented with each.

#ifndef ZELK_STRINGS_ESCAPING_H_
#define ZELK_STRINGS_ESCAPING_H_

#include <string>
#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

// C-style escaping: tab, newline and carriage return as \t \n \r; the
// double quote, the apostrophe and the backslash preceded by a backslash;
// other bytes outside 32-126 as three octal digits (\000 ... \377).
std::string CEscape(std::string_view src);

// Like CEscape, with \x and two lower-case hexadecimal digits in place of
// the octal form.  A hexadecimal digit that follows such an escape is
// escaped too, so that the result reads back as the same bytes.
std::string CHexEscape(std::string_view src);

// Like CEscape and CHexEscape, but bytes 0x80 to 0xFF pass unchanged, so
// UTF-8 text stays readable.
std::string Utf8SafeCEscape(std::string_view src);
std::string Utf8SafeCHexEscape(std::string_view src);

// Decodes C escapes: \a \b \f \n \r \t \v \\ \? \' \", one to three octal
// digits, \x with one or more hexadecimal digits (value at most 0xff), and
// \u (4 digits) and \U (8 digits) code points written as UTF-8.  On failure
// returns false, stores a message into *error when error is not null, and
// leaves in *dest the bytes decoded before the fault.  source may be
// *dest's own data.
bool CUnescape(std::string_view source, std::string* dest, std::string* error);
inline bool CUnescape(std::string_view source, std::string* dest) {
  return CUnescape(source, dest, nullptr);
}

// Base64 with the standard alphabet and '=' padding (RFC 4648 section 4).
void Base64Escape(std::string_view src, std::string* dest);
std::string Base64Escape(std::string_view src);

// Base64 with the URL-safe alphabet ('-' and '_'), without padding.
void WebSafeBase64Escape(std::string_view src, std::string* dest);
std::string WebSafeBase64Escape(std::string_view src);

// Decoding.  ASCII whitespace is ignored anywhere; padding ('=' or '.') is
// optional, but if present must be complete.  On failure *dest is cleared.
bool Base64Unescape(std::string_view src, std::string* dest);
bool WebSafeBase64Unescape(std::string_view src, std::string* dest);

// Strict hexadecimal decoding: an even number of hexadecimal digits, either
// case.  On failure *bytes is unchanged.
[[nodiscard]] bool HexStringToBytes(std::string_view hex, std::string* bytes);

// Lenient decoding (the older interface): a character that is not a
// hexadecimal digit counts as 0, and an odd last character is ignored.
std::string HexStringToBytes(std::string_view from);

// Two lower-case hexadecimal digits per byte.
std::string BytesToHexString(std::string_view from);

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_ESCAPING_H_
