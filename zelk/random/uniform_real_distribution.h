// uniform_real_distribution: reals uniformly distributed over [lo, hi).
// Each draw scales 53 random bits (24 for float) into the interval; a
// result rounded up onto hi is drawn again, so hi never appears.
//
//   zelk::uniform_real_distribution<double> unit;       // [0, 1)
//   double x = unit(gen);
//   double y = zelk::Uniform(zelk::IntervalClosed, gen, 0.0, 1.0);

#ifndef ZELK_RANDOM_UNIFORM_REAL_DISTRIBUTION_H_
#define ZELK_RANDOM_UNIFORM_REAL_DISTRIBUTION_H_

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

template <typename RealType = double>
class uniform_real_distribution
    : public random_internal::FieldStreamedDistribution<uniform_real_distribution<RealType>> {
  static_assert(std::is_floating_point<RealType>::value,
                "uniform_real_distribution yields a real type");

 public:
  using result_type = RealType;

  class param_type {
   public:
    using distribution_type = uniform_real_distribution;
    explicit param_type(result_type lo = 0, result_type hi = 1) : lo_(lo), hi_(hi) {}
    result_type a() const { return lo_; }
    result_type b() const { return hi_; }
    friend bool operator==(const param_type& x, const param_type& y) {
      return x.lo_ == y.lo_ && x.hi_ == y.hi_;
    }
    friend bool operator!=(const param_type& x, const param_type& y) { return !(x == y); }

   private:
    result_type lo_, hi_;
  };

  uniform_real_distribution() : uniform_real_distribution(0) {}
  explicit uniform_real_distribution(result_type lo, result_type hi = 1) : param_(lo, hi) {}
  explicit uniform_real_distribution(const param_type& p) : param_(p) {}

  using random_internal::DistributionBase<uniform_real_distribution>::operator();
  // An empty interval (!(lo < hi), also when either end is NaN) or one with
  // an infinite end yields lo.
  template <typename URBG>
  result_type operator()(URBG& g, const param_type& p) {
    const result_type lo = p.a(), hi = p.b();
    if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi)) return lo;
    random_internal::FastUniformBits<uint64_t> bits;
    // hi - lo may overflow (e.g. -max to max); interpolating does not.
    const bool wide = !std::isfinite(hi - lo);
    while (true) {
      const result_type u = random_internal::GenerateRealFromBits<result_type>(bits(g));
      const result_type x = wide ? lo * (1 - u) + hi * u : lo + u * (hi - lo);
      if (x >= lo && x < hi) return x;
    }
  }

  result_type a() const { return param_.a(); }
  result_type b() const { return param_.b(); }
  param_type param() const { return param_; }
  void param(const param_type& p) { param_ = p; }
  result_type(min)() const { return a(); }
  result_type(max)() const { return b(); }

 private:
  friend random_internal::DistributionBase<uniform_real_distribution>;
  static constexpr auto StreamedFields() {
    return std::make_tuple(&uniform_real_distribution::a, &uniform_real_distribution::b);
  }

  param_type param_;
};

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_UNIFORM_REAL_DISTRIBUTION_H_
