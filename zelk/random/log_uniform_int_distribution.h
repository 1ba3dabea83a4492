// log_uniform_int_distribution: integers in [lo, hi] whose offsets from lo
// are spread evenly over orders of magnitude: the offset's bucket {0},
// {1 .. base-1}, {base .. base^2-1}, ... is chosen uniformly, then a value
// uniformly inside it.  Useful for sizes and timeouts that span decades.
//
//   zelk::log_uniform_int_distribution<int> sizes(0, 1 << 20);
//   int n = sizes(gen);          // 1-digit and 6-digit sizes equally likely
//   int m = zelk::LogUniform<int>(gen, 0, 1000, /*base=*/10);
//
// A base below 2 is taken as 2; hi below lo gives lo.

#ifndef ZELK_RANDOM_LOG_UNIFORM_INT_DISTRIBUTION_H_
#define ZELK_RANDOM_LOG_UNIFORM_INT_DISTRIBUTION_H_

#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <tuple>
#include <type_traits>

#include "zelk/base/config.h"
#include "zelk/random/internal/distribution_base.h"
#include "zelk/random/uniform_int_distribution.h"

ZELK_NAMESPACE_BEGIN

template <typename IntType = int>
class log_uniform_int_distribution
    : public random_internal::FieldStreamedDistribution<log_uniform_int_distribution<IntType>> {
  static_assert(std::is_integral<IntType>::value && sizeof(IntType) <= 8,
                "log_uniform_int_distribution yields an integer of up to 64 bits");
  using U = random_internal::UniformUnsigned<IntType>;

 public:
  using result_type = IntType;

  class param_type {
   public:
    using distribution_type = log_uniform_int_distribution;
    explicit param_type(result_type lo = 0,
                        result_type hi = (std::numeric_limits<result_type>::max)(),
                        result_type base = 2)
        : lo_(lo), hi_(hi < lo ? lo : hi), base_(base < 2 ? 2 : base) {
      range_ = static_cast<U>(static_cast<U>(hi_) - static_cast<U>(lo_));
      // Bucket 0 is {0}; bucket e >= 1 starts at base^(e-1) <= range.
      buckets_ = 1;
      for (U start = 1; start <= range_;) {
        ++buckets_;
        if (start > range_ / static_cast<U>(base_)) break;  // next overflows
        start *= static_cast<U>(base_);
      }
    }
    result_type min() const { return lo_; }
    result_type max() const { return hi_; }
    result_type base() const { return base_; }
    friend bool operator==(const param_type& a, const param_type& b) {
      return a.lo_ == b.lo_ && a.hi_ == b.hi_ && a.base_ == b.base_;
    }
    friend bool operator!=(const param_type& a, const param_type& b) { return !(a == b); }

   private:
    friend class log_uniform_int_distribution;
    result_type lo_, hi_, base_;
    U range_;
    int buckets_;
  };

  log_uniform_int_distribution() : log_uniform_int_distribution(0) {}
  explicit log_uniform_int_distribution(result_type lo,
                                        result_type hi = (std::numeric_limits<result_type>::max)(),
                                        result_type base = 2)
      : param_(lo, hi, base) {}
  explicit log_uniform_int_distribution(const param_type& p) : param_(p) {}

  using random_internal::DistributionBase<log_uniform_int_distribution>::operator();
  template <typename URBG>
  result_type operator()(URBG& g, const param_type& p) {
    const U bucket = random_internal::UniformUpTo<U>(g, static_cast<U>(p.buckets_ - 1));
    U offset = 0;
    if (bucket > 0) {
      const U base = static_cast<U>(p.base_);
      U start = 1;
      for (U e = 1; e < bucket; ++e) start *= base;
      // The bucket ends at start·base - 1, or at the range if that is less.
      U end = p.range_;
      if (start <= (std::numeric_limits<U>::max)() / base) {
        const U next = static_cast<U>(start * base - 1);
        if (next < end) end = next;
      }
      offset =
          static_cast<U>(start + random_internal::UniformUpTo<U>(g, static_cast<U>(end - start)));
    }
    return static_cast<result_type>(static_cast<U>(p.lo_) + offset);
  }

  result_type(min)() const { return param_.min(); }
  result_type(max)() const { return param_.max(); }
  result_type base() const { return param_.base(); }
  param_type param() const { return param_; }
  void param(const param_type& p) { param_ = p; }

 private:
  friend random_internal::DistributionBase<log_uniform_int_distribution>;
  static constexpr auto StreamedFields() {
    return std::make_tuple(&log_uniform_int_distribution::min, &log_uniform_int_distribution::max,
                           &log_uniform_int_distribution::base);
  }

  param_type param_;
};

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_LOG_UNIFORM_INT_DISTRIBUTION_H_
