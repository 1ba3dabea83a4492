// Seed material: words read from the operating system's entropy source, the
// hash that mixes a seed sequence into them, and the per-process salt.
//
//   uint32_t seed[8];
//   if (!ReadSeedMaterialFromOSEntropy(MakeSpan(seed))) ... fall back ...
//   MixIntoSeedMaterial(caller_sequence, MakeSpan(seed));
//   if (std::optional<uint32_t> salt = GetSaltMaterial()) ...

#ifndef ZELK_RANDOM_INTERNAL_SEED_MATERIAL_H_
#define ZELK_RANDOM_INTERNAL_SEED_MATERIAL_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zelk/base/config.h"
#include "zelk/random/internal/span.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

// Fills values from /dev/urandom.  A null data pointer gives false; an empty
// span gives true.  If the device cannot be opened, an ERROR line is logged
// ("Failed to open /dev/urandom.") and the result is false; a failed or
// short read also gives false.  errno is preserved.
bool ReadSeedMaterialFromOSEntropy(Span<uint32_t> values);

// Mixes every word of sequence into every word of seed_material, with a
// running multiplicative hash (the sequence's order matters).  An empty
// sequence or seed leaves the seed unchanged.
void MixIntoSeedMaterial(Span<const uint32_t> sequence, Span<uint32_t> seed_material);

// A 32-bit salt read once per process from OS entropy, or no value if that
// read failed.  Seed sequences mix it in, so that equal seeds in different
// processes still give different streams where that is wanted.
std::optional<uint32_t> GetSaltMaterial();

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_SEED_MATERIAL_H_
