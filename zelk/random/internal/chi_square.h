// Chi-square statistics for the distribution tests.
//
//   double chi = ChiSquareWithExpected(counts.begin(), counts.end(), n / k);
//   double p = ChiSquarePValue(chi, k - 1);   // probability of a worse fit
//   if (chi > ChiSquareValue(k - 1, 0.999)) ... reject at the 0.1% level

#ifndef ZELK_RANDOM_INTERNAL_CHI_SQUARE_H_
#define ZELK_RANDOM_INTERNAL_CHI_SQUARE_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

// Sum of (observed - expected)^2 / expected over the observed counts, each
// expected to be `expected`.
template <typename Iterator>
double ChiSquareWithExpected(Iterator begin, Iterator end, double expected) {
  double chi_square = 0;
  for (Iterator it = begin; it != end; ++it) {
    const double d = static_cast<double>(*it) - expected;
    chi_square += d * d;
  }
  return expected == 0 ? 0 : chi_square / expected;
}

// The same with a separate expectation per count.
template <typename Iterator, typename Expected>
double ChiSquare(Iterator it, Iterator end, Expected eit, Expected eend) {
  double chi_square = 0;
  for (; it != end && eit != eend; ++it, ++eit) {
    if (*eit > 0) {
      const double d = static_cast<double>(*it) - static_cast<double>(*eit);
      chi_square += d * d / static_cast<double>(*eit);
    }
  }
  return chi_square;
}

// The chi-square value with upper-tail probability 1 - p for `dof` degrees
// of freedom (the p quantile).
double ChiSquareValue(int dof, double p);

// The upper-tail probability of chi_square with `dof` degrees of freedom.
double ChiSquarePValue(double chi_square, int dof);

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_CHI_SQUARE_H_
