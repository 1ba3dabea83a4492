// The interface all distributions share: text form (exact, and how a bad
// read is handled), equality, the draw with a distribution's own
// parameters, and the size and copy properties of distribution objects.

#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>

#include "gtest/gtest.h"
#include "zelk/random/bernoulli_distribution.h"
#include "zelk/random/beta_distribution.h"
#include "zelk/random/discrete_distribution.h"
#include "zelk/random/exponential_distribution.h"
#include "zelk/random/gaussian_distribution.h"
#include "zelk/random/log_uniform_int_distribution.h"
#include "zelk/random/poisson_distribution.h"
#include "zelk/random/uniform_int_distribution.h"
#include "zelk/random/uniform_real_distribution.h"
#include "zelk/random/zipf_distribution.h"

namespace {

// Equal sizes mean that a distribution stores nothing beside its parameters, such as a cached
// second sample, and that its base class adds no space. Trivial copying lets it be copied as plain
// bytes.
template <typename D>
constexpr bool kPlainValue = sizeof(D) == sizeof(typename D::param_type) &&
                             std::is_trivially_copyable<D>::value&& std::is_trivially_copyable<
                                 typename D::param_type>::value;
static_assert(kPlainValue<zelk::bernoulli_distribution>);
static_assert(kPlainValue<zelk::beta_distribution<float>>);
static_assert(kPlainValue<zelk::exponential_distribution<double>>);
static_assert(kPlainValue<zelk::gaussian_distribution<double>>);
static_assert(kPlainValue<zelk::log_uniform_int_distribution<int16_t>>);
static_assert(kPlainValue<zelk::poisson_distribution<int>>);
static_assert(kPlainValue<zelk::uniform_int_distribution<uint64_t>>);
static_assert(kPlainValue<zelk::uniform_real_distribution<float>>);
static_assert(kPlainValue<zelk::zipf_distribution<int64_t>>);
// Only the size is checked here: the parameters hold vectors, so they are not trivially copyable.
static_assert(sizeof(zelk::discrete_distribution<int>) ==
              sizeof(zelk::discrete_distribution<int>::param_type));

template <typename D>
std::string Text(const D& d) {
  std::ostringstream os;
  // Far too few digits for an exact value, so the expected texts also show that the operator sets
  // its own precision.
  os.precision(3);
  os << d;
  EXPECT_EQ(os.precision(), 3) << "the stream's precision is restored";
  return os.str();
}

TEST(DistributionInterface, ExactTextForm) {
  // 17 significant digits identify a double and 9 a float, which is why 0.1 and 0.3f show their
  // rounding error.
  EXPECT_EQ(Text(zelk::bernoulli_distribution(0.1)), "0.10000000000000001");
  EXPECT_EQ(Text(zelk::beta_distribution<float>(0.3f, 2)), "0.300000012 2");
  EXPECT_EQ(Text(zelk::exponential_distribution<float>(0.7f)), "0.699999988");
  EXPECT_EQ(Text(zelk::gaussian_distribution<double>(-0.1, 1.0 / 3)),
            "-0.10000000000000001 0.33333333333333331");
  // An int8_t inserted directly into a stream is written as a character, so these bounds must be
  // widened to print as numbers.
  EXPECT_EQ(Text(zelk::log_uniform_int_distribution<int8_t>(-4, 100, 3)), "-4 100 3");
  EXPECT_EQ(Text(zelk::poisson_distribution<int>(2.0 / 3)), "0.66666666666666663");
  EXPECT_EQ(Text(zelk::uniform_int_distribution<int8_t>(-128, 127)), "-128 127");
  EXPECT_EQ(Text(zelk::uniform_int_distribution<uint64_t>()), "0 18446744073709551615");
  // With one argument the upper bound stays at the type's maximum.
  EXPECT_EQ(Text(zelk::uniform_int_distribution<int64_t>(std::numeric_limits<int64_t>::min())),
            "-9223372036854775808 9223372036854775807");
  EXPECT_EQ(Text(zelk::uniform_real_distribution<double>(-1, 0.1)), "-1 0.10000000000000001");
  EXPECT_EQ(Text(zelk::zipf_distribution<uint8_t>(200, 1.1, 0.5)), "200 1.1000000000000001 0.5");
  // The count comes first, then the normalised weights: 1/4 and 3/4.
  EXPECT_EQ(Text(zelk::discrete_distribution<int>({1, 3})), "2 0.25 0.75");
}

TEST(DistributionInterface, ReadingText) {
  zelk::uniform_int_distribution<int8_t> small;
  // Extracted as a character, the first bound would become the code of the minus sign, not -7.
  std::istringstream("-7 99") >> small;
  EXPECT_EQ(small, zelk::uniform_int_distribution<int8_t>(-7, 99));

  zelk::zipf_distribution<int> zipf;
  std::istringstream("12 3.5 2") >> zipf;
  EXPECT_EQ(zipf, zelk::zipf_distribution<int>(12, 3.5, 2));

  // A read that fails part way leaves the distribution as it was.
  const zelk::gaussian_distribution<double> before(5, 2);
  zelk::gaussian_distribution<double> d = before;
  // The first number parses and the second does not, so a reader that stored the mean at once
  // would leave it at 1 instead of 5.
  std::istringstream bad("1 x");
  bad >> d;
  EXPECT_TRUE(bad.fail());
  EXPECT_EQ(d, before);
}

TEST(DistributionInterface, EqualityAndOwnParameters) {
  using Int = zelk::uniform_int_distribution<int>;
  EXPECT_TRUE(Int(1, 6) == Int(1, 6));
  EXPECT_FALSE(Int(1, 6) != Int(1, 6));
  EXPECT_TRUE(Int(1, 6) != Int(1, 7));
  // Normalised to {1/3, 2/3} and {2/3, 1/3}, so the order of the weights matters.
  EXPECT_TRUE(zelk::discrete_distribution<int>({1, 2}) != zelk::discrete_distribution<int>({2, 1}));

  // A draw without parameters uses the distribution's own, and reset() is a
  // no-op that every distribution has.
  std::mt19937_64 a(7), b(7);
  zelk::poisson_distribution<int> poisson(30.0);
  zelk::discrete_distribution<int> discrete({0.5, 0.25, 0.25});
  // Both engines start from the same seed and serve both distributions in turn. The results agree
  // over the rounds only if the two forms of the call give the same value and use up the same
  // amount of engine output; a difference in either would put the engines out of step. The resets
  // come before the draws so that a reset that changed the parameters or held back state could
  // show.
  for (int i = 0; i < 100; ++i) {
    poisson.reset();
    discrete.reset();
    EXPECT_EQ(poisson(a), poisson(b, poisson.param()));
    EXPECT_EQ(discrete(a), discrete(b, discrete.param()));
  }
}

}  // namespace
