// SeedGenException: thrown when no seed material can be read.

#include "zelk/random/seed_gen_exception.h"

ZELK_NAMESPACE_BEGIN

SeedGenException::~SeedGenException() = default;

const char* SeedGenException::what() const noexcept {
  return "Failed generating seed-material for URBG.";
}

namespace random_internal {

void ThrowSeedGenException() { throw SeedGenException(); }

}  // namespace random_internal
ZELK_NAMESPACE_END
