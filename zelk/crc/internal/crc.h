// The CRC32C engine interface.  Callers normally use zelk/crc/crc32c.h; this
// interface works on the raw register (no initial or final inversion).
//
//   const crc_internal::CRC* engine = crc_internal::CRC::Crc32c();
//   uint32_t reg = ~0u;
//   engine->Extend(&reg, data, size);
//   uint32_t checksum = ~reg;
//
// The process-wide engine is built on first use, never destroyed, and
// immutable, so any number of threads share it without locks.

#ifndef ZELK_CRC_INTERNAL_CRC_H_
#define ZELK_CRC_INTERNAL_CRC_H_

#include <cstddef>
#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace crc_internal {

class CRC {
 public:
  virtual ~CRC();

  // Feeds `length` bytes at `bytes` through the register *crc.
  virtual void Extend(uint32_t* crc, const void* bytes, size_t length) const = 0;

  // Feeds `length` zero bytes through *crc, in O(log length) time.
  virtual void ExtendByZeroes(uint32_t* crc, size_t length) const = 0;

  // The inverse of ExtendByZeroes.
  virtual void UnextendByZeroes(uint32_t* crc, size_t length) const = 0;

  // A bijection that turns a valid checksum into one that (almost surely)
  // matches no data; Unscramble undoes it.
  virtual void Scramble(uint32_t* crc) const = 0;
  virtual void Unscramble(uint32_t* crc) const = 0;

  // The CRC32C engine of this process: the fastest one the processor allows.
  static const CRC* Crc32c();

 protected:
  CRC() = default;
  CRC(const CRC&) = delete;
  CRC& operator=(const CRC&) = delete;
};

}  // namespace crc_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CRC_INTERNAL_CRC_H_
