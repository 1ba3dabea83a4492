// CityHash v1.1: fast, non-cryptographic hashes of byte strings.
//
//   uint64_t h = zelk::hash_internal::CityHash64(data, size);
//
// The values equal those of the published v1.1 algorithm on every platform
// (the short 32-bit path reads bytes as signed char even where char is
// unsigned), so they may be compared with other implementations.  The
// library's general hash uses them to compress long byte ranges.

#ifndef ZELK_HASH_INTERNAL_CITY_H_
#define ZELK_HASH_INTERNAL_CITY_H_

#include <cstddef>
#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace hash_internal {

uint64_t CityHash64(const char* s, size_t len);
// CityHash64WithSeeds(s, len, 0x9ae16a3b2f90404f, seed).
uint64_t CityHash64WithSeed(const char* s, size_t len, uint64_t seed);
// The 128-to-64 fold of (CityHash64(s, len) - seed0, seed1).
uint64_t CityHash64WithSeeds(const char* s, size_t len, uint64_t seed0, uint64_t seed1);
uint32_t CityHash32(const char* s, size_t len);

}  // namespace hash_internal
ZELK_NAMESPACE_END

#endif  // ZELK_HASH_INTERNAL_CITY_H_
