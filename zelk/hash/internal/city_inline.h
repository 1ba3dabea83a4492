// The pieces of CityHash64 that callers inline: the 64-bit helpers and the
// path for inputs of 33 to 64 bytes.  city.cc builds the out-of-line
// functions from them, and the mixing hash calls CityHash64WithSeedLen33to64
// directly, so that a 64-byte key costs no calls between libraries.
//
//   uint64_t h = hash_internal::city_internal::CityHash64WithSeedLen33to64(
//       data, 48, seed);  // == CityHash64WithSeed(data, 48, seed)

#ifndef ZELK_HASH_INTERNAL_CITY_INLINE_H_
#define ZELK_HASH_INTERNAL_CITY_INLINE_H_

#include <cstddef>
#include <cstdint>

#include "zelk/base/config.h"
#include "zelk/base/internal/endian.h"
#include "zelk/base/internal/unaligned_access.h"

ZELK_NAMESPACE_BEGIN
namespace hash_internal {
namespace city_internal {

// The constants of CityHash v1.1; they fix its values.
inline constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
inline constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
inline constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;
inline constexpr uint64_t kFoldMul = 0x9ddfea08eb382d69ULL;

inline uint64_t Fetch64(const char* p) { return base_internal::UnalignedLoadLittleEndian64(p); }

inline uint64_t Rotate64(uint64_t v, int shift) {
  return shift == 0 ? v : (v >> shift) | (v << (64 - shift));
}

inline uint64_t ShiftMix(uint64_t v) { return v ^ (v >> 47); }

inline uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t mul) {
  uint64_t a = (u ^ v) * mul;
  a ^= a >> 47;
  uint64_t b = (v ^ a) * mul;
  b ^= b >> 47;
  return b * mul;
}

// The 128-to-64 fold.
inline uint64_t HashLen16(uint64_t u, uint64_t v) { return HashLen16(u, v, kFoldMul); }

// 33 <= len <= 64.
inline uint64_t HashLen33to64(const char* s, size_t len) {
  const uint64_t mul = k2 + len * 2;
  uint64_t a = Fetch64(s) * k2;
  uint64_t b = Fetch64(s + 8);
  const uint64_t c = Fetch64(s + len - 24);
  const uint64_t d = Fetch64(s + len - 32);
  const uint64_t e = Fetch64(s + 16) * k2;
  const uint64_t f = Fetch64(s + 24) * 9;
  const uint64_t g = Fetch64(s + len - 8);
  const uint64_t h = Fetch64(s + len - 16) * mul;
  const uint64_t u = Rotate64(a + g, 43) + (Rotate64(b, 30) + c) * 9;
  const uint64_t v = ((a + g) ^ d) + f + 1;
  const uint64_t w = base_internal::ByteSwap64((u + v) * mul) + h;
  const uint64_t x = Rotate64(e + f, 42) + c;
  const uint64_t y = (base_internal::ByteSwap64((v + w) * mul) + g) * mul;
  const uint64_t z = e + f + c;
  a = base_internal::ByteSwap64((x + z) * mul + y) + b;
  b = ShiftMix((z + a) * mul + d + h) * mul;
  return b + x;
}

// CityHash64WithSeed(s, len, seed) for 33 <= len <= 64.
inline uint64_t CityHash64WithSeedLen33to64(const char* s, size_t len, uint64_t seed) {
  return HashLen16(HashLen33to64(s, len) - k2, seed);
}

}  // namespace city_internal
}  // namespace hash_internal
ZELK_NAMESPACE_END

#endif  // ZELK_HASH_INTERNAL_CITY_INLINE_H_
