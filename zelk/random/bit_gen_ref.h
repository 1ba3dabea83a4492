// zelk::BitGenRef: a non-owning, type-erased reference to any uniform random
// bit generator, so that functions can take "a generator" without being
// templates.  It yields 64 uniform bits per call whatever the referenced
// generator's range.
//
//   int RollDie(zelk::BitGenRef gen) {
//     return zelk::Uniform(zelk::IntervalClosed, gen, 1, 6);
//   }
//   zelk::BitGen gen;
//   std::mt19937 mt;
//   RollDie(gen);
//   RollDie(mt);
//
// The referenced generator must outlive the BitGenRef.

#ifndef ZELK_RANDOM_BIT_GEN_REF_H_
#define ZELK_RANDOM_BIT_GEN_REF_H_

#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

#include "zelk/base/config.h"
#include "zelk/random/internal/fast_uniform_bits.h"

ZELK_NAMESPACE_BEGIN

class BitGenRef {
 public:
  using result_type = uint64_t;

  template <typename URBG,
            typename = std::enable_if_t<!std::is_same<std::decay_t<URBG>, BitGenRef>::value &&
                                        std::is_unsigned<typename URBG::result_type>::value>>
  BitGenRef(URBG& gen)  // implicit
      : generator_(std::addressof(gen)), generate_(&Generate<URBG>) {}

  BitGenRef(const BitGenRef&) = default;
  BitGenRef& operator=(const BitGenRef&) = default;

  static constexpr result_type(min)() { return 0; }
  static constexpr result_type(max)() { return (std::numeric_limits<result_type>::max)(); }

  result_type operator()() { return generate_(generator_); }

 private:
  template <typename URBG>
  static uint64_t Generate(void* generator) {
    return random_internal::FastUniformBits<uint64_t>()(*static_cast<URBG*>(generator));
  }

  void* generator_;
  uint64_t (*generate_)(void*);
};

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_BIT_GEN_REF_H_
