/*
 * Joins ranges, tuples and braced lists, and replaces several substrings at once, comparing each
 * result with a literal string. Most checks stand alone, but the in-place test carries one string
 * through successive calls, so its steps depend on their order. Two tests go to the limits of the
 * integer types: a joined size that wraps size_t must end the process, and a replacement count
 * must stop at INT_MAX.
 */
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/strings/str_join.h"
#include "zelk/strings/str_replace.h"

namespace {

TEST(StrJoinTest, Strings) {
  const std::vector<std::string> v = {"a", "b", "c"};
  EXPECT_EQ(zelk::StrJoin(v, ", "), "a, b, c");
  EXPECT_EQ(zelk::StrJoin(std::vector<std::string>(), ", "), "");
  EXPECT_EQ(zelk::StrJoin(std::vector<std::string>{"only"}, ", "), "only");
  EXPECT_EQ(zelk::StrJoin(std::vector<std::string>{"", ""}, ""), "");
  EXPECT_EQ(zelk::StrJoin(v.begin(), v.end(), "-"), "a-b-c");
  EXPECT_EQ(zelk::StrJoin({"x", "y"}, "+"), "x+y");
  const std::list<std::string_view> l = {"p", "", "q"};
  // The empty middle element still gets a separator on both sides: three elements, two slashes.
  EXPECT_EQ(zelk::StrJoin(l, "/"), "p//q");
  const std::set<std::string> s = {"b", "a"};
  // The set iterates in sorted order, so "a" comes out first although "b" was listed first.
  EXPECT_EQ(zelk::StrJoin(s, ""), "ab");
  const char* const c_strings[] = {"one", "two"};
  EXPECT_EQ(zelk::StrJoin(c_strings, " "), "one two");
  // A null C string joins as an empty element, as StrCat takes it.
  const std::vector<const char*> with_null = {"a", nullptr, "b"};
  EXPECT_EQ(zelk::StrJoin(with_null, ","), "a,,b");
  EXPECT_EQ(zelk::StrJoin(std::vector<const char*>{nullptr}, ","), "");
  const std::list<const char*> listed = {nullptr, "z"};
  EXPECT_EQ(zelk::StrJoin(listed, "-"), "-z");
  // A default view has a null data pointer, yet it counts as the first element, so "w" is still
  // preceded by a separator.
  const std::vector<std::string_view> default_first = {std::string_view(), "w"};
  EXPECT_EQ(zelk::StrJoin(default_first, "+"), "+w");
}

TEST(StrJoinTest, NumbersAndFormatters) {
  EXPECT_EQ(zelk::StrJoin({1, -2, 3}, ","), "1,-2,3");
  EXPECT_EQ(zelk::StrJoin(std::vector<double>{0.5, 1e10}, " "), "0.5 1e+10");
  // Going through a signed 64-bit type would print this value as -1.
  EXPECT_EQ(zelk::StrJoin(std::vector<uint64_t>{std::numeric_limits<uint64_t>::max()}, ""),
            "18446744073709551615");
  const std::map<std::string, int> m = {{"x", 1}, {"y", 2}};
  EXPECT_EQ(zelk::StrJoin(m, ","), "x=1,y=2");
  EXPECT_EQ(zelk::StrJoin(m, ";", zelk::PairFormatter(":")), "x:1;y:2");
  EXPECT_EQ(zelk::StrJoin(std::make_tuple(1, "two", 3.5, 'c'), "/"), "1/two/3.5/c");
  EXPECT_EQ(zelk::StrJoin(std::make_tuple(), "/"), "");
  int a = 4, b = 5;
  const std::vector<int*> ptrs = {&a, &b};
  EXPECT_EQ(zelk::StrJoin(ptrs, "|"), "4|5");
  EXPECT_EQ(zelk::StrJoin(ptrs, "|", zelk::DereferenceFormatter()), "4|5");
  // unique_ptr cannot be copied, so this compiles only if the join reads the elements by
  // reference.
  std::vector<std::unique_ptr<int>> owned;
  owned.push_back(std::make_unique<int>(6));
  owned.push_back(std::make_unique<int>(7));
  EXPECT_EQ(zelk::StrJoin(owned, ","), "6,7");
  EXPECT_EQ(zelk::StrJoin(std::vector<int>{1, 2}, ",", zelk::StreamFormatter()), "1,2");
  // The formatter appends to the output itself instead of returning text; here it writes each
  // element twice.
  EXPECT_EQ(zelk::StrJoin(std::vector<std::string>{"a", "b"}, "",
                          [](std::string* out, const std::string& e) { out->append(e).append(e); }),
            "aabb");
}

TEST(StrJoinDeathTest, SizeOverflowIsFatal) {
  // Views whose sizes add up past SIZE_MAX; their bytes are never read.
  const char* fake = "x";
  // Two of these sum to exactly SIZE_MAX + 1, which wraps to 0. With a 64-bit size_t that is 2^63
  // + 2^63 = 2^64, so an unchecked total would look like an empty result.
  const std::string_view huge(fake, std::numeric_limits<size_t>::max() / 2 + 1);
  const std::vector<std::string_view> pieces = {huge, huge};
  EXPECT_DEATH((void)zelk::StrJoin(pieces, ""),
               "str_join_internal.*Check result_size <= kMaxSize failed: size_t overflow");
}

TEST(StrReplaceAllTest, Cases) {
  // Each row's call runs while the array is built. "ab" with a and b swapped gives "ba" because
  // the new "b" is not searched again. In "xyzxyz", "yz" at 1 is taken first and moves the
  // position to 3, so the overlapping "zx" at 2 is dropped and searched for again from 3, where
  // there is none: "x1x1".
  const struct {
    std::string got;
    const char* want;
  } kCases[] = {
      {zelk::StrReplaceAll("abc", {{"a", "x"}, {"ab", "y"}}), "yc"},
      {zelk::StrReplaceAll("abc", {{"ab", "y"}, {"a", "x"}}), "yc"},
      {zelk::StrReplaceAll("aaaa", {{"aa", "a"}}), "aa"},
      {zelk::StrReplaceAll("abc", {{"", "x"}}), "abc"},
      {zelk::StrReplaceAll("", {{"a", "x"}}), ""},
      {zelk::StrReplaceAll("a.b.c", {{".", ""}}), "abc"},
      {zelk::StrReplaceAll("$who bought $count $thing",
                           {{"$who", "Bob"}, {"$count", "5"}, {"$thing", "apples"}}),
       "Bob bought 5 apples"},
      {zelk::StrReplaceAll("ab", {{"a", "b"}, {"b", "a"}}), "ba"},
      {zelk::StrReplaceAll("xyzxyz", {{"yz", "1"}, {"zx", "2"}}), "x1x1"},
      {zelk::StrReplaceAll("<&>", {{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}}), "&lt;&amp;&gt;"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.got, c.want);

  // The map yields "a" before "cat", but position decides: after the "a" at 0, "cat" at 2 comes
  // before the "a" at 3 and covers it.
  const std::map<std::string, std::string> mapping = {{"cat", "dog"}, {"a", "A"}};
  EXPECT_EQ(zelk::StrReplaceAll("a cat", mapping), "A dog");
  const std::vector<std::pair<std::string, std::string>> pairs = {{"1", "one"}};
  EXPECT_EQ(zelk::StrReplaceAll("121", pairs), "one2one");
}

TEST(StrReplaceAllTest, InPlace) {
  std::string s = "aXbXc";
  EXPECT_EQ(zelk::StrReplaceAll({{"X", "--"}}, &s), 2);
  EXPECT_EQ(s, "a--b--c");
  // The larger capacity moves the text out of any small-string buffer, where swapping in a rebuilt
  // string could leave data() the same. With it, an equal pointer shows that no swap took place.
  s.reserve(100);
  const char* const data = s.data();
  EXPECT_EQ(zelk::StrReplaceAll({{"nothing", "x"}}, &s), 0);
  EXPECT_EQ(s, "a--b--c");
  EXPECT_EQ(s.data(), data);  // untouched
  const std::map<std::string_view, std::string_view> m = {{"-", ""}};
  EXPECT_EQ(zelk::StrReplaceAll(m, &s), 4);
  EXPECT_EQ(s, "abc");
}

// More than INT_MAX replacements (a 2 GiB target, so only in long runs on
// 64-bit hosts): the count saturates instead of overflowing.  Not a skip
// elsewhere: the binary's other cases would be reported as skipped with it.
TEST(StrReplaceAllTest, InPlaceCountSaturates) {
  if (sizeof(size_t) < 8 || !zelk_testing::LongTests()) return;
  // The cast comes before the addition, so the sum is made in size_t: 2147483649 matches, two more
  // than an int can count.
  const size_t n = size_t{std::numeric_limits<int>::max()} + 2;
  std::string s(n, 'a');
  // Only the count saturates; the replacing goes on to the end, so the string must still come out
  // empty.
  EXPECT_EQ(zelk::StrReplaceAll({{"a", ""}}, &s), std::numeric_limits<int>::max());
  EXPECT_TRUE(s.empty());
}

}  // namespace
