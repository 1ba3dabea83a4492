// zipf_distribution: integers k in [0, max] with probability proportional
// to (v + k)^-q, by Hörmann and Derflinger's rejection-inversion: about one
// draw and one or two powers per value, for any range.
//
//   zelk::zipf_distribution<int> words(/*k=*/10000, /*q=*/1.1, /*v=*/1.0);
//   int rank = words(gen);
//   int r = zelk::Zipf<int>(gen, 100);          // q = 2, v = 1
//
// q and v must be positive; otherwise every draw gives 0.

#ifndef ZELK_RANDOM_ZIPF_DISTRIBUTION_H_
#define ZELK_RANDOM_ZIPF_DISTRIBUTION_H_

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
class zipf_distribution
    : public random_internal::FieldStreamedDistribution<zipf_distribution<IntType>> {
  static_assert(std::is_integral<IntType>::value, "zipf_distribution yields an integer type");

 public:
  using result_type = IntType;

  // Rejection-inversion over h(x) = (v + x)^-q with H its antiderivative:
  // a uniform u over [H(0.5) - h(0), H(k + 0.5)] is inverted to x, rounded
  // to an integer i, and kept when it lies in the top h(i) of i's slice
  // [H(i - 0.5), H(i + 0.5)] (h is convex, so the slice is wide enough).
  // The slice of 0 is exactly h(0) wide and always kept.
  class param_type {
   public:
    using distribution_type = zipf_distribution;
    explicit param_type(result_type k = (std::numeric_limits<IntType>::max)(), double q = 2.0,
                        double v = 1.0)
        : k_(k), q_(q), v_(v), one_minus_q_(1.0 - q) {
      valid_ = k_ > 0 && q_ > 0 && v_ > 0;
      if (!valid_) return;
      h_upper_ = H(static_cast<double>(k_) + 0.5);
      h_zero_top_ = H(0.5);
      h_lower_ = h_zero_top_ - std::exp(-q_ * std::log(v_));
    }
    result_type k() const { return k_; }
    double q() const { return q_; }
    double v() const { return v_; }
    friend bool operator==(const param_type& a, const param_type& b) {
      return a.k_ == b.k_ && a.q_ == b.q_ && a.v_ == b.v_;
    }
    friend bool operator!=(const param_type& a, const param_type& b) { return !(a == b); }

   private:
    friend class zipf_distribution;
    // (exp(t) - 1) / t and log(1 + z) / z, continuous at 0.
    static double ExpM1Over(double t) {
      return std::fabs(t) > 1e-8 ? std::expm1(t) / t : 1.0 + t / 2;
    }
    static double Log1POver(double z) {
      return std::fabs(z) > 1e-8 ? std::log1p(z) / z : 1.0 - z / 2;
    }
    double h(double x) const { return std::exp(-q_ * std::log(v_ + x)); }
    // ((v + x)^(1-q) - 1) / (1 - q), or log(v + x) when q = 1.
    double H(double x) const {
      const double log_vx = std::log(v_ + x);
      return log_vx * ExpM1Over(one_minus_q_ * log_vx);
    }
    double HInverse(double y) const { return std::exp(y * Log1POver(one_minus_q_ * y)) - v_; }

    result_type k_;
    double q_, v_, one_minus_q_;
    bool valid_ = false;
    double h_upper_ = 0, h_zero_top_ = 0, h_lower_ = 0;
  };

  zipf_distribution() : zipf_distribution((std::numeric_limits<IntType>::max)()) {}
  explicit zipf_distribution(result_type k, double q = 2.0, double v = 1.0) : param_(k, q, v) {}
  explicit zipf_distribution(const param_type& p) : param_(p) {}

  using random_internal::DistributionBase<zipf_distribution>::operator();
  template <typename URBG>
  result_type operator()(URBG& g, const param_type& p) {
    if (!p.valid_) return 0;
    random_internal::FastUniformBits<uint64_t> bits;
    const double k_max = static_cast<double>(p.k_);
    while (true) {
      const double u01 = random_internal::GenerateRealFromBits<double>(bits(g));
      const double u = p.h_upper_ + u01 * (p.h_lower_ - p.h_upper_);
      if (u <= p.h_zero_top_) return 0;
      double i = std::floor(p.HInverse(u) + 0.5);
      if (!(i >= 1)) i = 1;  // rounding just above H(0.5)
      if (i > k_max) i = k_max;
      if (u >= p.H(i + 0.5) - p.h(i)) return static_cast<result_type>(i);
    }
  }

  result_type k() const { return param_.k(); }
  double q() const { return param_.q(); }
  double v() const { return param_.v(); }
  param_type param() const { return param_; }
  void param(const param_type& p) { param_ = p; }
  result_type(min)() const { return 0; }
  result_type(max)() const { return k(); }

 private:
  friend random_internal::DistributionBase<zipf_distribution>;
  static constexpr auto StreamedFields() {
    return std::make_tuple(&zipf_distribution::k, &zipf_distribution::q, &zipf_distribution::v);
  }

  param_type param_;
};

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_ZIPF_DISTRIBUTION_H_
