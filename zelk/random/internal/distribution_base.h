// The interface every distribution shares, written once: reset(), a draw
// with the distribution's own parameters, equality by parameters, and (for
// distributions whose state is a fixed list of values) text streaming of
// those values.  Both bases are empty, so a distribution stays the size of
// its param_type and trivially copyable where that is.
//
//   template <typename RealType = double>
//   class my_distribution
//       : public random_internal::FieldStreamedDistribution<my_distribution<RealType>> {
//     friend random_internal::DistributionBase<my_distribution>;
//    public:
//     using DistributionBase::operator();      // the draw with param_
//     template <typename URBG>
//     result_type operator()(URBG& g, const param_type& p);
//     result_type alpha() const;
//     ...
//    private:
//     // The values streamed, in order; the param_type is built from them.
//     static constexpr auto StreamedFields() { return std::make_tuple(&my_distribution::alpha); }
//     param_type param_;
//   };
//
// Streamed integers are written and read as 64-bit values of the same
// signedness, reals at the precision that reads them back exactly.

#ifndef ZELK_RANDOM_INTERNAL_DISTRIBUTION_BASE_H_
#define ZELK_RANDOM_INTERNAL_DISTRIBUTION_BASE_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

template <typename Derived>
class DistributionBase {
 public:
  void reset() {}

  template <typename URBG>
  auto operator()(URBG& g) {
    return self()(g, self().param_);
  }

  friend bool operator==(const Derived& a, const Derived& b) { return ParamOf(a) == ParamOf(b); }
  friend bool operator!=(const Derived& a, const Derived& b) { return !(a == b); }

 protected:
  static const auto& ParamOf(const Derived& d) { return d.param_; }
  static constexpr auto FieldsOf() { return Derived::StreamedFields(); }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

// The type a streamed value of type T is written and read as.
template <typename T, bool = std::is_integral<T>::value>
struct StreamedAs {
  using type = T;
};
template <typename T>
struct StreamedAs<T, true> {
  using type = std::conditional_t<std::is_signed<T>::value, int64_t, uint64_t>;
};

// The value type returned by an accessor `&D::field`.
template <typename Accessor>
struct AccessorResult;
template <typename D, typename R>
struct AccessorResult<R (D::*)() const> {
  using type = R;
};

// Enough digits for the widest real among Ts, or 0 where all are integers.
template <typename... Ts>
constexpr int RealDigits() {
  int digits = 0;
  ((digits = std::is_floating_point<Ts>::value && std::numeric_limits<Ts>::max_digits10 > digits
                 ? std::numeric_limits<Ts>::max_digits10
                 : digits),
   ...);
  return digits;
}

template <typename Derived>
class FieldStreamedDistribution : public DistributionBase<Derived> {
  template <typename... Accessors>
  static constexpr int Digits(std::tuple<Accessors...>*) {
    return RealDigits<typename AccessorResult<Accessors>::type...>();
  }

 public:
  template <class CharT, class Traits>
  friend std::basic_ostream<CharT, Traits>& operator<<(std::basic_ostream<CharT, Traits>& os,
                                                       const Derived& d) {
    constexpr auto kFields = FieldStreamedDistribution::FieldsOf();
    constexpr int kDigits = Digits(static_cast<std::remove_const_t<decltype(kFields)>*>(nullptr));
    const auto precision = kDigits > 0 ? os.precision(kDigits) : os.precision();
    std::apply(
        [&](auto... fields) {
          bool first = true;
          auto put = [&](auto field) {
            using R = typename AccessorResult<decltype(field)>::type;
            if (!first) os << os.widen(' ');
            first = false;
            os << static_cast<typename StreamedAs<R>::type>((d.*field)());
          };
          (put(fields), ...);
        },
        kFields);
    os.precision(precision);
    return os;
  }

  // On a read error the distribution is left as it was.
  template <class CharT, class Traits>
  friend std::basic_istream<CharT, Traits>& operator>>(std::basic_istream<CharT, Traits>& is,
                                                       Derived& d) {
    std::apply(
        [&](auto... fields) {
          std::tuple<typename StreamedAs<typename AccessorResult<decltype(fields)>::type>::type...>
              values;
          bool read =
              std::apply([&](auto&... v) { return static_cast<bool>((is >> ... >> v)); }, values);
          if (!read) return;
          std::apply(
              [&](auto... v) {
                d.param(typename Derived::param_type(
                    static_cast<typename AccessorResult<decltype(fields)>::type>(v)...));
              },
              values);
        },
        FieldStreamedDistribution::FieldsOf());
    return is;
  }
};

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_DISTRIBUTION_BASE_H_
