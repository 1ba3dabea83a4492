// Chi-square tail probabilities and quantiles.
//
// Up to 150 degrees of freedom the tail is the exact finite series (Hill and
// Pike): for even k, exp(-x/2) times the partial sum of (x/2)^j / j!; for
// odd k, the normal tail at sqrt(x) plus the half-integer series.  Above
// x/2 = 20 the terms are accumulated in logarithms so they do not
// underflow.  Beyond 150 degrees of freedom the Wilson–Hilferty cube-root
// normal approximation is accurate enough and much cheaper.

#include "zelk/random/internal/chi_square.h"

#include <cmath>

#include "zelk/random/internal/distribution_test_util.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {
namespace {

constexpr int kLargeDof = 150;
constexpr double kBigX = 20.0;  // x/2 beyond which exp underflows
constexpr double kLogSqrtPi = 0.5723649429247000870717135;
constexpr double kInverseSqrtPi = 0.5641895835477562869480795;

double ExpOrZero(double x) { return x < -kBigX ? 0.0 : std::exp(x); }

// The normal lower-tail probability of z (Ibbetson's polynomial fits).
double NormalProbability(double z) {
  constexpr double kZMax = 6.0;
  double x;
  if (z == 0.0) {
    x = 0.0;
  } else {
    double y = 0.5 * std::fabs(z);
    if (y >= kZMax * 0.5) {
      x = 1.0;
    } else if (y < 1.0) {
      const double w = y * y;
      x = ((((((((0.000124818987 * w - 0.001075204047) * w + 0.005198775019) * w - 0.019198292004) *
                   w +
               0.059054035642) *
                  w -
              0.151968751364) *
                 w +
             0.319152932694) *
                w -
            0.531923007300) *
               w +
           0.797884560593) *
          y * 2.0;
    } else {
      y -= 2.0;
      x = (((((((((((((-0.000045255659 * y + 0.000152529290) * y - 0.000019538132) * y -
                     0.000676904986) *
                        y +
                    0.001390604284) *
                       y -
                   0.000794620820) *
                      y -
                  0.002034254874) *
                     y +
                 0.006549791214) *
                    y -
                0.010557625006) *
                   y +
               0.011630447319) *
                  y -
              0.009279453341) *
                 y +
             0.005353579108) *
                y -
            0.002141268741) *
               y +
           0.000535310849) *
              y +
          0.999936657524;
    }
  }
  return z > 0.0 ? (x + 1.0) * 0.5 : (1.0 - x) * 0.5;
}

}  // namespace

double ChiSquarePValue(double chi_square, int dof) {
  if (chi_square <= 0.0) return 1.0;
  if (dof < 1) return 0.0;
  if (dof > kLargeDof) {
    const double k = dof;
    const double variance = 2.0 / (9.0 * k);
    const double z = (std::cbrt(chi_square / k) - (1.0 - variance)) / std::sqrt(variance);
    return 0.5 * std::erfc(z / std::sqrt(2.0));
  }

  const double a = 0.5 * chi_square;
  const bool even = (dof & 1) == 0;
  const double y = dof > 1 ? ExpOrZero(-a) : 0.0;
  double s = even ? y : 2.0 * NormalProbability(-std::sqrt(chi_square));
  if (dof <= 2) return s;

  const double last = 0.5 * (dof - 1.0);
  double z = even ? 1.0 : 0.5;
  if (a > kBigX) {
    double e = even ? 0.0 : kLogSqrtPi;
    const double c = std::log(a);
    for (; z <= last; z += 1.0) {
      e += std::log(z);
      s += ExpOrZero(c * z - a - e);
    }
    return s;
  }
  double e = even ? 1.0 : kInverseSqrtPi / std::sqrt(a);
  double c = 0.0;
  for (; z <= last; z += 1.0) {
    e *= a / z;
    c += e;
  }
  return c * y + s;
}

double ChiSquareValue(int dof, double p) {
  const double q = 1.0 - p;  // the wanted upper-tail probability
  if (q > 1.0) return 0.0;
  if (dof > kLargeDof) {
    const double k = dof;
    const double variance = 2.0 / (9.0 * k);
    const double z = InverseNormalSurvival(q);
    const double cube = 1.0 - variance + z * std::sqrt(variance);
    return k * cube * cube * cube;
  }
  constexpr double kMaxChi = 99999.0;
  constexpr double kEpsilon = 1e-6;
  if (q <= 0.0) return kMaxChi;
  double lo = 0.0, hi = kMaxChi;
  double chi = dof / std::sqrt(q);
  while (hi - lo > kEpsilon) {
    if (ChiSquarePValue(chi, dof) < q) {
      hi = chi;
    } else {
      lo = chi;
    }
    chi = 0.5 * (hi + lo);
  }
  return chi;
}

}  // namespace random_internal
ZELK_NAMESPACE_END
