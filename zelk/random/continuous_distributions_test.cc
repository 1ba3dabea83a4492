/*
 * Draws samples from the Gaussian, exponential and beta distributions and compares them with known
 * distribution functions, and checks the Gaussian's layer tables against stored values and a
 * recomputation. A lambda feeds samples to BinnedPValue, which sorts them into bins, usually with
 * edges from Grid, and passes counts and probabilities to FrequencyPValue; the result must exceed
 * kPValueFloor. Each test that draws seeds its own Engine with a constant, so extra draws in one
 * do not shift the samples of another.
 */
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/random/distributions.h"
#include "zelk/random/internal/distribution_test_util.h"
#include "zelk/random/internal/frequency_test.h"
#include "zelk/random/internal/randen_engine.h"

namespace {

namespace ri = zelk::random_internal;
using Engine = ri::randen_engine<uint64_t>;
using zelk_random_testing::FrequencyPValue;
using zelk_random_testing::kPValueFloor;

// The product 20 * n is computed in int, so n must stay below about 107 million.
int Draws(int n) { return static_cast<int>(zelk_testing::SweepCount(n, 20 * n)); }

// Frequencies of samples in the bins [edges[i], edges[i+1]) against a CDF.
template <typename Sample, typename Cdf>
double BinnedPValue(Sample sample, Cdf cdf, const std::vector<double>& edges, int draws) {
  // One bin more than there are edges: bin 0 takes what lies below the first edge and the last bin
  // what lies at or above the last. With edges {0, 1}, the samples -1, 0.5 and 1 go to bins 0, 1
  // and 2.
  std::vector<double> counts(edges.size() + 1, 0), probabilities;
  for (int i = 0; i < draws; ++i) {
    const double x = sample();
    size_t bin = 0;
    while (bin < edges.size() && x >= edges[bin]) ++bin;
    counts[bin] += 1;
  }
  // Starting from 0 makes the first probability cdf(edges[0]), the mass below the grid. The
  // differences telescope, so with the closing 1 - previous they sum to 1, up to rounding.
  double previous = 0;
  for (double e : edges) {
    probabilities.push_back(cdf(e) - previous);
    previous = cdf(e);
  }
  probabilities.push_back(1 - previous);
  return FrequencyPValue(counts, probabilities);
}

// Returns n + 1 points, both ends included: Grid(0, 6, 3) is 0, 2, 4, 6.
std::vector<double> Grid(double lo, double hi, int n) {
  std::vector<double> out;
  for (int i = 0; i <= n; ++i) out.push_back(lo + (hi - lo) * i / n);
  return out;
}

double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

TEST(ZigguratTable, MatchesTheOracleAndItsConstruction) {
  const auto& zg = ri::gaussian_distribution_base::zg_;
  // mpmath's values at 40 digits.
  std::ifstream in(ZELK_SOURCE_DIR "/zelk/random/testdata/distribution_oracle.txt");
  std::string kind;
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    int i;
    double v;
    fields >> kind >> i >> v;
    if (kind == "zig_x") {
      EXPECT_NEAR(zg.x[i], v, 2e-14) << "x[" << i << "]";
      ++rows;
    } else if (kind == "zig_f") {
      EXPECT_NEAR(zg.f[i], v, 2e-14) << "f[" << i << "]";
      ++rows;
    }
  }
  // Indices 0 to 128 for both x and f. The count also catches an oracle file that did not open,
  // since the loop above would then check nothing.
  EXPECT_EQ(rows, 2 * 129);
  // The construction itself, in double precision.
  const double r = 3.442619855899;
  // The base layer is the rectangle of width r and height f(r) plus the whole tail beyond r, so v
  // is r * f(r) plus the integral of exp(-t * t / 2) from r to infinity.
  const double fr = std::exp(-r * r / 2);
  const double v = r * fr + std::sqrt(M_PI / 2) * std::erfc(r / std::sqrt(2.0));
  EXPECT_NEAR(v, 0.009912563035262167, 1e-16);
  // x[0] is wider than r: it is v / f(r), the width the base layer would have as a plain
  // rectangle, 0.0099126 / 0.0026696 = 3.7131.
  EXPECT_NEAR(zg.x[0], 3.7130862467425505, 2e-14);
  EXPECT_EQ(zg.x[1], r);
  EXPECT_EQ(zg.x[128], 0.0);
  EXPECT_EQ(zg.f[128], 1.0);
  // The recurrence loses a few bits per layer in double precision near the
  // top, where the layers are thin.
  double x = r;
  for (int i = 1; i < 127; ++i) {
    // The next layer starts v / x higher, so this adds that height to f(x) and inverts f. The loop
    // ends with x[127]; one more step would take the log of a value near 1, where rounding could
    // make the root's argument negative.
    x = std::sqrt(-2 * std::log(std::exp(-x * x / 2) + v / x));
    EXPECT_NEAR(zg.x[i + 1], x, i < 120 ? 2e-14 : 1e-13) << i + 1;
  }
  // Every layer has the same area; the top one is what is left under f = 1.
  for (int i = 1; i < 127; ++i) {
    EXPECT_NEAR(zg.x[i] * (zg.f[i + 1] - zg.f[i]), v, 1e-15) << "layer " << i;
  }
  EXPECT_NEAR(zg.x[127] * (1 - zg.f[127]), v, 1e-10);
  for (int i = 0; i <= 128; ++i) {
    EXPECT_NEAR(zg.f[i], std::exp(-zg.x[i] * zg.x[i] / 2), 1e-15 * zg.f[i]);
  }
}

TEST(Gaussian, FrequenciesMomentsAndTail) {
  Engine gen(11);
  const int n = Draws(100000);
  std::vector<double> samples;
  samples.reserve(n);
  std::vector<double> edges = Grid(-4, 4, 64);
  // The lambda captures by reference and keeps each sample, so the moments below are computed from
  // the very draws that were binned.
  EXPECT_GT(BinnedPValue(
                [&] {
                  samples.push_back(zelk::Gaussian(gen, 0.0, 1.0));
                  return samples.back();
                },
                NormalCdf, edges, n),
            kPValueFloor);
  const ri::DistributionMoments m = ri::ComputeDistributionMoments(samples);
  const double bound = ri::MaxErrorTolerance(0.999);
  EXPECT_TRUE(ri::Near("z of mean", ri::ZScore(0.0, m), 0.0, bound));
  EXPECT_NEAR(m.variance, 1.0, 0.05);
  EXPECT_NEAR(m.skewness, 0.0, 0.05);
  EXPECT_NEAR(m.kurtosis, 3.0, 0.1);
  // The tail beyond R comes from its own sampler: its share must be right.
  const double r = ri::gaussian_distribution_base::kR;
  // With r near 3.4426 the two tails hold about 0.000576 of the mass, or 230 of 400,000 draws.
  // Such a rare count has a standard deviation of about its square root, here 15, so the check
  // allows about 76 either way.
  const double tail = 2 * (1 - NormalCdf(r));
  int beyond = 0;
  const int m2 = Draws(400000);
  for (int i = 0; i < m2; ++i) beyond += std::fabs(zelk::Gaussian(gen, 0.0, 1.0)) > r;
  const double expected = tail * m2;
  EXPECT_NEAR(beyond, expected, 5 * std::sqrt(expected));
}

TEST(Gaussian, MeanAndDeviationAndFloat) {
  Engine gen(12);
  zelk::gaussian_distribution<float> dist(10.0f, 2.0f);
  EXPECT_GT(
      BinnedPValue([&] { return dist(gen); }, [](double x) { return NormalCdf((x - 10) / 2); },
                   Grid(4, 16, 30), Draws(30000)),
      kPValueFloor);
  EXPECT_EQ(dist.mean(), 10.0f);
  EXPECT_EQ(dist.stddev(), 2.0f);
}

TEST(Exponential, Frequencies) {
  Engine gen(13);
  // The grid scales with 1 / lambda, so each rate is tested on the same bin probabilities. The
  // last edge leaves exp(-6), about 74 of 30,000 draws, for the final bin.
  for (double lambda : {1.0, 0.25, 40.0}) {
    EXPECT_GT(BinnedPValue([&] { return zelk::Exponential(gen, lambda); },
                           [&](double x) { return 1 - std::exp(-lambda * x); },
                           Grid(0, 6 / lambda, 40), Draws(30000)),
              kPValueFloor)
        << lambda;
  }
  zelk::exponential_distribution<float> f(2.0f);
  for (int i = 0; i < 1000; ++i) {
    const float x = f(gen);
    ASSERT_TRUE(x >= 0 && std::isfinite(x));
  }
}

TEST(Beta, FrequenciesAgainstTheIncompleteBetaFunction) {
  Engine gen(14);
  // Covers shapes below 1, where the density is unbounded at an end, the uniform case {1, 1}, and
  // large shapes with a narrow peak.
  const double kShapes[][2] = {{2, 5}, {0.5, 0.5}, {1, 1}, {10, 3}, {0.3, 4}, {60, 70}};
  for (const auto& s : kShapes) {
    const double a = s[0], b = s[1];
    EXPECT_GT(BinnedPValue([&] { return zelk::Beta(gen, a, b); },
                           [&](double x) { return ri::BetaIncomplete(x, a, b); },
                           Grid(0.025, 0.975, 38), Draws(30000)),
              kPValueFloor)
        << a << " " << b;
  }
}

TEST(Beta, TinyShapesAndInvalidShapes) {
  Engine gen(15);
  int zeros_or_ones = 0;
  double sum = 0;
  const int n = 4000;
  for (int i = 0; i < n; ++i) {
    const double x = zelk::Beta(gen, 0.001, 0.001);
    ASSERT_TRUE(x >= 0 && x <= 1) << x;
    // For shapes this small, the mass below 1e-6 is about 0.5 * pow(1e-6, 0.001) = 0.493, and the
    // same at the other end. About 98.6% of the draws should count here, well above the 90%
    // required.
    zeros_or_ones += x < 1e-6 || x > 1 - 1e-6;
    sum += x;
  }
  // Almost all mass sits at the ends, split evenly.
  EXPECT_GT(zeros_or_ones, n * 9 / 10);
  EXPECT_NEAR(sum / n, 0.5, 0.05);
  EXPECT_TRUE(std::isnan(zelk::Beta(gen, 0.0, 1.0)));
  EXPECT_TRUE(std::isnan(zelk::Beta(gen, 1.0, -2.0)));
  EXPECT_TRUE(std::isnan(zelk::Beta(gen, std::nan(""), 1.0)));
}

template <typename Distribution>
void ExpectTextRoundTrip(const Distribution& d) {
  std::stringstream text;
  text << d;
  Distribution parsed;
  text >> parsed;
  // Equality is exact, so the text must carry enough digits to restore each parameter bit for bit.
  EXPECT_EQ(parsed, d) << text.str();
}

TEST(ContinuousDistributions, TextForm) {
  ExpectTextRoundTrip(zelk::gaussian_distribution<double>(0.1, 1.0 / 3));
  ExpectTextRoundTrip(zelk::exponential_distribution<float>(0.7f));
  ExpectTextRoundTrip(zelk::beta_distribution<double>(0.3, 2.0 / 7));
}

}  // namespace
