// Seed sequences for zelk's generators.
//
// MakeSeedSeq() returns a seed sequence holding 256 bits drawn from the
// process's entropy pool; it seeds any standard engine with fresh entropy:
//
//   zelk::SeedSeq seq = zelk::MakeSeedSeq();
//   std::mt19937 engine(seq);
//
// CreateSeedSeqFrom(&gen) makes one from another generator's output, so a
// seeded generator can seed others reproducibly:
//
//   zelk::BitGen parent(std::seed_seq{42});
//   zelk::SeedSeq child_seq = zelk::CreateSeedSeqFrom(&parent);
//
// SeedSeq mixes in the per-process salt (seed_material.h), so equal seed
// words still give different sequences in different processes.

#ifndef ZELK_RANDOM_SEED_SEQUENCES_H_
#define ZELK_RANDOM_SEED_SEQUENCES_H_

#include <cstdint>
#include <random>

#include "zelk/base/config.h"
#include "zelk/random/internal/fast_uniform_bits.h"
#include "zelk/random/internal/salted_seed_seq.h"
#include "zelk/random/seed_gen_exception.h"

ZELK_NAMESPACE_BEGIN

using SeedSeq = random_internal::SaltedSeedSeq<std::seed_seq>;

// 8 words from the entropy pool.  Throws SeedGenException if the pool
// cannot be created.
SeedSeq MakeSeedSeq();

// 8 words drawn from urbg.
template <typename URBG>
SeedSeq CreateSeedSeqFrom(URBG* urbg) {
  uint32_t words[8];
  random_internal::FastUniformBits<uint32_t> bits;
  for (uint32_t& w : words) w = bits(*urbg);
  return SeedSeq(std::begin(words), std::end(words));
}

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_SEED_SEQUENCES_H_
