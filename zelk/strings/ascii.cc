// The ASCII class and case tables and the case-converting string functions.

#include "zelk/strings/ascii.h"

#include <cstring>

ZELK_NAMESPACE_BEGIN
namespace ascii_internal {
namespace {

constexpr unsigned char PropertiesOf(int c) {
  const bool upper = c >= 'A' && c <= 'Z';
  const bool lower = c >= 'a' && c <= 'z';
  const bool digit = c >= '0' && c <= '9';
  const bool alpha = upper || lower;
  const bool alnum = alpha || digit;
  const bool space = c == ' ' || (c >= '\t' && c <= '\r');
  const bool print = c >= 32 && c < 127;
  const bool punct = print && c != ' ' && !alnum;
  const bool blank = c == ' ' || c == '\t';
  const bool cntrl = c < 32 || c == 127;
  const bool xdigit = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  return static_cast<unsigned char>(
      (alpha ? kAlpha : 0) | (alnum ? kAlnum : 0) | (space ? kSpace : 0) | (punct ? kPunct : 0) |
      (blank ? kBlank : 0) | (cntrl ? kCntrl : 0) | (xdigit ? kXDigit : 0));
}

constexpr char LowerOf(int c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}
constexpr char UpperOf(int c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

}  // namespace

// The 256 entries f(0) ... f(255) of a table.
#define ZELK_ASCII_4(f, n) f(n), f(n + 1), f(n + 2), f(n + 3)
#define ZELK_ASCII_16(f, n) \
  ZELK_ASCII_4(f, n), ZELK_ASCII_4(f, n + 4), ZELK_ASCII_4(f, n + 8), ZELK_ASCII_4(f, n + 12)
#define ZELK_ASCII_64(f, n) \
  ZELK_ASCII_16(f, n), ZELK_ASCII_16(f, n + 16), ZELK_ASCII_16(f, n + 32), ZELK_ASCII_16(f, n + 48)
#define ZELK_ASCII_256(f) \
  ZELK_ASCII_64(f, 0), ZELK_ASCII_64(f, 64), ZELK_ASCII_64(f, 128), ZELK_ASCII_64(f, 192)

constexpr unsigned char kPropertyBits[256] = {ZELK_ASCII_256(PropertiesOf)};
constexpr char kToLower[256] = {ZELK_ASCII_256(LowerOf)};
constexpr char kToUpper[256] = {ZELK_ASCII_256(UpperOf)};

#undef ZELK_ASCII_256
#undef ZELK_ASCII_64
#undef ZELK_ASCII_16
#undef ZELK_ASCII_4

// Tab, space, '0', 'A', 'G' and '!'.
static_assert(kPropertyBits[9] == 0x68 && kPropertyBits[32] == 0x28 && kPropertyBits[48] == 0x84 &&
                  kPropertyBits[65] == 0x85 && kPropertyBits[71] == 0x05 &&
                  kPropertyBits[33] == 0x10,
              "ASCII class bits");

template <bool to_upper>
void AsciiStrCaseFold(char* dst, const char* src, size_t n) {
  // Letters of the case being changed lie in [first, first + 26); an
  // unsigned subtraction tests both bounds at once and compiles to a
  // branch-free loop the compiler can vectorise.
  constexpr unsigned char first = to_upper ? 'a' : 'A';
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(src[i]);
    unsigned char flip = static_cast<unsigned char>(c - first) < 26 ? 0x20 : 0x00;
    dst[i] = static_cast<char>(c ^ flip);
  }
}

template void AsciiStrCaseFold<false>(char*, const char*, size_t);
template void AsciiStrCaseFold<true>(char*, const char*, size_t);

void AsciiStrToLower(char* dst, const char* src, size_t n) { AsciiStrCaseFold<false>(dst, src, n); }
void AsciiStrToUpper(char* dst, const char* src, size_t n) { AsciiStrCaseFold<true>(dst, src, n); }

}  // namespace ascii_internal

void AsciiStrToLower(std::string* s) {
  ascii_internal::AsciiStrToLower(&(*s)[0], s->data(), s->size());
}

void AsciiStrToUpper(std::string* s) {
  ascii_internal::AsciiStrToUpper(&(*s)[0], s->data(), s->size());
}

void RemoveExtraAsciiWhitespace(std::string* str) {
  std::string_view stripped = StripAsciiWhitespace(std::string_view(*str));
  if (stripped.empty()) {
    str->clear();
    return;
  }
  char* const base = &(*str)[0];
  const char* in = stripped.data();
  const char* const end = in + stripped.size();
  char* out = base;
  bool previous_space = false;
  for (; in != end; ++in) {
    const bool space = ascii_isspace(static_cast<unsigned char>(*in));
    // Within a run of whitespace each byte overwrites the one before, so the
    // run's last byte is what remains.
    if (space && previous_space) --out;
    *out++ = *in;
    previous_space = space;
  }
  str->erase(static_cast<size_t>(out - base));
}

ZELK_NAMESPACE_END
