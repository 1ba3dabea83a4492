// Random values from any uniform random bit generator, as function calls:
//
//   zelk::BitGen gen;
//   int die = zelk::Uniform(zelk::IntervalClosed, gen, 1, 6);   // [1, 6]
//   double u = zelk::Uniform(gen, 0.0, 1.0);                    // [0, 1)
//   size_t i = zelk::Uniform<size_t>(gen, 0, v.size());         // an index
//   uint32_t bits = zelk::Uniform<uint32_t>(gen);               // all values
//   bool coin = zelk::Bernoulli(gen, 0.5);
//   double z = zelk::Gaussian(gen, 0.0, 1.0);
//   double t = zelk::Exponential(gen, 2.0);
//   int n = zelk::Poisson<int>(gen, 4.0);
//   int r = zelk::Zipf<int>(gen, 100, 1.5);
//   double x = zelk::Beta(gen, 2.0, 3.0);
//   int s = zelk::LogUniform<int>(gen, 0, 1 << 20);
//
// Uniform's interval tags say which ends are included: IntervalClosed
// (= IntervalClosedClosed), IntervalClosedOpen (the default),
// IntervalOpenClosed, IntervalOpen (= IntervalOpenOpen).  An empty
// interval yields lo.  Integers are exact (unbiased); reals are drawn from
// 53 random bits (24 for float).  The distribution objects behind these
// calls (uniform_int_distribution.h, gaussian_distribution.h, ...) serve
// where parameters are fixed once and values drawn many times.

#ifndef ZELK_RANDOM_DISTRIBUTIONS_H_
#define ZELK_RANDOM_DISTRIBUTIONS_H_

#include <limits>
#include <type_traits>

#include "zelk/base/config.h"
#include "zelk/random/bernoulli_distribution.h"
#include "zelk/random/beta_distribution.h"
#include "zelk/random/discrete_distribution.h"
#include "zelk/random/exponential_distribution.h"
#include "zelk/random/gaussian_distribution.h"
#include "zelk/random/internal/fast_uniform_bits.h"
#include "zelk/random/internal/uniform_helper.h"
#include "zelk/random/log_uniform_int_distribution.h"
#include "zelk/random/poisson_distribution.h"
#include "zelk/random/uniform_int_distribution.h"
#include "zelk/random/uniform_real_distribution.h"
#include "zelk/random/zipf_distribution.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

// The result type of Uniform: R if given, else the common type of the
// bounds.
template <typename R, typename A, typename B>
using UniformResult = std::conditional_t<std::is_void<R>::value, std::common_type_t<A, B>, R>;

template <typename T, typename Tag, typename URBG>
T UniformInInterval(Tag tag, URBG& urbg, T lo, T hi) {
  static_assert(std::is_arithmetic<T>::value && !std::is_same<T, bool>::value,
                "Uniform draws integers or reals");
  if constexpr (std::is_integral<T>::value) {
    if (lo > hi || (lo == hi && !(Tag::kClosedLower && Tag::kClosedUpper))) {
      return lo;
    }
    const T a = UniformLowerBound(tag, lo, hi);
    const T b = UniformUpperBound(tag, lo, hi);
    if (a > b) return lo;
    return uniform_int_distribution<T>(a, b)(urbg);
  } else {
    const T a = UniformLowerBound(tag, lo, hi);
    const T b = UniformUpperBound(tag, lo, hi);
    if (!(a < b)) return lo;
    return uniform_real_distribution<T>(a, b)(urbg);
  }
}

}  // namespace random_internal

template <typename R = void, typename TagType, typename URBG, typename A, typename B,
          typename = std::enable_if_t<random_internal::IsIntervalTag<TagType>::value>>
random_internal::UniformResult<R, A, B> Uniform(TagType tag, URBG&& urbg, A lo, B hi) {
  using T = random_internal::UniformResult<R, A, B>;
  return random_internal::UniformInInterval<T>(tag, urbg, static_cast<T>(lo), static_cast<T>(hi));
}

// [lo, hi).
template <typename R = void, typename URBG, typename A, typename B,
          typename = std::enable_if_t<!random_internal::IsIntervalTag<std::decay_t<URBG>>::value>>
random_internal::UniformResult<R, A, B> Uniform(URBG&& urbg, A lo, B hi) {
  return Uniform<R>(IntervalClosedOpen, urbg, lo, hi);
}

// Every value of the unsigned type R.
template <typename R, typename URBG>
std::enable_if_t<std::is_unsigned<R>::value, R> Uniform(URBG&& urbg) {
  return random_internal::FastUniformBits<R>()(urbg);
}

template <typename URBG>
bool Bernoulli(URBG&& urbg, double p) {
  return bernoulli_distribution(p)(urbg);
}

template <typename R = double, typename URBG>
R Gaussian(URBG&& urbg, R mean = 0, R stddev = 1) {
  return gaussian_distribution<R>(mean, stddev)(urbg);
}

template <typename R = double, typename URBG>
R Exponential(URBG&& urbg, R lambda = 1) {
  return exponential_distribution<R>(lambda)(urbg);
}

template <typename R = int, typename URBG>
R Poisson(URBG&& urbg, double mean = 1.0) {
  return poisson_distribution<R>(mean)(urbg);
}

template <typename R = int, typename URBG>
R Zipf(URBG&& urbg, R hi = (std::numeric_limits<R>::max)(), double q = 2.0, double v = 1.0) {
  return zipf_distribution<R>(hi, q, v)(urbg);
}

template <typename R = double, typename URBG>
R Beta(URBG&& urbg, R alpha, R beta) {
  return beta_distribution<R>(alpha, beta)(urbg);
}

template <typename R = int, typename URBG>
R LogUniform(URBG&& urbg, R lo, R hi, R base = 2) {
  return log_uniform_int_distribution<R>(lo, hi, base)(urbg);
}

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_DISTRIBUTIONS_H_
