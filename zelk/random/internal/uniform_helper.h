// The interval tags of zelk::Uniform and the bounds they describe.
//
//   zelk::Uniform(zelk::IntervalClosed, gen, 1, 6);     // [1, 6]
//   zelk::Uniform(zelk::IntervalOpen, gen, 0.0, 1.0);   // (0, 1)
//   zelk::Uniform(gen, 0, 10);                          // [0, 10)
//
// UniformLowerBound / UniformUpperBound turn a tagged interval into the
// closed integer range, or the half-open real range [lo, hi), that the
// distributions draw from.

#ifndef ZELK_RANDOM_INTERNAL_UNIFORM_HELPER_H_
#define ZELK_RANDOM_INTERNAL_UNIFORM_HELPER_H_

#include <cmath>
#include <limits>
#include <type_traits>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

template <bool kLowerClosed, bool kUpperClosed>
struct IntervalTag {
  static constexpr bool kClosedLower = kLowerClosed;
  static constexpr bool kClosedUpper = kUpperClosed;
};

template <typename T>
struct IsIntervalTag : std::false_type {};
template <bool L, bool U>
struct IsIntervalTag<IntervalTag<L, U>> : std::true_type {};

// Integers: the smallest value in the interval (lo + 1 for an open lower
// end; no value at all is reported by a lower bound above the upper one).
template <typename Tag, typename T>
constexpr std::enable_if_t<std::is_integral<T>::value, T> UniformLowerBound(Tag, T lo, T hi) {
  return (!Tag::kClosedLower && lo < hi) ? static_cast<T>(lo + 1) : lo;
}
template <typename Tag, typename T>
constexpr std::enable_if_t<std::is_integral<T>::value, T> UniformUpperBound(Tag, T lo, T hi) {
  return (!Tag::kClosedUpper && lo < hi) ? static_cast<T>(hi - 1) : hi;
}

// Reals: the half-open [lo, hi) equivalent, stepping a closed upper end or
// an open lower end to the next representable value.
template <typename Tag, typename T>
std::enable_if_t<std::is_floating_point<T>::value, T> UniformLowerBound(Tag, T lo, T hi) {
  return (!Tag::kClosedLower && lo < hi) ? std::nextafter(lo, std::numeric_limits<T>::infinity())
                                         : lo;
}
template <typename Tag, typename T>
std::enable_if_t<std::is_floating_point<T>::value, T> UniformUpperBound(Tag, T lo, T hi) {
  return (Tag::kClosedUpper && lo <= hi) ? std::nextafter(hi, std::numeric_limits<T>::infinity())
                                         : hi;
}

}  // namespace random_internal

using IntervalClosedClosedTag = random_internal::IntervalTag<true, true>;
using IntervalClosedOpenTag = random_internal::IntervalTag<true, false>;
using IntervalOpenClosedTag = random_internal::IntervalTag<false, true>;
using IntervalOpenOpenTag = random_internal::IntervalTag<false, false>;

inline constexpr IntervalClosedClosedTag IntervalClosedClosed = {};
inline constexpr IntervalClosedClosedTag IntervalClosed = {};
inline constexpr IntervalClosedOpenTag IntervalClosedOpen = {};
inline constexpr IntervalOpenClosedTag IntervalOpenClosed = {};
inline constexpr IntervalOpenOpenTag IntervalOpenOpen = {};
inline constexpr IntervalOpenOpenTag IntervalOpen = {};

ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_UNIFORM_HELPER_H_
