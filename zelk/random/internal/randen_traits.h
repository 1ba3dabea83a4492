// The dimensions of the Randen sponge, shared by its implementations, the
// key table and the generator engine.
//
// Randen's state is 256 bytes: 16 blocks of 128 bits.  Block 0 is the
// capacity, never output; blocks 1 to 15 take seed material in and hand
// random bytes out.  The permutation is a 16-branch generalised Feistel
// network of 17 rounds, each with 8 keyed round functions made of AES rounds.

#ifndef ZELK_RANDOM_INTERNAL_RANDEN_TRAITS_H_
#define ZELK_RANDOM_INTERNAL_RANDEN_TRAITS_H_

#include <cstddef>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

struct RandenTraits {
  static constexpr size_t kStateBytes = 256;
  static constexpr size_t kCapacityBytes = 16;
  static constexpr size_t kSeedBytes = kStateBytes - kCapacityBytes;
  static constexpr size_t kFeistelBlocks = 16;
  static constexpr size_t kFeistelRounds = 17;
  static constexpr size_t kFeistelFunctions = kFeistelBlocks / 2;
  static constexpr size_t kKeyBytes = 16 * kFeistelRounds * kFeistelFunctions;
};

static_assert(RandenTraits::kKeyBytes == 2176, "136 keys of 16 bytes");

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_RANDEN_TRAITS_H_
