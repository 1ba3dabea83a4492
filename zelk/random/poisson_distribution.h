// poisson_distribution: the number of events of a Poisson process with a
// given mean.  Small means (below 10) multiply uniforms until the product
// falls below exp(-mean); larger ones use Hörmann's transformed rejection
// with squeeze (PTRS), about 1.15 draws per value whatever the mean.
//
//   zelk::poisson_distribution<int> arrivals(/*mean=*/3.5);
//   int n = arrivals(gen);
//   int m = zelk::Poisson<int>(gen, 1000.0);   // distributions.h
//
// A mean that is not positive (or NaN) always gives 0; results beyond the
// result type's maximum (an infinite mean included) are clamped to it.

#ifndef ZELK_RANDOM_POISSON_DISTRIBUTION_H_
#define ZELK_RANDOM_POISSON_DISTRIBUTION_H_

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

ZELK_NAMESPACE_BEGIN

template <typename IntType = int>
class poisson_distribution
    : public random_internal::FieldStreamedDistribution<poisson_distribution<IntType>> {
  static_assert(std::is_integral<IntType>::value, "poisson_distribution yields an integer type");

 public:
  using result_type = IntType;

  class param_type {
   public:
    using distribution_type = poisson_distribution;
    explicit param_type(double mean = 1.0) : mean_(mean) {
      if (!(mean_ > 0)) return;
      if (mean_ < kSmallMean) {
        exp_minus_mean_ = std::exp(-mean_);
      } else {
        const double sqrt_mean = std::sqrt(mean_);
        log_mean_ = std::log(mean_);
        b_ = 0.931 + 2.53 * sqrt_mean;
        a_ = -0.059 + 0.02483 * b_;
        inv_alpha_ = 1.1239 + 1.1328 / (b_ - 3.4);
        v_r_ = 0.9277 - 3.6224 / (b_ - 2.0);
        log_inv_alpha_ = std::log(inv_alpha_);
      }
    }
    double mean() const { return mean_; }
    friend bool operator==(const param_type& x, const param_type& y) { return x.mean_ == y.mean_; }
    friend bool operator!=(const param_type& x, const param_type& y) { return !(x == y); }

   private:
    friend class poisson_distribution;
    static constexpr double kSmallMean = 10.0;
    double mean_;
    double exp_minus_mean_ = 0;
    double log_mean_ = 0, a_ = 0, b_ = 0, inv_alpha_ = 0, v_r_ = 0, log_inv_alpha_ = 0;
  };

  poisson_distribution() : poisson_distribution(1.0) {}
  explicit poisson_distribution(double mean) : param_(mean) {}
  explicit poisson_distribution(const param_type& p) : param_(p) {}

  using random_internal::DistributionBase<poisson_distribution>::operator();
  template <typename URBG>
  result_type operator()(URBG& g, const param_type& p) {
    constexpr result_type kMaxResult = (std::numeric_limits<IntType>::max)();
    if (!(p.mean_ > 0)) return 0;
    if (p.mean_ == std::numeric_limits<double>::infinity()) return kMaxResult;
    random_internal::FastUniformBits<uint64_t> bits;
    auto uniform = [&] { return random_internal::GenerateRealFromBits<double>(bits(g)); };
    constexpr double kMax = static_cast<double>((std::numeric_limits<IntType>::max)());
    if (p.mean_ < param_type::kSmallMean) {
      double product = 1.0;
      for (double k = 0; k < kMax; ++k) {
        product *= random_internal::GenerateRealFromBits<double, true>(bits(g));
        if (product <= p.exp_minus_mean_) return static_cast<result_type>(k);
      }
      return kMaxResult;
    }
    while (true) {
      const double u = uniform() - 0.5;
      const double v = uniform();
      const double us = 0.5 - std::fabs(u);
      const double k = std::floor((2.0 * p.a_ / us + p.b_) * u + p.mean_ + 0.43);
      if (k < 0) continue;
      // Every result beyond the maximum is reported as the maximum.
      const auto result = k >= kMax ? kMaxResult : static_cast<result_type>(k);
      if (us >= 0.07 && v <= p.v_r_) return result;
      if (us < 0.013 && v > us) continue;
      // Accept when log(v · inv_alpha / (a / us² + b)) is below the log of
      // the probability of k.
      const double lhs = std::log(v) + p.log_inv_alpha_ - std::log(p.a_ / (us * us) + p.b_);
      const double rhs = -p.mean_ + k * p.log_mean_ - std::lgamma(k + 1.0);
      if (lhs <= rhs) return result;
    }
  }

  double mean() const { return param_.mean(); }
  param_type param() const { return param_; }
  void param(const param_type& p) { param_ = p; }
  result_type(min)() const { return 0; }
  result_type(max)() const { return (std::numeric_limits<result_type>::max)(); }

 private:
  friend random_internal::DistributionBase<poisson_distribution>;
  static constexpr auto StreamedFields() { return std::make_tuple(&poisson_distribution::mean); }

  param_type param_;
};

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_POISSON_DISTRIBUTION_H_
