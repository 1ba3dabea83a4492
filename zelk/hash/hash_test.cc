/*
 * These tests check the hash from the bottom up. Stored golden rows pin the combining of byte
 * ranges, and single integer steps are recomputed with 128-bit arithmetic. The later tests mostly
 * compare one hash with another instead of with fixed numbers, because the default seed is an
 * address and can differ between runs. Compile-time checks then cover which types count as
 * hashable, including containers that hold an unhashable type.
 */
#include "zelk/hash/hash.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/numeric/int128.h"

namespace {

using zelk::Hash;
using zelk::hash_internal::CombineContiguousImpl;
using zelk::hash_internal::MixingHashState;

struct Golden {
  // The offset picks both the place in the byte pattern and the misalignment of the copy, so rows
  // of equal length but different offset hash different bytes.
  size_t offset, length;
  // The starting state, then the result expected from the 4-byte and the 8-byte variant.
  uint64_t state, width4, width8;
};
const Golden kGolden[] = {
#include "zelk/hash/internal/testdata/hash_golden.inc"
};

// Both width variants against the independent model, at boundary lengths
// and unaligned starts.
TEST(CombineContiguous, MatchesIndependentModel) {
  std::vector<unsigned char> buf(4096 + 8);
  // As 131 is odd, the pattern runs through all 256 byte values before it repeats; it starts 7,
  // 138, 13.
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(i * 131 + 7);
  for (const Golden& g : kGolden) {
    // Copy to a fresh buffer so that the start is misaligned by `offset`.
    ASSERT_LE(g.length + g.offset, buf.size());
    // The assertion above limits offset plus length to 4104, so with the 8 bytes in front the
    // input ends by byte 4112 of 4120. At least 8 zero bytes follow it.
    std::array<unsigned char, 4096 + 24> in{};
    unsigned char* start = in.data() + 8 + g.offset;
    if (g.length != 0) std::memcpy(start, buf.data() + g.offset, g.length);
    // The width is passed as a type, so both variants are tested whatever the word size of the
    // target.
    EXPECT_EQ(CombineContiguousImpl(g.state, start, g.length, std::integral_constant<int, 4>{}),
              g.width4)
        << "len " << g.length << " offset " << g.offset;
    EXPECT_EQ(CombineContiguousImpl(g.state, start, g.length, std::integral_constant<int, 8>{}),
              g.width8)
        << "len " << g.length << " offset " << g.offset;
  }
}

uint64_t StateOf(MixingHashState s) { return s.state(); }

TEST(MixingHashState, IntegersAndTableSeeds) {
  // One step: fold-multiply(state ^ v, multiplier), values zero-extended.
  const uint64_t seed = 0xffffffffffff8123ull;
  // One operand is widened before multiplying, or the high half of the product would be lost.
  // XORing the halves lets the high bits affect the low ones.
  const auto fold = [](uint64_t a, uint64_t b) {
    const zelk::uint128 p = zelk::uint128(a) * b;
    return zelk::Uint128High64(p) ^ zelk::Uint128Low64(p);
  };
  EXPECT_EQ(StateOf(MixingHashState::combine(MixingHashState(seed), uint32_t{77})),
            fold(seed ^ 77, 0x79d5f9e0de1e8cf5ull));
  // The value -1 enters as 0xff, not as 64 one bits: it is widened from its own 8-bit width
  // without its sign.
  EXPECT_EQ(StateOf(MixingHashState::combine(MixingHashState(seed), int8_t{-1})),
            fold(seed ^ 0xff, 0x79d5f9e0de1e8cf5ull));
  // A table seed is sign-extended to size_t, then zero-extended: on 32-bit
  // targets the high word of the starting state is zero.
  const uint64_t table_state = static_cast<uint64_t>(static_cast<size_t>(seed));
  // The seed is cut to size_t on the way in and the result on the way out, so the expected value
  // applies both casts.
  EXPECT_EQ(Hash<uint32_t>{}.hash_with_seed(77, static_cast<size_t>(seed)),
            static_cast<size_t>(fold(table_state ^ 77, 0x79d5f9e0de1e8cf5ull)));
  // The default seed is the address of kSeed.
  EXPECT_EQ(Hash<int>{}(5),
            static_cast<size_t>(fold(reinterpret_cast<uintptr_t>(&MixingHashState::kSeed) ^ 5,
                                     0x79d5f9e0de1e8cf5ull)));
}

TEST(Hash, StringsAreOneContiguousCombine) {
  const std::string s = "hello, world";
  // The expected value is a single combine over the bytes. Equality below shows that strings add
  // no separate size step, unlike the containers tested later.
  const size_t direct =
      static_cast<size_t>(MixingHashState::combine_contiguous(
                              MixingHashState(MixingHashState::DefaultSeed()), s.data(), s.size())
                              .state());
  EXPECT_EQ(Hash<std::string>{}(s), direct);
  // A string and a view of the same text must agree, or a table keyed by one could not be searched
  // with the other.
  EXPECT_EQ(Hash<std::string_view>{}(s), direct);
  // "" changes the state; prefixes differ from longer strings.
  EXPECT_NE(Hash<std::string>{}(""), static_cast<size_t>(MixingHashState::DefaultSeed()));
  // The two strings differ only in their number of equal letters, so the length itself must affect
  // the result. The loop starts with the empty string against "x".
  for (size_t n = 0; n < 40; ++n) {
    const std::string a(n, 'x'), b(n + 1, 'x');
    EXPECT_NE(Hash<std::string>{}(a), Hash<std::string>{}(b)) << n;
  }
}

enum class Color : uint8_t { kRed = 3 };
enum Plain { kPlainValue = 9 };

TEST(Hash, BuiltInTypes) {
  // The two zeros compare equal but differ in their sign bit, so hashing the raw bits would break
  // the rule that equal values hash alike.
  EXPECT_EQ(Hash<double>{}(0.0), Hash<double>{}(-0.0));
  EXPECT_EQ(Hash<float>{}(0.0f), Hash<float>{}(-0.0f));
  EXPECT_EQ(Hash<long double>{}(0.0L), Hash<long double>{}(-0.0L));
  EXPECT_NE(Hash<double>{}(1.0), Hash<double>{}(-1.0));
  EXPECT_NE(Hash<long double>{}(1.5L), Hash<long double>{}(1.25L));
  EXPECT_EQ(Hash<Color>{}(Color::kRed), Hash<uint8_t>{}(3));
  // The compiler chooses the underlying type of a plain enum, so the test asks for it instead of
  // assuming one.
  EXPECT_EQ(Hash<Plain>{}(kPlainValue),
            zelk::HashOf(static_cast<std::underlying_type_t<Plain>>(9)));
  EXPECT_EQ(Hash<bool>{}(true), Hash<int>{}(1));
  int x = 0;
  EXPECT_EQ(Hash<int*>{}(&x), Hash<uintptr_t>{}(reinterpret_cast<uintptr_t>(&x)));
  EXPECT_EQ(Hash<std::nullptr_t>{}(nullptr), Hash<const void*>{}(nullptr));
  // Smart pointers hash the address they hold, not the value there. Moving ownership to the
  // shared_ptr keeps the same object.
  auto owned = std::make_unique<int>(1);
  EXPECT_EQ(Hash<std::unique_ptr<int>>{}(owned), Hash<int*>{}(owned.get()));
  std::shared_ptr<int> shared(std::move(owned));
  EXPECT_EQ(Hash<std::shared_ptr<int>>{}(shared), Hash<int*>{}(shared.get()));
  // The word given second, 2, is mixed in first, then the word given first, 1.
  EXPECT_EQ(Hash<zelk::uint128>{}(zelk::MakeUint128(1, 2)), zelk::HashOf(uint64_t{2}, uint64_t{1}));
  EXPECT_NE(Hash<zelk::int128>{}(zelk::int128(-1)), Hash<zelk::int128>{}(zelk::int128(1)));
  // The extra parentheses keep the commas between template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ(zelk::HashOf(std::string("a"), 1), (Hash<std::tuple<std::string, int>>{}({"a", 1})));
  EXPECT_EQ(zelk::HashOf(1, 2), (Hash<std::pair<int, int>>{}({1, 2})));
}

TEST(Hash, ContainersHashElementsThenSize) {
  using V = std::vector<std::vector<int>>;
  // Both sides hold the single element 1 and differ only in where the sizes fall: the first feeds
  // 1, 1, 0, 2 and the second 0, 1, 1, 2.
  EXPECT_NE(Hash<V>{}(V{{1}, {}}), Hash<V>{}(V{{}, {1}}));
  EXPECT_NE(Hash<std::vector<int>>{}({}), Hash<std::vector<int>>{}({0}));
  EXPECT_EQ(Hash<std::deque<int>>{}({1, 2}), Hash<std::list<int>>{}({1, 2}));
  // A set iterates in sorted order, so {2, 1} is fed as 1, 2.
  EXPECT_EQ(Hash<std::set<int>>{}({2, 1}), Hash<std::list<int>>{}({1, 2}));
  // vector<bool> yields proxy objects in place of real bools, and these must hash as the bools
  // they stand for.
  EXPECT_EQ(Hash<std::vector<bool>>{}({true, false}), Hash<std::list<bool>>{}({true, false}));
  EXPECT_NE((Hash<std::map<int, int>>{}({{1, 2}})), (Hash<std::map<int, int>>{}({{2, 1}})));
  EXPECT_NE(Hash<std::optional<int>>{}(std::nullopt), Hash<std::optional<int>>{}(0));
  using Var = std::variant<int, unsigned>;
  // Both variants hold the value 1, so only the index of the active alternative can tell them
  // apart.
  EXPECT_NE(Hash<Var>{}(Var(std::in_place_index<0>, 1)),
            Hash<Var>{}(Var(std::in_place_index<1>, 1u)));
  EXPECT_NE((Hash<std::array<int, 2>>{}({1, 2})), (Hash<std::array<int, 2>>{}({2, 1})));
}

struct Point {
  int x, y;
  template <typename H>
  friend H ZelkHashValue(H h, const Point& p) {
    return H::combine(std::move(h), p.x, p.y);
  }
};
struct NotHashable {};
struct StdHashable {
  int v;
};

}  // namespace

// A std::hash specialisation cannot be declared inside the unnamed namespace, so that namespace is
// closed before this and reopened after it.
template <>
struct std::hash<StdHashable> {
  size_t operator()(const StdHashable& s) const { return static_cast<size_t>(s.v); }
};

namespace {

TEST(Hash, ExtensionPointAndTraits) {
  EXPECT_EQ(Hash<Point>{}({3, 4}), zelk::HashOf(3, 4));
  // The one point feeds 1 and 2, then the vector feeds its size. The size must be a size_t to
  // match.
  EXPECT_EQ(Hash<std::vector<Point>>{}({{1, 2}}), zelk::HashOf(1, 2, size_t{1}));
  static_assert(zelk::is_hashable_v<Point>);
  static_assert(zelk::is_hashable_v<std::pair<std::string, std::optional<double>>>);
  static_assert(zelk::is_hashable_v<StdHashable>);
  static_assert(!zelk::is_hashable_v<NotHashable>);
  // Containers and wrappers of an unhashable type are unhashable too.
  static_assert(zelk::is_hashable_v<std::map<int, std::vector<std::tuple<Point, bool>>>>);
  static_assert(!zelk::is_hashable_v<std::vector<NotHashable>>);
  static_assert(!zelk::is_hashable_v<std::pair<int, NotHashable>>);
  static_assert(!zelk::is_hashable_v<std::tuple<int, std::optional<NotHashable>>>);
  static_assert(!zelk::is_hashable_v<std::array<NotHashable, 2>>);
  static_assert(!zelk::is_hashable_v<std::map<int, NotHashable>>);
  static_assert(!zelk::is_hashable_v<std::set<std::list<NotHashable>>>);
  static_assert(!zelk::is_hashable_v<std::variant<int, NotHashable>>);
  // A disabled hash cannot be constructed, so using one fails at compile time instead of giving a
  // poor value.
  static_assert(!std::is_default_constructible<Hash<std::vector<NotHashable>>>::value);
  static_assert(!std::is_default_constructible<Hash<NotHashable>>::value);
  EXPECT_NE(Hash<StdHashable>{}({1}), Hash<StdHashable>{}({2}));
}

}  // namespace
