// gaussian_distribution: normally distributed reals, drawn with the
// ziggurat method (128 layers; one 64-bit draw and a table lookup for about
// 98.8% of the values).
//
//   zelk::BitGen gen;
//   zelk::gaussian_distribution<double> dist(/*mean=*/10, /*stddev=*/2);
//   double x = dist(gen);
//   double y = zelk::Gaussian<double>(gen, 0, 1);   // distributions.h
//
// The results depend only on the generator's bits, so a seeded generator
// gives the same values on every host.

#ifndef ZELK_RANDOM_GAUSSIAN_DISTRIBUTION_H_
#define ZELK_RANDOM_GAUSSIAN_DISTRIBUTION_H_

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
namespace random_internal {

// The ziggurat of the standard normal density f(x) = exp(-x^2/2): layer i
// is the rectangle of width x[i] between heights f[i] and f[i+1], each of
// the same area; x[0] is the base layer's width including the tail beyond
// x[1] = R, and x[128] = 0.
class gaussian_distribution_base {
 public:
  static constexpr int kLayers = 128;
  static constexpr double kR = 3.442619855899;  // start of the tail
  static constexpr double kRInv = 1.0 / kR;

  struct Tables {
    double x[kLayers + 1];
    double f[kLayers + 1];
  };
  static const Tables zg_;

  // A standard normal variate.
  template <typename URBG>
  static double zignor(URBG& g);

 private:
  template <typename URBG>
  static double Tail(URBG& g);
};

template <typename URBG>
double gaussian_distribution_base::zignor(URBG& g) {
  FastUniformBits<uint64_t> bits_of;
  while (true) {
    // Bits 0-6 pick the layer, bit 7 the sign, bits 11-63 the abscissa.
    const uint64_t bits = bits_of(g);
    const int i = static_cast<int>(bits & (kLayers - 1));
    const bool negative = (bits & 0x80) != 0;
    const double x = GenerateRealFromBits<double>(bits) * zg_.x[i];
    if (x < zg_.x[i + 1]) return negative ? -x : x;  // inside the next layer
    if (i == 0) {
      const double tail = Tail(g);
      return negative ? -tail : tail;
    }
    // The wedge between the layer's rectangle and the curve.
    const double y =
        zg_.f[i] + GenerateRealFromBits<double>(bits_of(g)) * (zg_.f[i + 1] - zg_.f[i]);
    if (y < std::exp(-0.5 * x * x)) return negative ? -x : x;
  }
}

// Marsaglia's method for the tail beyond R.
template <typename URBG>
double gaussian_distribution_base::Tail(URBG& g) {
  FastUniformBits<uint64_t> bits_of;
  double a, b;
  do {
    a = -std::log(GenerateRealFromBits<double, true>(bits_of(g))) * kRInv;
    b = -std::log(GenerateRealFromBits<double, true>(bits_of(g)));
  } while (b + b < a * a);
  return kR + a;
}

}  // namespace random_internal

template <typename RealType = double>
class gaussian_distribution
    : random_internal::gaussian_distribution_base,
      public random_internal::FieldStreamedDistribution<gaussian_distribution<RealType>> {
  static_assert(std::is_floating_point<RealType>::value,
                "gaussian_distribution yields a real type");

 public:
  using result_type = RealType;

  class param_type {
   public:
    using distribution_type = gaussian_distribution;
    explicit param_type(result_type mean = 0, result_type stddev = 1)
        : mean_(mean), stddev_(stddev) {}
    result_type mean() const { return mean_; }
    result_type stddev() const { return stddev_; }
    friend bool operator==(const param_type& a, const param_type& b) {
      return a.mean_ == b.mean_ && a.stddev_ == b.stddev_;
    }
    friend bool operator!=(const param_type& a, const param_type& b) { return !(a == b); }

   private:
    result_type mean_;
    result_type stddev_;
  };

  gaussian_distribution() : gaussian_distribution(0) {}
  explicit gaussian_distribution(result_type mean, result_type stddev = 1) : param_(mean, stddev) {}
  explicit gaussian_distribution(const param_type& p) : param_(p) {}

  using random_internal::DistributionBase<gaussian_distribution>::operator();
  template <typename URBG>
  result_type operator()(URBG& g, const param_type& p) {
    return p.mean() + p.stddev() * static_cast<result_type>(zignor(g));
  }

  param_type param() const { return param_; }
  void param(const param_type& p) { param_ = p; }
  result_type(min)() const { return -std::numeric_limits<result_type>::infinity(); }
  result_type(max)() const { return std::numeric_limits<result_type>::infinity(); }
  result_type mean() const { return param_.mean(); }
  result_type stddev() const { return param_.stddev(); }

 private:
  friend random_internal::DistributionBase<gaussian_distribution>;
  static constexpr auto StreamedFields() {
    return std::make_tuple(&gaussian_distribution::mean, &gaussian_distribution::stddev);
  }

  param_type param_;
};

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_GAUSSIAN_DISTRIBUTION_H_
