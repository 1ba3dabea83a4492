// Randen: a sponge-based random bit generator whose permutation is a
// 16-branch Feistel network of AES rounds.  Randen holds the round-key table
// of the implementation chosen for this process and forwards to it.
//
//   Randen randen;
//   alignas(16) uint8_t state[Randen::kStateBytes] = {};
//   randen.Absorb(seed_240_bytes, state);
//   randen.Generate(state);        // bytes kCapacityBytes.. are output
//
// Output never includes the first kCapacityBytes of the state.  Generate
// XORs the old capacity into the new one, so earlier states cannot be
// recomputed from a later one.

#ifndef ZELK_RANDOM_INTERNAL_RANDEN_H_
#define ZELK_RANDOM_INTERNAL_RANDEN_H_

#include <cstddef>

#include "zelk/base/config.h"
#include "zelk/random/internal/randen_slow.h"
#include "zelk/random/internal/randen_traits.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

class Randen {
 public:
  static constexpr size_t kStateBytes = RandenTraits::kStateBytes;
  static constexpr size_t kCapacityBytes = RandenTraits::kCapacityBytes;
  static constexpr size_t kSeedBytes = RandenTraits::kSeedBytes;

  Randen();

  // One sponge step on the kStateBytes at state.
  void Generate(void* state) const { RandenSlow::Generate(keys_, state); }

  // XORs kSeedBytes of seed into the outer part of state.
  void Absorb(const void* seed, void* state) const { RandenSlow::Absorb(seed, state); }

 private:
  // Only the portable implementation is compiled in, so the keys are always
  // RandenSlow's.
  const void* keys_;
};

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_RANDEN_H_
