/*
 * Compares draws from the Poisson, Zipf, log-uniform and discrete distributions with probabilities
 * worked out here from their definitions, and checks the alias table that InitDiscreteDistribution
 * builds. PoissonPmf, ZipfPmf or the test itself supplies the expected list, and PmfPValue counts
 * the draws and turns both into a p-value that must exceed kPValueFloor. Edge cases such as
 * invalid parameters, clamping and full-width ranges are checked by value. Each test that draws
 * has its own Engine with a constant seed, so the tests do not depend on their order.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/random/distributions.h"
#include "zelk/random/internal/frequency_test.h"
#include "zelk/random/internal/randen_engine.h"

namespace {

namespace ri = zelk::random_internal;
using Engine = ri::randen_engine<uint64_t>;
using zelk_random_testing::FrequencyPValue;
using zelk_random_testing::kPValueFloor;

int Draws(int n) { return static_cast<int>(zelk_testing::SweepCount(n, 20 * n)); }

// Samples `draws` values in [0, pmf.size()) (larger ones count in the last
// bin) and returns the p-value against the probabilities.
template <typename Sample>
double PmfPValue(Sample sample, std::vector<double> pmf, int draws) {
  // pmf is taken by value because a catch-all bin is appended. Rounding can bring the total
  // slightly above 1, hence the clamp to 0.
  double total = 0;
  for (double p : pmf) total += p;
  pmf.push_back(std::max(0.0, 1 - total));  // everything beyond
  std::vector<double> counts(pmf.size(), 0);
  for (int i = 0; i < draws; ++i) {
    const auto v = sample();
    EXPECT_GE(v, 0);
    // EXPECT_GE records a negative value but does not stop the test; the cast then makes it huge,
    // so the min puts it in the last bin instead of indexing out of bounds.
    counts[std::min<size_t>(static_cast<size_t>(v), pmf.size() - 1)] += 1;
  }
  return FrequencyPValue(counts, pmf);
}

std::vector<double> PoissonPmf(double mean, int n) {
  std::vector<double> pmf;
  for (int k = 0; k < n; ++k) {
    // Worked in logarithms because pow(mean, k) and k! overflow a double for large means: at mean
    // 1000 and k = 1000 the power alone is 1e3000. The mean must be positive for the log.
    pmf.push_back(std::exp(-mean + k * std::log(mean) - std::lgamma(k + 1.0)));
  }
  return pmf;
}

TEST(Poisson, FrequenciesOnBothSidesOfTheMethodSwitch) {
  Engine gen(21);
  for (double mean : {0.05, 1.0, 4.0, 9.99, 10.0, 37.5, 1000.0}) {
    // Covers ten standard deviations above the mean, plus 10 for small means: 12 entries for 0.05
    // and 1326 for 1000. Larger draws fall into the catch-all bin.
    const int n = static_cast<int>(mean + 10 * std::sqrt(mean) + 10);
    EXPECT_GT(
        PmfPValue([&] { return zelk::Poisson<int>(gen, mean); }, PoissonPmf(mean, n), Draws(30000)),
        kPValueFloor)
        << mean;
  }
}

TEST(Poisson, DegenerateMeansAndNarrowTypes) {
  Engine gen(22);
  for (double mean : {0.0, -1.0, std::nan("")}) {
    EXPECT_EQ(zelk::Poisson<int>(gen, mean), 0) << mean;
  }
  // Values that do not fit the type are clamped, never wrapped.
  int at_max = 0;
  for (int i = 0; i < 1000; ++i) {
    const int8_t v = zelk::Poisson<int8_t>(gen, 120.0);
    ASSERT_GE(v, 0);
    // Counts true draws of 127 together with larger ones clamped to it.
    at_max += v == 127;
  }
  EXPECT_GT(at_max, 200);  // P(X >= 127) is about 0.27 for a mean of 120
  EXPECT_EQ(zelk::Poisson<int>(gen, 1e12), std::numeric_limits<int>::max());
  EXPECT_EQ(zelk::Poisson<int>(gen, std::numeric_limits<double>::infinity()),
            std::numeric_limits<int>::max());
  EXPECT_EQ(zelk::Poisson<int16_t>(gen, 1e300), 32767);
  const int64_t huge = zelk::Poisson<int64_t>(gen, 1e12);
  // The standard deviation is the square root of the mean, 1e6, so the tolerance is ten of them.
  EXPECT_NEAR(static_cast<double>(huge), 1e12, 1e7);
}

std::vector<double> ZipfPmf(int k, double q, double v) {
  std::vector<double> pmf;
  double total = 0;
  // k itself is a possible value, so the list has k + 1 entries, each proportional to (v + i) to
  // the power -q.
  for (int i = 0; i <= k; ++i) {
    pmf.push_back(std::pow(v + i, -q));
    total += pmf.back();
  }
  for (double& p : pmf) p /= total;
  return pmf;
}

TEST(Zipf, Frequencies) {
  Engine gen(23);
  struct Case {
    int k;
    double q, v;
  };
  // Includes q at 1 and just beside it, where the integral of a power turns into a logarithm.
  const Case kCases[] = {{100, 2.0, 1.0},      {1000, 1.0, 2.0}, {10, 0.5, 1.0},
                         {50, 1.0000001, 0.5}, {3, 5.0, 3.0},    {1, 2.0, 1.0}};
  for (const Case& c : kCases) {
    zelk::zipf_distribution<int> dist(c.k, c.q, c.v);
    EXPECT_GT(PmfPValue(
                  [&] {
                    const int x = dist(gen);
                    EXPECT_LE(x, c.k);
                    return x;
                  },
                  ZipfPmf(c.k, c.q, c.v), Draws(30000)),
              kPValueFloor)
        << c.k << " " << c.q << " " << c.v;
  }
  // Invalid parameters and the one-value range give 0.
  EXPECT_EQ(zelk::Zipf<int>(gen, 0), 0);
  EXPECT_EQ(zelk::Zipf<int>(gen, 10, -1.0), 0);
  EXPECT_EQ(zelk::Zipf<int>(gen, 10, 2.0, 0.0), 0);
  // The full range of the type draws without overflow.
  for (int i = 0; i < 1000; ++i) ASSERT_GE(zelk::Zipf<int64_t>(gen), 0);
}

TEST(LogUniform, BucketsAreEquallyLikelyAndUniformInside) {
  Engine gen(24);
  struct Case {
    int lo, hi, base;
  };
  const Case kCases[] = {{0, 1000, 2}, {5, 5, 2}, {-10, 990, 10},
                         {0, 8, 2},    {3, 4, 7}, {0, 255, 16}};
  for (const Case& c : kCases) {
    const int range = c.hi - c.lo;
    // The probability of each offset: its bucket's share over its size.
    std::vector<std::pair<int, int>> buckets = {{0, 0}};
    // Offsets from lo fall into the bucket {0} and then [base^j, base^(j+1) - 1], the last one cut
    // at range. For {0, 1000, 2} that gives 11 buckets, the last being 512 to 1000, so offset 0
    // has probability 1/11 and offset 600 has 1/11/489. When lo equals hi only {0} remains.
    for (long start = 1; start <= range; start *= c.base) {
      buckets.emplace_back(static_cast<int>(start),
                           static_cast<int>(std::min<long>(start * c.base - 1, range)));
    }
    std::vector<double> pmf(range + 1);
    for (const auto& b : buckets) {
      for (int v = b.first; v <= b.second; ++v) {
        pmf[v] = 1.0 / buckets.size() / (b.second - b.first + 1);
      }
    }
    zelk::log_uniform_int_distribution<int> dist(c.lo, c.hi, c.base);
    EXPECT_GT(PmfPValue(
                  [&] {
                    const int x = dist(gen);
                    EXPECT_GE(x, c.lo);
                    EXPECT_LE(x, c.hi);
                    // The expected list is indexed by offset, and lo can be negative.
                    return x - c.lo;
                  },
                  pmf, Draws(20000)),
              kPValueFloor)
        << c.lo << " " << c.hi << " " << c.base;
  }
  // With the bounds reversed, the lower argument position wins.
  EXPECT_EQ(zelk::LogUniform<int>(gen, 7, 3), 7);
  for (int i = 0; i < 1000; ++i) {
    const uint64_t v = zelk::LogUniform<uint64_t>(gen, 0, ~uint64_t{0}, 3);
    (void)v;
    // The width of this range is 2^64 - 1, which int64_t cannot hold. Any result is in range, so
    // there is nothing to compare.
    const int64_t w = zelk::LogUniform<int64_t>(gen, std::numeric_limits<int64_t>::min(),
                                                std::numeric_limits<int64_t>::max());
    (void)w;
  }
}

TEST(InitDiscreteDistribution, NormalisesOnlyWhenNeeded) {
  std::vector<double> p = {1, 1, 2};
  auto q = ri::InitDiscreteDistribution(&p);
  // The sum is 4, and the quotients are exact in binary, so exact comparison works.
  EXPECT_EQ(p, (std::vector<double>{0.25, 0.25, 0.5}));
  ASSERT_EQ(q.size(), 3u);

  std::vector<double> near_one = {0.5, 0.5 + 1e-7};
  ri::InitDiscreteDistribution(&near_one);
  EXPECT_EQ(near_one[1], 0.5 + 1e-7) << "within 1e-6 of 1: left as given";

  // Both scaled weights are exactly 1, so no column needs to borrow and each is its own
  // alternative.
  std::vector<double> equal = {0.5, 0.5};
  const auto pairs = ri::InitDiscreteDistribution(&equal);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0], (std::pair<double, size_t>{1.0, 0}));
  EXPECT_EQ(pairs[1], (std::pair<double, size_t>{1.0, 1}));
}

TEST(InitDiscreteDistribution, InvalidWeightsFailCleanly) {
  // In the last case each weight is finite but the sum overflows to infinity.
  const std::vector<std::vector<double>> kInvalid = {
      {},
      {0, 0, 0},
      {1, std::nan(""), 1},
      {1, -1, 2},
      {1, std::numeric_limits<double>::infinity()},
      {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()}};
  for (const auto& weights : kInvalid) {
    std::vector<double> p = weights;
    EXPECT_TRUE(ri::InitDiscreteDistribution(&p).empty());
    // Only the size is compared, because a NaN never equals itself and would fail a comparison of
    // the contents.
    EXPECT_EQ(p.size(), weights.size());
  }
  // The distribution object falls back to "always 0".
  Engine gen(25);
  zelk::discrete_distribution<int> none({0.0, 0.0});
  EXPECT_EQ(none.probabilities(), std::vector<double>{1.0});
  for (int i = 0; i < 100; ++i) ASSERT_EQ(none(gen), 0);
  zelk::discrete_distribution<int> empty;
  EXPECT_EQ(empty(gen), 0);
}

TEST(InitDiscreteDistribution, TheTableReproducesTheWeights) {
  Engine gen(26);
  for (int trial = 0; trial < 50; ++trial) {
    const int n = zelk::Uniform(zelk::IntervalClosed, gen, 1, 40);
    std::vector<double> p;
    for (int i = 0; i < n; ++i) {
      p.push_back(zelk::Bernoulli(gen, 0.2) ? 0.0 : zelk::Exponential(gen, 1.0));
    }
    // All-zero weights would be rejected with an empty table; n is at least 1, so p[0] exists.
    if (std::all_of(p.begin(), p.end(), [](double w) { return w == 0; })) p[0] = 1;
    const auto q = ri::InitDiscreteDistribution(&p);
    ASSERT_EQ(q.size(), p.size());
    std::vector<double> mass(n, 0);
    for (int i = 0; i < n; ++i) {
      ASSERT_GE(q[i].first, 0.0);
      ASSERT_LE(q[i].first, 1.0 + 1e-12);
      ASSERT_LT(q[i].second, static_cast<size_t>(n));
      // Each column is picked with probability 1/n, keeps its own index with probability q and
      // passes the rest to its alternative. Weights {1, 1, 2} give the columns (0.75, 2), (0.75,
      // 2) and (1, 2), so index 2 collects (0.25 + 0.25 + 1) / 3 = 0.5, its normalised weight.
      mass[i] += q[i].first / n;
      mass[q[i].second] += (1 - q[i].first) / n;
    }
    for (int i = 0; i < n; ++i) EXPECT_NEAR(mass[i], p[i], 1e-12) << trial << " " << i;
  }
}

TEST(DiscreteDistribution, Frequencies) {
  Engine gen(27);
  const std::vector<double> kWeights[] = {
      {1, 1, 2}, {0.1, 0, 0.3, 0.6}, {5}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0.5}};
  for (const auto& w : kWeights) {
    zelk::discrete_distribution<int> dist(w.begin(), w.end());
    // The distribution's normalised weights are used, since PmfPValue needs probabilities and the
    // raw lists need not sum to 1.
    const std::vector<double>& p = dist.probabilities();
    EXPECT_GT(PmfPValue([&] { return dist(gen); }, p, Draws(30000)), kPValueFloor);
  }
  // Weights from a function over an interval.
  zelk::discrete_distribution<int> linear(4, 0.0, 4.0, [](double x) { return x; });
  // The function is sampled at the midpoints 0.5, 1.5, 2.5 and 3.5, whose sum is 8.
  EXPECT_EQ(linear.probabilities(), (std::vector<double>{0.5 / 8, 1.5 / 8, 2.5 / 8, 3.5 / 8}));
}

template <typename Distribution>
void ExpectTextRoundTrip(const Distribution& d) {
  std::stringstream text;
  text << d;
  Distribution parsed;
  text >> parsed;
  EXPECT_EQ(parsed, d) << text.str();
}

TEST(DiscreteDistributions, TextForm) {
  ExpectTextRoundTrip(zelk::poisson_distribution<int>(2.0 / 3));
  ExpectTextRoundTrip(zelk::zipf_distribution<int64_t>(77, 1.5, 0.25));
  ExpectTextRoundTrip(zelk::log_uniform_int_distribution<int>(-4, 4000, 10));
  // The printed probabilities sum to 1 within 1e-6, so reading them back does not divide again and
  // the bits survive.
  ExpectTextRoundTrip(zelk::discrete_distribution<int>({0.1, 0.2, 0.7}));
}

}  // namespace
