/*
 * Tests the text form of durations in both directions. Fixed tables pin exact strings, accepted
 * and rejected input, and the flag and stream entry points; sweeps over boundary and random values
 * then check what a table cannot. One sweep formats and reparses each value, which would miss an
 * error that both directions share, so a second compares the formatter with ExpectedFormat, an
 * integer-only reimplementation. The last test covers durations passed straight to the
 * string-building helpers.
 */
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/strings/str_cat.h"
#include "zelk/strings/substitute.h"
#include "zelk/time/duration.h"
#include "zelk/time/internal/test_oracle.h"

namespace {

using zelk::Duration;
using zelk::FormatDuration;
using zelk::InfiniteDuration;
using zelk::ParseDuration;
using zelk::ZeroDuration;
using zelk_time_testing::D;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(FormatDuration, Table) {
  struct Case {
    Duration d;
    const char* text;
  };
  // The second argument of D counts quarter-nanosecond ticks upward from the seconds, also below
  // zero: D(-1, 3999999999) is -1 s plus 0.99999999975 s, hence "-0.25ns". Seconds(kMin) needs its
  // own row because its magnitude does not fit the finite range, so the formatter cannot negate it
  // like other negative values.
  const Case cases[] = {
      {ZeroDuration(), "0"},
      {InfiniteDuration(), "inf"},
      {-InfiniteDuration(), "-inf"},
      {zelk::Seconds(kMin), "-2562047788015215h30m8s"},
      {zelk::Seconds(kMax), "2562047788015215h30m7s"},
      {D(kMax, 3999999999), "2562047788015215h30m7.99999999975s"},
      {D(kMin, 1), "-2562047788015215h30m7.99999999975s"},
      {zelk::Hours(1), "1h"},
      {zelk::Hours(1) + zelk::Milliseconds(500), "1h0.5s"},
      {zelk::Seconds(90), "1m30s"},
      {zelk::Minutes(-2), "-2m"},
      {zelk::Hours(25) + zelk::Minutes(1) + zelk::Seconds(1), "25h1m1s"},
      {zelk::Nanoseconds(1) + D(0, 2), "1.5ns"},
      {D(0, 1), "0.25ns"},
      {D(-1, 3999999999), "-0.25ns"},
      {D(0, 3), "0.75ns"},
      {zelk::Nanoseconds(999), "999ns"},
      {zelk::Nanoseconds(1000), "1us"},
      {zelk::Nanoseconds(1500), "1.5us"},
      {zelk::Nanoseconds(1000) + D(0, 1), "1.00025us"},
      {zelk::Nanoseconds(1500000), "1.5ms"},
      {zelk::Milliseconds(999) + D(0, 3999999), "999.99999975ms"},
      {zelk::Milliseconds(-20), "-20ms"},
      {zelk::Seconds(1) + D(0, 1), "1.00000000025s"},
      {zelk::Seconds(59) + D(0, 3999999999), "59.99999999975s"},
      {zelk::Seconds(-1) - zelk::Nanoseconds(1), "-1.000000001s"},
  };
  // Stream output and both unparse hooks must yield the same text as FormatDuration, so each row
  // runs through all four.
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDuration(c.d), c.text);
    std::ostringstream os;
    os << c.d;
    EXPECT_EQ(os.str(), c.text);
    EXPECT_EQ(zelk::ZelkUnparseFlag(c.d), c.text);
    EXPECT_EQ(zelk::UnparseFlag(c.d), c.text);
  }
}

TEST(ParseDuration, Accepted) {
  struct Case {
    const char* text;
    Duration d;
  };
  // A number too large for int64 is rejected, but one that fits and overflows only once multiplied
  // by its unit or summed saturates to infinity, as with 9223372036854775807h. The row for
  // Seconds(kMin) works because the sign is applied to each term before adding; summing the
  // positive terms first would saturate one second short of the end.
  const Case cases[] = {
      {"0", ZeroDuration()},
      {"-0", ZeroDuration()},
      {"+0", ZeroDuration()},
      {"0s", ZeroDuration()},
      {"0.1ns", ZeroDuration()},  // below a tick: truncates to nothing
      {"0.25ns", D(0, 1)},
      {"-0.25ns", D(-1, 3999999999)},
      {"inf", InfiniteDuration()},
      {"+inf", InfiniteDuration()},
      {"-inf", -InfiniteDuration()},
      {"1.5h", zelk::Seconds(5400)},
      {"1.5000000000000000h", zelk::Seconds(5400)},
      {"1.500000000000000000000000000h", zelk::Seconds(5400)},
      {"0.999999999999999999999h", zelk::Hours(1) - D(0, 1)},  // 18 digits used
      {"1s1h", zelk::Seconds(3601)},
      {"1m", zelk::Minutes(1)},
      {"1ms", zelk::Milliseconds(1)},
      {"1h1h", zelk::Hours(2)},
      {"2us3ns", zelk::Nanoseconds(2003)},
      {".5s", zelk::Milliseconds(500)},
      {"1.s", zelk::Seconds(1)},
      {"-1h30m", -zelk::Minutes(90)},
      {"+2.25ms", zelk::Microseconds(2250)},
      {"00000000000000000000000042s", zelk::Seconds(42)},
      {"9223372036854775807s", zelk::Seconds(kMax)},
      {"9223372036854775807h", InfiniteDuration()},
      {"-9223372036854775807h", -InfiniteDuration()},
      {"-2562047788015215h30m8s", zelk::Seconds(kMin)},
      {"9223372036854775807s1s", InfiniteDuration()},
      {"-9223372036854775807s2s", -InfiniteDuration()},
      {"0.0000000000000000001s", ZeroDuration()},
  };
  for (const Case& c : cases) {
    // Starts from a value no row expects, so a parse that returns true without storing a result
    // fails, even where zero is expected.
    Duration d = zelk::Seconds(12345);
    EXPECT_TRUE(ParseDuration(c.text, &d)) << c.text;
    EXPECT_EQ(d, c.d) << c.text << " -> " << FormatDuration(d);
  }
}

TEST(ParseDuration, RejectedLeavesTheOutputAlone) {
  // A sign or "inf" counts only at the start of the whole text, which rules out "1h-1m" and
  // "1sinf". A number needs a unit unless the text is just "0", and units are case-sensitive.
  const char* const cases[] = {"",
                               "-",
                               "+",
                               "1",
                               ".",
                               "h",
                               "1hh",
                               "1 h",
                               " 1h",
                               "1h ",
                               "--1s",
                               "+-1s",
                               "1.5",
                               "1x",
                               "1.2.3s",
                               "9223372036854775808s",
                               "99999999999999999999s",
                               "1e3s",
                               "inff",
                               "in",
                               "-inf1s",
                               "1sinf",
                               "0x10s",
                               "1h-1m",
                               "1..5s",
                               ".s",
                               "1S",
                               "1H",
                               "1 "};
  for (const char* text : cases) {
    // The output is stored only after the whole text has parsed, so "1h " must leave this value
    // intact although its first term was read successfully.
    Duration d = zelk::Seconds(12345);
    EXPECT_FALSE(ParseDuration(text, &d)) << text;
    EXPECT_EQ(d, zelk::Seconds(12345)) << text;
    // The hooks ignore their error argument; the prefilled text shows that a failure neither
    // clears nor replaces it.
    std::string error = "untouched";
    EXPECT_FALSE(zelk::ZelkParseFlag(text, &d, &error));
    EXPECT_EQ(error, "untouched");
  }
  Duration d;
  // The explicit length keeps the NUL inside the view. Built from the bare literal, the view would
  // end before it and parse as one second.
  EXPECT_FALSE(ParseDuration(std::string_view("1s\0", 3), &d));
  EXPECT_FALSE(ParseDuration("1.", &d));
  std::string error;
  EXPECT_TRUE(zelk::ParseFlag(std::string("90s"), &d, &error));
  EXPECT_EQ(d, zelk::Seconds(90));
  EXPECT_TRUE(zelk::ZelkParseFlag("1m", &d, &error));
  EXPECT_EQ(d, zelk::Minutes(1));
  EXPECT_TRUE(error.empty());
}

// Formatting keeps every tick (the shortest unit prints to 0.25 ns), so the
// text reads back to the same duration.
TEST(DurationText, FormatThenParseIsTheIdentity) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  std::vector<Duration> values = zelk_time_testing::BoundaryDurations();
  const long long n = zelk_testing::SweepCount(50000, 5000000);
  for (long long i = 0; i < n; ++i) values.push_back(zelk_time_testing::RandomDuration(rng));
  for (Duration d : values) {
    const std::string text = FormatDuration(d);
    Duration back;
    ASSERT_TRUE(ParseDuration(text, &back)) << text;
    ASSERT_EQ(back, d) << text << " -> " << FormatDuration(back);
  }
}

// The expected text computed from the exact tick count with integers only:
// the library goes through doubles for the fractional part.
std::string ExpectedFormat(Duration d) {
  using zelk_time_testing::i128;
  using zelk_time_testing::Str;
  // Infinity is handled first, since it prints as a word and has no units to split into.
  if (zelk::time_internal::IsInfiniteDuration(d)) return d < ZeroDuration() ? "-inf" : "inf";
  const i128 ticks = zelk_time_testing::Ticks(d);
  if (ticks == 0) return "0";
  // Even kMin seconds is only about 3.7e28 ticks, so the negation fits in 128 bits and the minimum
  // needs no special case here.
  const i128 mag = ticks < 0 ? -ticks : ticks;
  std::string out = ticks < 0 ? "-" : "";
  // whole units, then the fraction in units of 25 (one tick) at `digits`.
  auto append = [&out](i128 whole, i128 frac, int digits, const char* unit) {
    out += Str(whole);
    // A nonzero fraction also guarantees that the zero-stripping loop stops at a digit.
    if (frac != 0) {
      // Left padding restores the place value: one tick past 1us gives 25, padded to "00025" and
      // printed as 1.00025us. The fraction must have at most `digits` digits, or the unsigned
      // subtraction wraps.
      std::string f = Str(frac);
      f.insert(0, static_cast<size_t>(digits) - f.size(), '0');
      while (f.back() == '0') f.pop_back();
      out += "." + f;
    }
    out += unit;
  };
  const i128 kT = zelk_time_testing::kT128;
  // With four ticks to a nanosecond, 4000 ticks make a microsecond and 4000000 a millisecond.
  // Three ticks give 3 * 25 = 75, so "0.75ns".
  if (mag < 4000) {
    append(mag / 4, mag % 4 * 25, 2, "ns");
  } else if (mag < 4000000) {
    append(mag / 4000, mag % 4000 * 25, 5, "us");
  } else if (mag < kT) {
    append(mag / 4000000, mag % 4000000 * 25, 8, "ms");
  } else {
    // Hours are not reduced further, while minutes and seconds are remainders: 90061 s becomes
    // 25h1m1s. Zero parts are dropped, but seconds stay when only the fraction is nonzero, as in
    // "1h0.5s".
    const i128 sec = mag / kT;
    const i128 sub = mag % kT;
    if (sec / 3600 != 0) out += Str(sec / 3600) + "h";
    if (sec / 60 % 60 != 0) out += Str(sec / 60 % 60) + "m";
    if (sec % 60 != 0 || sub != 0) append(sec % 60, sub * 25, 11, "s");
  }
  return out;
}

TEST(FormatDuration, AgreesWithExactIntegerFormatting) {
  // The offset gives this sweep a different random sequence from the round-trip test.
  std::mt19937_64 rng(zelk_testing::TestSeed() + 3);
  std::vector<Duration> values = zelk_time_testing::BoundaryDurations();
  const long long n = zelk_testing::SweepCount(50000, 5000000);
  for (long long i = 0; i < n; ++i) values.push_back(zelk_time_testing::RandomDuration(rng));
  // Adds one tick to whole seconds on both sides of zero and past an hour, where the smallest
  // fraction sits beside larger parts: 3700 s gives 1h1m40.00000000025s, and -37 s gives
  // -36.99999999975s.
  for (int64_t s = -3700; s <= 3700; s += 37) values.push_back(zelk::Seconds(s) + D(0, 1));
  for (Duration d : values) {
    // On a mismatch, the raw seconds and ticks are printed too, because the text itself is in
    // doubt.
    ASSERT_EQ(FormatDuration(d), ExpectedFormat(d))
        << zelk::time_internal::GetRepHi(d) << " " << zelk::time_internal::GetRepLo(d);
  }
}

}  // namespace

TEST(FormatDuration, ConcatenatesAsText) {
  EXPECT_EQ(zelk::StrCat("after ", zelk::Milliseconds(1500), ", ", -zelk::InfiniteDuration()),
            "after 1.5s, -inf");
  EXPECT_EQ(zelk::Substitute("timeout $0", zelk::Minutes(90)), "timeout 1h30m");
}
