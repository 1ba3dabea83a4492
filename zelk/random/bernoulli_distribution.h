// bernoulli_distribution: true with probability p, exact to 2^-64: one
// 64-bit draw compared with p scaled to 2^64.
//
//   zelk::bernoulli_distribution coin(0.5);
//   bool heads = coin(gen);
//   bool rare = zelk::Bernoulli(gen, 1e-6);   // distributions.h
//
// p <= 0 (or NaN) is always false, p >= 1 always true.

#ifndef ZELK_RANDOM_BERNOULLI_DISTRIBUTION_H_
#define ZELK_RANDOM_BERNOULLI_DISTRIBUTION_H_

#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>

#include <tuple>

#include "zelk/base/config.h"
#include "zelk/random/internal/distribution_base.h"
#include "zelk/random/internal/fast_uniform_bits.h"

ZELK_NAMESPACE_BEGIN

class bernoulli_distribution
    : public random_internal::FieldStreamedDistribution<bernoulli_distribution> {
 public:
  using result_type = bool;

  class param_type {
   public:
    using distribution_type = bernoulli_distribution;
    explicit param_type(double p = 0.5) : p_(p) {}
    double p() const { return p_; }
    friend bool operator==(const param_type& a, const param_type& b) { return a.p_ == b.p_; }
    friend bool operator!=(const param_type& a, const param_type& b) { return !(a == b); }

   private:
    double p_;
  };

  bernoulli_distribution() : bernoulli_distribution(0.5) {}
  explicit bernoulli_distribution(double p) : param_(p) {}
  explicit bernoulli_distribution(const param_type& p) : param_(p) {}

  using random_internal::DistributionBase<bernoulli_distribution>::operator();
  template <typename URBG>
  bool operator()(URBG& g, const param_type& param) {
    const double p = param.p();
    if (!(p > 0.0)) return false;
    if (p >= 1.0) return true;
    // p < 1, so the scaled threshold is below 2^64 and converts exactly
    // (truncated to an integer).
    const auto threshold = static_cast<uint64_t>(p * 18446744073709551616.0);
    return random_internal::FastUniformBits<uint64_t>()(g) < threshold;
  }

  double p() const { return param_.p(); }
  param_type param() const { return param_; }
  void param(const param_type& p) { param_ = p; }
  result_type(min)() const { return false; }
  result_type(max)() const { return true; }

 private:
  friend random_internal::DistributionBase<bernoulli_distribution>;
  static constexpr auto StreamedFields() { return std::make_tuple(&bernoulli_distribution::p); }

  param_type param_;
};

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_BERNOULLI_DISTRIBUTION_H_
