// C escapes, Base64 and hexadecimal encodings and their decoders.

#include "zelk/strings/escaping.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/strings/ascii.h"
#include "zelk/strings/internal/c_unescape.h"
#include "zelk/strings/internal/escaping.h"
#include "zelk/strings/internal/resize_uninitialized.h"
#include "zelk/strings/internal/utf8.h"
#include "zelk/strings/numbers.h"

ZELK_NAMESPACE_BEGIN
namespace {

// Whether src lies in dest's characters: then resizing dest would move or
// overwrite the input, and the callers work on a copy instead.
bool Overlaps(std::string_view src, const std::string& dest) {
  // Built-in comparison of pointers into different objects gives an unspecified result;
  // std::less_equal orders any two pointers consistently.
  const std::less_equal<const char*> less_equal;
  // The end of dest counts as inside, which costs at most a needless copy. An empty src has no
  // characters to lose, so it never needs one.
  return !src.empty() && less_equal(dest.data(), src.data()) &&
         less_equal(src.data(), dest.data() + dest.size());
}

// ---------------------------------------------------------------- C escapes

// For each byte: the length of its CEscape form (1, 2 or 4) and that form,
// padded to 4 bytes so every byte is stored with one 4-byte copy.
struct CEscapeTables {
  uint8_t length[256];
  char text[256][4];
};

// Fills both tables at compile time for each byte value. Tab gets \t and length 2, the letter a
// gets itself and length 1, and 0x80 gets \200 and length 4.
constexpr CEscapeTables MakeCEscapeTables() {
  CEscapeTables t{};
  for (int c = 0; c < 256; ++c) {
    char* e = t.text[c];
    char two = 0;
    switch (c) {
      case '\t':
        two = 't';
        break;
      case '\n':
        two = 'n';
        break;
      case '\r':
        two = 'r';
        break;
      case '"':
      case '\'':
      case '\\':
        two = static_cast<char>(c);
        break;
      default:
        break;
    }
    if (two != 0) {
      e[0] = '\\';
      e[1] = two;
      t.length[c] = 2;
    } else if (c >= 32 && c < 127) {
      e[0] = static_cast<char>(c);
      t.length[c] = 1;
    } else {
      // Splits the byte into 2, 3 and 3 bits. For 0x7f the digits are 127 >> 6 = 1, 15 & 7 = 7 and
      // 127 & 7 = 7, so \177. With three digits always written, a digit that follows in the text
      // cannot join the escape.
      e[0] = '\\';
      e[1] = static_cast<char>('0' + (c >> 6));
      e[2] = static_cast<char>('0' + ((c >> 3) & 7));
      e[3] = static_cast<char>('0' + (c & 7));
      t.length[c] = 4;
    }
  }
  return t;
}

constexpr CEscapeTables kCEscape = MakeCEscapeTables();

// Sums the table lengths so that CEscapeAndAppend can size dest once. The result equals src.size()
// exactly when no byte needs escaping, and is larger otherwise.
size_t CEscapedLength(std::string_view src) {
  // Up to SIZE_MAX / 4 bytes of at most 4 escaped bytes each cannot
  // overflow; beyond that every addition is checked.
  constexpr size_t kUncheckedLimit = std::numeric_limits<size_t>::max() / 4;
  const size_t unchecked = src.size() < kUncheckedLimit ? src.size() : kUncheckedLimit;
  size_t escaped_len = 0;
  size_t i = 0;
  for (; i < unchecked; ++i) escaped_len += kCEscape.length[static_cast<unsigned char>(src[i])];
  for (; i < src.size(); ++i) {
    const size_t char_len = kCEscape.length[static_cast<unsigned char>(src[i])];
    ZELK_INTERNAL_CHECK(escaped_len <= std::numeric_limits<size_t>::max() - char_len,
                        "escaped_len overflow");
    escaped_len += char_len;
  }
  return escaped_len;
}

// Measures first, then writes through a pointer into the enlarged string. src must not lie in
// dest, because the resize could move the characters before they are read.
void CEscapeAndAppend(std::string_view src, std::string* dest) {
  const size_t escaped_len = CEscapedLength(src);
  // No entry is shorter than 1, so equal lengths mean that each byte stands for itself.
  if (escaped_len == src.size()) {
    dest->append(src.data(), src.size());
    return;
  }
  const size_t cur_dest_len = dest->size();
  // Three bytes of slack let the last entry be stored whole.
  const size_t new_dest_len = cur_dest_len + escaped_len + 3;
  ZELK_INTERNAL_CHECK(new_dest_len > cur_dest_len, "std::string size overflow");
  strings_internal::STLStringResizeUninitialized(dest, new_dest_len);
  char* append_ptr = &(*dest)[cur_dest_len];
  for (const char c : src) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Copies four bytes but advances only by the real length, so the next entry overwrites the
    // excess. For the letter a and a newline the copies cover offsets 0-3 and 1-4 while
    // escaped_len is 3; the final resize cuts off the rest.
    std::memcpy(append_ptr, kCEscape.text[u], 4);
    append_ptr += kCEscape.length[u];
  }
  dest->resize(cur_dest_len + escaped_len);
}

bool IsHexDigit(unsigned char c) { return ascii_isxdigit(c); }

// Builds the other three forms byte by byte. Unlike CEscapeAndAppend it carries state from one
// byte to the next, because a hexadecimal digit may stand as itself only if no \xNN comes right
// before it.
std::string CEscapeInternal(std::string_view src, bool use_hex, bool utf8_safe) {
  std::string dest;
  dest.reserve(src.size());
  // True only while the previous byte was written as \xNN. For the bytes 0x01, a, g: a becomes
  // \x61, which sets the flag again, and g is no hexadecimal digit, so it stays as it is.
  bool last_hex_escape = false;
  for (const char ch : src) {
    const unsigned char c = static_cast<unsigned char>(ch);
    bool is_hex_escape = false;
    switch (c) {
      case '\n':
        dest.append("\\n", 2);
        break;
      case '\r':
        dest.append("\\r", 2);
        break;
      case '\t':
        dest.append("\\t", 2);
        break;
      case '"':
        dest.append("\\\"", 2);
        break;
      case '\'':
        dest.append("\\'", 2);
        break;
      case '\\':
        dest.append("\\\\", 2);
        break;
      default: {
        const bool printable = c >= 32 && c < 127;
        // A hexadecimal digit right after \xNN would extend that escape.
        if ((!utf8_safe || c < 0x80) && (!printable || (last_hex_escape && IsHexDigit(c)))) {
          if (use_hex) {
            const char escape[4] = {'\\', 'x', numbers_internal::kHexChar[c >> 4],
                                    numbers_internal::kHexChar[c & 0xf]};
            dest.append(escape, 4);
            is_hex_escape = true;
          } else {
            // last_hex_escape is never set in octal mode, so only unprintable bytes without a
            // two-character form get here. Their table entries are four characters long, which is
            // why the length can be fixed.
            dest.append(kCEscape.text[c], 4);
          }
        } else {
          dest.push_back(ch);
        }
      }
    }
    last_hex_escape = is_hex_escape;
  }
  return dest;
}

// c must already be known to be a hexadecimal digit. Digits sort before letters in ASCII, and
// setting bit 0x20 folds upper case to lower: 'F' is 0x46, becomes 0x66, and 0x66 - 0x61 + 10 =
// 15.
unsigned HexValue(char c) {
  const unsigned u = static_cast<unsigned char>(c);
  return u <= '9' ? u - '0' : (u | 0x20) - 'a' + 10;
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// ------------------------------------------------------------------ Base64

struct Base64DecodeTable {
  // The six-bit value of an alphabet character, or -1 for anything else. Explicitly signed, since
  // plain char may be unsigned and would turn -1 into 255.
  signed char value[256];
};

constexpr Base64DecodeTable MakeBase64DecodeTable(const char* alphabet) {
  Base64DecodeTable t{};
  for (int i = 0; i < 256; ++i) t.value[i] = -1;
  for (int i = 0; i < 64; ++i)
    t.value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
  return t;
}

constexpr char kStandardAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kWebSafeAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr Base64DecodeTable kUnBase64 = MakeBase64DecodeTable(kStandardAlphabet);
constexpr Base64DecodeTable kUnWebSafeBase64 = MakeBase64DecodeTable(kWebSafeAlphabet);

bool IsBase64Padding(char c) { return c == '=' || c == '.'; }

// Decodes src into dest (room for 3 * (n / 4) + n % 4 bytes); stores the
// number of bytes produced.
bool Base64DecodeCore(const char* src, size_t szsrc, char* dest, const Base64DecodeTable& table,
                      size_t* len) {
  const char* p = src;
  const char* const end = src + szsrc;
  char* out = dest;
  uint32_t accumulator = 0;
  int state = 0;  // characters of the current group already read
  while (p < end) {
    // Takes four characters at once, but only on a group boundary. If one of them is whitespace,
    // padding or invalid, the code below goes on one character at a time, and this path resumes
    // once state is back at 0.
    if (state == 0 && end - p >= 4) {
      const int a = table.value[static_cast<unsigned char>(p[0])];
      const int b = table.value[static_cast<unsigned char>(p[1])];
      const int c = table.value[static_cast<unsigned char>(p[2])];
      const int d = table.value[static_cast<unsigned char>(p[3])];
      // A -1 keeps its sign bit through the OR and the values 0 to 63 have none, so one comparison
      // tests all four.
      if ((a | b | c | d) >= 0) {
        const uint32_t group =
            (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
        out[0] = static_cast<char>(group >> 16);
        out[1] = static_cast<char>(group >> 8);
        out[2] = static_cast<char>(group);
        out += 3;
        p += 4;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    const int v = table.value[c];
    if (v >= 0) {
      accumulator = (accumulator << 6) | static_cast<uint32_t>(v);
      if (++state == 4) {
        out[0] = static_cast<char>(accumulator >> 16);
        out[1] = static_cast<char>(accumulator >> 8);
        out[2] = static_cast<char>(accumulator);
        out += 3;
        state = 0;
        accumulator = 0;
      }
    } else if (!ascii_isspace(c)) {
      break;
    }
    ++p;
  }
  if (p < end && !IsBase64Padding(*p)) return false;

  int expected_padding = 0;
  // Turns the leftover characters into bytes and drops the bits that do not fill one. Zg gives (25
  // << 6) | 32 = 1632, and 1632 >> 4 = 102, the letter f. Three characters hold 18 bits, hence two
  // bytes.
  switch (state) {
    case 0:
      break;
    case 1:
      return false;  // six bits cannot make a byte
    case 2:
      *out++ = static_cast<char>(accumulator >> 4);
      expected_padding = 2;
      break;
    case 3:
      *out++ = static_cast<char>(accumulator >> 10);
      *out++ = static_cast<char>(accumulator >> 2);
      expected_padding = 1;
      break;
    default:
      ZELK_RAW_LOG(FATAL, "This can't happen; base64 decoder state = %d", state);
  }
  int padding = 0;
  for (; p < end; ++p) {
    if (IsBase64Padding(*p)) {
      ++padding;
    } else if (!ascii_isspace(static_cast<unsigned char>(*p))) {
      return false;
    }
  }
  // The number of padding characters must match the leftover group. After a full group
  // expected_padding is 0, so even a single one is rejected, as in Zm9v=.
  if (padding != 0 && padding != expected_padding) return false;
  *len = static_cast<size_t>(out - dest);
  return true;
}

bool Base64UnescapeInternal(std::string_view src, std::string* dest,
                            const Base64DecodeTable& table) {
  if (Overlaps(src, *dest)) return Base64UnescapeInternal(std::string(src), dest, table);
  // An upper bound: a group of four gives three bytes, and the remainder never gives more bytes
  // than it has characters. Six characters reserve 5 bytes and produce at most 4; whitespace only
  // makes the result shorter.
  const size_t dest_len = 3 * (src.size() / 4) + src.size() % 4;
  strings_internal::STLStringResizeUninitialized(dest, dest_len);
  size_t len = 0;
  if (!Base64DecodeCore(src.data(), src.size(), &(*dest)[0], table, &len)) {
    dest->clear();
    return false;
  }
  dest->erase(len);
  return true;
}

// -------------------------------------------------------------- hexadecimal

struct HexDecodeTable {
  uint8_t value[256];
};

// Maps both letter cases to 10-15 and leaves other characters at invalid. With 255, which no digit
// has as its value, the strict decoder can detect bad input; with 0 the lenient one reads it as a
// zero digit.
constexpr HexDecodeTable MakeHexDecodeTable(uint8_t invalid) {
  HexDecodeTable t{};
  for (int i = 0; i < 256; ++i) t.value[i] = invalid;
  for (int i = 0; i < 10; ++i) t.value['0' + i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; ++i) {
    t.value['a' + i] = static_cast<uint8_t>(10 + i);
    t.value['A' + i] = static_cast<uint8_t>(10 + i);
  }
  return t;
}

constexpr uint8_t kInvalidHex = 255;
constexpr HexDecodeTable kStrictHex = MakeHexDecodeTable(kInvalidHex);
constexpr HexDecodeTable kLenientHex = MakeHexDecodeTable(0);

}  // namespace

std::string CEscape(std::string_view src) {
  std::string dest;
  CEscapeAndAppend(src, &dest);
  return dest;
}

std::string CHexEscape(std::string_view src) { return CEscapeInternal(src, true, false); }
std::string Utf8SafeCEscape(std::string_view src) { return CEscapeInternal(src, false, true); }
std::string Utf8SafeCHexEscape(std::string_view src) { return CEscapeInternal(src, true, true); }

namespace strings_internal {

// Handles escapes of one character after the backslash and writes *out only on success. '0' is
// refused, because further octal digits may follow it.
bool UnescapeSimple(char c, char* out) {
  switch (c) {
    case 'a':
      *out = '\a';
      return true;
    case 'b':
      *out = '\b';
      return true;
    case 'f':
      *out = '\f';
      return true;
    case 'n':
      *out = '\n';
      return true;
    case 'r':
      *out = '\r';
      return true;
    case 't':
      *out = '\t';
      return true;
    case 'v':
      *out = '\v';
      return true;
    case '\\':
    case '?':
    case '\'':
    case '"':
      *out = c;
      return true;
    default:
      return false;
  }
}

namespace {

// Leaves step->next as it was, so a caller must not continue from it after a failure.
bool Fail(UnescapeStep* step, std::string message) {
  step->error = std::move(message);
  step->length = 0;
  return false;
}

bool OneByte(UnescapeStep* step, unsigned value, const char* next) {
  step->bytes[0] = static_cast<char>(value);
  step->length = 1;
  step->next = next;
  return true;
}

}  // namespace

// p points at the first octal digit, already checked by UnescapeOne. At most two more are read,
// and none at or past end: 1234 uses 123, gives 83 (S) and leaves the 4 as plain text.
bool UnescapeOctal(const char* p, const char* end, UnescapeStep* step) {
  const char* const start = p;
  unsigned ch = static_cast<unsigned>(*p - '0');
  for (int i = 0; i < 2 && p + 1 < end && IsOctalDigit(p[1]); ++i) {
    ch = ch * 8 + static_cast<unsigned>(*++p - '0');
  }
  // Three digits reach at most 0777, or 511, so ch cannot overflow before this single check. \400
  // is 256 and fails.
  if (ch > 0xff) return Fail(step, "Value of \\" + std::string(start, p + 1) + " exceeds 0xff");
  return OneByte(step, ch, p + 1);
}

// p points at the x or X and then moves to the last character consumed. The next one, p[1], is
// looked at only after p + 1 has been compared with end.
bool UnescapeHex(const char* p, const char* end, UnescapeStep* step) {
  if (p + 1 == end) return Fail(step, "String cannot end with \\x");
  if (!IsHexDigit(static_cast<unsigned char>(p[1]))) {
    return Fail(step, "\\x cannot be followed by a non-hex digit");
  }
  const char* const start = p;
  unsigned ch = 0;
  bool too_big = false;
  // Every digit is consumed; the value stops growing once it is out of
  // range, so no number of digits can wrap it back.
  while (p + 1 < end && IsHexDigit(static_cast<unsigned char>(p[1]))) {
    ++p;
    // ch is at most 0xff before the shift, so it never exceeds 0xfff. Later digits are still
    // consumed so that the message can quote the whole escape.
    if (!too_big) {
      ch = (ch << 4) + HexValue(*p);
      too_big = ch > 0xff;
    }
  }
  if (too_big) return Fail(step, "Value of \\" + std::string(start, p + 1) + " exceeds 0xff");
  return OneByte(step, ch, p + 1);
}

bool UnescapeUnicode(const char* p, const char* end, UnescapeStep* step) {
  const bool wide = *p == 'U';
  const int digits = wide ? 8 : 4;
  const char* const start = p;
  const std::string must =
      wide ? "\\U must be followed by 8 hex digits" : "\\u must be followed by 4 hex digits";
  // With the length checked here, the loop can read p[1] without comparing it with end.
  if (end - p - 1 < digits) return Fail(step, must);
  char32_t rune = 0;
  for (int i = 0; i < digits; ++i) {
    if (!IsHexDigit(static_cast<unsigned char>(p[1]))) {
      return Fail(step, must + ": \\" + std::string(start, p + 1));
    }
    rune = (rune << 4) + HexValue(*++p);
    // Checked after each digit, so rune is at most 0x10FFFF before a shift and eight digits cannot
    // overflow it.
    if (rune > 0x10FFFF) {
      return Fail(step,
                  "Value of \\" + std::string(start, p + 1) + " exceeds Unicode limit (0x10FFFF)");
    }
  }
  // Surrogates are halves of UTF-16 pairs, not characters, and have no valid UTF-8 form.
  if (rune >= 0xD800 && rune <= 0xDFFF) {
    return Fail(step, "invalid surrogate character (0xD800-DFFF): \\" + std::string(start, p + 1));
  }
  step->length = EncodeUTF8Char(step->bytes, rune);
  step->next = p + 1;
  return true;
}

// p points just past the backslash and must be before end. On success step holds the bytes and
// where to go on, on failure the message.
bool UnescapeOne(const char* p, const char* end, UnescapeStep* step) {
  char simple;
  if (UnescapeSimple(*p, &simple)) return OneByte(step, static_cast<unsigned char>(simple), p + 1);
  switch (*p) {
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
      return UnescapeOctal(p, end, step);
    case 'x':
    case 'X':
      return UnescapeHex(p, end, step);
    case 'u':
    case 'U':
      return UnescapeUnicode(p, end, step);
    default:
      return Fail(step, std::string("Unknown escape sequence: \\") + *p);
  }
}

}  // namespace strings_internal

// Decodes into dest's own buffer: every escape is at least as long as the
// bytes it stands for (\u and \U take 6 and 10 for at most 4), so the
// written bytes never overtake the ones still to be read, even in place.
bool CUnescape(std::string_view source, std::string* dest, std::string* error) {
  const char* p = source.data();
  const char* const end = p + source.size();
  size_t written = 0;
  // With the same start address the source is a leading part of dest, so the resize below does not
  // grow the string, and the characters still to be read stay where they are.
  const bool in_place = !source.empty() && source.data() == dest->data();
  // Decoding in place works from the start of dest only.
  if (!in_place && Overlaps(source, *dest)) return CUnescape(std::string(source), dest, error);
  strings_internal::STLStringResizeUninitialized(dest, source.size());
  if (in_place) {
    // Bytes before the first backslash are already where they belong.
    while (p < end && *p != '\\') ++p;
    written = static_cast<size_t>(p - source.data());
  }
  char* const d = source.empty() ? nullptr : &(*dest)[0];

  strings_internal::UnescapeStep step;
  while (p < end) {
    if (*p != '\\') {
      d[written++] = *p++;
      continue;
    }
    // Steps over the backslash. A missing next character and a failed step both fall through to
    // the error exit; success continues the loop.
    if (++p == end) {
      step.error = "String cannot end with \\";
    } else if (strings_internal::UnescapeOne(p, end, &step)) {
      std::memcpy(d + written, step.bytes, step.length);
      written += step.length;
      p = step.next;
      continue;
    }
    if (error != nullptr) *error = std::move(step.error);
    dest->resize(written);  // only the bytes decoded so far
    return false;
  }
  dest->resize(written);
  return true;
}

void Base64Escape(std::string_view src, std::string* dest) {
  if (Overlaps(src, *dest)) return Base64Escape(std::string(src), dest);
  strings_internal::Base64EscapeInternal(reinterpret_cast<const unsigned char*>(src.data()),
                                         src.size(), dest, true, strings_internal::kBase64Chars);
}

std::string Base64Escape(std::string_view src) {
  std::string dest;
  Base64Escape(src, &dest);
  return dest;
}

void WebSafeBase64Escape(std::string_view src, std::string* dest) {
  if (Overlaps(src, *dest)) return WebSafeBase64Escape(std::string(src), dest);
  strings_internal::Base64EscapeInternal(reinterpret_cast<const unsigned char*>(src.data()),
                                         src.size(), dest, false,
                                         strings_internal::kWebSafeBase64Chars);
}

std::string WebSafeBase64Escape(std::string_view src) {
  std::string dest;
  WebSafeBase64Escape(src, &dest);
  return dest;
}

bool Base64Unescape(std::string_view src, std::string* dest) {
  return Base64UnescapeInternal(src, dest, kUnBase64);
}

bool WebSafeBase64Unescape(std::string_view src, std::string* dest) {
  return Base64UnescapeInternal(src, dest, kUnWebSafeBase64);
}

bool HexStringToBytes(std::string_view hex, std::string* bytes) {
  if (hex.size() % 2 != 0) return false;
  // Decoding into a local string keeps *bytes intact when a later digit is bad, and lets hex be a
  // view of *bytes.
  std::string output;
  strings_internal::STLStringResizeUninitialized(&output, hex.size() / 2);
  for (size_t i = 0; i < output.size(); ++i) {
    const uint8_t high = kStrictHex.value[static_cast<unsigned char>(hex[2 * i])];
    const uint8_t low = kStrictHex.value[static_cast<unsigned char>(hex[2 * i + 1])];
    if (high == kInvalidHex || low == kInvalidHex) return false;
    output[i] = static_cast<char>((high << 4) | low);
  }
  *bytes = std::move(output);
  return true;
}

// Has no failure result: 4g gives 0x40, and 4a4 gives one byte because the halved size rounds
// down.
std::string HexStringToBytes(std::string_view from) {
  std::string result;
  strings_internal::STLStringResizeUninitialized(&result, from.size() / 2);
  for (size_t i = 0; i < result.size(); ++i) {
    result[i] =
        static_cast<char>((kLenientHex.value[static_cast<unsigned char>(from[2 * i])] << 4) |
                          kLenientHex.value[static_cast<unsigned char>(from[2 * i + 1])]);
  }
  return result;
}

std::string BytesToHexString(std::string_view from) {
  // Tested before the doubling below, which would otherwise wrap and leave the buffer too small
  // for the loop.
  ZELK_INTERNAL_CHECK(from.size() <= std::numeric_limits<size_t>::max() / 2,
                      "BytesToHexString() overflow");
  std::string result;
  strings_internal::STLStringResizeUninitialized(&result, 2 * from.size());
  for (size_t i = 0; i < from.size(); ++i) {
    // The table holds two characters for each byte value, so the pair for 0x4a starts at index
    // 148. Without the cast a negative char would index before the table.
    std::memcpy(&result[2 * i],
                &numbers_internal::kHexTable[2 * static_cast<unsigned char>(from[i])], 2);
  }
  return result;
}

ZELK_NAMESPACE_END
