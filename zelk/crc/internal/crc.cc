// The portable CRC32C engine: table construction, the four-lane word loop,
// zero extension by modular multiplication, and scrambling.

#include "zelk/crc/internal/crc.h"

#include <cstdint>
#include <cstring>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/internal/unaligned_access.h"
#include "zelk/crc/internal/crc_internal.h"

#ifndef ZELK_ARRAYSIZE
#define ZELK_ARRAYSIZE(array) (sizeof(array) / sizeof((array)[0]))
#endif

ZELK_NAMESPACE_BEGIN
namespace crc_internal {
namespace {

// Any odd constant serves; this one is the first 32 bits of the fractional
// part of the square root of 5.
constexpr uint32_t kScrambleConstant = 0x3C6EF372;
constexpr int kScrambleRotation = 15;

inline uint32_t RotateLeft(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

inline uint32_t ReverseBits(uint32_t v) {
#if ZELK_HAVE_BUILTIN(__builtin_bitreverse32)
  return __builtin_bitreverse32(v);
#else
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  return __builtin_bswap32(v);
#endif
}

inline uint32_t LoadLittleEndian32(const uint8_t* p) {
  return base_internal::UnalignedLoadLittleEndian32(p);
}

// The register times x: one bit of a zero byte.
inline uint32_t ShiftOneBit(uint32_t v, uint32_t poly) {
  return (v >> 1) ^ ((v & 1) != 0 ? poly : 0);
}

// (a * b) mod poly one bit at a time; only the table builders use it.
uint32_t MultiplyBitwise(uint32_t a, uint32_t b, uint32_t poly) {
  uint32_t product = 0;
  // Bit 31 of a reflected value is the coefficient of x^0.
  for (uint32_t bit = 0x80000000u; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = ShiftOneBit(b, poly);
  }
  return product;
}

}  // namespace

CRC::~CRC() = default;

const CRC* CRC::Crc32c() {
  static const CRC* const engine = CRCImpl::NewInternal();
  return engine;
}

CRCImpl* CRCImpl::NewInternal() {
  CRCImpl* engine = TryNewCRC32AcceleratedX86ARMCombined();
  if (engine == nullptr) {
    engine = new CRC32();
    engine->InitTables();
  }
  return engine;
}

void CRCImpl::Scramble(uint32_t* crc) const {
  *crc = RotateLeft(*crc + kScrambleConstant, kScrambleRotation);
}

void CRCImpl::Unscramble(uint32_t* crc) const {
  *crc = RotateLeft(*crc, 32 - kScrambleRotation) - kScrambleConstant;
}

void CRCImpl::FillWordTable(uint32_t poly, uint32_t last, int word_count, Uint32By256* tables) {
  for (int i = 0; i < word_count; ++i) {
    uint32_t* table = tables[i];
    table[0] = 0;
    // Entry 128 is the top bit of the byte; each lower bit is one shift
    // further along, and the top bit of the next table one shift after the
    // lowest bit of this one.
    table[128] = i == 0 ? last : ShiftOneBit(tables[i - 1][1], poly);
    for (int j = 64; j != 0; j >>= 1) table[j] = ShiftOneBit(table[2 * j], poly);
    // The table is linear: entry j + k is entry j XOR entry k.
    for (int j = 2; j != 256; j <<= 1) {
      for (int k = 1; k < j; ++k) table[j + k] = table[j] ^ table[k];
    }
  }
}

int CRCImpl::FillZeroesTable(uint32_t poly, Uint32By256* table) {
  // x, then x^2, x^4 and x^8: the effect of one zero byte.
  uint32_t base = 0x40000000u;
  for (int i = 0; i < 3; ++i) base = MultiplyBitwise(base, base, poly);

  int j = 0;
  for (int nibble = 0; nibble < 16; ++nibble) {
    uint32_t power = base;
    for (int k = 1; k < 16; ++k) {
      (*table)[j++] = power;
      power = MultiplyBitwise(power, base, poly);
    }
    base = power;  // base^16: the next nibble
  }
  ZELK_RAW_CHECK(j <= 256, "");
  return j;
}

uint32_t CRCImpl::Multiply(uint32_t a, uint32_t b, const uint32_t* byte_table) {
  // Horner's rule over the bytes of a, highest degree (lowest byte) first.
  // Within a byte, two bits at a time select a multiple of b from
  // {0, x b, b, (x + 1) b}, laid out in a 64-bit word whose low half catches
  // the up to 8 coefficients above x^31; the byte table folds those back.
  const uint64_t w = static_cast<uint64_t>(b) << 32;
  const uint64_t multiples[4] = {0, w >> 1, w, w ^ (w >> 1)};
  uint32_t product = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t byte = (a >> (8 * i)) & 0xFF;
    uint64_t acc = static_cast<uint64_t>(product) << 24;
    acc ^= multiples[byte & 3] >> 6;
    acc ^= multiples[(byte >> 2) & 3] >> 4;
    acc ^= multiples[(byte >> 4) & 3] >> 2;
    acc ^= multiples[byte >> 6];
    product = static_cast<uint32_t>(acc >> 32) ^ byte_table[(acc >> 24) & 0xFF];
  }
  return product;
}

void CRCImpl::ExtendByZeroesImpl(uint32_t* crc, size_t length, const uint32_t zeroes[256],
                                 const uint32_t byte_table[256]) {
  uint32_t value = *crc;
  for (int index = 0; length != 0; length >>= 4, index += 15) {
    const int nibble = static_cast<int>(length & 0xF);
    if (nibble != 0) {
      value = Multiply(value, zeroes[index + nibble - 1], byte_table);
    }
  }
  *crc = value;
}

CRC32::~CRC32() = default;

void CRC32::InitTables() {
  FillWordTable(kCrc32cPoly, kCrc32cPoly, 1, &table0_);

  // Stride table 0 takes a word's last byte.  Its top bit is poly once it
  // leaves the word, and a round carries it twelve bytes further.
  uint32_t stride_last = kCrc32cPoly;
  for (int i = 0; i < 12; ++i) stride_last = UpdateByte(stride_last, 0);
  FillWordTable(kCrc32cPoly, stride_last, 4, table_);
  FillWordTable(kCrc32cPoly, kCrc32cPoly, 4, word_table_);

  int j = FillZeroesTable(kCrc32cPoly, &zeroes_);
  ZELK_RAW_CHECK(j <= static_cast<int>(ZELK_ARRAYSIZE(this->zeroes_)), "");

  FillWordTable(kCrc32cReversePoly, kCrc32cReversePoly, 1, &reverse_table0_);
  j = FillZeroesTable(kCrc32cReversePoly, &reverse_zeroes_);
  ZELK_RAW_CHECK(j <= static_cast<int>(ZELK_ARRAYSIZE(this->reverse_zeroes_)), "");
}

void CRC32::Extend(uint32_t* crc, const void* bytes, size_t length) const {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  const uint8_t* const end = p + length;
  uint32_t l = *crc;

  // Align to 4 bytes when the data gets that far.
  const size_t misalignment = reinterpret_cast<uintptr_t>(p) & 3;
  if (misalignment != 0 && length >= 4 - misalignment) {
    for (size_t i = misalignment; i < 4; ++i) l = UpdateByte(l, *p++);
  }

  if (end - p >= 16) {
    // Four lanes, one per 32-bit word of each 16-byte block.  A lane holds
    // the register contribution of its word, not yet fed through the CRC;
    // a round feeds it 16 bytes on, onto the lane's next word.
    uint32_t c0 = l ^ LoadLittleEndian32(p);
    uint32_t c1 = LoadLittleEndian32(p + 4);
    uint32_t c2 = LoadLittleEndian32(p + 8);
    uint32_t c3 = LoadLittleEndian32(p + 12);
    p += 16;

    const auto step = [this](uint32_t c) {
      return table_[3][c & 0xFF] ^ table_[2][(c >> 8) & 0xFF] ^ table_[1][(c >> 16) & 0xFF] ^
             table_[0][c >> 24];
    };
    const auto round = [&](const uint8_t* q) {
      c0 = LoadLittleEndian32(q) ^ step(c0);
      c1 = LoadLittleEndian32(q + 4) ^ step(c1);
      c2 = LoadLittleEndian32(q + 8) ^ step(c2);
      c3 = LoadLittleEndian32(q + 12) ^ step(c3);
    };

    while (end - p >= 64) {
      round(p);
      round(p + 16);
      round(p + 32);
      round(p + 48);
      p += 64;
    }
    while (end - p >= 16) {
      round(p);
      p += 16;
    }
    while (end - p >= 4) {
      const uint32_t next = LoadLittleEndian32(p) ^ step(c0);
      c0 = c1;
      c1 = c2;
      c2 = c3;
      c3 = next;
      p += 4;
    }

    // The lanes sit on four consecutive words: feed each through its four
    // bytes in stream order.
    l = UpdateWord(c0);
    l = UpdateWord(l ^ c1);
    l = UpdateWord(l ^ c2);
    l = UpdateWord(l ^ c3);
  }

  for (; end - p >= 4; p += 4) l = UpdateWord(l ^ LoadLittleEndian32(p));

  while (p != end) l = UpdateByte(l, *p++);
  *crc = l;
}

void CRC32::ExtendByZeroes(uint32_t* crc, size_t length) const {
  ExtendByZeroesImpl(crc, length, zeroes_, table0_);
}

void CRC32::UnextendByZeroes(uint32_t* crc, size_t length) const {
  // Bit reversal maps multiplication by x^-n modulo the polynomial onto
  // multiplication by x^n modulo its reciprocal.
  *crc = ReverseBits(*crc);
  ExtendByZeroesImpl(crc, length, reverse_zeroes_, reverse_table0_);
  *crc = ReverseBits(*crc);
}

}  // namespace crc_internal
ZELK_NAMESPACE_END
