// exponential_distribution: reals with density lambda·exp(-lambda·x), by
// inversion: -log(1 - u) / lambda for u uniform in [0, 1).
//
//   zelk::exponential_distribution<double> wait(/*lambda=*/2.0);
//   double t = wait(gen);
//   double s = zelk::Exponential<double>(gen, 0.5);   // distributions.h

#ifndef ZELK_RANDOM_EXPONENTIAL_DISTRIBUTION_H_
#define ZELK_RANDOM_EXPONENTIAL_DISTRIBUTION_H_

#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <tuple>
#include <type_traits>

#include "zelk/base/config.h"
#include "zelk/random/internal/distribution_base.h"
#include "zelk/random/internal/fast_uniform_bits.h"
#include "zelk/random/internal/generate_real.h"

// Turns one 64-bit draw from a generator into one exponential variate. The one-argument call
// inherited from the base passes the stored param_ to the two-argument call here, which also
// accepts other parameters without changing the object. A draw leaves the distribution unmodified,
// so reset() has nothing to clear.
ZELK_NAMESPACE_BEGIN

template <typename RealType = double>
class exponential_distribution
    : public random_internal::FieldStreamedDistribution<exponential_distribution<RealType>> {
  static_assert(std::is_floating_point<RealType>::value,
                "exponential_distribution yields a real type");

 public:
  using result_type = RealType;

  class param_type {
   public:
    using distribution_type = exponential_distribution;
    explicit param_type(result_type lambda = 1) : lambda_(lambda) {}
    result_type lambda() const { return lambda_; }
    friend bool operator==(const param_type& a, const param_type& b) {
      return a.lambda_ == b.lambda_;
    }
    friend bool operator!=(const param_type& a, const param_type& b) { return !(a == b); }

   private:
    result_type lambda_;
  };

  exponential_distribution() : exponential_distribution(1) {}
  explicit exponential_distribution(result_type lambda) : param_(lambda) {}
  explicit exponential_distribution(const param_type& p) : param_(p) {}

  using random_internal::DistributionBase<exponential_distribution>::operator();
  template <typename URBG>
  result_type operator()(URBG& g, const param_type& p) {
    const double u = random_internal::GenerateRealFromBits<double>(
        random_internal::FastUniformBits<uint64_t>()(g));
    // log1p(-u) keeps the digits of a small u that forming 1 - u would round away, and u < 1 keeps
    // the logarithm finite. With u = 0.5 and lambda = 2 the result is 0.6931 / 2 = 0.3466. lambda
    // must be positive for results to stay within min() and max().
    return static_cast<result_type>(-std::log1p(-u) / static_cast<double>(p.lambda()));
  }

  result_type lambda() const { return param_.lambda(); }
  param_type param() const { return param_; }
  void param(const param_type& p) { param_ = p; }
  result_type(min)() const { return 0; }
  result_type(max)() const { return std::numeric_limits<result_type>::infinity(); }

 private:
  // The base reads the private param_ and StreamedFields().
  friend random_internal::DistributionBase<exponential_distribution>;
  // Reading a distribution back passes these values to param_type's constructor, so their order
  // must match its arguments.
  static constexpr auto StreamedFields() {
    return std::make_tuple(&exponential_distribution::lambda);
  }

  param_type param_;
};

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_EXPONENTIAL_DISTRIBUTION_H_
