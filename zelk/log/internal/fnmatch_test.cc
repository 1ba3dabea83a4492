#include "zelk/log/internal/fnmatch.h"

#include <fnmatch.h>

#include <cstdint>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "testing/sweep.h"

namespace {

using zelk::log_internal::FNMatch;

TEST(FNMatch, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"**", "", true},
      {"?", "", false},
      {"a", "", false},
      {"foo", "foo", true},
      {"foo", "fo", false},
      {"foo", "fooo", false},
      {"foo*", "foobar", true},
      {"foo*", "foo", true},
      {"foo*", "fo", false},
      {"*.cc", "x.cc", true},
      {"*.cc", "x.h", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"???", "abc", true},
      {"*?", "", false},
      {"*?", "x", true},
      {"*a", "ba", true},
      // One pass: the last run is placed at its first occurrence.
      {"*a", "aa", false},
      {"*bar", "barbar", false},
      {"*/net/*", "a/net/b", true},  // '*' matches '/'
      {"a/*/foo", "a/b/c/foo", true},
      {"a/*/foo", "x/a/z/foo", false},
      {"*/a/*/foo", "x/a/z/foo", true},
      {"*o*o*", "foo", true},
      {"*x*", "foo", false},
      {"[ab]", "[ab]", true},
      {"[ab]", "a", false},    // no bracket syntax
      {"a\\*", "a\\b", true},  // no escapes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FNMatch(c.pattern, c.text), c.match)
        << '"' << c.pattern << "\" vs \"" << c.text << '"';
  }
}

// Whether the one-pass match is exact for `pattern`: it holds no '*', or it
// ends with '*' and, after the first '*', every '?' directly follows a '*'
// or a '?'.  Then each literal run is followed by a '*' or ends the pattern
// without a '*' before it, and the leftmost placement of runs between '*'s
// never loses a match.
bool OnePassIsExact(const std::string& pattern) {
  const size_t star = pattern.find('*');
  if (star == std::string::npos) return true;
  if (pattern.back() != '*') return false;
  for (size_t i = star + 1; i < pattern.size(); ++i) {
    if (pattern[i] == '?' && pattern[i - 1] != '*' && pattern[i - 1] != '?') {
      return false;
    }
  }
  return true;
}

// The C library's fnmatch(3) is the oracle.  Without flags its '*' also
// matches '/' and a leading '.' is ordinary, as here; '[' and '\' are left
// out of the alphabet because only fnmatch gives them meaning.  Every match
// found must be a real match, and on the patterns where one pass is exact
// the answers must agree.
TEST(FNMatch, AgreesWithCLibrary) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const char pattern_chars[] = "ab/.*?";
  const char text_chars[] = "ab/.";
  const long long count = zelk_testing::SweepCount(200000, 20000000);
  long long exact_cases = 0, matches = 0;
  for (long long i = 0; i < count; ++i) {
    std::string pattern, text;
    const size_t pattern_size = rng() % 9, text_size = rng() % 11;
    for (size_t k = 0; k < pattern_size; ++k) pattern += pattern_chars[rng() % 6];
    for (size_t k = 0; k < text_size; ++k) text += text_chars[rng() % 4];
    const bool ours = FNMatch(pattern, text);
    const bool libc = fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
    matches += libc;
    if (ours) {
      ASSERT_TRUE(libc) << '"' << pattern << "\" vs \"" << text << '"';
    }
    if (OnePassIsExact(pattern)) {
      ++exact_cases;
      ASSERT_EQ(ours, libc) << '"' << pattern << "\" vs \"" << text << '"';
    }
  }
  // The sweep must exercise both answers on the exact patterns.
  EXPECT_GT(exact_cases, count / 4);
  EXPECT_GT(matches, count / 50);
}

// Patterns of the shapes vmodule lists hold, over file stems.
TEST(FNMatch, AgreesWithCLibraryOnModulePatterns) {
  const char* patterns[] = {"foo",     "foo*",     "*foo*", "*_test", "net/*",
                            "*/net/*", "a/*/foo*", "f?o",   "*",      "?*"};
  const char* texts[] = {"foo",     "foobar",       "a/foo", "net/http", "x/net/y",
                         "a/b/foo", "a/b/c/foobar", "fao",   "foo_test", ""};
  for (const char* p : patterns) {
    for (const char* t : texts) {
      if (!OnePassIsExact(p)) continue;
      EXPECT_EQ(FNMatch(p, t), fnmatch(p, t, 0) == 0) << p << " vs " << t;
    }
  }
}

}  // namespace
