// The Base64 encoder core and the sizes of its output.

#include "zelk/strings/internal/escaping.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "zelk/base/internal/endian.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/internal/unaligned_access.h"

// Turns bytes into Base64 text in a buffer the caller owns, using whichever 64-character alphabet
// is passed in. The exact output length is computed first, and encoding starts only if the buffer
// can hold all of it. A main loop then turns 3 bytes into 4 characters at a time, and a switch
// finishes the 0 to 3 bytes it leaves, adding '=' on request. The same length function serves
// callers that size the buffer, so both sides must agree on do_padding.
ZELK_NAMESPACE_BEGIN
namespace strings_internal {

const char kBase64Chars[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kWebSafeBase64Chars[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

size_t CalculateBase64EscapedLenInternal(size_t input_len, bool do_padding) {
  // The largest input whose encoding, 4 characters per started group of 3
  // bytes, still fits in size_t.
  constexpr size_t kMaxSize = (std::numeric_limits<size_t>::max() - 1) / 4 * 3;
  // Checked before the multiplication below, which could otherwise wrap round and report a length
  // that is too small.
  ZELK_INTERNAL_CHECK(input_len <= kMaxSize, "CalculateBase64EscapedLenInternal() overflow");

  // Whole groups first, then the tail: 5 bytes give 4 for the first group, and the 2 left over add
  // 4 with padding or 3 without, so 8 or 7.
  size_t len = (input_len / 3) * 4;
  switch (input_len % 3) {
    case 1:
      len += do_padding ? 4 : 2;
      break;
    case 2:
      len += do_padding ? 4 : 3;
      break;
  }
  return len;
}

namespace {

// Puts the first byte in the top bits on any host, so the shifts in the encoder can take the
// characters in order from the high end.
inline uint32_t LoadBigEndian32(const unsigned char* p) {
  return base_internal::big_endian::ToHost32(base_internal::UnalignedLoad32(p));
}

}  // namespace

size_t Base64EscapeInternal(const unsigned char* src, size_t szsrc, char* dest, size_t szdest,
                            const char* base64, bool do_padding) {
  // The whole encoded length is checked up front, padding included, so no
  // branch below can write past the end.
  constexpr size_t kMaxSize = (std::numeric_limits<size_t>::max() - 1) / 4 * 3;
  // The order matters: the length function ends the process above kMaxSize, so that case is caught
  // first and returns 0 instead.
  if (szsrc > kMaxSize || szdest < CalculateBase64EscapedLenInternal(szsrc, do_padding)) return 0;

  char* cur_dest = dest;
  const unsigned char* cur_src = src;
  const unsigned char* const limit_src = src + szsrc;

  // Four bytes are read at a time, three consumed.
  while (limit_src - cur_src >= 4) {
    // The load touches a fourth byte that is not consumed, so a last group of exactly 3 bytes is
    // left to the tail. Bytes 4D 61 6E give indexes 19, 22, 5 and 46, which is "TWFu" in the
    // standard alphabet.
    const uint32_t in = LoadBigEndian32(cur_src);
    cur_dest[0] = base64[in >> 26];
    cur_dest[1] = base64[(in >> 20) & 0x3f];
    cur_dest[2] = base64[(in >> 14) & 0x3f];
    cur_dest[3] = base64[(in >> 8) & 0x3f];
    cur_dest += 4;
    cur_src += 3;
  }

  const size_t tail = static_cast<size_t>(limit_src - cur_src);
  switch (tail) {
    case 0:
      break;
    case 1: {
      // 8 bits fill one character and 2 bits of the next, with zeros below: 4D gives indexes 19
      // and 16, "TQ", then "==" if padded.
      const uint32_t in = cur_src[0];
      cur_dest[0] = base64[in >> 2];
      cur_dest[1] = base64[(in & 0x3) << 4];
      cur_dest += 2;
      if (do_padding) {
        cur_dest[0] = '=';
        cur_dest[1] = '=';
        cur_dest += 2;
      }
      break;
    }
    case 2: {
      // 16 bits need three characters, the last holding 4 bits and two zeros: 4D 61 gives "TWE",
      // then "=" if padded.
      const uint32_t in = (uint32_t{cur_src[0]} << 8) | cur_src[1];
      cur_dest[0] = base64[in >> 10];
      cur_dest[1] = base64[(in >> 4) & 0x3f];
      cur_dest[2] = base64[(in & 0xf) << 2];
      cur_dest += 3;
      if (do_padding) *cur_dest++ = '=';
      break;
    }
    case 3: {
      const uint32_t in = (uint32_t{cur_src[0]} << 16) | (uint32_t{cur_src[1]} << 8) | cur_src[2];
      cur_dest[0] = base64[in >> 18];
      cur_dest[1] = base64[(in >> 12) & 0x3f];
      cur_dest[2] = base64[(in >> 6) & 0x3f];
      cur_dest[3] = base64[in & 0x3f];
      cur_dest += 4;
      break;
    }
    default:
      ZELK_RAW_LOG(FATAL, "Logic problem? szsrc = %zu", tail);
      break;
  }
  return static_cast<size_t>(cur_dest - dest);
}

}  // namespace strings_internal
ZELK_NAMESPACE_END
