// Randen's round keys: 136 keys of 16 bytes, consumed in order, 8 per round.
// They are the hexadecimal digits of pi's fractional part (two per byte:
// 0x24, 0x3F, 0x6A, 0x88, ...), identical in every process so that seeded
// generators reproduce their output.  randen_round_keys_gen.py writes the
// table.

#ifndef ZELK_RANDOM_INTERNAL_RANDEN_ROUND_KEYS_H_
#define ZELK_RANDOM_INTERNAL_RANDEN_ROUND_KEYS_H_

#include "zelk/base/config.h"
#include "zelk/random/internal/randen_traits.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

extern const unsigned char kRandenRoundKeys[RandenTraits::kKeyBytes];

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_RANDEN_ROUND_KEYS_H_
