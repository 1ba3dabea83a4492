// Test helper: the chi-square p-value of sampled frequencies against the
// probabilities a distribution should have.  Neighbouring bins are merged
// until each expects at least 5 samples, as the test requires.
//
//   std::vector<double> counts(6), probabilities(6, 1.0 / 6);
//   for (...) ++counts[die(gen) - 1];
//   EXPECT_GT(FrequencyPValue(counts, probabilities), kPValueFloor);

#ifndef ZELK_RANDOM_INTERNAL_FREQUENCY_TEST_H_
#define ZELK_RANDOM_INTERNAL_FREQUENCY_TEST_H_

#include <cstddef>
#include <vector>

#include "zelk/random/internal/chi_square.h"

namespace zelk_random_testing {

// Seeds are fixed, so a test either always passes or always fails; the
// floor is low enough that a correct distribution essentially never fails
// across the fixed seeds, and high enough to catch real bias.
inline constexpr double kPValueFloor = 1e-4;

inline double FrequencyPValue(const std::vector<double>& counts,
                              const std::vector<double>& probabilities) {
  double n = 0;
  for (double c : counts) n += c;
  std::vector<double> observed, expected;
  double o = 0, e = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    o += counts[i];
    e += probabilities[i] * n;
    if (e >= 5) {
      observed.push_back(o);
      expected.push_back(e);
      o = e = 0;
    }
  }
  if (!expected.empty()) {
    observed.back() += o;
    expected.back() += e;
  }
  if (expected.size() < 2) return 1.0;
  const double chi = zelk::random_internal::ChiSquare(observed.begin(), observed.end(),
                                                      expected.begin(), expected.end());
  return zelk::random_internal::ChiSquarePValue(chi, static_cast<int>(expected.size()) - 1);
}

}  // namespace zelk_random_testing

#endif  // ZELK_RANDOM_INTERNAL_FREQUENCY_TEST_H_
