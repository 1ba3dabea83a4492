// Statistics for testing random distributions: sample moments, z-scores,
// the inverse error function, the regularised incomplete beta function and
// its inverse, and a tolerance check that logs what it rejects.
//
//   DistributionMoments m = ComputeDistributionMoments(samples);
//   const double z = ZScore(expected_mean, m);
//   const double bound = MaxErrorTolerance(RequiredSuccessProbability(
//       /*p_fail=*/0.003, /*trials=*/10));
//   EXPECT_TRUE(Near("mean", m.mean, expected_mean, bound));

#ifndef ZELK_RANDOM_INTERNAL_DISTRIBUTION_TEST_UTIL_H_
#define ZELK_RANDOM_INTERNAL_DISTRIBUTION_TEST_UTIL_H_

#include <cstddef>
#include <ostream>
#include <string_view>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/random/internal/span.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

struct DistributionMoments {
  size_t n = 0;
  double mean = 0.0;
  double variance = 0.0;  // with n - 1 in the denominator
  double skewness = 0.0;
  double kurtosis = 0.0;  // not excess: 3 for a normal distribution
};

DistributionMoments ComputeDistributionMoments(Span<const double> values);
inline DistributionMoments ComputeDistributionMoments(const std::vector<double>& values) {
  return ComputeDistributionMoments(Span<const double>(values.data(), values.size()));
}

// "mean=%f, stddev=%f, skewness=%f, kurtosis=%f"
std::ostream& operator<<(std::ostream& os, const DistributionMoments& moments);

// The z-score of the sample mean against an expected mean.
double ZScore(double expected_mean, const DistributionMoments& moments);

// The per-trial success probability needed for `trials` independent trials
// to all succeed with probability 1 - p_fail.
double RequiredSuccessProbability(double p_fail, int trials);

// The two-sided normal bound that holds with probability `acceptance`.
double MaxErrorTolerance(double acceptance);

// The inverse of the error function on (-1, 1).
double erfinv(double x);

// The z with upper-tail normal probability x: -sqrt(2) erfinv(2x - 1).
double InverseNormalSurvival(double x);

// The beta function B(p, q).
double beta(double p, double q);

// The regularised incomplete beta function I_x(p, q).  Arguments outside
// [0, 1] or negative shapes give infinity; x = 0 and x = 1 give x.
double BetaIncomplete(double x, double p, double q);

// The x with I_x(p, q) = alpha, or infinity if Newton's method fails.
double BetaIncompleteInv(double p, double q, double alpha);

// |expected - actual| < bound.  When false, logs an INFO line with the
// message, both values and the error in units of the bound.
bool Near(std::string_view message, double actual, double expected, double bound);

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_DISTRIBUTION_TEST_UTIL_H_
