/*
 * Checks the big integer against decimal results worked out separately on digit strings, then
 * against fixed values for capacity, comparison and digit cutting. Random values enter through the
 * string constructor, which uses ReadDigits, and return through ToString, which divides by ten
 * repeatedly, so a failed comparison may lie in those conversions as well as in the operation
 * between them.
 */
#include "zelk/strings/internal/charconv_bigint.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "testing/sweep.h"

namespace {

using zelk::strings_internal::BigUnsigned;

// Schoolbook decimal arithmetic on digit strings: the oracle.
std::string DecimalMultiply(const std::string& a, const std::string& b) {
  std::string result(a.size() + b.size(), 0);
  for (size_t i = a.size(); i-- > 0;) {
    int carry = 0;
    for (size_t j = b.size(); j-- > 0;) {
      // At most 9 + 81 + 9 = 99, so the carry stays one digit. Cells hold values 0 to 9 here and
      // become characters only after the loops.
      int t = result[i + j + 1] + (a[i] - '0') * (b[j] - '0') + carry;
      result[i + j + 1] = static_cast<char>(t % 10);
      carry = t / 10;
    }
    // Earlier rows wrote only above index i, so this cell is still zero and takes the carry
    // without overflowing a digit.
    result[i] = static_cast<char>(result[i] + carry);
  }
  for (char& c : result) c = static_cast<char>(c + '0');
  const size_t first = result.find_first_not_of('0');
  return first == std::string::npos ? "0" : result.substr(first);
}

std::string DecimalPower(int base, int n) {
  std::string r = "1";
  for (int i = 0; i < n; ++i) r = DecimalMultiply(r, std::to_string(base));
  return r;
}

TEST(BigUnsigned, ArithmeticAgainstDecimalStrings) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  for (int round = 0; round < 200; ++round) {
    // The largest result, 10^6 * 10^399, needs about 1346 of the 2688 bits, so no high words are
    // dropped.
    const int n = static_cast<int>(rng() % 400);
    // Adding 1 rules out zero, to which case 1 would append zeros that ToString never prints.
    std::string digits = std::to_string(rng() % 1000000 + 1);
    BigUnsigned<84> v{std::string_view(digits)};
    ASSERT_EQ(v.ToString(), digits);
    switch (round % 4) {
      case 0:
        v.MultiplyByFiveToTheNth(n);
        digits = DecimalMultiply(digits, DecimalPower(5, n));
        break;
      case 1:
        v.MultiplyByTenToTheNth(n);
        digits += std::string(static_cast<size_t>(n), '0');
        break;
      case 2:
        v.ShiftLeft(n);
        digits = DecimalMultiply(digits, DecimalPower(2, n));
        break;
      case 3: {
        const uint64_t factor = rng();
        BigUnsigned<84> other = BigUnsigned<84>::FiveToTheNth(n);
        v.MultiplyBy(other.size(), other.words());
        v.MultiplyBy(factor);
        digits =
            DecimalMultiply(DecimalMultiply(digits, DecimalPower(5, n)), std::to_string(factor));
        break;
      }
    }
    ASSERT_EQ(v.ToString(), digits) << round;
    BigUnsigned<84> reread{std::string_view(digits)};
    ASSERT_EQ(zelk::strings_internal::Compare(v, reread), 0);
  }
}

TEST(BigUnsigned, CapacityDropsHighWords) {
  BigUnsigned<4> v(uint64_t{1});
  v.ShiftLeft(127);
  EXPECT_EQ(v.size(), 4);
  EXPECT_EQ(v.GetWord(3), 0x80000000u);
  // The only set bit leaves the top word, and trimming the zero words brings the size to 0.
  v.ShiftLeft(1);
  EXPECT_EQ(v.size(), 0);
  BigUnsigned<4> w(~uint64_t{0});
  w.MultiplyBy(~uint64_t{0});  // (2^64-1)^2 fits in 128 bits
  EXPECT_EQ(w.ToString(), "340282366920938463426481119284349108225");
  w.MultiplyBy(uint32_t{0});
  EXPECT_EQ(w.ToString(), "0");
}

TEST(BigUnsigned, ComparisonAndDivision) {
  BigUnsigned<84> a(uint64_t{1} << 40), b(uint64_t{1} << 40);
  EXPECT_TRUE(a == b);
  b.AddWithCarry(0, uint32_t{1});
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b > a);
  // DivMod replaces b by its quotient, so it has to follow the comparisons. 2^40 + 1 is
  // 1099511627777, remainder 7.
  EXPECT_EQ(b.DivMod<10>(), (((uint64_t{1} << 40) + 1) % 10));
}

TEST(BigUnsigned, ReadDigits) {
  struct Case {
    const char* text;
    int significant_digits;
    const char* digits;
    int exponent;
  };
  // For "98765.4321" cut to 7 digits, two kept digits follow the point, giving -2; for "123456"
  // cut to 3, the three dropped integer digits give +3.
  const Case cases[] = {
      {"0012.3400", 20, "1234", -2},    {"1200", 20, "12", 2},   {"1200.", 20, "12", 2},
      {"0.00120", 20, "12", -4},        {".5", 20, "5", -1},     {"000", 20, "0", 0},
      {"123456", 3, "123", 3},          {"1204", 3, "121", 1},    // cut after a 0: raised by one
      {"12.56", 3, "126", -1},                                    // cut after a 5: raised by one
      {"12.47", 3, "124", -1},          {"12.50", 3, "125", -1},  // only zeros cut: exact
      {"98765.4321", 7, "9876543", -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BigUnsigned<84> v;
    const std::string_view t(c.text);
    const int exponent = v.ReadDigits(t.data(), t.data() + t.size(), c.significant_digits);
    EXPECT_EQ(v.ToString(), c.digits);
    // Zero has no unique exponent: "000" returns 3, one for each stripped zero.
    if (std::string(c.digits) != "0") {
      EXPECT_EQ(exponent, c.exponent);
    }
  }
}

}  // namespace
