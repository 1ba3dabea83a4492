// Floating-point conversions: hand-picked cases, then the C library's
// snprintf as an oracle over random values, flags, widths and precisions.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/strings/str_format.h"
#include "zelk/strings/internal/str_format/test_support.h"

namespace {

using zelk_testing::Untyped;

// Literals are stored in binary, so their exact value decides the rounding. "%.1f" of 0.25 is a
// true tie and goes to the even 0.2, while 0.35 is stored slightly below its decimal form and
// gives 0.3. The hex rows round the same way: 1.5 is 0x1.8p+0, a tie that goes up to 0x2p+0, and
// 2.5 is 0x1.4p+1, which drops to 0x1p+1.
TEST(FloatConversion, EdgeCases) {
  const double kMinSubnormal = std::numeric_limits<double>::denorm_min();
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {zelk::StrFormat("%f", 0.1), "0.100000"},
      {zelk::StrFormat("%.20f", 0.1), "0.10000000000000000555"},
      {zelk::StrFormat("%.0f", 0.5), "0"},
      {zelk::StrFormat("%.0f", 1.5), "2"},
      {zelk::StrFormat("%.0f", 2.5), "2"},
      {zelk::StrFormat("%.1f", 0.25), "0.2"},
      {zelk::StrFormat("%.1f", 0.35), "0.3"},
      {zelk::StrFormat("%.2f", 9.995), "9.99"},
      {zelk::StrFormat("%.1f", 9.96), "10.0"},
      {zelk::StrFormat("%#.0f", 3.0), "3."},
      {zelk::StrFormat("%f", kMinSubnormal), "0.000000"},
      {zelk::StrFormat("%e", 0.0), "0.000000e+00"},
      {zelk::StrFormat("%.0e", 12345.0), "1e+04"},
      {zelk::StrFormat("%#.0e", 12345.0), "1.e+04"},
      {zelk::StrFormat("%e", 1e100), "1.000000e+100"},
      {zelk::StrFormat("%E", 9.9999999e-100), "1.000000E-99"},
      {zelk::StrFormat("%.2e", 9.995e300), "9.99e+300"},
      {zelk::StrFormat("%e", 1e30), "1.000000e+30"},
      {zelk::StrFormat("%g", 100000.0), "100000"},
      {zelk::StrFormat("%g", 1000000.0), "1e+06"},
      {zelk::StrFormat("%g", 0.0001), "0.0001"},
      {zelk::StrFormat("%g", 0.00001), "1e-05"},
      {zelk::StrFormat("%#g", 1.0), "1.00000"},
      {zelk::StrFormat("%.0g", 123.0), "1e+02"},
      {zelk::StrFormat("%g", 999999.5), "1e+06"},
      {zelk::StrFormat("%g", 0.0), "0"},
      {zelk::StrFormat("%#g", 0.0), "0.00000"},
      {zelk::StrFormat("%G", 1e-10), "1E-10"},
      {zelk::StrFormat("%v", 0.1), "0.1"},
      {zelk::StrFormat("%a", 1.0), "0x1p+0"},
      {zelk::StrFormat("%a", 0.5), "0x1p-1"},
      {zelk::StrFormat("%a", 0.0), "0x0p+0"},
      {zelk::StrFormat("%.0a", 1.5), "0x2p+0"},
      {zelk::StrFormat("%.0a", 2.5), "0x1p+1"},
      {zelk::StrFormat("%A", 255.0), "0X1.FEP+7"},
      {zelk::StrFormat("%a", kMinSubnormal), "0x0.0000000000001p-1022"},
      {zelk::StrFormat("%.20a", 1.0), "0x1.00000000000000000000p+0"},
      {zelk::StrFormat("%#a", 1.0), "0x1.p+0"},
      {zelk::StrFormat("%f", -0.0), "-0.000000"},
      {zelk::StrFormat("%+f", 1.0), "+1.000000"},
      {zelk::StrFormat("% f", 1.0), " 1.000000"},
      {zelk::StrFormat("%08.2f", -1.5), "-0001.50"},
      {zelk::StrFormat("%-8.2f|", 1.5), "1.50    |"},
      {zelk::StrFormat("%010a", 1.0), "0x00001p+0"},
      {zelk::StrFormat("%+010.1e", 1.0), "+001.0e+00"},
      {zelk::StrFormat("%5f", HUGE_VAL), "  inf"},
      {zelk::StrFormat("%05f", std::nan("")), "  nan"},
      {zelk::StrFormat("%-5f|", std::nan("")), "nan  |"},
      {zelk::StrFormat("%F", -HUGE_VAL), "-INF"},
      {zelk::StrFormat("%+e", HUGE_VAL), "+inf"},
      {zelk::StrFormat("%E", -std::nan("")), "-NAN"},
      {zelk::StrFormat("%f", 1.5f), "1.500000"},
      {zelk::StrFormat("%.3f", 1e15), "1000000000000000.000"},
      {zelk::StrFormat("%.0f", 18446744073709551616.0), "18446744073709551616"},
      {zelk::StrFormat("%.0f", 1e38), "99999999999999997748809823456034029568"},
      {zelk::StrFormat("%.17g", 0.1), "0.10000000000000001"},
      {zelk::StrFormat("%.3f", 1e-300), "0.000"},
      {zelk::StrFormat("%.0f", 0.5000000000000001), "1"},
      {zelk::StrFormat("%.300f", 1e-300).substr(0, 6), "0.0000"},
      {Untyped("%d", 1.0), "<fail>"},
      {Untyped("%s", 1.0), "<fail>"},
      {Untyped("%c", 1.0), "<fail>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);

  // 1e300 has all 301 integral digits exact.
  char expected[400];
  // The text needs 301 digits, a point, six decimals and the terminator, 309 bytes in all, so the
  // 400-byte buffer does not truncate it.
  std::snprintf(expected, sizeof(expected), "%f", 1e300);
  EXPECT_EQ(zelk::StrFormat("%f", 1e300), expected);
  EXPECT_EQ(zelk::StrFormat("%f", 1e300).size(), 301u + 7u);
}

TEST(FloatConversion, ExtremePrecisions) {
  // Exact expansions longer than any fast path, and precisions far beyond
  // the digits of the value.
  const double values[] = {std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                           1.0 / 3, 1e-5};
  for (double v : values) {
    // denorm_min is 2^-1074, whose last nonzero decimal is the 1074th. "%.1074f" therefore prints
    // it in full, 1073 decimals or fewer must round, and 1100 and 3000 must add only zeros.
    for (int precision : {0, 17, 400, 767, 1074, 1100, 3000}) {
      for (char conv : {'f', 'e', 'g'}) {
        char format[16];
        // The doubled percent sign writes one literal '%', so 17 and 'e' give "%.17e". The longest
        // result, "%.3000f", fits the 16 bytes.
        std::snprintf(format, sizeof(format), "%%.%d%c", precision, conv);
        // The longest output here is the largest double under "%.3000f": 309 digits, a point and
        // 3000 decimals.
        std::vector<char> want(5000);
        std::snprintf(want.data(), want.size(), format, v);
        ASSERT_EQ(Untyped(format, v), want.data()) << format << " " << v;
      }
    }
  }
}

TEST(FloatConversion, EveryLargeBinaryExponent) {
  // The integers above 2^128: the smallest, the largest and a middling
  // mantissa at every exponent, through each table entry and shift.
  std::vector<char> want(400);
  for (int exp = 128; exp < 1024; ++exp) {
    // 2.0 - 0x1p-52 is the largest double below 2, so its mantissa bits are all ones; at exponent
    // 1023 it becomes the largest finite double. ldexp only moves the exponent here, so each
    // mantissa arrives unchanged.
    for (double m : {1.0, 2.0 - 0x1p-52, 1.3}) {
      const double v = std::ldexp(m, exp);
      // "%f" prints every integral digit, while the other two must cut the same integer short and
      // round it, to 4 and 20 significant digits.
      for (const char* format : {"%f", "%.3e", "%.20g"}) {
        std::snprintf(want.data(), want.size(), format, v);
        ASSERT_EQ(Untyped(format, v), want.data()) << format << " 2^" << exp;
      }
    }
  }
}

// One random case: a format with flags, '*' width and precision (so the
// binder's negative-width rule is covered too), and its value.
struct FloatCase {
  std::string format;
  int width;
  int precision;
};

// One draw supplies five independent bits, so all 32 flag sets can occur, including pairs where
// one flag overrides the other. For example, low bits 10001 give "-0", where '-' must win over
// '0'.
std::string Flags(std::mt19937_64& rng) {
  std::string f;
  const unsigned bits = static_cast<unsigned>(rng());
  if (bits & 1) f += '-';
  if (bits & 2) f += '+';
  if (bits & 4) f += ' ';
  if (bits & 8) f += '#';
  if (bits & 16) f += '0';
  return f;
}

double RandomDouble(std::mt19937_64& rng) {
  switch (rng() % 4) {
    case 0: {  // any bit pattern
      // Raw bits also reach infinities, NaNs of either sign and subnormals, which arithmetic on
      // ordinary numbers would rarely produce. memcpy reinterprets them without breaking the
      // aliasing rules.
      const uint64_t bits = rng();
      double d;
      std::memcpy(&d, &bits, sizeof(d));
      return d;
    }
    case 1:  // moderate magnitudes, where the fast paths run
      // The shift leaves 53 bits, which a double holds exactly. The exponent runs from -160 to 79,
      // so results stay below 2^132.
      return std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 240) - 160);
    case 2: {  // short decimals and halfway cases
      // Base 12 with a divisor of 100 gives 12.5 / 100 = 0.125, which is exact in binary and so a
      // real tie for "%.2f". Most other quotients land just beside a tie.
      const double base = static_cast<double>(rng() % 100000);
      return (base + 0.5) / std::pow(10.0, static_cast<double>(rng() % 8));
    }
    default:  // small integers
      // The cast to a signed type comes before the subtraction, since an unsigned result below
      // 1000000 would wrap to a huge value.
      return static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000);
  }
}

// Each round draws a value and a format, prints both ways and compares the text, so NaNs and
// signed zeros need no special case. The seed fixes the whole sequence of draws, so adding or
// moving an rng call changes every later case.
template <typename Float>
void CompareWithSnprintf(long long cases, const char* convs, uint64_t seed) {
  std::mt19937_64 rng(seed);
  // Where long double is no larger than double this is false, and the test then uses the double
  // generator and leaves out the 'L'.
  const bool is_long = sizeof(Float) > sizeof(double);
  // The largest 80-bit value has 4933 integral digits; with a point and at most 1099 decimals it
  // still fits.
  std::vector<char> want(8192);
  int failures = 0;
  const size_t n_convs = std::strlen(convs);
  for (long long i = 0; i < cases; ++i) {
    Float v;
    if (is_long) {
      // Random 64-bit mantissas over the whole exponent range.
      const uint64_t mantissa = rng() | (uint64_t{1} << 63);
      // The wide range is -16400 to 16299: its low end reaches the 80-bit type's subnormals, and
      // its high end stays below overflow. The other two thirds of the draws stay within -200 to
      // 199.
      const int exp = rng() % 3 == 0 ? static_cast<int>(rng() % 32700) - 16400
                                     : static_cast<int>(rng() % 400) - 200;
      v = std::ldexp(static_cast<Float>(mantissa), exp - 63);
      if (rng() % 2) v = -v;
      // This replaces the value now and then, and is how infinities, NaNs and zeros get into the
      // long double run.
      if (rng() % 16 == 0) v = static_cast<Float>(RandomDouble(rng));
    } else {
      v = static_cast<Float>(RandomDouble(rng));
    }
    const char conv = convs[rng() % n_convs];
    const std::string flags = Flags(rng);
    std::string format = "%" + flags;
    // A negative width passed through '*' means left alignment, so -12 asks for 12 columns padded
    // on the right.
    const int width = static_cast<int>(rng() % 61) - 30;
    int precision = static_cast<int>(rng() % 61);
    if (rng() % 400 == 0 && (conv == 'f' || conv == 'e')) {
      precision = static_cast<int>(rng() % 1100);
    }
    const bool has_width = rng() % 4 != 0;
    const bool has_precision = rng() % 5 != 0;
    // The pieces must follow printf's order: flags, width, precision, length, conversion.
    if (has_width) format += '*';
    if (has_precision) format += ".*";
    if (is_long) format += 'L';
    format += conv;

    std::string got;
    int n;
    // The arguments must match the stars one for one. A missing or extra int would make snprintf
    // read the value from the wrong place, so each combination has its own call.
    if (has_width && has_precision) {
      got = Untyped(format, width, precision, v);
      n = std::snprintf(want.data(), want.size(), format.c_str(), width, precision, v);
    } else if (has_width) {
      got = Untyped(format, width, v);
      n = std::snprintf(want.data(), want.size(), format.c_str(), width, v);
    } else if (has_precision) {
      got = Untyped(format, precision, v);
      n = std::snprintf(want.data(), want.size(), format.c_str(), precision, v);
    } else {
      got = Untyped(format, v);
      n = std::snprintf(want.data(), want.size(), format.c_str(), v);
    }
    // A negative n is an snprintf error, and n at or above the buffer size means truncated text;
    // neither can serve as the expected result.
    ASSERT_GE(n, 0);
    ASSERT_LT(static_cast<size_t>(n), want.size());
    // The letter's case follows the conversion, and neither "inf" nor "nan" contains an 'e', so a
    // match means exponent form. The result matters only for g and G.
    const bool glibc_exponent_form = std::strchr(want.data(), conv == 'g' ? 'e' : 'E') != nullptr;
    if (got != want.data() && (conv == 'g' || conv == 'G') &&
        flags.find('#') != std::string::npos && glibc_exponent_form) {
      // glibc drops the '#' zeros when rounding carries %#g into exponent
      // form ("%#.2g" of 99.7 gives "1.e+02"); C asks for the e style with
      // precision P - 1 there, which "%#e" prints.
      const int p = !has_precision ? 6 : precision == 0 ? 1 : precision;
      const std::string e_format = "%" + flags + (has_width ? "*" : "") + ".*" +
                                   (is_long ? "L" : "") + (conv == 'g' ? 'e' : 'E');
      if (has_width) {
        std::snprintf(want.data(), want.size(), e_format.c_str(), width, p - 1, v);
      } else {
        std::snprintf(want.data(), want.size(), e_format.c_str(), p - 1, v);
      }
    }
    // want may have been replaced above, so the texts are compared again; a result that differs
    // from both forms still fails.
    if (got != want.data()) {
      ADD_FAILURE() << format << " width=" << width << " precision=" << precision
                    << " value=" << zelk::StrFormat("%a", static_cast<double>(v))
                    << "\n  got:  " << got << "\n  want: " << want.data();
      // ADD_FAILURE does not stop the test, so the loop itself gives up at the eleventh mismatch.
      if (++failures > 10) return;
    }
  }
}

TEST(FloatConversion, DoubleMatchesSnprintf) {
  CompareWithSnprintf<double>(zelk_testing::SweepCount(150000, 10000000), "fFeEgGaA",
                              zelk_testing::TestSeed());
}

TEST(FloatConversion, FloatMatchesSnprintf) {
  // A float argument is widened to double, as printf's varargs do.
  std::mt19937_64 rng(zelk_testing::TestSeed() + 1);
  for (long long i = 0; i < zelk_testing::SweepCount(20000, 1000000); ++i) {
    // Every float pattern can occur. Widening makes float subnormals normal doubles, so the
    // smallest one, 2^-149, must print as 0x1p-149 under "%a".
    const uint32_t bits = static_cast<uint32_t>(rng());
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    char want[128];
    std::snprintf(want, sizeof(want), "%.9g|%a|%.3e", f, f, f);
    ASSERT_EQ(zelk::StrFormat("%.9g|%a|%.3e", f, f, f), want);
  }
}

TEST(FloatConversion, LongDoubleMatchesSnprintf) {
  // On 32-bit ARM long double is double; on x86_64 it is the 80-bit type
  // with a 64-bit mantissa, converted exactly too.
  CompareWithSnprintf<long double>(zelk_testing::SweepCount(10000, 2000000), "fFeEgG",
                                   zelk_testing::TestSeed() + 2);
}

TEST(FloatConversion, LongDoubleExtremes) {
  const long double values[] = {
      std::numeric_limits<long double>::max(),
      std::numeric_limits<long double>::min(),
      std::numeric_limits<long double>::denorm_min(),
      1.0L / 3,
  };
  // "%.20000Lf" of the largest 80-bit value takes 4933 digits, a point and 20000 decimals, 24934
  // characters before the terminator.
  std::vector<char> want(30000);
  for (long double v : values) {
    for (const char* format : {"%Lf", "%.40Le", "%.3000Le", "%.60Lg", "%.20000Lf"}) {
      const int n = std::snprintf(want.data(), want.size(), format, v);
      ASSERT_LT(static_cast<size_t>(n), want.size());
      const std::string got = Untyped(format, v);
      // Thousands of digits: report only where they part.
      const size_t differ = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
      ASSERT_EQ(got, std::string(want.data())) << format << " first difference at " << differ;
    }
  }
  // These expect a leading digit of 1, so they compare with literals instead of snprintf.
  EXPECT_EQ(zelk::StrFormat("%La", 1.0L), "0x1p+0");
  EXPECT_EQ(zelk::StrFormat("%.1La", 1.0L), "0x1.0p+0");
}

}  // namespace
