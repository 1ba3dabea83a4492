// The portable implementation of the Randen permutation and sponge, with
// AES rounds computed from lookup tables.  Programs use it through Randen
// (randen.h); this header is for the generator's own code and its tests.
//
//   alignas(16) uint8_t state[RandenTraits::kStateBytes] = {};
//   RandenSlow::Absorb(seed, state);                    // 240 seed bytes
//   RandenSlow::Generate(RandenSlow::GetKeys(), state);
//   // bytes 16..255 of state are now random output

#ifndef ZELK_RANDOM_INTERNAL_RANDEN_SLOW_H_
#define ZELK_RANDOM_INTERNAL_RANDEN_SLOW_H_

#include <cstddef>

#include "zelk/base/config.h"
#include "zelk/random/internal/randen_traits.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

class RandenSlow {
 public:
  // The round-key table, kRandenRoundKeys.
  static const void* GetKeys();

  // XORs the 240 bytes at seed into the outer part of the 256-byte state;
  // the capacity block is left alone.
  static void Absorb(const void* seed, void* state);

  // One sponge step: the 17-round permutation of the state, then the old
  // capacity block XORed into the new one.
  static void Generate(const void* keys, void* state);

  // One AES encryption round (SubBytes, ShiftRows, MixColumns, AddRoundKey)
  // of the 16 bytes at block with the 16-byte key, written to out (which may
  // be block).  Exposed for tests against the standard's vectors.
  static void AesRound(const void* block, const void* key, void* out);
};

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_RANDEN_SLOW_H_
