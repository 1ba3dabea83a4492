// Decoding of the Punycode (RFC 3492) identifiers of Rust "v0" symbols into
// UTF-8, for the Rust demangler.  Safe in signal handlers: no heap, no
// library calls, work linear in the output in practice.
//
//   char out[64];
//   const char* encoded = "gdel_5qa";               // "u8gdel_5qa" in a symbol
//   char* end = zelk::debugging_internal::DecodeRustPunycode(
//       {encoded, encoded + 8, out, out + sizeof(out)});
//   // end != nullptr: out holds "gödel" as UTF-8 and *end == '\0'
//
// Rust's flavour of Punycode writes "_" where RFC 3492 writes "-" between the
// ASCII characters and the encoded deltas.  At most 256 characters are
// decoded; longer identifiers fail.

#ifndef ZELK_DEBUGGING_INTERNAL_DECODE_RUST_PUNYCODE_H_
#define ZELK_DEBUGGING_INTERNAL_DECODE_RUST_PUNYCODE_H_

#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

struct DecodeRustPunycodeOptions {
  // The encoded bytes, without the identifier's "u" marker and byte count.
  const char* punycode_begin;
  const char* punycode_end;
  // Space for the UTF-8 text and its terminating NUL.
  char* out_begin;
  char* out_end;
};

// Decodes the Punycode text into [out_begin, out_end) and returns a pointer
// to the NUL written after the last decoded byte.  Returns null when the
// input is not valid Punycode, decodes to more than 256 characters or to a
// value that is not a Unicode scalar value, or does not fit the output.  A
// NUL is written at out_begin first whenever the output space is not empty.
char* DecodeRustPunycode(DecodeRustPunycodeOptions options);

// The UTF-8 lengths of a sequence of at most N characters, packed two bits
// per character, so that the byte offset of the k-th character is a few
// population counts away.  Characters never inserted count as one byte.
template <uint32_t N>
class BoundedUtf8LengthSequence {
 public:
  // Inserts a character of utf8_length bytes (1 to 4; other values count as
  // 1) before the index-th one and returns the number of bytes that precede
  // it.  An index beyond the end is clamped to N - 1; the last character
  // falls off when the sequence is full.
  uint32_t InsertAndReturnSumOfPredecessors(uint32_t index, uint32_t utf8_length) {
    if (index >= N) index = N - 1;
    if (utf8_length < 1 || utf8_length > 4) utf8_length = 1;

    const uint32_t word = index / kFieldsPerWord;
    const uint32_t shift = 2 * (index % kFieldsPerWord);

    // Each field holds length - 1 = 2h + l; popcount(field) + popcount(h)
    // = h + l + h is exactly that excess over one byte per character.
    uint32_t excess = 0;
    for (uint32_t w = 0; w < word; ++w) excess += ExcessBytes(words_[w]);
    const uint64_t low_mask = shift == 0 ? 0 : (uint64_t{1} << shift) - 1;
    const uint64_t below = words_[word] & low_mask;
    excess += ExcessBytes(below);

    // Move the fields at and above index up by one; the top field of each
    // word carries into the next word, and the last one falls off.
    for (uint32_t w = kWords - 1; w > word; --w) {
      words_[w] = (words_[w] << 2) | (words_[w - 1] >> 62);
    }
    const uint64_t above = words_[word] & ~low_mask;
    words_[word] = below | (above << 2) | (uint64_t{utf8_length - 1} << shift);
    return index + excess;
  }

 private:
  static_assert(N > 0 && N % 32 == 0, "N must be a positive multiple of 32");
  static constexpr uint32_t kFieldsPerWord = 32;
  static constexpr uint32_t kWords = N / kFieldsPerWord;
  static constexpr uint64_t kHighBits = 0xAAAAAAAAAAAAAAAAull;

  static uint32_t ExcessBytes(uint64_t fields) {
    return static_cast<uint32_t>(__builtin_popcountll(fields) +
                                 __builtin_popcountll(fields & kHighBits));
  }

  uint64_t words_[kWords] = {};
};

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_INTERNAL_DECODE_RUST_PUNYCODE_H_
