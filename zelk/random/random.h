// zelk::BitGen: the library's random bit generator.  A default-constructed
// BitGen is seeded with fresh entropy from the process's Randen pool, so
// two generators never produce the same stream; one constructed from a
// std::seed_seq is reproducible, on every host (a zelk::SeedSeq instead
// mixes in a per-process salt, see seed_sequences.h).
//
//   zelk::BitGen gen;
//   int die = zelk::Uniform(zelk::IntervalClosed, gen, 1, 6);
//   std::shuffle(v.begin(), v.end(), gen);
//
//   std::seed_seq seq{42};
//   zelk::BitGen repeatable(seq);
//
// BitGen is a standard uniform random bit generator of 64-bit values, built
// on Randen (cryptographically strong, though not meant for secrets).  It
// is movable but not copyable, so streams are not duplicated by accident.
// It is not thread-safe: give each thread its own.

#ifndef ZELK_RANDOM_RANDOM_H_
#define ZELK_RANDOM_RANDOM_H_

#include <cstdint>
#include <type_traits>

#include "zelk/base/config.h"
#include "zelk/random/distributions.h"
#include "zelk/random/internal/pool_urbg.h"
#include "zelk/random/internal/randen_engine.h"
#include "zelk/random/seed_sequences.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

template <typename URBG>
class NonsecureURBGBase {
 public:
  using result_type = typename URBG::result_type;

  // Seeded from the entropy pool; throws SeedGenException if the pool
  // cannot be created.
  NonsecureURBGBase() : urbg_(ConstructURBG()) {}

  template <class SSeq, typename = std::enable_if_t<
                            !std::is_same<std::decay_t<SSeq>, NonsecureURBGBase>::value>>
  explicit NonsecureURBGBase(SSeq&& seq) : urbg_(seq) {}

  NonsecureURBGBase(const NonsecureURBGBase&) = delete;
  NonsecureURBGBase& operator=(const NonsecureURBGBase&) = delete;
  NonsecureURBGBase(NonsecureURBGBase&&) = default;
  NonsecureURBGBase& operator=(NonsecureURBGBase&&) = default;

  static constexpr result_type(min)() { return (URBG::min)(); }
  static constexpr result_type(max)() { return (URBG::max)(); }

  result_type operator()() { return urbg_(); }
  void discard(unsigned long long values) { urbg_.discard(values); }

  bool operator==(const NonsecureURBGBase& other) const { return urbg_ == other.urbg_; }
  bool operator!=(const NonsecureURBGBase& other) const { return !(*this == other); }

 private:
  static URBG ConstructURBG() {
    RandenPoolSeedSeq seq;
    return URBG(seq);
  }

  URBG urbg_;
};

}  // namespace random_internal

using BitGen = random_internal::NonsecureURBGBase<random_internal::randen_engine<uint64_t>>;

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_RANDOM_H_
