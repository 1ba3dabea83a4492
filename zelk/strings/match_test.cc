/*
 * Tests matching, stripping, string view helpers and the capped edit distance. Fixed cases pin
 * down the edges, such as empty texts, arguments longer than the text and bytes that only look
 * like letters. Random sweeps then compare the fast code with a slower or independent answer:
 * strncasecmp for memcasecmp, a known position of the first difference for the common prefix and
 * suffix, and ReferenceDistance for CappedDamerauLevenshteinDistance. The random tests seed their
 * generators from TestSeed and take their round counts from SweepCount where the input space is
 * too large to walk.
 */
#include "zelk/strings/match.h"

#include <strings.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/strings/internal/damerau_levenshtein_distance.h"
#include "zelk/strings/internal/memutil.h"
#include "zelk/strings/string_view.h"
#include "zelk/strings/strip.h"

namespace {

using zelk::strings_internal::CappedDamerauLevenshteinDistance;

TEST(MatchTest, CaseSensitive) {
  EXPECT_TRUE(zelk::StartsWith("prefix", ""));
  EXPECT_TRUE(zelk::StartsWith("prefix", "pre"));
  EXPECT_FALSE(zelk::StartsWith("pre", "prefix"));
  EXPECT_TRUE(zelk::EndsWith("suffix", "fix"));
  EXPECT_FALSE(zelk::EndsWith("fix", "suffix"));
  EXPECT_TRUE(zelk::EndsWith("", ""));
  EXPECT_TRUE(zelk::StrContains("haystack", "st"));
  EXPECT_TRUE(zelk::StrContains("haystack", 'y'));
  EXPECT_FALSE(zelk::StrContains("haystack", "needle"));
  // A null view still contains the empty text, as find returns position 0.
  EXPECT_TRUE(zelk::StrContains(std::string_view(), ""));
}

TEST(MatchTest, IgnoreCase) {
  EXPECT_TRUE(zelk::EqualsIgnoreCase("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(zelk::EqualsIgnoreCase("abc", "abcd"));
  EXPECT_FALSE(zelk::EqualsIgnoreCase("\xC4", "\xE4"));  // not ASCII letters
  EXPECT_TRUE(zelk::StartsWithIgnoreCase("HelloWorld", "hELLO"));
  EXPECT_FALSE(zelk::StartsWithIgnoreCase("He", "hello"));
  EXPECT_TRUE(zelk::EndsWithIgnoreCase("HelloWorld", "WORLD"));
  EXPECT_TRUE(zelk::StrContainsIgnoreCase("HelloWorld", "OWO"));
  EXPECT_TRUE(zelk::StrContainsIgnoreCase("abc", ""));
  EXPECT_TRUE(zelk::StrContainsIgnoreCase("", ""));
  EXPECT_FALSE(zelk::StrContainsIgnoreCase("ab", "abc"));
  EXPECT_TRUE(zelk::StrContainsIgnoreCase("xYz", 'y'));
  EXPECT_TRUE(zelk::StrContainsIgnoreCase("xyz", 'Y'));
  EXPECT_TRUE(zelk::StrContainsIgnoreCase("a-b", '-'));
  EXPECT_FALSE(zelk::StrContainsIgnoreCase("abc", 'd'));
  // '@' and '`' differ from 'A' and 'a' by 0x20 too but are not letters.
  EXPECT_FALSE(zelk::StrContainsIgnoreCase("@", '`'));
  EXPECT_FALSE(zelk::EqualsIgnoreCase("[", "{"));
}

// memcasecmp against strncasecmp in the C locale: the same sign, and exactly
// the difference of the lower-cased first differing bytes.
TEST(MatchTest, MemcasecmpMatchesStrncasecmp) {
  // strncasecmp folds case by the current locale, so the C locale is set to limit it to ASCII
  // letters.
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  const long long n = zelk_testing::SweepCount(100000, 5000000);
  // Holds letters in both cases, the characters just outside the letter ranges, and bytes of 0x80
  // and above, which show whether bytes are compared as unsigned. The draws below leave out the
  // closing NUL, at which strncasecmp would stop early.
  static const char kAlphabet[] = "aAbBzZ@[`{09 \x7f\x80\xc1\xe1";
  for (long long i = 0; i < n; ++i) {
    const size_t length = rng() % 8;
    std::string a, b;
    for (size_t k = 0; k < length; ++k) {
      a.push_back(kAlphabet[rng() % (sizeof(kAlphabet) - 1)]);
      // Three times in four b repeats a's byte, so many pairs agree for a while before they
      // differ, and some are equal throughout.
      b.push_back(rng() % 4 == 0 ? kAlphabet[rng() % (sizeof(kAlphabet) - 1)] : a[k]);
    }
    const int got = zelk::strings_internal::memcasecmp(a.data(), b.data(), length);
    const int want = strncasecmp(a.c_str(), b.c_str(), length);
    ASSERT_EQ(got < 0, want < 0) << a << " / " << b;
    ASSERT_EQ(got > 0, want > 0) << a << " / " << b;
    int exact = 0;
    // Stops at the first nonzero difference, which is the exact value memcasecmp must return.
    for (size_t k = 0; k < length && exact == 0; ++k) {
      const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
      exact = lower(static_cast<unsigned char>(a[k])) - lower(static_cast<unsigned char>(b[k]));
    }
    ASSERT_EQ(got, exact) << a << " / " << b;
    ASSERT_EQ(zelk::EqualsIgnoreCase(a, b), want == 0);
  }
}

TEST(MatchTest, CommonPrefixAndSuffix) {
  EXPECT_EQ(zelk::FindLongestCommonPrefix("interview", "internet"), "inter");
  EXPECT_EQ(zelk::FindLongestCommonPrefix("", "abc"), "");
  const std::string_view a = "abc";
  // Checks the pointer too: with nothing in common the view is empty but still starts at a.
  EXPECT_EQ(zelk::FindLongestCommonPrefix(a, "xyz").data(), a.data());
  EXPECT_EQ(zelk::FindLongestCommonSuffix("running", "jogging"), "ing");
  const std::string_view none = zelk::FindLongestCommonSuffix("", "abc");
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(zelk::FindLongestCommonSuffix("abc", "").data(), nullptr);

  // Every length and every position of the first difference, byte by byte.
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  // Lengths up to 39 take the prefix search through several eight-byte rounds and each possible
  // remainder. A diff equal to length means that the texts do not differ at all.
  for (size_t length = 0; length < 40; ++length) {
    for (size_t diff = 0; diff <= length; ++diff) {
      std::string x, y;
      for (size_t k = 0; k < length; ++k) x.push_back(static_cast<char>(rng()));
      y = x;
      // Flipping one bit always changes the byte, so the first difference is exactly at diff.
      if (diff < length) y[diff] = static_cast<char>(y[diff] ^ (1 << (rng() % 8)));
      // Up to two extra bytes make the second text longer, so the search must stop at the end of
      // the first.
      const std::string tail = std::string(rng() % 3, 'q');
      // The second argument is a temporary, but the result views x and so stays valid after this
      // statement.
      const std::string_view prefix = zelk::FindLongestCommonPrefix(x, y + tail);
      EXPECT_EQ(prefix.data(), x.data());
      EXPECT_EQ(prefix.size(), diff) << length;
      // Reversing both texts turns the first difference from the front into the first from the
      // back, so diff is the expected suffix length as well.
      std::string rx(x.rbegin(), x.rend()), ry(y.rbegin(), y.rend());
      const std::string_view suffix = zelk::FindLongestCommonSuffix(rx, tail + ry);
      // An empty rx yields a null view, which has no end inside rx to compare.
      if (!rx.empty()) {
        EXPECT_EQ(suffix.data() + suffix.size(), rx.data() + rx.size());
      }
      EXPECT_EQ(suffix.size(), diff) << length;
    }
  }
}

TEST(StripTest, PrefixAndSuffix) {
  EXPECT_EQ(zelk::StripPrefix("--flag", "--"), "flag");
  EXPECT_EQ(zelk::StripPrefix("-flag", "--"), "-flag");
  EXPECT_EQ(zelk::StripSuffix("file.cc", ".cc"), "file");
  EXPECT_EQ(zelk::StripSuffix("cc", ".cc"), "cc");
  std::string_view text = "0x1f";
  EXPECT_TRUE(zelk::ConsumePrefix(&text, "0x"));
  EXPECT_EQ(text, "1f");
  // The failed call must leave text at "1f", which the next steps rely on.
  EXPECT_FALSE(zelk::ConsumePrefix(&text, "0x"));
  EXPECT_TRUE(zelk::ConsumeSuffix(&text, "f"));
  EXPECT_EQ(text, "1");
  EXPECT_FALSE(zelk::ConsumeSuffix(&text, "11"));
  static_assert(zelk::StripPrefix("abc", "a") == "bc", "constexpr");
}

TEST(StringViewTest, Helpers) {
  EXPECT_EQ(zelk::NullSafeStringView(nullptr), std::string_view());
  EXPECT_EQ(zelk::NullSafeStringView("abc"), "abc");
  EXPECT_EQ(zelk::ClippedSubstr("abcdef", 2, 3), "cde");
  EXPECT_EQ(zelk::ClippedSubstr("abcdef", 4), "ef");
  EXPECT_EQ(zelk::ClippedSubstr("abcdef", 100), "");
  const std::string_view text = "abcdef";
  // A start beyond the end gives an empty view at the end of the text, where
  // std::string_view::substr would throw.
  EXPECT_EQ(zelk::ClippedSubstr(text, 100).data(), text.data() + text.size());
}

// The plain full-table optimal string alignment distance.
int ReferenceDistance(std::string_view s1, std::string_view s2) {
  // d[i][j] is the distance between the first i bytes of s1 and the first j of s2. Row and column
  // 0 are pure insertions or deletions.
  std::vector<std::vector<int>> d(s1.size() + 1, std::vector<int>(s2.size() + 1));
  for (size_t i = 0; i <= s1.size(); ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= s2.size(); ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= s1.size(); ++i) {
    for (size_t j = 1; j <= s2.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (s1[i - 1] == s2[j - 1] ? 0 : 1)});
      // Two adjacent bytes that appear swapped cost one edit on top of the distance before both,
      // so "ab" to "ba" is 1 and not 2.
      if (i > 1 && j > 1 && s1[i - 1] == s2[j - 2] && s1[i - 2] == s2[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[s1.size()][s2.size()];
}

TEST(DamerauLevenshteinTest, Cases) {
  EXPECT_EQ(CappedDamerauLevenshteinDistance("ab", "ba", 5), 1);
  EXPECT_EQ(CappedDamerauLevenshteinDistance("ab", "cd", 0), 1);
  EXPECT_EQ(CappedDamerauLevenshteinDistance("same", "same", 0), 0);
  EXPECT_EQ(CappedDamerauLevenshteinDistance("", "abc", 5), 3);
  EXPECT_EQ(CappedDamerauLevenshteinDistance("abc", "", 5), 3);
  // The true distance is 6, but a result above the cutoff is reported as cutoff + 1.
  EXPECT_EQ(CappedDamerauLevenshteinDistance("", "abcdef", 2), 3);
  // Going through "ac" would take two edits, but this distance may not edit a swapped pair again,
  // so the answer is 3.
  EXPECT_EQ(CappedDamerauLevenshteinDistance("ca", "abc", 5), 3);  // restricted
  const std::string long_text(101, 'a');
  EXPECT_EQ(CappedDamerauLevenshteinDistance(long_text, "a", 5), 6);
  // Texts over 100 bytes are not measured: even equal ones give min(200, 100) + 1 = 101.
  EXPECT_EQ(CappedDamerauLevenshteinDistance(long_text, long_text, 200), 101);
  const std::string hundred(100, 'a');
  // Length 100 is still measured, and the largest distance it allows, 100, is returned exactly.
  EXPECT_EQ(CappedDamerauLevenshteinDistance(hundred, hundred, 255), 0);
  EXPECT_EQ(CappedDamerauLevenshteinDistance(hundred, std::string(100, 'b'), 255), 100);
}

// Against the full table: equal when within the cutoff, else above it and at
// most min(cutoff, 100) + 1.
TEST(DamerauLevenshteinTest, MatchesFullTable) {
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  const long long n = zelk_testing::SweepCount(20000, 1000000);
  for (long long i = 0; i < n; ++i) {
    std::string s1, s2;
    // Every tenth round draws lengths up to 101, just past the limit of 100; the others stay below
    // 12.
    const size_t n1 = rng() % (i % 10 == 0 ? 102 : 12);
    const size_t n2 = rng() % (i % 10 == 0 ? 102 : 12);
    const char* alphabet = i % 2 ? "ab" : "abcd";
    const size_t k = i % 2 ? 2 : 4;
    for (size_t j = 0; j < n1; ++j) s1.push_back(alphabet[rng() % k]);
    // s2 starts as a copy of s1 with about a third of its bytes redrawn, which keeps many
    // distances small enough to fall within the cutoff.
    s2 = s1.substr(0, std::min(n1, n2));
    for (size_t j = 0; j < s2.size(); ++j) {
      if (rng() % 3 == 0) s2[j] = alphabet[rng() % k];
    }
    while (s2.size() < n2) s2.push_back(alphabet[rng() % k]);
    const uint8_t cutoff = static_cast<uint8_t>(rng() % (i % 7 == 0 ? 256 : 12));
    const int want = ReferenceDistance(s1, s2);
    const int got = CappedDamerauLevenshteinDistance(s1, s2, cutoff);
    const int c = std::min<int>(cutoff, 100);
    // This must come first, since an overlong pair gives c + 1 even when its true distance is
    // within the cutoff.
    if (std::max(s1.size(), s2.size()) > 100) {
      ASSERT_EQ(got, c + 1);
    } else if (want <= c) {
      ASSERT_EQ(got, want) << s1 << " / " << s2 << " cutoff " << +cutoff;
    } else {
      // Together the two bounds leave c + 1 as the single accepted result.
      ASSERT_GT(got, c) << s1 << " / " << s2 << " cutoff " << +cutoff;
      ASSERT_LE(got, c + 1) << s1 << " / " << s2 << " cutoff " << +cutoff;
    }
  }
}

}  // namespace
