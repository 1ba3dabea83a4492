// The table-driven CRC32C engine behind crc_internal::CRC.
//
// CRCImpl holds what every engine shares (scrambling, table builders, engine
// selection); CRC32 is the portable engine.  An accelerated engine derives
// from CRC32 and replaces only Extend, keeping the table-driven zero
// extension.  Only tests and the engine selector need this header.

#ifndef ZELK_CRC_INTERNAL_CRC_INTERNAL_H_
#define ZELK_CRC_INTERNAL_CRC_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/crc/internal/crc.h"

ZELK_NAMESPACE_BEGIN
namespace crc_internal {

// The reflected Castagnoli polynomial, and the reflected form of its
// reciprocal, which runs zero extension backwards on bit-reversed registers.
inline constexpr uint32_t kCrc32cPoly = 0x82F63B78;
inline constexpr uint32_t kCrc32cReversePoly = 0x8F6E37A0;

class CRCImpl : public CRC {
 public:
  using Uint32By256 = uint32_t[256];

  // Builds the best engine this processor supports.
  static CRCImpl* NewInternal();

  void Scramble(uint32_t* crc) const override;
  void Unscramble(uint32_t* crc) const override;

  // Fills the tables; the object must be zero-filled first.
  virtual void InitTables() = 0;

  // Table i gives, for each byte value, the register contribution of that
  // byte; entry 128 of table 0 is `last`, and each following table moves the
  // contribution one byte further along.
  static void FillWordTable(uint32_t poly, uint32_t last, int word_count, Uint32By256* tables);

  // Multipliers for k * 16^p zero bytes (k = 1..15, p = 0..15) at index
  // 15 * p + k - 1; returns the number of entries written (240).
  static int FillZeroesTable(uint32_t poly, Uint32By256* table);

  // (a * b) mod poly, both in reflected form; byte_table is the byte table
  // of poly.
  static uint32_t Multiply(uint32_t a, uint32_t b, const uint32_t* byte_table);

  // Multiplies *crc by x^(8 * length) with a zeroes table and byte table.
  static void ExtendByZeroesImpl(uint32_t* crc, size_t length, const uint32_t zeroes[256],
                                 const uint32_t byte_table[256]);
};

// The portable engine: four interleaved lanes of 32-bit words, each advanced
// 16 bytes per round through four stride tables.  Short inputs and the
// joining of the lanes go a word at a time through four word tables, so no
// part of the work is a chain of dependent byte lookups longer than three.
class CRC32 : public CRCImpl {
 public:
  CRC32() = default;
  ~CRC32() override;

  void Extend(uint32_t* crc, const void* bytes, size_t length) const override;
  void ExtendByZeroes(uint32_t* crc, size_t length) const override;
  void UnextendByZeroes(uint32_t* crc, size_t length) const override;

  void InitTables() override;

 protected:
  // Feeds one byte through the register.
  uint32_t UpdateByte(uint32_t crc, uint8_t byte) const {
    return table0_[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  }

  // Feeds a 32-bit value (register XOR the next word) through four bytes.
  uint32_t UpdateWord(uint32_t c) const {
    return word_table_[3][c & 0xFF] ^ word_table_[2][(c >> 8) & 0xFF] ^
           word_table_[1][(c >> 16) & 0xFF] ^ word_table_[0][c >> 24];
  }

  uint32_t table0_[256] = {};    // one byte
  uint32_t zeroes_[256] = {};    // zero-run multipliers
  uint32_t table_[4][256] = {};  // 32-bit words advanced 16 bytes
  uint32_t reverse_table0_[256] = {};
  uint32_t reverse_zeroes_[256] = {};
  uint32_t word_table_[4][256] = {};  // 32-bit words advanced 4 bytes
};

// The accelerated engine for this processor, or null when there is none (or
// the build leaves hardware CRC off).
CRCImpl* TryNewCRC32AcceleratedX86ARMCombined();

// Every accelerated engine variant this processor can run, whether or not the
// build selects hardware CRC; empty where none exists.  For tests.
std::vector<std::unique_ptr<CRCImpl>> NewCRC32AcceleratedX86ARMCombinedAll();

}  // namespace crc_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CRC_INTERNAL_CRC_INTERNAL_H_
