// CRC32C checksums (the Castagnoli polynomial used by iSCSI, SCTP, ext4 and
// many storage formats) and the algebra that combines and splits them
// without touching the data again.
//
//   zelk::crc32c_t crc = zelk::ComputeCrc32c("hello ");
//   crc = zelk::ExtendCrc32c(crc, "world");          // == ComputeCrc32c("hello world")
//
//   // Checksum of A followed by B, knowing only crc(A), crc(B) and len(B):
//   zelk::crc32c_t ab = zelk::ConcatCrc32c(crc_a, crc_b, b.size());
//
//   // Copy a buffer and checksum it in one pass:
//   zelk::crc32c_t c = zelk::MemcpyCrc32c(dst, src, n);
//
// Combining, splitting and zero extension cost O(log length) and never read
// data.  Every function is thread-safe; the engine is built on first use.

#ifndef ZELK_CRC_CRC32C_H_
#define ZELK_CRC_CRC32C_H_

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

// A CRC32C checksum.  It is a distinct type so that checksums and lengths
// cannot be mixed up; convert explicitly in both directions.
class crc32c_t final {
 public:
  crc32c_t() = default;
  constexpr explicit crc32c_t(uint32_t value) : value_(value) {}

  constexpr explicit operator uint32_t() const { return value_; }

  friend constexpr bool operator==(crc32c_t lhs, crc32c_t rhs) { return lhs.value_ == rhs.value_; }
  friend constexpr bool operator!=(crc32c_t lhs, crc32c_t rhs) { return !(lhs == rhs); }

 private:
  uint32_t value_ = 0;
};

// Writes the checksum as eight lower-case hexadecimal digits ("e3069283").
std::ostream& operator<<(std::ostream& os, crc32c_t crc);

// The same eight hexadecimal digits as a string.
std::string Crc32cToHex(crc32c_t crc);

namespace crc_internal {

// The checksum of the bytes of `data` appended to data whose checksum is
// `initial_crc`.  Prefer ExtendCrc32c below.
crc32c_t ExtendCrc32cInternal(crc32c_t initial_crc, std::string_view data);

// Undoes ExtendCrc32cByZeroes: the checksum of the data without its last
// `length` bytes, given that those bytes are all zero.
crc32c_t UnextendCrc32cByZeroes(crc32c_t initial_crc, size_t length);

// A fixed bijection on checksums that turns a valid checksum into one that
// (almost surely) matches no data; used to poison stored checksums.
crc32c_t ScrambleCrc32c(crc32c_t crc);

}  // namespace crc_internal

// The checksum of `data`.
inline crc32c_t ComputeCrc32c(std::string_view data) {
  return crc_internal::ExtendCrc32cInternal(crc32c_t{0}, data);
}

// The checksum of some data followed by `data`, given the checksum
// `initial_crc` of that data.
inline crc32c_t ExtendCrc32c(crc32c_t initial_crc, std::string_view data) {
  return crc_internal::ExtendCrc32cInternal(initial_crc, data);
}

// The checksum of data whose checksum is `initial_crc`, followed by `length`
// zero bytes.  O(log length).
crc32c_t ExtendCrc32cByZeroes(crc32c_t initial_crc, size_t length);

// Copies `length` bytes from `src` to `dst` (which must not overlap) and
// returns the checksum of the copied bytes, extended from `initial_crc`.
crc32c_t MemcpyCrc32c(void* dst, const void* src, size_t length,
                      crc32c_t initial_crc = crc32c_t{0});

// The checksum of A followed by B, from crc(A), crc(B) and the length of B.
crc32c_t ConcatCrc32c(crc32c_t lhs_crc, crc32c_t rhs_crc, size_t rhs_len);

// The checksum of the part of AB after A, from crc(A), crc(AB) and the length
// of that remaining part.
crc32c_t RemoveCrc32cPrefix(crc32c_t crc_a, crc32c_t crc_ab, size_t length_b);

// The checksum of the part of AB before B, from crc(AB), crc(B) and the
// length of B.
crc32c_t RemoveCrc32cSuffix(crc32c_t crc_ab, crc32c_t crc_b, size_t length_b);

ZELK_NAMESPACE_END

#endif  // ZELK_CRC_CRC32C_H_
