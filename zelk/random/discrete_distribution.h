// discrete_distribution: integers 0 .. n-1 drawn with given weights, in
// constant time per draw by Walker's alias method.
//
//   zelk::discrete_distribution<int> dice({1, 1, 1, 1, 1, 2});  // a loaded die
//   int face = dice(gen);           // 5 comes up twice as often
//
// Weights must be finite, non-negative and not all zero.  Weights that are
// not (an empty list, a zero, infinite or NaN sum, a negative weight) give
// the distribution that always yields 0, whose probabilities() is {1}.

#ifndef ZELK_RANDOM_DISCRETE_DISTRIBUTION_H_
#define ZELK_RANDOM_DISCRETE_DISTRIBUTION_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <istream>
#include <limits>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/random/internal/distribution_base.h"
#include "zelk/random/internal/fast_uniform_bits.h"
#include "zelk/random/internal/generate_real.h"
#include "zelk/random/uniform_int_distribution.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

// Builds the alias table of the weights in *probabilities: entry i is
// (probability of keeping i, the alternative taken otherwise).  Weights
// whose sum is not within 1e-6 of 1 are divided by their sum in place.
// Invalid weights (see above) give an empty table and are left unchanged.
std::vector<std::pair<double, size_t>> InitDiscreteDistribution(std::vector<double>* probabilities);

}  // namespace random_internal

template <typename IntType = int>
class discrete_distribution
    : public random_internal::DistributionBase<discrete_distribution<IntType>> {
  static_assert(std::is_integral<IntType>::value, "discrete_distribution yields an integer type");

 public:
  using result_type = IntType;

  class param_type {
   public:
    using distribution_type = discrete_distribution;

    param_type() { Init(); }
    template <typename InputIterator>
    param_type(InputIterator begin, InputIterator end) : p_(begin, end) {
      Init();
    }
    param_type(std::initializer_list<double> weights) : p_(weights) { Init(); }
    // Weight i is fw(xmin + (i + 0.5) * (xmax - xmin) / count).
    template <typename UnaryOperation>
    param_type(size_t count, double xmin, double xmax, UnaryOperation fw) {
      if (count > 0) {
        p_.reserve(count);
        const double delta = (xmax - xmin) / static_cast<double>(count);
        for (size_t i = 0; i < count; ++i) {
          p_.push_back(fw(xmin + (static_cast<double>(i) + 0.5) * delta));
        }
      }
      Init();
    }

    const std::vector<double>& probabilities() const { return p_; }
    size_t n() const { return p_.size() - 1; }  // the largest result

    friend bool operator==(const param_type& a, const param_type& b) {
      return a.probabilities() == b.probabilities();
    }
    friend bool operator!=(const param_type& a, const param_type& b) { return !(a == b); }

   private:
    friend class discrete_distribution;
    void Init() {
      q_ = random_internal::InitDiscreteDistribution(&p_);
      if (q_.empty()) {
        p_.assign(1, 1.0);
        q_.assign(1, {1.0, 0});
      }
    }

    std::vector<double> p_;
    std::vector<std::pair<double, size_t>> q_;  // the alias table
  };

  discrete_distribution() = default;
  explicit discrete_distribution(const param_type& p) : param_(p) {}
  template <typename InputIterator>
  discrete_distribution(InputIterator begin, InputIterator end) : param_(begin, end) {}
  discrete_distribution(std::initializer_list<double> weights) : param_(weights) {}
  template <typename UnaryOperation>
  discrete_distribution(size_t count, double xmin, double xmax, UnaryOperation fw)
      : param_(count, xmin, xmax, fw) {}

  using random_internal::DistributionBase<discrete_distribution>::operator();
  template <typename URBG>
  result_type operator()(URBG& g, const param_type& p) {
    const size_t i = uniform_int_distribution<size_t>(0, p.n())(g);
    const auto& entry = p.q_[i];
    const double u = random_internal::GenerateRealFromBits<double>(
        random_internal::FastUniformBits<uint64_t>()(g));
    return static_cast<result_type>(u < entry.first ? i : entry.second);
  }

  const param_type& param() const { return param_; }
  void param(const param_type& p) { param_ = p; }
  result_type(min)() const { return 0; }
  result_type(max)() const { return static_cast<result_type>(param_.n()); }
  const std::vector<double>& probabilities() const { return param_.probabilities(); }

  template <class CharT, class Traits>
  friend std::basic_ostream<CharT, Traits>& operator<<(std::basic_ostream<CharT, Traits>& os,
                                                       const discrete_distribution& d) {
    const auto precision = os.precision(std::numeric_limits<double>::max_digits10);
    const auto& p = d.probabilities();
    os << p.size();
    for (double w : p) os << os.widen(' ') << w;
    os.precision(precision);
    return os;
  }
  template <class CharT, class Traits>
  friend std::basic_istream<CharT, Traits>& operator>>(std::basic_istream<CharT, Traits>& is,
                                                       discrete_distribution& d) {
    size_t n = 0;
    if (!(is >> n)) return is;
    std::vector<double> weights;
    for (size_t i = 0; i < n; ++i) {
      double w;
      if (!(is >> w)) return is;
      weights.push_back(w);
    }
    d.param(param_type(weights.begin(), weights.end()));
    return is;
  }

 private:
  friend random_internal::DistributionBase<discrete_distribution>;

  param_type param_;
};

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_DISCRETE_DISTRIBUTION_H_
