// Text conversion of flag values, built-in types and the extension point.

#include "zelk/flags/marshalling.h"

#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/strings/ascii.h"
#include "zelk/strings/str_format.h"
#include "zelk/time/civil_time.h"
#include "zelk/time/time_zone.h"

namespace {

// Drops the error text, for tests that care just about success and the value. T is deduced from
// the pointer and picks the overload.
template <typename T>
bool Parse(const char* text, T* v) {
  std::string err;
  return zelk::ParseFlag(text, v, &err);
}

TEST(Marshalling, Bool) {
  bool v = false;
  for (const char* t : {"1", "t", "TRUE", " Yes ", "y"}) {
    // Preset to the opposite value, so a parser that returns true without writing is caught.
    v = false;
    EXPECT_TRUE(Parse(t, &v)) << t;
    EXPECT_TRUE(v) << t;
  }
  for (const char* t : {"0", "F", "false", "n", "\tNO\n"}) {
    v = true;
    EXPECT_TRUE(Parse(t, &v)) << t;
    EXPECT_FALSE(v) << t;
  }
  for (const char* t : {"2", "", "yess", "on"}) EXPECT_FALSE(Parse(t, &v)) << t;
  EXPECT_EQ("true", zelk::UnparseFlag(true));
  EXPECT_EQ("false", zelk::UnparseFlag(false));
}

template <typename T>
class IntegerFlags : public testing::Test {};
using IntegerTypes = testing::Types<short, unsigned short, int, unsigned int, long, unsigned long,
                                    long long, unsigned long long, zelk::int128, zelk::uint128>;
// Runs the typed test below once for each listed type, so its shared values, such as 31 and 12,
// must fit the narrowest of them.
TYPED_TEST_SUITE(IntegerFlags, IntegerTypes);

TYPED_TEST(IntegerFlags, DecimalHexAndFailures) {
  TypeParam v{};
  EXPECT_TRUE(Parse("0x1F", &v));
  EXPECT_EQ(TypeParam(31), v);
  EXPECT_TRUE(Parse(" 0X1f ", &v));
  EXPECT_EQ(TypeParam(31), v);
  EXPECT_TRUE(Parse("+12", &v));
  EXPECT_EQ(TypeParam(12), v);
  EXPECT_EQ("12", zelk::UnparseFlag(v));
  // "12a" fails because without 0x the text is decimal, "0x" because no digit follows the prefix,
  // and "1 2" because trimming does not reach inner spaces.
  for (const char* t : {"", "  ", "x", "12a", "0x", "1 2"}) {
    EXPECT_FALSE(Parse(t, &v)) << t;
  }
  // An ordinary if: both branches compile for every type, but the one for negative numbers runs
  // for signed types alone.
  if (std::numeric_limits<TypeParam>::is_signed) {
    EXPECT_TRUE(Parse("-0x10", &v));
    EXPECT_EQ(TypeParam(-16), v);
    EXPECT_EQ("-16", zelk::UnparseFlag(v));
  } else {
    EXPECT_FALSE(Parse("-1", &v));
  }
}

TEST(Marshalling, WidthsAndRanges) {
  short s;
  unsigned short us;
  // 70000 fits an int but exceeds both 32767 and 65535, so the range check after the wide read has
  // to refuse it.
  EXPECT_FALSE(Parse("70000", &s));
  EXPECT_FALSE(Parse("70000", &us));
  EXPECT_TRUE(Parse("-32768", &s));
  EXPECT_FALSE(Parse("-32769", &s));
  EXPECT_TRUE(Parse("65535", &us));
  int i;
  EXPECT_FALSE(Parse("2147483648", &i));
  long l;
  // 2147483648 is 2^31, one more than a 32-bit long can hold. The parse must therefore succeed
  // where long has 8 bytes and fail where it has 4.
  EXPECT_EQ(sizeof(long) == 8, Parse("2147483648", &l));  // long at its own width
  long long ll;
  // The magnitude 2^63 has no positive long long counterpart, so reading the digits as a positive
  // number and then negating it would overflow.
  EXPECT_TRUE(Parse("-9223372036854775808", &ll));
  EXPECT_EQ(std::numeric_limits<long long>::min(), ll);
  zelk::uint128 u;
  // 32 hexadecimal digits f are 2^128 - 1, the largest uint128.
  EXPECT_TRUE(Parse("0xffffffffffffffffffffffffffffffff", &u));
  EXPECT_EQ("340282366920938463463374607431768211455", zelk::UnparseFlag(u));
  zelk::int128 i128;
  // This is -2^127, the lowest int128; the largest value, checked below, is one smaller in
  // magnitude.
  EXPECT_TRUE(Parse("-0x80000000000000000000000000000000", &i128));
  EXPECT_EQ("-170141183460469231731687303715884105728", zelk::UnparseFlag(i128));
  EXPECT_EQ("170141183460469231731687303715884105727",
            zelk::UnparseFlag(std::numeric_limits<zelk::int128>::max()));
}

TEST(Marshalling, FloatingPoint) {
  double d;
  EXPECT_TRUE(Parse("0.1", &d));
  EXPECT_EQ("0.1", zelk::UnparseFlag(d));
  // 15 digits for the double and 6 for the float do not read back exactly, so both fall back to
  // the longer form of 17 and 9 digits.
  EXPECT_EQ("0.33333333333333331", zelk::UnparseFlag(1.0 / 3));
  EXPECT_EQ("0.333333343", zelk::UnparseFlag(1.0f / 3));
  EXPECT_EQ("1.5", zelk::UnparseFlag(1.5f));
  EXPECT_EQ("inf", zelk::UnparseFlag(std::numeric_limits<double>::infinity()));
  EXPECT_EQ("nan", zelk::UnparseFlag(std::nan("")));
  EXPECT_FALSE(Parse("1.5x", &d));
  float f;
  EXPECT_TRUE(Parse(" 2.5e3 ", &f));
  EXPECT_EQ(2500.0f, f);
  // Every unparsed double reads back exactly.
  for (double x : {1e-310, 5e-324, 1.7976931348623157e308, 0.1 + 0.2, 123456.789}) {
    // The values include two subnormals, the largest double and 0.1 + 0.2, which 15 digits would
    // turn into 0.3 and which therefore needs 17.
    double back;
    ASSERT_TRUE(Parse(zelk::UnparseFlag(x).c_str(), &back));
    EXPECT_EQ(x, back);
  }
}

TEST(Marshalling, StringsAndVectors) {
  std::string s;
  EXPECT_TRUE(Parse("  any text ", &s));
  EXPECT_EQ("  any text ", s);
  std::vector<std::string> v;
  EXPECT_TRUE(Parse("a,,b", &v));
  EXPECT_EQ((std::vector<std::string>{"a", "", "b"}), v);
  EXPECT_TRUE(Parse("", &v));
  EXPECT_TRUE(v.empty());
  // Three empty elements need two separators, and this text splits into three empty pieces again.
  EXPECT_EQ(",,", zelk::UnparseFlag(std::vector<std::string>{"", "", ""}));
  EXPECT_EQ("x,y", zelk::UnparseFlag(std::vector<std::string>{"x", "y"}));
}

TEST(Marshalling, Severity) {
  zelk::LogSeverity sev;
  std::string err;
  for (const char* t : {"kWarning", "WARNING", " warning "}) {
    EXPECT_TRUE(zelk::ParseFlag(t, &sev, &err)) << t;
    EXPECT_EQ(zelk::LogSeverity::kWarning, sev);
  }
  EXPECT_TRUE(zelk::ParseFlag("dfatal", &sev, &err));
  EXPECT_EQ(zelk::LogSeverity::kError, sev);
  EXPECT_TRUE(zelk::ParseFlag("kLogDebugFatal", &sev, &err));
  EXPECT_EQ(zelk::LogSeverity::kError, sev);
  // No severity has the number 7, so it is stored as given and printed as a number.
  EXPECT_TRUE(zelk::ParseFlag("7", &sev, &err));
  EXPECT_EQ("7", zelk::UnparseFlag(sev));
  EXPECT_EQ("FATAL", zelk::UnparseFlag(zelk::LogSeverity::kFatal));
  // Blank text is trimmed to nothing and gets its own message, different from the one for an
  // unknown word.
  EXPECT_FALSE(zelk::ParseFlag("  ", &sev, &err));
  EXPECT_EQ("no value provided", err);
  EXPECT_FALSE(zelk::ParseFlag("loud", &sev, &err));
  EXPECT_EQ("only integers, zelk::LogSeverity enumerators, and DFATAL are accepted", err);
}

TEST(Marshalling, SeverityRoundTrip) {
  std::string err;
  for (zelk::LogSeverity s : zelk::LogSeverities()) {
    const std::string text = zelk::UnparseFlag(s);
    EXPECT_EQ(text, zelk::LogSeverityName(s));
    zelk::LogSeverity back;
    EXPECT_TRUE(zelk::ParseFlag(text, &back, &err)) << text;
    EXPECT_EQ(s, back);
    // Lower case must work too, because names are compared without regard to case.
    EXPECT_TRUE(zelk::ParseFlag(zelk::AsciiStrToLower(text), &back, &err)) << text;
    EXPECT_EQ(s, back);
  }
  zelk::LogSeverity sev;
  EXPECT_TRUE(zelk::ParseFlag("-1", &sev, &err));
  EXPECT_EQ("-1", zelk::UnparseFlag(sev));
}

}  // namespace

// A user type joins through functions found by argument-dependent lookup.
namespace app {
struct Point {
  int x = 0, y = 0;
};
// Splits at the first comma and hands both halves to the int parser, so "3,0x10" gives 3 and 16. A
// second comma ends up in the y part and makes it fail. The y part is not read when x fails.
bool ZelkParseFlag(std::string_view text, Point* p, std::string* error) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    *error = "expected x,y";
    return false;
  }
  return zelk::ParseFlag(text.substr(0, comma), &p->x, error) &&
         zelk::ParseFlag(text.substr(comma + 1), &p->y, error);
}
// The inverse of the parser, in decimal: a point read from "3,0x10" prints as "3,16".
std::string ZelkUnparseFlag(const Point& p) {
  return zelk::UnparseFlag(p.x) + "," + zelk::UnparseFlag(p.y);
}
}  // namespace app

namespace {

TEST(Marshalling, UserTypesAndTimeTypes) {
  app::Point p;
  std::string err;
  EXPECT_TRUE(zelk::ParseFlag("3,0x10", &p, &err));
  EXPECT_EQ(16, p.y);
  EXPECT_EQ("3,16", zelk::UnparseFlag(p));
  EXPECT_FALSE(zelk::ParseFlag("3", &p, &err));
  // The message set by the user type's own parser reaches the caller unchanged.
  EXPECT_EQ("expected x,y", err);

  zelk::Time t;
  EXPECT_TRUE(zelk::ParseFlag("2013-06-28T19:08:09-07:00", &t, &err));
  // The offset is applied and the result printed in UTC: 19:08:09 plus 7 hours is 02:08:09 on the
  // next day.
  EXPECT_EQ("2013-06-29T02:08:09+00:00", zelk::UnparseFlag(t));
  zelk::CivilDay day;
  // The text carries an hour, but the target is a day, so the hour is dropped.
  EXPECT_TRUE(zelk::ParseFlag("2015-01-02T03", &day, &err));
  EXPECT_EQ("2015-01-02", zelk::UnparseFlag(day));
}

}  // namespace

namespace {

// Integers against strtoll/strtoull (decimal and 0x-prefixed hexadecimal),
// doubles against a %.17g round trip, over random values and texts.
TEST(Marshalling, AgreesWithTheCLibrary) {
  // A fixed seed gives the same sequence of texts on every run, so a failure can be repeated.
  std::mt19937_64 rng(20261225);
  const char kChars[] = "0123456789abcdefxX+- ";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    if (i % 2 == 0) {
      // The random shift spreads the values over all lengths up to 64 bits, including ones too
      // large for long long, where both sides must refuse.
      const uint64_t v = rng() >> (rng() % 64);
      // The even values of i cycle through four forms: i % 8 of 0 gives a negative decimal, 2 a
      // plain decimal, 4 a negative hexadecimal and 6 a plain hexadecimal.
      text = (i % 4 == 0 ? "-" : "") + std::string(i % 8 < 4 ? "" : "0x") +
             (i % 8 < 4 ? std::to_string(v) : zelk::StrFormat("%x", v));
    } else {
      const int len = static_cast<int>(rng() % 8);
      // The array size counts the terminating NUL, so one is subtracted to keep it out of the
      // texts.
      for (int k = 0; k < len; ++k) text += kChars[rng() % (sizeof kChars - 1)];
    }
    // The C library's reading, restricted to what flags accept: an optional
    // sign, then decimal digits or 0x and hex digits, nothing else.
    const std::string stripped = std::string(zelk::StripAsciiWhitespace(text));
    const std::size_t digits_at =
        (!stripped.empty() && (stripped[0] == '-' || stripped[0] == '+')) ? 1 : 0;
    const bool hex = stripped.size() > digits_at + 1 && stripped[digits_at] == '0' &&
                     (stripped[digits_at + 1] == 'x' || stripped[digits_at + 1] == 'X');
    // The base is passed explicitly, because base 0 would make the C functions read "010" as
    // octal.
    const int base = hex ? 16 : 10;
    const char* const begin = stripped.c_str();
    const char* const finish = begin + stripped.size();
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // look like a failure.
    errno = 0;
    char* end = nullptr;
    const long long want = std::strtoll(begin, &end, base);
    // The whole text must be consumed. For an empty text end equals finish as well, so the
    // comparison with begin is what rejects it.
    const bool c_ok = end == finish && end != begin && errno != ERANGE;
    long long got = 0;
    std::string err;
    const bool ok = zelk::ParseFlag(text, &got, &err);
    ASSERT_EQ(c_ok, ok) << "'" << text << "'";
    if (ok) {
      ASSERT_EQ(want, got) << "'" << text << "'";
    }
    // strtoull accepts a minus sign and wraps the value, while unsigned flags refuse it, so
    // negative texts are left out of this comparison.
    if (stripped.empty() || stripped[0] != '-') {
      errno = 0;
      const unsigned long long uwant = std::strtoull(begin, &end, base);
      const bool uc_ok = end == finish && end != begin && errno != ERANGE;
      unsigned long long ugot = 0;
      const bool uok = zelk::ParseFlag(text, &ugot, &err);
      ASSERT_EQ(uc_ok, uok) << "'" << text << "'";
      if (uok) {
        ASSERT_EQ(uwant, ugot) << "'" << text << "'";
      }
    }
  }
  for (int i = 0; i < 100000; ++i) {
    // Random bit patterns reach the whole exponent range, subnormals included, which random
    // decimal values would hardly do.
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // NaN is unequal to itself, so the comparisons below could not hold for it.
    if (std::isnan(d)) continue;
    const std::string text = zelk::UnparseFlag(d);
    double back = 0;
    std::string err;
    ASSERT_TRUE(zelk::ParseFlag(text, &back, &err)) << text;
    ASSERT_EQ(d, back) << text;
    // Checks the formatter separately: its 17 digits, read by the C library instead of SimpleAtod,
    // must give the same double.
    EXPECT_EQ(d, std::strtod(zelk::StrFormat("%.17g", d).c_str(), nullptr));
  }
}

}  // namespace
