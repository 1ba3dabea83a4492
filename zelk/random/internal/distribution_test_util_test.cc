/*
 * Checks the statistics behind the random distribution tests against a table of reference values
 * and a few results worked by hand. The table is loaded once, on first use, and each table-driven
 * test walks all its rows, skipping the kinds it does not handle. Such a loop passes when it finds
 * no rows at all, so the row counts have a test of their own. Tolerances follow the accuracy of
 * each function, from near machine precision to rough approximation.
 */
#include "zelk/random/internal/distribution_test_util.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zelk/random/internal/chi_square.h"

namespace {

namespace ri = zelk::random_internal;

// One line of testdata/distribution_oracle.txt (mpmath at 40 digits).
struct OracleRow {
  std::string kind;
  // The column order depends on kind: chisq_p holds chi, dof, p-value, while chisq_q holds dof,
  // probability, chi. The expected result comes last.
  std::vector<double> values;
};

const std::vector<OracleRow>& Oracle() {
  static const std::vector<OracleRow> rows = [] {
    std::vector<OracleRow> out;
    // If the file cannot be opened, the first getline fails and the table is left empty without an
    // error.
    std::ifstream in(ZELK_SOURCE_DIR "/zelk/random/testdata/distribution_oracle.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      OracleRow row;
      fields >> row.kind;
      double v;
      while (fields >> v) row.values.push_back(v);
      out.push_back(row);
    }
    return out;
  }();
  return rows;
}

int CountOf(const std::string& kind) {
  int n = 0;
  for (const OracleRow& r : Oracle()) n += r.kind == kind;
  return n;
}

TEST(Oracle, FileIsComplete) {
  EXPECT_GE(CountOf("erfinv"), 20);
  EXPECT_GE(CountOf("chisq_p"), 100);
  EXPECT_GE(CountOf("chisq_q"), 100);
  EXPECT_GE(CountOf("ibeta"), 200);
  EXPECT_GE(CountOf("ibeta_inv"), 150);
}

TEST(Erfinv, MatchesTheOracle) {
  for (const OracleRow& r : Oracle()) {
    if (r.kind != "erfinv") continue;
    const double x = r.values[0], expected = r.values[1];
    // The bound is relative because the inverse grows without limit as x nears 1 or -1; the tiny
    // constant keeps it above zero where expected is 0.
    EXPECT_NEAR(ri::erfinv(x), expected, 1e-13 * std::fabs(expected) + 1e-300) << "x=" << x;
  }
  EXPECT_EQ(ri::InverseNormalSurvival(0.5), 0.0);
  // A two-sided 0.98 leaves 0.01 in each tail, so the bound is the z with upper tail 0.01.
  EXPECT_NEAR(ri::MaxErrorTolerance(0.98), 2.326348, 1e-6);
  EXPECT_NEAR(ri::InverseNormalSurvival(0.025), 1.959964, 1e-6);
}

TEST(ChiSquarePValue, MatchesTheOracle) {
  for (const OracleRow& r : Oracle()) {
    if (r.kind != "chisq_p") continue;
    const double chi = r.values[0], expected = r.values[2];
    const int dof = static_cast<int>(r.values[1]);
    // The exact series, whose odd-dof normal term is good to ~1e-9; the
    // cube-root approximation beyond 150 degrees of freedom to ~1e-3.
    const double tolerance = dof <= 150 ? 1e-8 : 2e-3;
    EXPECT_NEAR(ri::ChiSquarePValue(chi, dof), expected, tolerance)
        << "chi=" << chi << " dof=" << dof;
  }
  // The p-value is the upper tail, so a statistic of zero or less has the whole distribution above
  // it.
  EXPECT_EQ(ri::ChiSquarePValue(0, 5), 1.0);
  EXPECT_EQ(ri::ChiSquarePValue(-3, 5), 1.0);
  EXPECT_EQ(ri::ChiSquarePValue(3, 0), 0.0);
  EXPECT_EQ(ri::ChiSquarePValue(1e6, 10), 0.0);  // underflows cleanly
}

TEST(ChiSquareValue, MatchesTheOracle) {
  for (const OracleRow& r : Oracle()) {
    if (r.kind != "chisq_q") continue;
    const int dof = static_cast<int>(r.values[0]);
    const double p = r.values[1], expected = r.values[2];
    // The 1 + expected keeps an absolute allowance for quantiles near zero; the approximation for
    // large dof gets a purely relative one.
    const double tolerance = dof <= 150 ? 1e-5 * (1 + expected) : 2e-3 * expected;
    EXPECT_NEAR(ri::ChiSquareValue(dof, p), expected, tolerance) << "dof=" << dof << " p=" << p;
  }
  // Here p is the lower-tail probability, the complement of what ChiSquarePValue returns: 3.841
  // has 0.05 above it.
  EXPECT_NEAR(ri::ChiSquareValue(1, 0.95), 3.841, 1e-3);
  // The true quantile at p = 1 is infinite; the function returns a finite ceiling.
  EXPECT_EQ(ri::ChiSquareValue(3, 1.0), 99999.0);
  EXPECT_EQ(ri::ChiSquareValue(3, -0.5), 0.0);
}

TEST(BetaIncomplete, MatchesTheOracle) {
  for (const OracleRow& r : Oracle()) {
    if (r.kind != "ibeta") continue;
    const double x = r.values[0], p = r.values[1], q = r.values[2];
    EXPECT_NEAR(ri::BetaIncomplete(x, p, q), r.values[3], 1e-12)
        << "x=" << x << " p=" << p << " q=" << q;
  }
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ri::BetaIncomplete(-0.1, 2, 2), inf);
  EXPECT_EQ(ri::BetaIncomplete(1.1, 2, 2), inf);
  EXPECT_EQ(ri::BetaIncomplete(0.5, -1, 2), inf);
  EXPECT_EQ(ri::BetaIncomplete(0, 2, 2), 0.0);
  EXPECT_EQ(ri::BetaIncomplete(1, 2, 2), 1.0);
  EXPECT_NEAR(ri::beta(2, 3), 1.0 / 12, 1e-15);
}

TEST(BetaIncompleteInv, MatchesTheOracle) {
  for (const OracleRow& r : Oracle()) {
    if (r.kind != "ibeta_inv") continue;
    const double p = r.values[0], q = r.values[1], alpha = r.values[2];
    const double x = ri::BetaIncompleteInv(p, q, alpha);
    EXPECT_NEAR(x, r.values[3], 1e-9 + 1e-7 * r.values[3])
        << "p=" << p << " q=" << q << " alpha=" << alpha;
  }
  EXPECT_EQ(ri::BetaIncompleteInv(2, 3, 0), 0.0);
  EXPECT_EQ(ri::BetaIncompleteInv(2, 3, 1), 1.0);
  EXPECT_EQ(ri::BetaIncompleteInv(2, 3, 1.5), std::numeric_limits<double>::infinity());
}

TEST(Moments, OfASmallSample) {
  const std::vector<double> values = {1, 2, 3, 4, 10};
  const ri::DistributionMoments m = ri::ComputeDistributionMoments(values);
  EXPECT_EQ(m.n, 5u);
  EXPECT_DOUBLE_EQ(m.mean, 4.0);
  EXPECT_DOUBLE_EQ(m.variance, 12.5);  // 50 / 4
  // The deviations from the mean are -3, -2, -1, 0 and 6, so their cubes sum to 180 and their
  // fourth powers to 1394. Both sums are divided by n = 5, although the variance that scales them
  // is divided by 4.
  EXPECT_DOUBLE_EQ(m.skewness, (180.0 / 5) / std::pow(12.5, 1.5));
  EXPECT_DOUBLE_EQ(m.kurtosis, (1394.0 / 5) / (12.5 * 12.5));
  std::ostringstream text;
  text << m;
  EXPECT_EQ(text.str(),
            "mean=4.000000, stddev=3.535534, skewness=0.814587, "
            "kurtosis=1.784320");
  EXPECT_NEAR(ri::ZScore(3.0, m), 1.0 / (std::sqrt(12.5) / std::sqrt(5.0)), 1e-12);
  EXPECT_NEAR(ri::RequiredSuccessProbability(0.1, 2), std::sqrt(0.9), 1e-15);
}

TEST(Near, LogsWhatItRejects) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ri::Near("close", 1.0, 1.05, 0.1));
  // The error of 0.5 is five times the bound, hence err=5 in the log.
  EXPECT_FALSE(ri::Near("far", 1.0, 1.5, 0.1));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, testing::HasSubstr("distribution_test_util"));
  EXPECT_THAT(log, testing::HasSubstr("far actual=1 expected=1.5 err=5"));
  EXPECT_THAT(log, testing::Not(testing::HasSubstr("close")));
}

TEST(ChiSquare, Statistics) {
  const int counts[] = {10, 20, 30};
  EXPECT_DOUBLE_EQ(ri::ChiSquareWithExpected(std::begin(counts), std::end(counts), 20.0),
                   (100.0 + 0 + 100.0) / 20);
  // With an expectation per bin, the deviations 0, -5 and 5 give 0/10, 25/25 and 25/25.
  const double expected[] = {10, 25, 25};
  EXPECT_DOUBLE_EQ(
      ri::ChiSquare(std::begin(counts), std::end(counts), std::begin(expected), std::end(expected)),
      0 + 1.0 + 1.0);
}

}  // namespace
