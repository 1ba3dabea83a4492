// Byte order: the one test of the host's order and the byte swaps, so that
// code reads `if (kIsLittleEndian)` or `little_endian::FromHost64(v)` instead
// of spelling preprocessor tests of its own.
//
//   uint64_t wire = base_internal::big_endian::FromHost64(value);

#ifndef ZELK_BASE_INTERNAL_ENDIAN_H_
#define ZELK_BASE_INTERNAL_ENDIAN_H_

#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

#if defined(ZELK_IS_LITTLE_ENDIAN)
inline constexpr bool kIsLittleEndian = true;
#else
inline constexpr bool kIsLittleEndian = false;
#endif

inline constexpr uint16_t ByteSwap16(uint16_t v) { return __builtin_bswap16(v); }
inline constexpr uint32_t ByteSwap32(uint32_t v) { return __builtin_bswap32(v); }
inline constexpr uint64_t ByteSwap64(uint64_t v) { return __builtin_bswap64(v); }

// Conversions between host order and a fixed order; each is its own inverse.
namespace little_endian {
inline constexpr uint16_t FromHost16(uint16_t v) { return kIsLittleEndian ? v : ByteSwap16(v); }
inline constexpr uint32_t FromHost32(uint32_t v) { return kIsLittleEndian ? v : ByteSwap32(v); }
inline constexpr uint64_t FromHost64(uint64_t v) { return kIsLittleEndian ? v : ByteSwap64(v); }
inline constexpr uint16_t ToHost16(uint16_t v) { return FromHost16(v); }
inline constexpr uint32_t ToHost32(uint32_t v) { return FromHost32(v); }
inline constexpr uint64_t ToHost64(uint64_t v) { return FromHost64(v); }
}  // namespace little_endian

namespace big_endian {
inline constexpr uint16_t FromHost16(uint16_t v) { return kIsLittleEndian ? ByteSwap16(v) : v; }
inline constexpr uint32_t FromHost32(uint32_t v) { return kIsLittleEndian ? ByteSwap32(v) : v; }
inline constexpr uint64_t FromHost64(uint64_t v) { return kIsLittleEndian ? ByteSwap64(v) : v; }
inline constexpr uint16_t ToHost16(uint16_t v) { return FromHost16(v); }
inline constexpr uint32_t ToHost32(uint32_t v) { return FromHost32(v); }
inline constexpr uint64_t ToHost64(uint64_t v) { return FromHost64(v); }
}  // namespace big_endian

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_ENDIAN_H_
