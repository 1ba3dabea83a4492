/*
 * Splits short texts, converts the lazy result to a container and compares it with the expected
 * pieces. The fixed cases cover what the predicates keep, where each delimiter cuts, how pieces
 * fill sets, maps and pairs, and how long the text behind the views lives. The last test splits
 * random texts and compares the pieces with those of a simple find loop.
 */
#include "zelk/strings/str_split.h"

#include <deque>
#include <list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/sweep.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(StrSplitTest, PredicatesAndNullText) {
  std::vector<std::string> all = zelk::StrSplit("a,b,,c", ',');
  EXPECT_THAT(all, ElementsAre("a", "b", "", "c"));
  std::vector<std::string> allow = zelk::StrSplit("a,b,,c", ',', zelk::AllowEmpty());
  EXPECT_EQ(allow, all);
  std::vector<std::string> skip = zelk::StrSplit("a,b,,c", ',', zelk::SkipEmpty());
  EXPECT_THAT(skip, ElementsAre("a", "b", "c"));
  // The predicate only filters and does not trim: the two blank pieces go, while " a " and " b"
  // keep their spaces.
  std::vector<std::string> ws = zelk::StrSplit(" a ,  , b,\t", ',', zelk::SkipWhitespace());
  EXPECT_THAT(ws, ElementsAre(" a ", " b"));

  std::vector<std::string_view> null_text = zelk::StrSplit(std::string_view(), ',');
  EXPECT_THAT(null_text, IsEmpty());
  std::vector<std::string_view> null_c = zelk::StrSplit(static_cast<const char*>(nullptr), ',');
  EXPECT_THAT(null_c, IsEmpty());
  // Unlike the null views above, "" has a non-null data pointer, and that alone makes the
  // difference between no piece and one empty piece.
  std::vector<std::string_view> empty = zelk::StrSplit("", ',');
  EXPECT_THAT(empty, ElementsAre(""));
  std::vector<std::string_view> empty_skip = zelk::StrSplit("", ',', zelk::SkipEmpty());
  EXPECT_THAT(empty_skip, IsEmpty());
  // A delimiter at either edge leaves an empty piece outside it.
  std::vector<std::string_view> edges = zelk::StrSplit(",x,", ',');
  EXPECT_THAT(edges, ElementsAre("", "x", ""));
}

TEST(StrSplitTest, Delimiters) {
  // In "aaa" by "aa" the match at 0 leaves an empty first piece and the search resumes at 2,
  // giving "" and "a". With MaxSplits(',', 1) and SkipEmpty, "a,,b,c" spends its one split on the
  // first comma, so the second stays in the rest: ",b,c". The \xff literal is written in two parts
  // because the hex escape would otherwise take in the "b".
  const struct {
    std::vector<std::string> got;
    std::vector<std::string> want;
  } kCases[] = {
      {zelk::StrSplit("abc", ""), {"a", "b", "c"}},
      {zelk::StrSplit("", ""), {""}},
      {zelk::StrSplit("a=>b=>=>c", "=>"), {"a", "b", "", "c"}},
      {zelk::StrSplit("a==>b", "=>"), {"a=", "b"}},
      {zelk::StrSplit("aaa", "aa"), {"", "a"}},
      {zelk::StrSplit("a-b", std::string("-")), {"a", "b"}},
      {zelk::StrSplit("a,b;c d", zelk::ByAnyChar(",; ")), {"a", "b", "c", "d"}},
      {zelk::StrSplit("abc", zelk::ByAnyChar("")), {"a", "b", "c"}},
      {zelk::StrSplit("a \t\nb\fc", zelk::ByAsciiWhitespace(), zelk::SkipEmpty()), {"a", "b", "c"}},
      {zelk::StrSplit(" a b ", zelk::ByAsciiWhitespace()), {"", "a", "b", ""}},
      {zelk::StrSplit("abcde", zelk::ByLength(2)), {"ab", "cd", "e"}},
      {zelk::StrSplit("abcd", zelk::ByLength(2)), {"ab", "cd"}},
      {zelk::StrSplit("ab", zelk::ByLength(5)), {"ab"}},
      {zelk::StrSplit("", zelk::ByLength(3)), {""}},
      {zelk::StrSplit("a,b,c,d", zelk::MaxSplits(',', 2)), {"a", "b", "c,d"}},
      {zelk::StrSplit("a,b", zelk::MaxSplits(',', 0)), {"a,b"}},
      {zelk::StrSplit("a::b::c", zelk::MaxSplits("::", 1)), {"a", "b::c"}},
      {zelk::StrSplit("a,,b,c", zelk::MaxSplits(',', 1), zelk::SkipEmpty()), {"a", ",b,c"}},
      {zelk::StrSplit("a\xff"
                      "b",
                      '\xff'),
       {"a", "b"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.got, c.want);
}

TEST(StrSplitTest, Containers) {
  std::set<std::string> s = zelk::StrSplit("b,a,b", ',');
  EXPECT_THAT(s, ElementsAre("a", "b"));
  std::unordered_set<std::string> us = zelk::StrSplit("b,a,b", ',');
  EXPECT_EQ(us.size(), 2u);
  std::list<std::string_view> l = zelk::StrSplit("x y", ' ');
  EXPECT_THAT(l, ElementsAre("x", "y"));
  std::deque<std::string> d = zelk::StrSplit("1.2", '.');
  EXPECT_THAT(d, ElementsAre("1", "2"));
  // Five pieces make two pairs and a key left over, which gets an empty value.
  std::map<std::string, std::string> m = zelk::StrSplit("k1,v1,k2,v2,k3", ',');
  EXPECT_EQ(m, (std::map<std::string, std::string>{{"k1", "v1"}, {"k2", "v2"}, {"k3", ""}}));
  std::multimap<std::string, std::string> mm = zelk::StrSplit("k,1,k,2", ',');
  EXPECT_EQ(mm.size(), 2u);
  // A pair takes the first two pieces; the third, "x", is dropped.
  std::pair<std::string, std::string> p = zelk::StrSplit("key=value=x", '=');
  EXPECT_EQ(p.first, "key");
  EXPECT_EQ(p.second, "value");
  std::pair<std::string_view, std::string_view> one = zelk::StrSplit("key", '=');
  EXPECT_EQ(one.first, "key");
  EXPECT_EQ(one.second, "");
}

TEST(StrSplitTest, IteratesAndOwnsTemporaryStrings) {
  std::vector<std::string> seen;
  // The splitter takes over the temporary string and lives as long as the loop. A view of the
  // temporary would dangle once the loop's range had been set up.
  for (std::string_view piece : zelk::StrSplit(std::string("owned,by,splitter"), ',')) {
    // Copied into a string, because the piece points into the splitter, which is gone after the
    // loop.
    seen.emplace_back(piece);
  }
  EXPECT_THAT(seen, ElementsAre("owned", "by", "splitter"));
  const std::string text = "p q";
  // A named string selects the overload that keeps only a view, so text must outlive splitter and
  // it.
  auto splitter = zelk::StrSplit(text, ' ');
  auto it = splitter.begin();
  ASSERT_NE(it, splitter.end());
  EXPECT_EQ(*it, "p");
  EXPECT_EQ(it->size(), 1u);
  EXPECT_EQ(*++it, "q");
  EXPECT_EQ(++it, splitter.end());
  // Pieces are views into the text.
  std::vector<std::string_view> v = zelk::StrSplit(text, ' ');
  // "q" is at offset 2 of "p q"; a copied piece would have another address.
  EXPECT_EQ(v[1].data(), text.data() + 2);
}

TEST(StrSplitDeathTest, NonPositiveLength) {
  // Zero is the boundary; -1 shows that the sign is tested before the value turns into a large
  // unsigned length.
  EXPECT_DEATH(zelk::ByLength(0), "Check length > 0 failed: ");
  EXPECT_DEATH(zelk::ByLength(-1), "Check length > 0 failed: ");
}

// Random texts against a plain find loop.
TEST(StrSplitTest, MatchesFindLoop) {
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  const long long n = zelk_testing::SweepCount(20000, 1000000);
  for (long long i = 0; i < n; ++i) {
    std::string text;
    const int length = static_cast<int>(rng() % 20);
    // With only four letters, two of them possible delimiters, matches are frequent and often
    // adjacent or at the edges.
    for (int k = 0; k < length; ++k) text.push_back("ab,;"[rng() % 4]);
    // One or two copies of the same character: ",", ";", ",," or ";;". This reaches both the
    // single-byte search and the longer match of ByString, and runs such as ",,," test where the
    // search resumes.
    const std::string delimiter = std::string(1 + rng() % 2, ",;"[rng() % 2]);
    std::vector<std::string_view> want;
    size_t pos = 0;
    for (;;) {
      const size_t found = text.find(delimiter, pos);
      if (found == std::string::npos) {
        // The tail is added even when empty, so an empty text gives one empty piece, as StrSplit
        // does.
        want.emplace_back(std::string_view(text).substr(pos));
        break;
      }
      want.emplace_back(std::string_view(text).substr(pos, found - pos));
      pos = found + delimiter.size();
    }
    std::vector<std::string_view> got = zelk::StrSplit(text, delimiter);
    // Stops at the first mismatch and prints the text and delimiter that caused it.
    ASSERT_EQ(got, want) << text << " / " << delimiter;
  }
}

}  // namespace
