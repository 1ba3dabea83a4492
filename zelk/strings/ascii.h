// ASCII character classification and case conversion, independent of the
// locale.  Only bytes 0 to 127 have properties; bytes 128 to 255 belong to no
// class and map to themselves.
//
//   if (zelk::ascii_isdigit(c)) ...
//   std::string lower = zelk::AsciiStrToLower("MiXeD");       // "mixed"
//   std::string_view t = zelk::StripAsciiWhitespace("  x \n");  // "x"
//   zelk::RemoveExtraAsciiWhitespace(&s);                      // "a  b " -> "a b"

#ifndef ZELK_STRINGS_ASCII_H_
#define ZELK_STRINGS_ASCII_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace ascii_internal {

// Class bits of kPropertyBits.
inline constexpr unsigned char kAlpha = 0x01;
inline constexpr unsigned char kAlnum = 0x04;
inline constexpr unsigned char kSpace = 0x08;
inline constexpr unsigned char kPunct = 0x10;
inline constexpr unsigned char kBlank = 0x20;
inline constexpr unsigned char kCntrl = 0x40;
inline constexpr unsigned char kXDigit = 0x80;

// One byte of class bits per character.
extern const unsigned char kPropertyBits[256];
// Case mappings of the letters; every other byte maps to itself.
extern const char kToLower[256];
extern const char kToUpper[256];

// Converts n bytes from src to dst (which may equal src).
template <bool to_upper>
void AsciiStrCaseFold(char* dst, const char* src, size_t n);
void AsciiStrToLower(char* dst, const char* src, size_t n);
void AsciiStrToUpper(char* dst, const char* src, size_t n);

inline bool HasProperty(unsigned char c, unsigned char bits) {
  return (kPropertyBits[c] & bits) != 0;
}

}  // namespace ascii_internal

inline bool ascii_isalpha(unsigned char c) {
  return ascii_internal::HasProperty(c, ascii_internal::kAlpha);
}
inline bool ascii_isalnum(unsigned char c) {
  return ascii_internal::HasProperty(c, ascii_internal::kAlnum);
}
inline bool ascii_isspace(unsigned char c) {
  return ascii_internal::HasProperty(c, ascii_internal::kSpace);
}
inline bool ascii_ispunct(unsigned char c) {
  return ascii_internal::HasProperty(c, ascii_internal::kPunct);
}
inline bool ascii_isblank(unsigned char c) {
  return ascii_internal::HasProperty(c, ascii_internal::kBlank);
}
inline bool ascii_iscntrl(unsigned char c) {
  return ascii_internal::HasProperty(c, ascii_internal::kCntrl);
}
inline bool ascii_isxdigit(unsigned char c) {
  return ascii_internal::HasProperty(c, ascii_internal::kXDigit);
}
constexpr bool ascii_isdigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool ascii_isprint(unsigned char c) { return c >= 32 && c < 127; }
constexpr bool ascii_isgraph(unsigned char c) { return c > 32 && c < 127; }
constexpr bool ascii_isupper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool ascii_islower(unsigned char c) { return c >= 'a' && c <= 'z'; }
constexpr bool ascii_isascii(unsigned char c) { return c < 128; }

inline char ascii_tolower(unsigned char c) { return ascii_internal::kToLower[c]; }
inline char ascii_toupper(unsigned char c) { return ascii_internal::kToUpper[c]; }

// Case conversion in place, or into a new string.
void AsciiStrToLower(std::string* s);
void AsciiStrToUpper(std::string* s);
[[nodiscard]] inline std::string AsciiStrToLower(std::string_view s) {
  std::string result(s);
  AsciiStrToLower(&result);
  return result;
}
[[nodiscard]] inline std::string AsciiStrToUpper(std::string_view s) {
  std::string result(s);
  AsciiStrToUpper(&result);
  return result;
}

// Views of str without its leading, trailing or surrounding whitespace.
[[nodiscard]] inline std::string_view StripLeadingAsciiWhitespace(std::string_view str) {
  size_t i = 0;
  while (i < str.size() && ascii_isspace(static_cast<unsigned char>(str[i]))) ++i;
  return str.substr(i);
}
[[nodiscard]] inline std::string_view StripTrailingAsciiWhitespace(std::string_view str) {
  size_t n = str.size();
  while (n > 0 && ascii_isspace(static_cast<unsigned char>(str[n - 1]))) --n;
  return str.substr(0, n);
}
[[nodiscard]] inline std::string_view StripAsciiWhitespace(std::string_view str) {
  return StripTrailingAsciiWhitespace(StripLeadingAsciiWhitespace(str));
}

// The same, in place.
inline void StripLeadingAsciiWhitespace(std::string* str) {
  std::string_view rest = StripLeadingAsciiWhitespace(std::string_view(*str));
  str->erase(0, str->size() - rest.size());
}
inline void StripTrailingAsciiWhitespace(std::string* str) {
  std::string_view rest = StripTrailingAsciiWhitespace(std::string_view(*str));
  str->erase(rest.size());
}
inline void StripAsciiWhitespace(std::string* str) {
  StripTrailingAsciiWhitespace(str);
  StripLeadingAsciiWhitespace(str);
}

// Strips surrounding whitespace and collapses every inner run of whitespace
// to one byte (the last of the run).
void RemoveExtraAsciiWhitespace(std::string* str);

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_ASCII_H_
