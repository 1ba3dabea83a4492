// MakeSeedSeq: seed sequences filled from the entropy pool.

#include "zelk/random/seed_sequences.h"

#include "zelk/random/internal/entropy_pool.h"

ZELK_NAMESPACE_BEGIN

SeedSeq MakeSeedSeq() {
  uint32_t words[8];
  random_internal::GetEntropyFromRandenPool(words, sizeof(words));
  return SeedSeq(std::begin(words), std::end(words));
}

ZELK_NAMESPACE_END
