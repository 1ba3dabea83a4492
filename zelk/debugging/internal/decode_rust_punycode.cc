// Punycode decoding (RFC 3492, base 36, tmin 1, tmax 26, skew 38, damp 700,
// initial bias 72, initial n 128) with Rust's "_" delimiter.
//
// The encoded text is the ASCII characters, "_", and then one variable-length
// delta per non-ASCII character.  Each delta advances a state (n, i) over
// all (code point, position) pairs: n is the code point to insert and i the
// character index at which it goes.  The output is built in place:
//
//   out_begin                                   out_begin + bytes   out_end
//   | UTF-8 of the characters decoded so far   | NUL |    free      |
//
// Inserting at character index i needs the byte offset of that character;
// `lengths` keeps the UTF-8 length of every character in two bits, so the
// offset is a handful of population counts, and the tail moves up once.
//
// Invariants: bytes + 1 <= out_end - out_begin; out_begin[bytes] == '\0';
// chars <= 256; i <= chars; all arithmetic is 64-bit and every sum is checked
// against kMaxDelta before it is formed, so nothing wraps (a 32-bit
// digit * w could wrap and yield a wrong but valid-looking character).

#include "zelk/debugging/internal/decode_rust_punycode.h"

#include <cstddef>
#include <cstdint>

#include "zelk/debugging/internal/utf8_for_code_point.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {
namespace {

constexpr uint64_t kBase = 36;
constexpr uint64_t kTMin = 1;
constexpr uint64_t kTMax = 26;
constexpr uint64_t kSkew = 38;
constexpr uint64_t kDamp = 700;
constexpr uint64_t kInitialBias = 72;
constexpr uint64_t kInitialN = 128;

// The longest identifier decoded, in characters.
constexpr uint32_t kMaxChars = 256;
// No valid identifier needs a larger i (at most 0x10FFFF * 257 < 2^29).
constexpr uint64_t kMaxDelta = uint64_t{1} << 30;

bool IsPunycodeByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Letters are 0-25 in either case, digits 26-35; anything else has no value.
int DigitValue(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '0' && c <= '9') return c - '0' + 26;
  return -1;
}

uint64_t AdaptBias(uint64_t delta, uint64_t num_points, bool first_time) {
  delta /= first_time ? kDamp : 2;
  delta += delta / num_points;
  uint64_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

}  // namespace

char* DecodeRustPunycode(DecodeRustPunycodeOptions options) {
  const char* in = options.punycode_begin;
  const char* const in_end = options.punycode_end;
  char* const out = options.out_begin;
  if (out == nullptr || options.out_end <= out || in_end < in) return nullptr;
  const size_t out_size = static_cast<size_t>(options.out_end - out);
  out[0] = '\0';

  const char* last_underscore = nullptr;
  for (const char* p = in; p != in_end; ++p) {
    if (!IsPunycodeByte(*p)) return nullptr;
    if (*p == '_') last_underscore = p;
  }

  size_t bytes = 0;
  uint64_t chars = 0;
  if (last_underscore != nullptr) {
    if (last_underscore == in) return nullptr;
    const size_t ascii = static_cast<size_t>(last_underscore - in);
    if (ascii + 1 > out_size) return nullptr;
    for (size_t k = 0; k < ascii; ++k) out[k] = in[k];
    out[ascii] = '\0';
    bytes = ascii;
    chars = ascii;
    in = last_underscore + 1;
  }

  BoundedUtf8LengthSequence<kMaxChars> lengths;
  uint64_t n = kInitialN;
  uint64_t i = 0;
  uint64_t bias = kInitialBias;
  bool first_delta = true;
  while (in != in_end) {
    if (chars >= kMaxChars) return nullptr;

    const uint64_t old_i = i;
    uint64_t w = 1;
    for (uint64_t k = kBase;; k += kBase) {
      if (in == in_end) return nullptr;
      const int value = DigitValue(*in++);
      if (value < 0) return nullptr;
      const uint64_t digit = static_cast<uint64_t>(value);
      // i + digit * w > kMaxDelta, tested without forming the product.
      if (digit > (kMaxDelta - i) / w) return nullptr;
      i += digit * w;
      const uint64_t t = k <= bias + kTMin ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
      if (digit < t) break;
      // digit >= t >= 1 here, so w <= i <= kMaxDelta and w * 35 fits.
      w *= kBase - t;
    }

    bias = AdaptBias(i - old_i, chars + 1, first_delta);
    first_delta = false;
    n += i / (chars + 1);
    i %= chars + 1;

    const Utf8ForCodePoint utf8(n);
    if (!utf8.ok()) return nullptr;
    if (bytes + utf8.length + 1 > out_size) return nullptr;

    const size_t offset =
        lengths.InsertAndReturnSumOfPredecessors(static_cast<uint32_t>(i), utf8.length);
    // Move the tail and its NUL up by the new character's length.
    for (size_t k = bytes + 1; k-- > offset;) out[k + utf8.length] = out[k];
    for (uint32_t k = 0; k < utf8.length; ++k) out[offset + k] = utf8.bytes[k];
    bytes += utf8.length;
    ++chars;
    ++i;
  }
  return out + bytes;
}

}  // namespace debugging_internal
ZELK_NAMESPACE_END
