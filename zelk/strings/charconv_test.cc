/*
 * Tests the text-to-float parser by fixed tables of texts and by comparison with outside
 * references. The tables pin down which texts are taken, how far parsing goes and what happens at
 * the range limits, while the oracle tests feed fixed and generated text to the C library and,
 * where the standard library offers it, std::from_chars. A last group runs the same text through
 * from_chars and through the full parser directly, so that the inline short path cannot drift away
 * from it. Values are mostly compared as raw bits, and the generators are seeded from TestSeed().
 */
#include "zelk/strings/charconv.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/strings/internal/charconv_bigint.h"

namespace {

using zelk::chars_format;
using zelk::from_chars;

// Compares representations rather than values. With == a wrongly signed zero would pass, since
// -0.0 == 0.0, and a correct NaN would fail, since a NaN never equals itself.
template <typename T>
uint64_t Bits(T v) {
  if constexpr (sizeof(T) == 8) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
  } else {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
  }
}

// The end of the parse is kept as an offset, not a pointer, because callers often pass a temporary
// string that is gone by the time the result is examined.
template <typename T>
struct Parsed {
  T value;
  std::errc ec;
  std::ptrdiff_t consumed;
};

template <typename T>
Parsed<T> Parse(const std::string& text, chars_format fmt = chars_format::general) {
  // The value starts at -12345 so that a parser that writes to it on failure is noticed;
  // RejectedForms looks for exactly this number.
  Parsed<T> p{T{-12345}, std::errc(), 0};
  auto r = from_chars(text.data(), text.data() + text.size(), p.value, fmt);
  p.ec = r.ec;
  p.consumed = r.ptr - text.data();
  return p;
}

TEST(FromChars, AcceptedForms) {
  struct Case {
    const char* text;
    chars_format fmt;
    double value;
    std::ptrdiff_t consumed;
  };
  // An incomplete suffix is given back rather than refused: "1e+" is 1 with one character
  // consumed, and "0xg" is the zero before the 'x'. With the explicit hex format there is no
  // prefix, so "0x1p-2" also stops after its zero. 9007199254740993 is 2^53 + 1, halfway between
  // 2^53 and 2^53 + 2, and goes to the even significand, 2^53; 9007199254740995 is the next tie
  // and goes up to 2^53 + 4.
  const Case cases[] = {
      {"1.5", chars_format::general, 1.5, 3},
      {".5", chars_format::general, 0.5, 2},
      {"5.", chars_format::general, 5.0, 2},
      {"1e", chars_format::general, 1.0, 1},
      {"1e+", chars_format::general, 1.0, 1},
      {"1e5", chars_format::fixed, 1.0, 1},
      {"1e5", chars_format::scientific, 1e5, 3},
      {"1E-5x", chars_format::general, 1e-5, 4},
      {"0x1p-2", chars_format::general, 0.25, 6},
      {"0X1.8P1", chars_format::general, 3.0, 7},
      {"0x", chars_format::general, 0.0, 1},
      {"0xg", chars_format::general, 0.0, 1},
      {"0xinf", chars_format::general, 0.0, 1},
      {"1p-2", chars_format::hex, 0.25, 4},
      {"0x1p-2", chars_format::hex, 0.0, 1},
      {"1.8", chars_format::hex, 1.5, 3},
      {"1p", chars_format::hex, 1.0, 1},
      {"000000000000000000000000001e0000000001", chars_format::general, 10.0, 38},
      {"0.000000000000000000000000000000000000001e39", chars_format::general, 1.0, 44},
      {"123456789012345678901234567890", chars_format::general, 1.2345678901234568e29, 30},
      {"9007199254740993", chars_format::general, 9007199254740992.0, 16},
      {"9007199254740995", chars_format::general, 9007199254740996.0, 16},
      {"1e1234567890", chars_format::general, std::numeric_limits<double>::max(), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed<double> p = Parse<double>(c.text, c.fmt);
    // The error code is left out here because the last row overflows and yields the largest finite
    // value. This == also cannot see the sign of a zero, which is why the "-0" texts are checked
    // by bits after the loop.
    EXPECT_EQ(p.value, c.value);
    EXPECT_EQ(p.consumed, c.consumed);
  }
  EXPECT_EQ(Bits(Parse<double>("-0").value), Bits(-0.0));
  EXPECT_EQ(Bits(Parse<double>("-0x", chars_format::general).value), Bits(-0.0));
  EXPECT_EQ(Parse<double>("-1.25e1").value, -12.5);
}

TEST(FromChars, RejectedForms) {
  struct Case {
    const char* text;
    chars_format fmt;
  };
  // The scientific format demands an exponent, so "1" and "1e" fail here although general accepts
  // both. "0x1" fails as well, because only general looks for the prefix.
  const Case cases[] = {
      {"", chars_format::general},      {".", chars_format::general},
      {"-", chars_format::general},     {"+1", chars_format::general},
      {" 1", chars_format::general},    {"e5", chars_format::general},
      {"-.e1", chars_format::general},  {"1", chars_format::scientific},
      {"1e", chars_format::scientific}, {"0x1", chars_format::scientific},
      {"in", chars_format::general},    {"x1", chars_format::hex},
      {"--1", chars_format::general},   {"nam", chars_format::general},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed<double> p = Parse<double>(c.text, c.fmt);
    EXPECT_EQ(p.ec, std::errc::invalid_argument);
    EXPECT_EQ(p.consumed, 0);
    EXPECT_EQ(p.value, -12345.0);  // untouched
  }
}

TEST(FromChars, TooManyDigitsIsRejected) {
  // One digit followed by 50,000,000 zeros makes 50,000,001 digits, one too many. Without the last
  // zero the text is a valid number again, merely too large for a double, so the error changes
  // from invalid_argument to result_out_of_range and the whole text is consumed.
  std::string text = "1" + std::string(50000000, '0');
  EXPECT_EQ(Parse<double>(text).ec, std::errc::invalid_argument);
  text.pop_back();  // exactly the limit
  Parsed<double> p = Parse<double>(text);
  EXPECT_EQ(p.ec, std::errc::result_out_of_range);
  EXPECT_EQ(p.consumed, static_cast<std::ptrdiff_t>(text.size()));
  // Zeros after the point are limited likewise.
  EXPECT_EQ(Parse<double>("0." + std::string(50000001, '0') + "1").ec, std::errc::invalid_argument);
}

TEST(FromChars, InfinityAndNan) {
  for (const char* text : {"inf", "INFINITY", "Infinity", "iNf"}) {
    Parsed<double> p = Parse<double>(text);
    EXPECT_EQ(p.value, std::numeric_limits<double>::infinity()) << text;
    EXPECT_EQ(p.consumed, static_cast<std::ptrdiff_t>(std::strlen(text)));
  }
  EXPECT_EQ(Parse<double>("-Inf").value, -std::numeric_limits<double>::infinity());
  // A partial "infinity" falls back to its first three letters, "inf".
  EXPECT_EQ(Parse<double>("infinit").consumed, 3);

  // The payload must reach the NaN's bits just as std::nan would place it. If the parenthesis is
  // not closed, or holds a character such as '-', only "nan" itself is consumed.
  Parsed<double> nan = Parse<double>("nan(123)");
  EXPECT_EQ(nan.consumed, 8);
  EXPECT_EQ(Bits(nan.value), Bits(std::nan("123")));
  EXPECT_EQ(Parse<double>("nan(").consumed, 3);
  EXPECT_EQ(Parse<double>("nan(12-3)").consumed, 3);
  Parsed<float> nanf = Parse<float>("NaN(0x7)");
  EXPECT_EQ(Bits(nanf.value), Bits(std::nanf("0x7")));
  EXPECT_TRUE(std::signbit(Parse<double>("-nan").value));
  EXPECT_TRUE(std::isnan(Parse<double>("-nan").value));

  // A payload longer than any buffer gives the plain NaN.
  const std::string long_payload = "nan(" + std::string(5000, '7') + ")";
  Parsed<double> plain = Parse<double>(long_payload);
  EXPECT_EQ(plain.consumed, static_cast<std::ptrdiff_t>(long_payload.size()));
  EXPECT_EQ(Bits(plain.value), Bits(std::nan("")));
}

TEST(FromChars, RangeLimits) {
  const double kMax = std::numeric_limits<double>::max();
  const double kMinSub = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* text;
    double value;
    bool out_of_range;
  };
  // The lower edge is 2^-1075, half of the smallest subnormal 2^-1074. Exactly that much is a tie
  // and goes to the even neighbour, zero, which counts as out of range; the slightest excess, as
  // in 0x1.0000000000001p-1075, gives the subnormal with no error. At the upper edge, text above
  // the largest double is still in range as long as it rounds down to it, as
  // 1.797693134862315807e308 does.
  const Case cases[] = {
      {"1e309", kMax, true},
      {"-1e309", -kMax, true},
      {"1e-400", 0.0, true},
      {"2.4703282292062327e-324", 0.0, true},
      {"2.4703282292062328e-324", kMinSub, false},
      {"4.9406564584124654e-324", kMinSub, false},
      {"1.7976931348623157e308", kMax, false},
      {"1.7976931348623158e308", kMax, false},
      {"1.797693134862315807e308", kMax, false},
      {"1.797693134862315808e308", kMax, true},  // rounds to 2^1024
      {"2.2250738585072011e-308", 2.225073858507201e-308, false},
      {"0x1p1024", kMax, true},
      {"0x1p-1075", 0.0, true},
      {"0x1.0000000000001p-1075", kMinSub, false},
      {"0x0.0000000000001p-1022", kMinSub, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed<double> p = Parse<double>(c.text);
    EXPECT_EQ(Bits(p.value), Bits(c.value));
    EXPECT_EQ(p.ec, c.out_of_range ? std::errc::result_out_of_range : std::errc());
    EXPECT_EQ(p.consumed, static_cast<std::ptrdiff_t>(std::strlen(c.text)));
  }
  Parsed<float> f = Parse<float>("3.5e38");
  EXPECT_EQ(f.value, std::numeric_limits<float>::max());
  EXPECT_EQ(f.ec, std::errc::result_out_of_range);
  EXPECT_EQ(Parse<float>("1e-46").ec, std::errc::result_out_of_range);
  // The smallest float is about 1.4e-45, so 1e-45 lies above half of it and rounds up, while 1e-46
  // lies below half and becomes zero.
  EXPECT_EQ(Parse<float>("1e-45").value, std::numeric_limits<float>::denorm_min());
}

// The exact decimal text of mantissa * 2^exponent, as digits and a power of
// ten.
std::string ExactDecimal(uint64_t mantissa, int exponent) {
  // The big integer must hold the largest product the tests ask for, about 2^54 * 5^1075 for
  // midpoints among the subnormal doubles, which is roughly 2550 bits.
  zelk::strings_internal::BigUnsigned<84> v(mantissa);
  int ten_exponent = 0;
  if (exponent >= 0) {
    v.ShiftLeft(exponent);
  } else {
    // Uses 2^-n = 5^n * 10^-n, which keeps everything in integers: mantissa 3 with exponent -1
    // becomes 3 * 5 = 15 and ten_exponent -1, so the text is "15e-1", exactly 1.5.
    v.MultiplyByFiveToTheNth(-exponent);
    ten_exponent = exponent;
  }
  return v.ToString() + "e" + std::to_string(ten_exponent);
}

// Floats go through strtof and not through a narrowed strtod, since rounding first to double and
// then to float can give a different result.
template <typename T>
T OracleStrto(const char* s, char** end) {
  if constexpr (sizeof(T) == 8) {
    return std::strtod(s, end);
  } else {
    return std::strtof(s, end);
  }
}

// Whether the significand of a decimal or "0x" number has a non-zero digit.
bool HasNonzeroMantissa(std::string text) {
  if (!text.empty() && text[0] == '-') text.erase(0, 1);
  const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] | 0x20) == 'x';
  if (hex) text.erase(0, 2);
  for (char c : text) {
    // The scan must end at the exponent, or "0e5" would count as non-zero because of its 5. In
    // hexadecimal text 'e' is a digit, so only 'p' ends the significand there. Or-ing with 0x20
    // folds letters to lower case.
    if ((hex && (c | 0x20) == 'p') || (!hex && (c | 0x20) == 'e')) break;
    if ((c >= '1' && c <= '9') || (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')) return true;
  }
  return false;
}

// Compares with the C library's correctly rounded strtod/strtof: bits,
// consumed length, and out-of-range where the C library overflows.
template <typename T>
void ExpectMatchesStrtod(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  T expected = OracleStrto<T>(text.c_str(), &end);
#if defined(__cpp_lib_to_chars)
  if (text.size() > 2 && (text[1] == 'x' || text[1] == 'X')) {
    // glibc's strtof misrounds some hexadecimal subnormals (0x3AFB346p-152
    // gives 0x75f668 where 0x75f669 is nearest); std::from_chars settles it.
    T std_value{};
    const auto r = std::from_chars(text.data() + 2, text.data() + text.size(), std_value,
                                   std::chars_format::hex);
    if (r.ec == std::errc() && std::fpclassify(std_value) == FP_SUBNORMAL) expected = std_value;
  }
#endif
  Parsed<T> got = Parse<T>(text);
  ASSERT_EQ(got.consumed, end - text.c_str()) << text;
  // On overflow strtod returns infinity, whereas from_chars reports an error and keeps the largest
  // finite value, so the two are matched by rule instead of by bits. Text that spells out infinity
  // gives infinity on both sides and takes the other branch.
  if (std::isinf(expected) && !std::isinf(got.value)) {
    ASSERT_EQ(got.ec, std::errc::result_out_of_range) << text;
    ASSERT_EQ(std::fabs(got.value), std::numeric_limits<T>::max()) << text;
    ASSERT_EQ(std::signbit(got.value), std::signbit(expected)) << text;
  } else {
    ASSERT_EQ(Bits(got.value), Bits(expected)) << text;
    // Out of range exactly when a non-zero number became zero.
    const bool underflow = expected == 0 && HasNonzeroMantissa(text.substr(0, got.consumed));
    // A zero result alone does not mean underflow: "0e5" is an exact zero and must succeed,
    // "1e-400" must not. Only the consumed part is searched, so digits in trailing text have no
    // influence.
    ASSERT_EQ(got.ec == std::errc::result_out_of_range, underflow) << text;
  }
#if defined(__cpp_lib_to_chars)
  // std::from_chars agrees on decimal text and never reads "0x".
  const bool prefixed = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ||
                        text.rfind("-0x", 0) == 0 || text.rfind("-0X", 0) == 0;
  // Overflow and underflow are skipped because std::from_chars leaves its output unmodified when
  // the result is out of range, so std_value would not hold anything comparable.
  if (!prefixed && !std::isinf(expected) && expected != 0) {
    T std_value{};
    auto r = std::from_chars(text.data(), text.data() + text.size(), std_value);
    ASSERT_EQ(Bits(std_value), Bits(got.value)) << text;
    ASSERT_EQ(r.ptr - text.data(), got.consumed) << text;
  }
#endif
}

// One generator is shared by the tests that call this, and it keeps its state between them. What a
// test draws therefore depends on the draws made before it, so running it alone with the same seed
// can produce different text.
std::mt19937_64& Rng() {
  static std::mt19937_64 rng(zelk_testing::TestSeed());
  return rng;
}

std::string RandomDigits(int n, bool leading_nonzero) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    int d = static_cast<int>(Rng()() % 10);
    if (i == 0 && leading_nonzero && d == 0) d = 1;
    s.push_back(static_cast<char>('0' + d));
  }
  return s;
}

// Random decimal text: 1 to max_digits digits, a point somewhere (or none),
// an exponent placing the value around [10^low, 10^high].
std::string RandomDecimal(int max_digits, int low, int high) {
  // A quarter of the texts may begin with zeros, which must not count as significant digits.
  const int n = 1 + static_cast<int>(Rng()() % max_digits);
  std::string digits = RandomDigits(n, Rng()() % 4 != 0);
  const int point = static_cast<int>(Rng()() % (n + 1));
  if (Rng()() % 3 != 0) digits.insert(digits.begin() + point, '.');
  const int magnitude = low + static_cast<int>(Rng()() % (high - low + 1));
  // With the point after `point` digits, the exponent makes up the rest of the magnitude: digits
  // 12345, point 2 and magnitude 10 give "12.345e8", a little over 10^9. When no point is inserted
  // the value is larger by a factor of 10^(n - point), so the range is only approximate.
  const int exponent = magnitude - point;
  std::string text = Rng()() % 8 == 0 ? "-" : "";
  text += digits;
  if (exponent != 0 || Rng()() % 2) text += (Rng()() % 2 ? "e" : "E") + std::to_string(exponent);
  // Trailing letters check the consumed length, which has to stop where strtod stops.
  if (Rng()() % 10 == 0) text += "xyz";
  return text;
}

template <typename T>
void RandomSweep(long long count, int max_digits, int low, int high) {
  for (long long i = 0; i < count; ++i) {
    ExpectMatchesStrtod<T>(RandomDecimal(max_digits, low, high));
    // An ASSERT in the helper leaves only the helper, so the loop has to look for the failure
    // itself. It stops at the first mismatch instead of printing one for each remaining text.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(FromCharsOracle, RandomDecimalsAgainstStrtod) {
  const long long n = zelk_testing::SweepCount(4000, 400000);
  // The magnitudes reach a little beyond both ends of each type, so overflow and underflow occur
  // as well. Nineteen digits always fit in a uint64_t, while 40 and 800 digits need not.
  RandomSweep<double>(n, 19, -330, 310);
  RandomSweep<double>(n, 40, -330, 310);
  RandomSweep<double>(n / 4, 800, -330, 310);
  RandomSweep<double>(n / 4, 20, -345, -300);  // subnormals and underflow
  RandomSweep<float>(n, 12, -50, 40);
  RandomSweep<float>(n / 4, 800, -50, 40);
}

template <typename T>
void MidpointSweep(long long count) {
  using Bits_t = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  // digits counts the implicit leading bit, so it is 53 for double and 24 for float. The lowest
  // exponent of an integer mantissa is then -1021 - 53 = -1074 and -125 - 24 = -149.
  constexpr int kMantissaBits = std::numeric_limits<T>::digits;
  constexpr int kMinExponent = std::numeric_limits<T>::min_exponent - kMantissaBits;  // -1074
  for (long long i = 0; i < count; ++i) {
    // A random finite positive value below the largest one.
    Bits_t bits = static_cast<Bits_t>(Rng()());
    // Clears the sign bit. A quarter of the patterns are then reduced below 2^54 (2^25 for float),
    // which leaves an exponent field of at most 3, a region that uniform random bits would hardly
    // ever hit.
    bits &= static_cast<Bits_t>(~(Bits_t{1} << (sizeof(T) * 8 - 1)));
    if (i % 4 == 0) bits %= Bits_t{1} << (kMantissaBits + 1);  // subnormal or near it
    T v;
    std::memcpy(&v, &bits, sizeof(v));
    // The largest finite value is left out because it has no finite successor to form a midpoint
    // with.
    if (!std::isfinite(v) || v == std::numeric_limits<T>::max()) continue;
    int exponent;
    // frexp gives a fraction in [0.5, 1), and scaling it by 2^kMantissaBits yields an exact
    // integer, so that v == mantissa * 2^exponent from here on.
    const T fraction = std::frexp(v, &exponent);
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, kMantissaBits));
    exponent -= kMantissaBits;
    // frexp normalizes subnormals too, which puts their exponent below the real spacing of the
    // type. The shift undoes this and drops only zero bits: 2^-1074 arrives as mantissa 2^52 with
    // exponent -1126, is shifted by 52 and becomes 1 with exponent -1074. Without it the midpoint
    // would be taken to a successor that the type cannot represent.
    if (exponent < kMinExponent) {
      mantissa >>= kMinExponent - exponent;
      exponent = kMinExponent;
    }
    // The midpoint between v and its successor, exactly, and just around it.
    const std::string mid = ExactDecimal(2 * mantissa + 1, exponent - 1);
    // The midpoint is (mantissa + 1/2) * 2^exponent, written as (2 * mantissa + 1) * 2^(exponent -
    // 1) to stay an integer. It is an exact tie, so the even mantissa must win.
    ExpectMatchesStrtod<T>(mid);
    const std::string::size_type e = mid.find('e');
    // Lowering the last digit by one gives a text just under the tie. A final '0' is passed over
    // because it would need a borrow.
    if (mid[e - 1] != '0') {
      std::string below = mid;
      below[e - 1] = static_cast<char>(below[e - 1] - 1);
      ExpectMatchesStrtod<T>(below);
    }
    std::string above = mid;
    // Appends up to 299 zeros and a 1 to the digits, which lifts the value above the tie by very
    // little. The point then goes after the first digit and the exponent grows by the e - 1 digits
    // it passed: "375e-2" with two zeros becomes "3.75001e0", since -2 + 3 - 1 = 0. The appended
    // digits lie behind the point and do not enter that sum.
    above.insert(e, std::string(Rng()() % 300, '0') + "1");
    above.insert(1, ".");
    above = above.substr(0, above.find('e')) + "e" +
            std::to_string(std::stoi(mid.substr(e + 1)) + static_cast<int>(e) - 1);
    ExpectMatchesStrtod<T>(above);
    ExpectMatchesStrtod<T>(ExactDecimal(mantissa, exponent));  // v itself
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(FromCharsOracle, MidpointsAgainstStrtod) {
  MidpointSweep<double>(zelk_testing::SweepCount(2000, 200000));
  MidpointSweep<float>(zelk_testing::SweepCount(2000, 200000));
}

TEST(FromCharsOracle, HalfwayWithLongTail) {
  // 2^-1074 * 1.5 is halfway between the two smallest subnormals; its
  // decimal expansion has 751 significant digits.  It rounds to even (2 *
  // 2^-1074); a 1 appended far behind does not change that, but one below
  // the last digit does.
  const std::string mid = ExactDecimal(3, -1075);
  EXPECT_GT(mid.size(), 700u);
  EXPECT_EQ(Parse<double>(mid).value, 2 * std::numeric_limits<double>::denorm_min());
  // 1 + 2^-53 (halfway between 1 and its successor), 800 digits long.
  std::string one_half = "1.00000000000000011102230246251565404236316680908203125";
  EXPECT_EQ(Parse<double>(one_half).value, 1.0);
  std::string longer = one_half + std::string(745, '0');
  EXPECT_EQ(Parse<double>(longer).value, 1.0);
  // The text without the final 1 is an exact tie and gives 1.0, so this last digit alone has to
  // carry the result up to the next double.
  EXPECT_EQ(Parse<double>(longer + "1").value, std::nextafter(1.0, 2.0));
  std::string lower = one_half;
  // Changing the final 5 to 4 puts the value below the tie, and no run of nines after it can bring
  // it back. A reader that treated a long non-zero tail as a reason to round up would fail here.
  lower.back() = '4';
  EXPECT_EQ(Parse<double>(lower + "9999999999999999999999").value, 1.0);
}

// Significands longer than 19 digits in every shape the one-pass reader
// sees: cut in the integer part or the fraction, tails of zeros or not,
// leading zeros, and text ending inside the fraction or the exponent.
TEST(FromCharsOracle, LongSignificandShapesAgainstStrtod) {
  // The integer parts surround the capacity of 64 bits: 19 digits, 20 digits, and
  // 18446744073709551616, which is 2^64 and so one more than a uint64_t can hold.
  const char* const integers[] = {"",
                                  "0",
                                  "00000000000000000000000",
                                  "1",
                                  "1234567890123456789",
                                  "12345678901234567890",
                                  "12345678901234567895000000000000",
                                  "98765432109876543210987654321",
                                  "18446744073709551616"};
  const char* const fractions[] = {"",
                                   ".",
                                   ".5",
                                   ".000000000000000000000",
                                   ".0000000000000000000001",
                                   ".12345678901234567890123",
                                   ".50000000000000000000000000000001"};
  const char* const exponents[] = {"",     "e",     "e+",   "e-",     "e7",
                                   "e-30", "e-400", "e300", "e12345", "e0000000000001"};
  for (const char* integer : integers) {
    for (const char* fraction : fractions) {
      for (const char* exponent : exponents) {
        for (const char* tail : {"", "x", "."}) {
          const std::string text = std::string(integer) + fraction + exponent + tail;
          // A leading digit guarantees that there is a number. For text without one, strtod
          // returns 0 while Parse keeps its -12345, and the bit comparison would fail for no good
          // reason.
          if (text.empty() || text[0] < '0' || text[0] > '9') continue;
          ExpectMatchesStrtod<double>(text);
          ExpectMatchesStrtod<float>(text);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Every prefix of these texts, each in a heap block of exactly its size (so
// a read past the end is caught by AddressSanitizer), against strtod.
TEST(FromCharsOracle, EveryTruncationAgainstStrtod) {
  const std::string long_digits = "7." + std::string(300, '3') + "1e-5";
  // The two texts with an embedded NUL carry explicit lengths, since construction from a plain
  // pointer would stop at the NUL. Their literals are split because "\034" and "\07" would each be
  // read as a single octal escape.
  const std::string texts[] = {
      "-1.2345678901234567890123e-12",
      "123456789012345678901234567890.5e+300",
      "0.000000000000000000000000000123456789012345678901",
      "2.2250738585072011e-308",
      "0x1.fffffffffffff8p1023",
      "-0X.8P-1074",
      "infinity",
      "-NaN(payload_1)",
      "1e+0012",
      long_digits,
      std::string("12\0"
                  "34",
                  5),
      std::string("0.5e\0"
                  "7",
                  6),
  };
  for (const std::string& text : texts) {
    for (size_t n = 0; n <= text.size(); ++n) {
      const std::string prefix = text.substr(0, n);
      // strtod stops at an embedded NUL, as from_chars must.
      char* end = nullptr;
      std::strtod(prefix.c_str(), &end);
      // When strtod finds no number it returns 0, but from_chars must leave the value alone, so
      // these prefixes, such as "" and "-", are checked by error code instead of through
      // ExpectMatchesStrtod.
      if (end == prefix.c_str()) {
        EXPECT_EQ(Parse<double>(prefix).ec, std::errc::invalid_argument) << prefix;
        EXPECT_EQ(Parse<double>(prefix).consumed, 0) << prefix;
      } else {
        ExpectMatchesStrtod<double>(prefix);
        ExpectMatchesStrtod<float>(prefix);
      }
      // A std::string keeps a terminating NUL after its characters, which would hide a read one
      // byte too far; this block has none. The values were already compared above, so only the end
      // pointers matter here.
      const std::unique_ptr<char[]> exact(new char[n]);
      std::memcpy(exact.get(), prefix.data(), n);
      double d = 0;
      float f = 0;
      const auto rd = from_chars(exact.get(), exact.get() + n, d);
      const auto rf = from_chars(exact.get(), exact.get() + n, f);
      EXPECT_LE(rd.ptr, exact.get() + n);
      EXPECT_LE(rf.ptr, exact.get() + n);
      if (HasFatalFailure()) return;
    }
  }
}

// A million digits: zeros that the exponent takes back, and a halfway
// point decided by a digit a million places behind it.
TEST(FromCharsOracle, MillionDigitsAgainstStrtod) {
  const std::string zeros(1000000, '0');
  // The first two texts cancel out to 0.1 and 1, so an exponent must be combined with the digit
  // positions before anything is declared out of range. The row of nines is close to 1e300, which
  // is finite as a double but overflows a float.
  const std::string texts[] = {
      "0." + zeros + "1e1000000",
      "1" + zeros + "e-1000000",
      "1.00000000000000011102230246251565404236316680908203125" + zeros,
      "1.00000000000000011102230246251565404236316680908203125" + zeros + "1",
      // Just below half of the smallest subnormal: out of range, zero.
      "0." + zeros +
          "2470328229206232720882843964341106861825299013071623822127928412503377536351043"
          "e999677",
      std::string(1000000, '9') + "e-999700",
  };
  for (const std::string& text : texts) {
    ExpectMatchesStrtod<double>(text);
    ExpectMatchesStrtod<float>(text);
  }
}

TEST(FromCharsOracle, BoundariesAgainstStrtod) {
  // Each text is tried in both types. 1.000000059604644775390625 is 1 + 2^-24, a tie between two
  // floats, and the neighbouring texts lie just beside it. The one ending in 501 must give the
  // float above 1; going through double would first round it to the tie itself and then down to 1.
  const char* const texts[] = {
      "2."
      "4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818"
      "08e-324",
      "2."
      "4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818"
      "09e-324",
      "1."
      "7976931348623158079372897140530341507993413271003782693617377898044496829276475094664736e30"
      "8",
      "1."
      "7976931348623158079372897140530341507993413271003782693617377898044496829276475094664737e30"
      "8",
      "2.2250738585072012e-308",
      "2.2250738585072011e-308",
      "2.225073858507201136057409796709131975934819546351645648e-308",
      "4.9406564584124654e-324",
      "1e-324",
      "3e-324",
      "1e23",
      "8.988465674311579e307",
      "7.2057594037927933e16",
      "1.00000005960464477539062499",
      "1.000000059604644775390625",
      "1.00000005960464477539062501",
      "3.4028235677973366e38",
      "3.4028235677973362e38",
      "1.4012984643248170e-45",
      "7.0064923216240862e-46",
      "7.0064923216240861e-46",
      "1.1754942807573642e-38",
  };
  for (const char* text : texts) {
    ExpectMatchesStrtod<double>(text);
    ExpectMatchesStrtod<float>(text);
  }
}

std::string RandomHex() {
  static const char kDigits[] = "0123456789abcdefABCDEF";
  std::string s = Rng()() % 2 ? "0x" : "0X";
  const int n = 1 + static_cast<int>(Rng()() % 30);
  // Letters appear in both cases, so each hexadecimal letter is twice as likely as a decimal
  // digit. Up to 30 digits make 120 bits, far more than a double keeps, so many results need
  // rounding.
  for (int i = 0; i < n; ++i) s.push_back(kDigits[Rng()() % 22]);
  if (Rng()() % 2) s.insert(2 + Rng()() % (n + 1), ".");
  if (Rng()() % 4 != 0) {
    s += Rng()() % 2 ? "p" : "P";
    // Exponents run from -1200 to 1199, which passes both ends of the double range.
    s += std::to_string(static_cast<int>(Rng()() % 2400) - 1200);
  }
  return s;
}

TEST(FromCharsOracle, HexAgainstStrtod) {
  const long long n = zelk_testing::SweepCount(4000, 400000);
  for (long long i = 0; i < n && !HasFatalFailure(); ++i) {
    const std::string text = RandomHex();
    ExpectMatchesStrtod<double>(text);
    ExpectMatchesStrtod<float>(text);
#if defined(__cpp_lib_to_chars)
    // Without the prefix, in hex format, against std::from_chars.
    const std::string bare = text.substr(2);
    double ours = 0, theirs = 0;
    auto r1 = from_chars(bare.data(), bare.data() + bare.size(), ours, chars_format::hex);
    auto r2 =
        std::from_chars(bare.data(), bare.data() + bare.size(), theirs, std::chars_format::hex);
    // Compared only on success, because the two differ by design when out of range: from_chars
    // stores zero or the largest finite value, std::from_chars stores nothing.
    if (r2.ec == std::errc()) {
      ASSERT_EQ(Bits(ours), Bits(theirs)) << bare;
      ASSERT_EQ(r1.ptr, r2.ptr) << bare;
    }
#endif
  }
}

TEST(SimpleAtod, WholeText) {
  double d = -1;
  EXPECT_TRUE(zelk::SimpleAtod(" 1.5\n", &d));
  EXPECT_EQ(d, 1.5);
  EXPECT_TRUE(zelk::SimpleAtod("+1.5", &d));
  EXPECT_EQ(d, 1.5);
  EXPECT_TRUE(zelk::SimpleAtod("0x10", &d));
  EXPECT_EQ(d, 16.0);
  EXPECT_TRUE(zelk::SimpleAtod("1e999", &d));
  // Out-of-range text succeeds here, with infinity where from_chars would leave the largest finite
  // value.
  EXPECT_EQ(d, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(zelk::SimpleAtod("-1e999", &d));
  EXPECT_EQ(d, -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(zelk::SimpleAtod("1e-999", &d));
  EXPECT_EQ(Bits(d), Bits(0.0));
  EXPECT_TRUE(zelk::SimpleAtod("-1e-999", &d));
  EXPECT_EQ(Bits(d), Bits(-0.0));
  EXPECT_TRUE(zelk::SimpleAtod("-inf", &d));
  EXPECT_EQ(d, -std::numeric_limits<double>::infinity());
  for (const char* bad : {"+-1.5", "1.5x", "", "  ", "++1", "1 2", "1e"}) {
    // The 7 makes it visible that a failed call really writes 0. "1e" is among these texts because
    // its number ends after the 1, and the remaining 'e' is neither part of it nor whitespace.
    d = 7;
    EXPECT_FALSE(zelk::SimpleAtod(bad, &d)) << bad;
    EXPECT_EQ(d, 0.0) << bad;
  }
  float f = 0;
  EXPECT_TRUE(zelk::SimpleAtof("\t3.4028236e38 ", &f));
  EXPECT_EQ(f, std::numeric_limits<float>::infinity());
  EXPECT_TRUE(zelk::SimpleAtof("0.1", &f));
  EXPECT_EQ(f, 0.1f);
}

}  // namespace

// The inline path for short decimals must give exactly what the full parser
// gives (value bits, error and end), or leave the text to it.
template <typename T>
void ExpectSameAsFullParser(const std::string& text, chars_format fmt) {
  // Both outputs start from the same number, so they still agree when a text is rejected and
  // neither is written. If the short path stored something before giving up, the bits would
  // differ.
  T inline_value = T{-7};
  T full_value = T{-7};
  const char* const b = text.data();
  const char* const e = b + text.size();
  const auto a = from_chars(b, e, inline_value, fmt);
  const auto f = zelk::charconv_internal::FromCharsFull(b, e, full_value, fmt);
  ASSERT_EQ(a.ptr, f.ptr) << '"' << text << '"';
  ASSERT_EQ(a.ec, f.ec) << '"' << text << '"';
  ASSERT_EQ(Bits(inline_value), Bits(full_value)) << '"' << text << '"';
}

TEST(FromCharsShortDecimal, EveryShortTextMatchesTheFullParser) {
  // Every text of up to five characters over the bytes that matter to the
  // short path, in both types and both formats it serves.
  static constexpr char kAlphabet[] = "0159.-eEx+ ";
  constexpr int kLetters = sizeof(kAlphabet) - 1;
  std::string text;
  for (int length = 0; length <= 5; ++length) {
    int total = 1;
    // There are 11 characters, so length 5 alone gives 11^5 = 161051 texts. Adding to the alphabet
    // or the length makes the test grow very quickly.
    for (int i = 0; i < length; ++i) total *= kLetters;
    text.assign(static_cast<size_t>(length), ' ');
    for (int code = 0; code < total; ++code) {
      // Reads code as a base-11 number with its lowest digit first, so each code gives a different
      // text: with length 2, code 23 gives indices 1 and 2, the text "15".
      for (int i = 0, c = code; i < length; ++i, c /= kLetters) text[i] = kAlphabet[c % kLetters];
      // The scientific format must bypass the short path: "15" is a number in the other two, but
      // has no exponent and so must be rejected here.
      for (chars_format fmt :
           {chars_format::general, chars_format::fixed, chars_format::scientific}) {
        ExpectSameAsFullParser<double>(text, fmt);
        ExpectSameAsFullParser<float>(text, fmt);
      }
    }
  }
}

TEST(FromCharsShortDecimal, RandomDecimalsMatchTheFullParser) {
  // A generator of its own keeps this sequence independent of what other tests have drawn from
  // Rng().
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const long long n = zelk_testing::SweepCount(200000, 20000000);
  for (long long i = 0; i < n; ++i) {
    // 1 to 17 digits with the point anywhere (or nowhere), sometimes signed,
    // sometimes followed by a byte that may or may not continue a number.
    const int digits = static_cast<int>(rng() % 17) + 1;
    // Both 0 and digits mean no point at all: the loop skips the first and never reaches the
    // second. The digit counts go past the short path's limits of 15 for double and 7 for float,
    // so texts fall on either side of them.
    const int point = static_cast<int>(rng() % (digits + 1));
    std::string text = rng() % 4 == 0 ? "-" : "";
    for (int d = 0; d < digits; ++d) {
      if (d == point && d != 0) text.push_back('.');
      text.push_back(static_cast<char>('0' + rng() % 10));
    }
    static constexpr char kTails[] = "\0 ,e5x.";
    // Index 0, the NUL, stands for no tail. A space or comma ends the number, '5' simply adds a
    // digit, and 'e', 'x' and '.' make the short path hand the text to the full parser.
    const size_t tail = rng() % (sizeof(kTails) - 1);
    if (tail != 0) text.push_back(kTails[tail]);
    ExpectSameAsFullParser<double>(text, chars_format::general);
    ExpectSameAsFullParser<float>(text, chars_format::general);
  }
}
