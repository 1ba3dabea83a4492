// The public CRC32C functions: inversions around the engine, and the
// checksum algebra built on zero extension.

#include "zelk/crc/crc32c.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/base/internal/digit_tables.h"
#include "zelk/crc/internal/crc.h"
#include "zelk/crc/internal/crc_memcpy.h"

ZELK_NAMESPACE_BEGIN
namespace {

// The function-local static makes the first call, from whichever thread, do the initialization;
// later calls return the same pointer.
const crc_internal::CRC* Engine() {
  static const crc_internal::CRC* const engine = crc_internal::CRC::Crc32c();
  return engine;
}

// Writes exactly eight characters and no terminator, highest nibble first. For 0x1a the shifts 28
// to 8 give '0' six times, then shift 4 gives '1' and shift 0 gives 'a'.
void WriteHex(crc32c_t crc, char* out) {
  const uint32_t value = static_cast<uint32_t>(crc);
  for (int i = 0; i < 8; ++i) {
    out[i] = base_internal::kHexDigitsLower[(value >> (28 - 4 * i)) & 0xF];
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& os, crc32c_t crc) {
  char text[8];
  WriteHex(crc, text);
  return os.write(text, sizeof(text));
}

std::string Crc32cToHex(crc32c_t crc) {
  std::string text(8, '0');
  WriteHex(crc, &text[0]);
  return text;
}

namespace crc_internal {

crc32c_t ExtendCrc32cInternal(crc32c_t initial_crc, std::string_view data) {
  // The engine works on the raw register, the complement of the checksum. The inversion on return
  // cancels this one in the next chained call, so data can be fed in pieces.
  uint32_t reg = ~static_cast<uint32_t>(initial_crc);
  Engine()->Extend(&reg, data.data(), data.size());
  return crc32c_t{~reg};
}

crc32c_t UnextendCrc32cByZeroes(crc32c_t initial_crc, size_t length) {
  uint32_t reg = ~static_cast<uint32_t>(initial_crc);
  Engine()->UnextendByZeroes(&reg, length);
  return crc32c_t{~reg};
}

// Works on the checksum value itself, with no inversion on either side.
crc32c_t ScrambleCrc32c(crc32c_t crc) {
  uint32_t value = static_cast<uint32_t>(crc);
  Engine()->Scramble(&value);
  return crc32c_t{value};
}

}  // namespace crc_internal

crc32c_t ExtendCrc32cByZeroes(crc32c_t initial_crc, size_t length) {
  // Without the inversion a checksum of 0 would stay 0 whatever the length, since zero bytes leave
  // a zero register unchanged.
  uint32_t reg = ~static_cast<uint32_t>(initial_crc);
  Engine()->ExtendByZeroes(&reg, length);
  return crc32c_t{~reg};
}

crc32c_t MemcpyCrc32c(void* dst, const void* src, size_t length, crc32c_t initial_crc) {
  return crc_internal::CrcMemcpy::CrcAndCopy(dst, src, length, initial_crc,
                                             /*non_temporal=*/false);
}

// The inversions cancel in the algebra below: crc(AB) is crc(A) moved over
// len(B) zero bytes, XOR crc(B), on the raw (non-inverted) values.
crc32c_t ConcatCrc32c(crc32c_t lhs_crc, crc32c_t rhs_crc, size_t rhs_len) {
  uint32_t reg = static_cast<uint32_t>(lhs_crc);
  Engine()->ExtendByZeroes(&reg, rhs_len);
  return crc32c_t{reg ^ static_cast<uint32_t>(rhs_crc)};
}

// XOR is its own inverse: moving crc(A) over len(B) zero bytes and XORing it into crc(AB) cancels
// A's share and leaves crc(B).
crc32c_t RemoveCrc32cPrefix(crc32c_t crc_a, crc32c_t crc_ab, size_t length_b) {
  return ConcatCrc32c(crc_a, crc_ab, length_b);
}

crc32c_t RemoveCrc32cSuffix(crc32c_t crc_ab, crc32c_t crc_b, size_t length_b) {
  // crc(B) was added after crc(A) was moved, so it has to come off before the move is undone.
  uint32_t reg = static_cast<uint32_t>(crc_ab) ^ static_cast<uint32_t>(crc_b);
  Engine()->UnextendByZeroes(&reg, length_b);
  return crc32c_t{reg};
}

ZELK_NAMESPACE_END
