// uniform_int_distribution: integers uniformly distributed over a closed
// range [lo, hi], exactly (no modulo bias), by Lemire's multiply-and-reject
// method: one draw and one wide multiplication in all but a tiny fraction
// of calls.
//
//   zelk::uniform_int_distribution<int> die(1, 6);
//   int roll = die(gen);
//   int r = zelk::Uniform(zelk::IntervalClosed, gen, 1, 6);  // distributions.h

#ifndef ZELK_RANDOM_UNIFORM_INT_DISTRIBUTION_H_
#define ZELK_RANDOM_UNIFORM_INT_DISTRIBUTION_H_

#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <tuple>
#include <type_traits>

#include "zelk/base/config.h"
#include "zelk/random/internal/distribution_base.h"
#include "zelk/random/internal/fast_uniform_bits.h"
#include "zelk/random/internal/wide_multiply.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

// The unsigned type draws are made in: at least 32 bits wide.
template <typename IntType>
using UniformUnsigned = std::conditional_t<(sizeof(IntType) <= 4), uint32_t, uint64_t>;

// A uniform value in [0, range].
template <typename U, typename URBG>
U UniformUpTo(URBG& g, U range) {
  if constexpr (sizeof(U) > 4) {
    // A range that fits 32 bits needs only the narrow multiplication, which
    // is much cheaper where 64-bit products are (32-bit ARM).
    if (range < 0xFFFFFFFFu) {
      return UniformUpTo<uint32_t>(g, static_cast<uint32_t>(range));
    }
  }
  FastUniformBits<U> bits;
  if (range == (std::numeric_limits<U>::max)()) return bits(g);
  const U n = static_cast<U>(range + 1);
  WideProduct<U> product = WideMultiply<U>(bits(g), n);
  if (product.lo < n) {
    // Products whose low half falls below 2^w mod n would make the lowest
    // results more likely; draw again for those.
    const U threshold = static_cast<U>(static_cast<U>(0 - n) % n);
    while (product.lo < threshold) product = WideMultiply<U>(bits(g), n);
  }
  return product.hi;
}

}  // namespace random_internal

template <typename IntType = int>
class uniform_int_distribution
    : public random_internal::FieldStreamedDistribution<uniform_int_distribution<IntType>> {
  static_assert(std::is_integral<IntType>::value && sizeof(IntType) <= 8,
                "uniform_int_distribution yields an integer of up to 64 bits");
  using U = random_internal::UniformUnsigned<IntType>;

 public:
  using result_type = IntType;

  class param_type {
   public:
    using distribution_type = uniform_int_distribution;
    explicit param_type(result_type lo = 0,
                        result_type hi = (std::numeric_limits<result_type>::max)())
        : lo_(lo), range_(static_cast<U>(static_cast<U>(hi) - static_cast<U>(lo))) {}
    result_type a() const { return lo_; }
    result_type b() const { return static_cast<result_type>(static_cast<U>(lo_) + range_); }
    friend bool operator==(const param_type& x, const param_type& y) {
      return x.lo_ == y.lo_ && x.range_ == y.range_;
    }
    friend bool operator!=(const param_type& x, const param_type& y) { return !(x == y); }

   private:
    friend class uniform_int_distribution;
    result_type lo_;
    U range_;  // hi - lo, as an unsigned count
  };

  uniform_int_distribution() : uniform_int_distribution(0) {}
  explicit uniform_int_distribution(result_type lo,
                                    result_type hi = (std::numeric_limits<result_type>::max)())
      : param_(lo, hi) {}
  explicit uniform_int_distribution(const param_type& p) : param_(p) {}

  using random_internal::DistributionBase<uniform_int_distribution>::operator();
  template <typename URBG>
  result_type operator()(URBG& g, const param_type& p) {
    const U offset = random_internal::UniformUpTo<U>(g, p.range_);
    return static_cast<result_type>(static_cast<U>(p.lo_) + offset);
  }

  result_type a() const { return param_.a(); }
  result_type b() const { return param_.b(); }
  param_type param() const { return param_; }
  void param(const param_type& p) { param_ = p; }
  result_type(min)() const { return a(); }
  result_type(max)() const { return b(); }

 private:
  friend random_internal::DistributionBase<uniform_int_distribution>;
  static constexpr auto StreamedFields() {
    return std::make_tuple(&uniform_int_distribution::a, &uniform_int_distribution::b);
  }

  param_type param_;
};

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_UNIFORM_INT_DISTRIBUTION_H_
