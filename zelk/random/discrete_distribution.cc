// Walker's alias table.
//
// Entry i = (q, alt): a draw that picks column i uniformly keeps i with
// probability q and yields alt otherwise.  Built with two work lists:
// columns whose scaled weight n·p is below 1 ("under") and the others
// ("over").  Each step fills an under column from the last over column,
// which loses what it gave and moves to the under list if it fell below 1.
// Invariant: every column's q plus what it lent to others equals n·p, so
// the table reproduces the weights exactly up to rounding; columns left in
// either list at the end are full (q = 1, alt = itself).

#include "zelk/random/discrete_distribution.h"

#include <cmath>

ZELK_NAMESPACE_BEGIN
namespace random_internal {

std::vector<std::pair<double, size_t>> InitDiscreteDistribution(
    std::vector<double>* probabilities) {
  std::vector<double>& p = *probabilities;
  double sum = 0;
  for (double w : p) {
    if (!(w >= 0) || !std::isfinite(w)) return {};  // negative, NaN or infinite
    sum += w;
  }
  if (p.empty() || !(sum > 0) || !std::isfinite(sum)) return {};
  if (std::fabs(sum - 1.0) > 1e-6) {
    for (double& w : p) w /= sum;
  }

  const size_t n = p.size();
  std::vector<std::pair<double, size_t>> q;
  q.reserve(n);
  std::vector<size_t> under, over;
  for (size_t i = 0; i < n; ++i) {
    const double v = p[i] * static_cast<double>(n);
    q.emplace_back(v, 0);
    (v < 1.0 ? under : over).push_back(i);
  }
  while (!under.empty() && !over.empty()) {
    const size_t lo = under.back();
    under.pop_back();
    const size_t hi = over.back();
    over.pop_back();
    q[lo].second = hi;
    q[hi].first -= 1.0 - q[lo].first;
    (q[hi].first < 1.0 ? under : over).push_back(hi);
  }
  for (size_t i : under) q[i] = {1.0, i};
  for (size_t i : over) q[i] = {1.0, i};
  return q;
}

}  // namespace random_internal
ZELK_NAMESPACE_END
