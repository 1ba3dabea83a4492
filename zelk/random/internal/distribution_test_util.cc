// Statistics for distribution tests.
//
// erfinv is Giles' double-precision approximation: a polynomial in
// w = -log((1 - x)(1 + x)) on three ranges of w (below 6.25, below 16, and
// beyond, the last two in sqrt(w)), times x.  The incomplete beta ratio is
// the power series of Applied Statistics algorithm AS 63, evaluated on the
// side of the symmetry I_x(p, q) = 1 - I_{1-x}(q, p) where it converges
// fast; its inverse is AS 109's Newton iteration from a normal-based first
// guess, with each step shrunk until it stays inside (0, 1).

#include "zelk/random/internal/distribution_test_util.h"

#include <cmath>
#include <limits>
#include <string>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/strings/str_cat.h"
#include "zelk/strings/str_format.h"

// Summarises samples and supplies the normal and beta quantiles that turn a test's error rate into
// a bound. Tolerances flow from MaxErrorTolerance through InverseNormalSurvival to erfinv, while
// BetaIncompleteInv evaluates BetaIncomplete at each Newton step. The functions keep no changing
// state between calls. The two incomplete beta functions report bad arguments and failed
// convergence by returning infinity, so callers should test for a finite result.
ZELK_NAMESPACE_BEGIN
namespace random_internal {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Works in logarithms because the gamma function itself overflows a double for arguments above
// about 171. LogBeta(2, 3) is log(1 * 2 / 24) = -2.485.
double LogBeta(double p, double q) { return std::lgamma(p) + std::lgamma(q) - std::lgamma(p + q); }

}  // namespace

// Takes two passes, since the central powers need the finished mean. Variance divides by n - 1,
// the higher moments by n, and kurtosis is not reduced by 3, so normal samples give about 3. The
// values 1, 2, 3, 4 have mean 2.5 and variance 5 / 3. The ratios need a nonzero variance, hence at
// least two differing values.
DistributionMoments ComputeDistributionMoments(Span<const double> values) {
  DistributionMoments result;
  result.n = values.size();
  if (result.n == 0) return result;
  const double n = static_cast<double>(result.n);
  double sum = 0;
  for (double v : values) sum += v;
  result.mean = sum / n;
  double d2 = 0, d3 = 0, d4 = 0;
  for (double v : values) {
    const double d = v - result.mean;
    d2 += d * d;
    d3 += d * d * d;
    d4 += d * d * d * d;
  }
  result.variance = d2 / (n - 1);
  result.skewness = (d3 / n) / std::pow(result.variance, 1.5);
  result.kurtosis = (d4 / n) / (result.variance * result.variance);
  return result;
}

std::ostream& operator<<(std::ostream& os, const DistributionMoments& moments) {
  return os << StrFormat("mean=%f, stddev=%f, skewness=%f, kurtosis=%f", moments.mean,
                         std::sqrt(moments.variance), moments.skewness, moments.kurtosis);
}

// Distance of the sample mean from the expected one in standard errors: mean 10.2 against 10 with
// variance 4 and n = 100 gives 0.2 / (2 / 10) = 1.
double ZScore(double expected_mean, const DistributionMoments& moments) {
  return (moments.mean - expected_mean) /
         (std::sqrt(moments.variance) / std::sqrt(static_cast<double>(moments.n)));
}

// The success rate each independent trial needs so that all of them pass with probability 1 -
// p_fail: for 0.01 and 10 trials, 0.99^(1/10) = 0.998995.
double RequiredSuccessProbability(double p_fail, int trials) {
  return std::exp(std::log(1.0 - p_fail) / static_cast<double>(trials));
}

// Splits the rejected share over both tails: acceptance 0.95 leaves 0.025 on each side, a bound of
// about 1.96.
double MaxErrorTolerance(double acceptance) {
  return InverseNormalSurvival((1.0 - acceptance) / 2.0);
}

// Requires -1 < x < 1. The factored product keeps precision near the ends, where 1 - x * x would
// cancel. Each branch centres its variable before evaluating by Horner's rule from the highest
// power down, so the order of the coefficients matters.
double erfinv(double x) {
  double w = -std::log((1.0 - x) * (1.0 + x));
  double p;
  if (w < 6.25) {
    w -= 3.125;
    p = -3.6444120640178196996e-21;
    p = -1.685059138182016589e-19 + p * w;
    p = 1.2858480715256400167e-18 + p * w;
    p = 1.115787767802518096e-17 + p * w;
    p = -1.333171662854620906e-16 + p * w;
    p = 2.0972767875968561637e-17 + p * w;
    p = 6.6376381343583238325e-15 + p * w;
    p = -4.0545662729752068639e-14 + p * w;
    p = -8.1519341976054721522e-14 + p * w;
    p = 2.6335093153082322977e-12 + p * w;
    p = -1.2975133253453532498e-11 + p * w;
    p = -5.4154120542946279317e-11 + p * w;
    p = 1.051212273321532285e-09 + p * w;
    p = -4.1126339803469836976e-09 + p * w;
    p = -2.9070369957882005086e-08 + p * w;
    p = 4.2347877827932403518e-07 + p * w;
    p = -1.3654692000834678645e-06 + p * w;
    p = -1.3882523362786468719e-05 + p * w;
    p = 0.0001867342080340571352 + p * w;
    p = -0.00074070253416626697512 + p * w;
    p = -0.0060336708714301490533 + p * w;
    p = 0.24015818242558961693 + p * w;
    p = 1.6536545626831027356 + p * w;
  } else if (w < 16.0) {
    w = std::sqrt(w) - 3.25;
    p = 2.2137376921775787049e-09;
    p = 9.0756561938885390979e-08 + p * w;
    p = -2.7517406297064545428e-07 + p * w;
    p = 1.8239629214389227755e-08 + p * w;
    p = 1.5027403968909827627e-06 + p * w;
    p = -4.013867526981545969e-06 + p * w;
    p = 2.9234449089955446044e-06 + p * w;
    p = 1.2475304481671778723e-05 + p * w;
    p = -4.7318229009055733981e-05 + p * w;
    p = 6.8284851459573175448e-05 + p * w;
    p = 2.4031110387097893999e-05 + p * w;
    p = -0.0003550375203628474796 + p * w;
    p = 0.00095328937973738049703 + p * w;
    p = -0.0016882755560235047313 + p * w;
    p = 0.0024914420961078508066 + p * w;
    p = -0.0037512085075692412107 + p * w;
    p = 0.005370914553590063617 + p * w;
    p = 1.0052589676941592334 + p * w;
    p = 3.0838856104922207635 + p * w;
  } else {
    w = std::sqrt(w) - 5.0;
    p = -2.7109920616438573243e-11;
    p = -2.5556418169965252055e-10 + p * w;
    p = 1.5076572693500548083e-09 + p * w;
    p = -3.7894654401267369937e-09 + p * w;
    p = 7.6157012080783393804e-09 + p * w;
    p = -1.4960026627149240478e-08 + p * w;
    p = 2.9147953450901080826e-08 + p * w;
    p = -6.7711997758452339498e-08 + p * w;
    p = 2.2900482228026654717e-07 + p * w;
    p = -9.9298272942317002539e-07 + p * w;
    p = 4.5260625972231537039e-06 + p * w;
    p = -1.9681778105531670567e-05 + p * w;
    p = 7.5995277030017761139e-05 + p * w;
    p = -0.00021503011930044477347 + p * w;
    p = -0.00013871931833623122026 + p * w;
    p = 1.0103004648645343977 + p * w;
    p = 4.8499064014085844221 + p * w;
  }
  return p * x;
}

// Finds z whose upper tail is x, for 0 < x < 1: 0.5 gives 0 and 0.025 gives about 1.96.
double InverseNormalSurvival(double x) {
  static const double kSqrt2 = std::sqrt(2.0);
  return -kSqrt2 * erfinv(2.0 * x - 1.0);
}

double beta(double p, double q) { return std::exp(LogBeta(p, q)); }

double BetaIncomplete(double x, double p, double q) {
  if (p < 0 || q < 0 || x < 0 || x > 1.0) return kInfinity;
  // The ends are answered here because the logarithms below need x and 1 - x above zero.
  if (x == 0 || x == 1) return x;
  constexpr double kAccuracy = 1e-14;
  const double beta_log = LogBeta(p, q);

  double psq = p + q;
  double cx = 1.0 - x;
  // Switches sides when x exceeds the mean p / (p + q). For x = 0.8, p = 2, q = 3 the test is 2 <
  // 4, so the series runs at 0.2 with shapes 3 and 2, sums to 1 + 0.0625, scales to 0.0272, and
  // the result is 0.9728.
  const bool flip = p < psq * x;
  double xx = x, pp = p, qq = q;
  if (flip) {
    xx = cx;
    cx = x;
    pp = q;
    qq = p;
  }

  double term = 1.0, ai = 1.0, value = 1.0;
  // ns counts the terms that use the falling factor qq - ai. When it reaches 0 the ratio changes
  // from xx / cx to xx, and after that the factor is the rising psq.
  double ns = std::floor(qq + cx * psq);
  double rx = xx / cx;
  double temp = qq - ai;
  if (ns == 0) rx = xx;
  for (int iteration = 0; iteration < 100000; ++iteration) {
    term = term * temp * rx / (pp + ai);
    value += term;
    temp = std::fabs(term);
    // The term must be small both absolutely and relative to the sum. An integer qq can end the
    // series early, because qq - ai becomes exactly 0.
    if (temp <= kAccuracy && temp <= kAccuracy * value) {
      value *= std::exp(pp * std::log(xx) + (qq - 1.0) * std::log(cx) - beta_log) / pp;
      return flip ? 1.0 - value : value;
    }
    ai += 1.0;
    ns -= 1.0;
    if (ns >= 0) {
      temp = qq - ai;
      if (ns == 0) rx = xx;
    } else {
      temp = psq;
      psq += 1.0;
    }
  }
  return kInfinity;
}

double BetaIncompleteInv(double p, double q, double alpha) {
  if (p < 0 || q < 0 || alpha < 0 || alpha > 1.0) return kInfinity;
  if (alpha == 0 || alpha == 1) return alpha;
  constexpr double kLow = 1e-14, kHigh = 1.0 - 1e-14;
  constexpr double kAccuracy = 1e-14;
  const double beta_log = LogBeta(p, q);

  // Work in the lower tail.
  const bool flip = alpha > 0.5;
  const double a = flip ? 1.0 - alpha : alpha;
  const double pp = flip ? q : p;
  const double qq = flip ? p : q;

  // First guess from the normal approximation.
  double r = std::sqrt(-std::log(a * a));
  // y approximates the normal upper quantile of a: a = 0.025 gives r = 2.716 and y = 1.96.
  double y = r - (2.30753 + 0.27061 * r) / (1.0 + (0.99229 + 0.04481 * r) * r);
  double value;
  if (pp > 1.0 && qq > 1.0) {
    r = (y * y - 3.0) / 6.0;
    const double s = 1.0 / (pp + pp - 1.0);
    const double t = 1.0 / (qq + qq - 1.0);
    const double h = 2.0 / (s + t);
    // Both shapes exceed 1 here, so h > 1 while r >= -0.5, which keeps the square root real.
    const double w = y * std::sqrt(h + r) / h - (t - s) * (r + 5.0 / 6.0 - 2.0 / (3.0 * h));
    value = pp / (pp + qq * std::exp(w + w));
  } else {
    r = qq + qq;
    double t = 1.0 / (9.0 * qq);
    t = r * std::pow(1.0 - t + y * std::sqrt(t), 3.0);
    if (t <= 0.0) {
      value = 1.0 - std::exp((std::log((1.0 - a) * qq) + beta_log) / qq);
    } else {
      t = (4.0 * pp + r - 2.0) / t;
      // For t <= 1 this inverts the leading term of the series, value^pp / (pp * B) = a, with B
      // the beta function.
      value = t <= 1.0 ? std::exp((std::log(a * pp) + beta_log) / pp) : 1.0 - 2.0 / (t + 1.0);
    }
  }
  // The negated test also replaces a NaN guess. Clamping keeps both logarithms in the Newton step
  // finite.
  if (!(value >= kLow)) value = kLow;
  if (value > kHigh) value = kHigh;

  // Newton's method on I_x - a, steps shrunk by thirds to stay in (0, 1).
  r = 1.0 - pp;
  const double t = 1.0 - qq;
  double y_prev = 0.0, prev = 1.0, sq = 1.0;
  for (int iteration = 0; iteration < 1000; ++iteration) {
    y = BetaIncomplete(value, pp, qq);
    if (!std::isfinite(y)) return kInfinity;
    // Multiplying by the reciprocal of the beta density divides the error by the slope, so y is
    // now the Newton step. r and t hold 1 - pp and 1 - qq.
    y = (y - a) * std::exp(beta_log + r * std::log(value) + t * std::log(1.0 - value));
    // prev caps the squared step. When the step changes sign, the cap drops to the last squared
    // step, so oscillation has to narrow.
    if (y * y_prev <= 0.0) prev = sq > kAccuracy ? sq : kAccuracy;
    double g = 1.0, next = value;
    bool moved = false;
    // With value = 0.2 and y = 0.9, steps of 0.9 and 0.3 would leave (0, 1), so 0.1 is taken.
    for (int shrink = 0; shrink < 200; ++shrink) {
      const double adj = g * y;
      sq = adj * adj;
      if (sq < prev) {
        next = value - adj;
        if (next > 0.0 && next < 1.0) {
          moved = true;
          break;
        }
      }
      g /= 3.0;
    }
    if (!moved || prev <= kAccuracy || y * y <= kAccuracy || next == value) {
      const double result = moved ? next : value;
      return flip ? 1.0 - result : result;
    }
    value = next;
    y_prev = y;
  }
  return kInfinity;
}

// The comparison is strict, so an error equal to the bound fails, as does a NaN. The logged err is
// a multiple of the bound: an error of 0.3 against 0.1 prints 3.
bool Near(std::string_view message, double actual, double expected, double bound) {
  const double err = std::fabs(expected - actual);
  if (err < bound) return true;
  const std::string line =
      StrCat(message, " actual=", actual, " expected=", expected, " err=", err / bound);
  ZELK_RAW_LOG(INFO, "%s", line.c_str());
  return false;
}

}  // namespace random_internal
ZELK_NAMESPACE_END
