// beta_distribution: reals in [0, 1] with density proportional to
// x^(alpha-1) (1-x)^(beta-1), as X / (X + Y) for independent gamma variates
// X ~ Gamma(alpha), Y ~ Gamma(beta).  The gammas (Marsaglia and Tsang's
// method) are kept as logarithms, so tiny shapes do not underflow to 0/0.
//
//   zelk::beta_distribution<double> beta(/*alpha=*/2.0, /*beta=*/5.0);
//   double x = beta(gen);
//   double y = zelk::Beta<double>(gen, 0.5, 0.5);   // distributions.h
//
// Shapes that are not positive (or NaN) give NaN.

#ifndef ZELK_RANDOM_BETA_DISTRIBUTION_H_
#define ZELK_RANDOM_BETA_DISTRIBUTION_H_

#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <tuple>
#include <type_traits>

#include "zelk/base/config.h"
#include "zelk/random/internal/distribution_base.h"
#include "zelk/random/gaussian_distribution.h"
#include "zelk/random/internal/fast_uniform_bits.h"
#include "zelk/random/internal/generate_real.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

// log of a Gamma(shape, 1) variate.
template <typename URBG>
double LogGammaVariate(URBG& g, double shape) {
  FastUniformBits<uint64_t> bits;
  double boost = 0.0;  // Gamma(a) = Gamma(a + 1) · U^(1/a) for a < 1
  if (shape < 1.0) {
    boost = std::log(GenerateRealFromBits<double, true>(bits(g))) / shape;
    shape += 1.0;
  }
  const double d = shape - 1.0 / 3.0;
  const double c = 1.0 / std::sqrt(9.0 * d);
  while (true) {
    double x, v;
    do {
      x = gaussian_distribution_base::zignor(g);
      v = 1.0 + c * x;
    } while (v <= 0.0);
    v = v * v * v;
    const double log_u = std::log(GenerateRealFromBits<double, true>(bits(g)));
    if (log_u < 0.5 * x * x + d - d * v + d * std::log(v)) {
      return std::log(d * v) + boost;
    }
  }
}

}  // namespace random_internal

template <typename RealType = double>
class beta_distribution
    : public random_internal::FieldStreamedDistribution<beta_distribution<RealType>> {
  static_assert(std::is_floating_point<RealType>::value, "beta_distribution yields a real type");

 public:
  using result_type = RealType;

  class param_type {
   public:
    using distribution_type = beta_distribution;
    explicit param_type(result_type alpha = 1, result_type beta = 1) : alpha_(alpha), beta_(beta) {}
    result_type alpha() const { return alpha_; }
    result_type beta() const { return beta_; }
    friend bool operator==(const param_type& a, const param_type& b) {
      return a.alpha_ == b.alpha_ && a.beta_ == b.beta_;
    }
    friend bool operator!=(const param_type& a, const param_type& b) { return !(a == b); }

   private:
    result_type alpha_, beta_;
  };

  beta_distribution() : beta_distribution(1) {}
  explicit beta_distribution(result_type alpha, result_type beta = 1) : param_(alpha, beta) {}
  explicit beta_distribution(const param_type& p) : param_(p) {}

  using random_internal::DistributionBase<beta_distribution>::operator();
  template <typename URBG>
  result_type operator()(URBG& g, const param_type& p) {
    const double alpha = p.alpha(), beta = p.beta();
    if (!(alpha > 0) || !(beta > 0)) {
      return std::numeric_limits<result_type>::quiet_NaN();
    }
    const double log_x = random_internal::LogGammaVariate(g, alpha);
    const double log_y = random_internal::LogGammaVariate(g, beta);
    // X / (X + Y) = 1 / (1 + exp(log_y - log_x)), evaluated on the side
    // where exp cannot overflow.
    const double d = log_y - log_x;
    const double result = d > 0 ? std::exp(-d) / (1.0 + std::exp(-d)) : 1.0 / (1.0 + std::exp(d));
    return static_cast<result_type>(result);
  }

  result_type alpha() const { return param_.alpha(); }
  result_type beta() const { return param_.beta(); }
  param_type param() const { return param_; }
  void param(const param_type& p) { param_ = p; }
  result_type(min)() const { return 0; }
  result_type(max)() const { return 1; }

 private:
  friend random_internal::DistributionBase<beta_distribution>;
  static constexpr auto StreamedFields() {
    return std::make_tuple(&beta_distribution::alpha, &beta_distribution::beta);
  }

  param_type param_;
};

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_BETA_DISTRIBUTION_H_
