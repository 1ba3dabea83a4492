// The out-of-line parts of the mixing hash: the seed and the long-range
// combining steps.

#include "zelk/hash/internal/hash.h"

#include "zelk/hash/internal/city_inline.h"

ZELK_NAMESPACE_BEGIN
namespace hash_internal {
namespace {
constexpr size_t kChunk = 1024;
}  // namespace

// Holds its own address, a constant initializer, so it is set before dynamic initializers run.
const void* const MixingHashState::kSeed = &kSeed;

uint64_t CombineLargeContiguousImplOn32BitLengthGt8(const unsigned char* first, size_t len,
                                                    uint64_t state) {
  // Each pass mixes the 32-bit hash of one chunk into the state. For 1030 bytes, one pass leaves
  // 6, which the short combine takes.
  while (len >= kChunk) {
    state = Mix(state + kChunk, CityHash32(reinterpret_cast<const char*>(first), kChunk));
    first += kChunk;
    len -= kChunk;
  }
  if (len == 0) return state;
  if (len <= 8) return CombineSmallContiguousImpl(state, first, len);
  return Mix(state + len, CityHash32(reinterpret_cast<const char*>(first), len));
}

uint64_t CombineContiguousImplLength33to64(const unsigned char* first, size_t len, uint64_t state) {
  // A len below 32 would load outside the range, at first + 24 or first + len - 32.
  return city_internal::CityHash64WithSeedLen33to64(reinterpret_cast<const char*>(first), len,
                                                    state);
}

uint64_t CombineLargeContiguousImplOn64BitLengthGt32(const unsigned char* first, size_t len,
                                                     uint64_t state) {
  // The result of one chunk seeds the next, so chunk order counts. For 2100 bytes, two passes
  // leave 52 for the 33 to 64 path; 2048 bytes leave none, and the state is returned as it is.
  while (len >= kChunk) {
    state = CityHash64WithSeed(reinterpret_cast<const char*>(first), kChunk, state);
    first += kChunk;
    len -= kChunk;
  }
  if (len == 0) return state;
  // With at most 32 bytes left, this overload finishes without calling back here.
  if (len <= 32) {
    return CombineContiguousImpl(state, first, len, std::integral_constant<int, 8>{});
  }
  if (len <= 64) {
    return city_internal::CityHash64WithSeedLen33to64(reinterpret_cast<const char*>(first), len,
                                                      state);
  }
  return CityHash64WithSeed(reinterpret_cast<const char*>(first), len, state);
}

}  // namespace hash_internal
ZELK_NAMESPACE_END
