/*
 * Drives cords through appends, prepends, cuts, searches, checksums and append buffers, and
 * compares the result with a std::string that went through the same steps. Most contents come from
 * Pattern, which is repeatable, so a test can build the expected bytes again instead of saving
 * them. ExpectValid inspects the node tree behind a cord, while the fixed tests after the random
 * one pin down which kind of node a given size or history must produce. Those tests read reference
 * counts directly: one owner shows as 2 and two owners as 4.
 */
#include "zelk/strings/cord.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/crc/crc32c.h"
#include "zelk/hash/hash.h"
#include "zelk/strings/internal/cord_rep_btree.h"

namespace {

using zelk::Cord;
using zelk::cord_internal::CordRep;
using zelk::cord_internal::CordRepBtree;
using zelk::strings_internal::CordTestAccess;

// Read from the library because it depends on the pointer size: NodeFigures expects 4087 where
// pointers have 4 bytes. Tests that need one flat or several derive their sizes from it.
const size_t kMaxFlat = CordTestAccess::MaxFlatLength();

// Produces the same bytes for the same seed, and a shorter result is a prefix of a longer one with
// that seed. Unsigned arithmetic wraps by definition, so the sequence does not vary by platform.
std::string Pattern(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    // The byte is picked from the bits above the low 16, since the low bits of such a generator
    // repeat after very short periods.
    x = x * 1103515245u + 12345u;
    // A small alphabet, so that Find has partial matches to reject.
    s[i] = static_cast<char>("abcd\xff\x80"[(x >> 16) % 6]);
  }
  return s;
}

// Null means that the bytes are stored inline, so callers test for it before they ask for the node
// kind.
const CordRep* Root(const Cord& c) { return CordTestAccess::Root(c); }

// The tree below any CRC root, checked in full.
void ExpectValid(const Cord& c) {
  // A checksummed empty cord has a CRC root without a child, so the result can be null even when
  // the cord has a root.
  const CordRep* root = zelk::cord_internal::SkipCrcNode(Root(c));
  if (root != nullptr && root->IsBtree()) {
    ASSERT_TRUE(CordRepBtree::IsValid(root->btree(), false));
  }
  // An inline cord has no node to compare and passes. A failed ASSERT returns from this helper
  // only; the calling test goes on.
  if (root != nullptr) {
    ASSERT_EQ(root->length, c.size());
  }
}

// std::string::compare promises only the sign of its result, while Cord::Compare is held to
// exactly -1, 0 or 1. Reducing the former lets the two be compared with ASSERT_EQ.
int Sign(int r) { return (r > 0) - (r < 0); }

// Rebuilds the text through the chunk iterator and checks on the way that no chunk is empty. It
// uses EXPECT because a fatal ASSERT cannot appear in a function that returns a value.
std::string ByChunks(const Cord& c) {
  std::string out;
  for (std::string_view chunk : c.Chunks()) {
    EXPECT_FALSE(chunk.empty());
    out += std::string(chunk);
  }
  return out;
}

// Long random sequences of every operation against std::string.
TEST(Cord, DifferentialAgainstString) {
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  const int sequences = static_cast<int>(zelk_testing::SweepCount(150, 3000));
  const int steps = 150;
  // Mixes sizes so that different layouts meet: 0 to 15 bytes fit inline, 500 to 529 straddle the
  // point between 511 and 512 where appending a cord changes from copying to sharing, and the last
  // two ranges reach past a single flat.
  auto random_size = [&rng]() -> size_t {
    switch (rng() % 5) {
      case 0:
        return rng() % 16;
      case 1:
        return rng() % 600;
      case 2:
        return 500 + rng() % 30;
      case 3:
        return rng() % 5000;
      default:
        return rng() % 40000;
    }
  };
  for (int seq = 0; seq < sequences; ++seq) {
    Cord cord;
    std::string expect;
    Cord saved;
    std::string saved_expect;
    for (int step = 0; step < steps; ++step) {
      // The range must match the case labels, 0 to 22. A new case is not reached until this number
      // is raised as well.
      const int op = static_cast<int>(rng() % 23);
      const std::string data = Pattern(random_size(), rng());
      // Kept so that the end of the step can tell whether the operation changed any bytes, which
      // decides what is demanded of the checksum.
      const std::string before = expect;
      // Failures in the shared checks below would otherwise look alike; the trace tells which
      // operation led to them.
      SCOPED_TRACE("seq " + std::to_string(seq) + " step " + std::to_string(step) + " op " +
                   std::to_string(op));
      switch (op) {
        case 0:
          cord.Append(data);
          expect += data;
          break;
        case 1:
          cord.Prepend(data);
          expect = data + expect;
          break;
        case 2: {
          Cord other(data);
          cord.Append(other);
          expect += data;
          // Appending by const reference may share nodes with the source, so the source is read
          // again to show that it kept its bytes.
          ASSERT_EQ(std::string(other), data);
          break;
        }
        case 3: {
          Cord other(data);
          cord.Prepend(other);
          expect = data + expect;
          break;
        }
        case 4: {
          Cord other(data);
          other.Append(Pattern(rng() % 3000, rng()));
          // The expected bytes are copied out before the move, which takes them from the source.
          std::string o(other);
          cord.Append(std::move(other));
          expect += o;
          break;
        }
        case 5: {
          std::string s = data;
          cord.Append(std::move(s));
          expect += data;
          break;
        }
        case 6: {
          std::string s = data;
          cord.Prepend(std::move(s));
          expect = data + expect;
          break;
        }
        case 7: {
          // Positions run up to one past the end. With 10 bytes, pos can be 11, where Subcord must
          // give an empty cord but std::string::substr would throw; hence the test in the expected
          // value. The length may also exceed what is left, and both sides then clip it.
          const size_t pos = rng() % (expect.size() + 2);
          const size_t n = rng() % (expect.size() + 2);
          Cord sub = cord.Subcord(pos, n);
          const std::string want = pos > expect.size() ? "" : expect.substr(pos, n);
          ASSERT_EQ(std::string(sub), want);
          ExpectValid(sub);
          // Half the time the slice replaces the cord, so later steps also work on trees that were
          // made by slicing.
          if (rng() % 2) {
            cord = sub;
            expect = want;
          }
          break;
        }
        case 8: {
          // The divisor is size + 1, which avoids a division by zero on an empty cord and lets n
          // equal the whole size.
          const size_t n = rng() % (expect.size() + 1);
          cord.RemovePrefix(n);
          expect.erase(0, n);
          break;
        }
        case 9: {
          const size_t n = rng() % (expect.size() + 1);
          cord.RemoveSuffix(n);
          expect.resize(expect.size() - n);
          break;
        }
        case 10:
          ASSERT_EQ(cord.Flatten(), expect);
          break;
        case 11: {
          // Compare against a modified copy of the contents.
          std::string other = expect;
          // The XOR value is 1 to 255, never 0, so the chosen byte really changes. The two lines
          // after it make the copy shorter or longer, which gives pairs where one side is a prefix
          // of the other.
          if (!other.empty() && rng() % 3)
            other[rng() % other.size()] ^= static_cast<char>(1 + rng() % 255);
          if (rng() % 4 == 0) other.resize(rng() % (other.size() + 1));
          if (rng() % 4 == 0) other += data.substr(0, 3);
          // Builds the same bytes from two pieces, so chunk borders on the two sides fall in
          // different places. With 0 or 1 bytes the first half is empty and the cord is made in
          // one go.
          const Cord other_cord =
              Cord(other.substr(0, other.size() / 2)) == Cord() ? Cord(other) : [&] {
                Cord c(other.substr(0, other.size() / 2));
                c.Append(Cord(other.substr(other.size() / 2)));
                return c;
              }();
          const int want = Sign(expect.compare(other));
          ASSERT_EQ(cord.Compare(other), want);
          ASSERT_EQ(cord.Compare(other_cord), want);
          ASSERT_EQ(cord == other, want == 0);
          ASSERT_EQ(cord == other_cord, want == 0);
          ASSERT_EQ(cord < other_cord, want < 0);
          break;
        }
        case 12: {
          std::string needle;
          // Half of the needles are cut from the text and must be found; the others are short
          // patterns that may or may not occur. Both ways give at least one byte, so an empty
          // needle does not come up here.
          if (!expect.empty() && rng() % 2) {
            const size_t pos = rng() % expect.size();
            needle = expect.substr(pos, 1 + rng() % 20);
          } else {
            needle = Pattern(1 + rng() % 4, rng());
          }
          auto it = cord.Find(needle);
          const size_t want = expect.find(needle);
          if (want == std::string::npos) {
            ASSERT_TRUE(it == cord.char_end());
            ASSERT_FALSE(cord.Contains(needle));
          } else {
            ASSERT_FALSE(it == cord.char_end());
            // Reading the match also moves the iterator past it, and the count below relies on
            // that position.
            Cord rest = Cord::AdvanceAndRead(&it, needle.size());
            ASSERT_EQ(std::string(rest), needle);
            ASSERT_TRUE(cord.Contains(Cord(needle)));
            // The match is the first one: the bytes after it are what remains.
            size_t left = 0;
            // For "abcab" and the needle "ab" the first match leaves 3 bytes, while the second
            // would leave 0. The count therefore exposes a later match that has the same bytes.
            for (auto c = it; c != cord.char_end(); ++c) ++left;
            ASSERT_EQ(left, expect.size() - want - needle.size());
          }
          // compare clips its range to the text, so a needle longer than the text simply compares
          // unequal. The suffix check needs its own size test first, because the subtraction would
          // wrap.
          ASSERT_EQ(cord.StartsWith(needle), expect.compare(0, needle.size(), needle) == 0);
          ASSERT_EQ(cord.EndsWith(needle),
                    expect.size() >= needle.size() &&
                        expect.compare(expect.size() - needle.size(), needle.size(), needle) == 0);
          break;
        }
        case 13: {
          ASSERT_EQ(ByChunks(cord), expect);
          std::string chars;
          for (char c : cord.Chars()) chars += c;
          ASSERT_EQ(chars, expect);
          if (!expect.empty()) {
            const size_t i = rng() % expect.size();
            ASSERT_EQ(cord[i], expect[i]);
          }
          break;
        }
        case 14:
          // Source and destination are one object, so the bytes being read belong to the cord
          // being changed. Repeated doubling is also why the size is cut back at the end of a
          // step.
          cord.Append(cord);
          expect += expect;
          break;
        case 15:
          cord.Prepend(cord);
          expect = expect + expect;
          break;
        case 16: {
          // Assignment from a view of the cord's own bytes.
          const std::string_view flat = cord.Flatten();
          const size_t pos = rng() % (flat.size() + 1);
          const size_t n = rng() % (flat.size() - pos + 1);
          // The view points into the contents that this assignment replaces, so its bytes must be
          // used before the old storage is let go.
          cord = flat.substr(pos, n);
          expect = expect.substr(pos, n);
          break;
        }
        case 17: {
          // Self-append of a view (inline or flat).
          const std::string_view flat = cord.Flatten();
          const std::string_view part = flat.substr(0, std::min<size_t>(flat.size(), rng() % 40));
          // Copied first, because the view may no longer be valid once the cord has changed.
          // Lengths of 0 to 39 cover parts that fit inline and parts that do not.
          const std::string copy(part);
          if (rng() % 2) {
            cord.Append(part);
            expect += copy;
          } else {
            cord.Prepend(part);
            expect = copy + expect;
          }
          break;
        }
        case 18:
          // The saved cord shares nodes with the live one. Each later step compares it with its
          // own expected string, so a change made in place to a shared node shows up there.
          saved = cord;
          saved_expect = expect;
          break;  // shared from now on
        case 19: {
          // The value is computed from the model string, not from the cord, so it is the right
          // checksum for the expected bytes.
          cord.SetExpectedChecksum(static_cast<uint32_t>(zelk::ComputeCrc32c(expect)));
          ASSERT_EQ(cord.ExpectedChecksum(), static_cast<uint32_t>(zelk::ComputeCrc32c(expect)));
          Cord copy = cord;
          ASSERT_EQ(copy.ExpectedChecksum(), cord.ExpectedChecksum());
          break;
        }
        case 20: {
          Cord::CharIterator it = cord.char_begin();
          const size_t skip = rng() % (expect.size() + 1);
          Cord::Advance(&it, skip);
          const size_t n = rng() % (expect.size() - skip + 1);
          Cord read = Cord::AdvanceAndRead(&it, n);
          ASSERT_EQ(std::string(read), expect.substr(skip, n));
          ExpectValid(read);
          // With bytes left, the character and the front of the current chunk must agree on the
          // next one. With none left, the iterator must equal the end, and reading it is not
          // allowed.
          if (skip + n < expect.size()) {
            ASSERT_EQ(*it, expect[skip + n]);
            ASSERT_EQ(Cord::ChunkRemaining(it).front(), expect[skip + n]);
          } else {
            ASSERT_TRUE(it == cord.char_end());
          }
          break;
        }
        case 22: {
          zelk::CordBuffer buffer = rng() % 2
                                        ? cord.GetAppendBuffer(rng() % 5000, rng() % 64)
                                        : cord.GetCustomAppendBuffer(rng() % 70000, rng() % 70000);
          const size_t kept = buffer.length();
          // The buffer may have taken the last bytes out of the cord. Until it is appended again,
          // only cord plus buffer make up the full text.
          ASSERT_EQ(std::string(cord) + std::string(buffer.data(), kept), expect);
          // The buffer may have less room than was asked for, so the data is clipped to what fits
          // and the model gets the same clipped piece.
          const size_t n = std::min(buffer.available_size(), data.size());
          std::memcpy(buffer.available_data(), data.data(), n);
          buffer.IncreaseLengthBy(n);
          // Hands back the kept bytes together with the new ones; the model gains just the n new
          // bytes, as it never lost the others.
          cord.Append(std::move(buffer));
          expect += data.substr(0, n);
          break;
        }
        case 21: {
          const std::string piece = data.substr(0, rng() % 5000);
          if (rng() % 2) {
            cord.AppendPrecise(piece);
            expect += piece;
          } else {
            cord.PrependPrecise(piece);
            expect = piece + expect;
          }
          break;
        }
      }
      // A change of the bytes drops an expected checksum.
      if (expect != before) {
        // Only this direction is tested. A step that leaves the bytes equal, such as removing 0
        // bytes, may keep the checksum or drop it.
        ASSERT_FALSE(cord.ExpectedChecksum().has_value());
      }
      ASSERT_EQ(cord.size(), expect.size());
      ASSERT_EQ(std::string(cord), expect);
      ExpectValid(cord);
      if (!saved_expect.empty() || saved.size() > 0) {
        ASSERT_EQ(std::string(saved), saved_expect);
        ExpectValid(saved);
      }
      // Bounds the time and memory that self-appends would otherwise multiply. The cut comes after
      // the checks, so the large cord has been verified, and the shortened one is checked at the
      // end of the next step.
      if (expect.size() > 2000000) {
        cord.RemoveSuffix(expect.size() - 100000);
        expect.resize(100000);
      }
    }
  }
}

TEST(Cord, AppendPreciseAddsExactlyTheData) {
  Cord cord(Pattern(100, 1));
  // The sizes run from one byte over exactly one full flat to more than three. The cord is not
  // reset, so each round adds its data twice to what is already there.
  for (size_t n : {size_t{1}, size_t{40}, kMaxFlat, kMaxFlat + 1, 3 * kMaxFlat + 7}) {
    const std::string data = Pattern(n, static_cast<uint32_t>(n));
    std::string expect = std::string(cord) + data;
    cord.AppendPrecise(data);
    EXPECT_EQ(std::string(cord), expect);
    expect = data + expect;
    cord.PrependPrecise(data);
    EXPECT_EQ(std::string(cord), expect);
    ExpectValid(cord);
  }
}

TEST(Cord, InlineAndTreeThresholds) {
  Cord c("0123456789abcde");  // 15 bytes: inline
  EXPECT_EQ(Root(c), nullptr);
  c.Append("f");
  ASSERT_NE(Root(c), nullptr);
  EXPECT_TRUE(Root(c)->IsFlat());
  EXPECT_EQ(Root(c)->length, 16u);

  const std::string big_data = Pattern(kMaxFlat + 1, 2);
  // Braces are needed with this argument: in parentheses the line would declare a function that
  // takes a parameter named big_data.
  Cord big{std::string_view(big_data)};
  ASSERT_TRUE(Root(big)->IsBtree());
  const CordRepBtree* tree = Root(big)->btree();
  ASSERT_EQ(tree->size(), 2u);
  // A string one byte over the limit is split into a full flat and a rest of 1 byte, not into even
  // halves.
  EXPECT_EQ(tree->Edge(tree->begin())->length, kMaxFlat);
  EXPECT_EQ(tree->Edge(tree->begin() + 1)->length, 1u);

  // A slice of 15 bytes is copied inline and needs no node; one byte more and the slice points
  // into the tree through a substring node.
  Cord sub15 = big.Subcord(100, 15);
  EXPECT_EQ(Root(sub15), nullptr);
  Cord sub16 = big.Subcord(100, 16);
  ASSERT_NE(Root(sub16), nullptr);
  EXPECT_TRUE(Root(sub16)->IsSubstring());
  EXPECT_EQ(std::string(sub16), Pattern(kMaxFlat + 1, 2).substr(100, 16));

  // Short windows across chunk edges, here a 1-byte chunk between two others.
  const std::string tail = Pattern(600, 4);
  big.Append(Cord(tail));
  const std::string all = big_data + tail;
  // The windows start in the first, second or third chunk. At pos = kMaxFlat - 1 and n = 3, one
  // byte comes from each of the three, yet the result must still be inline.
  for (size_t pos = kMaxFlat - 15; pos <= kMaxFlat + 1; ++pos) {
    for (size_t n = 1; n <= 15; ++n) {
      Cord sub = big.Subcord(pos, n);
      EXPECT_EQ(Root(sub), nullptr);
      EXPECT_EQ(std::string(sub), all.substr(pos, n)) << pos << "+" << n;
    }
  }
}

TEST(Cord, SmallTreesAreCopiedLargeOnesShared) {
  Cord dst(Pattern(100, 3));
  // 511 bytes is the largest size here that is copied, 512 the first that is shared. The reference
  // count of the source shows which happened: it stays at 2 after a copy and becomes 4 when dst
  // holds the node too.
  const std::string small_data = Pattern(511, 4), large_data = Pattern(512, 5);
  Cord small{std::string_view(small_data)};
  dst.Append(small);
  EXPECT_EQ(Root(small)->refcount.Get(), 2);  // copied
  Cord large{std::string_view(large_data)};
  dst.Append(large);
  EXPECT_EQ(Root(large)->refcount.Get(), 4);  // shared
  EXPECT_EQ(std::string(dst), Pattern(100, 3) + Pattern(511, 4) + Pattern(512, 5));
}

TEST(Cord, AppendOfAMovedCordTakesItsTree) {
  const std::string large_data = Pattern(4000, 6);
  // Into an empty cord, and onto a non-empty one.
  for (const bool dst_empty : {true, false}) {
    Cord dst(dst_empty ? std::string() : Pattern(100, 3));
    Cord large{std::string_view(large_data)};
    // A plain pointer that owns nothing. It can be read after the move because dst then keeps the
    // node alive.
    const auto* root = Root(large);
    dst.Append(std::move(large));
    EXPECT_TRUE(large.empty());                       // the moved-from state is specified here
    EXPECT_EQ(root->refcount.Get(), 2) << dst_empty;  // one owner: dst
    EXPECT_EQ(std::string(dst), (dst_empty ? std::string() : Pattern(100, 3)) + large_data);
  }
  Cord self{std::string_view(large_data)};
  // The source must not be emptied before it has been read, as it is also the destination: 4000
  // bytes become 8000.
  self.Append(std::move(self));  // appending itself still doubles it
  EXPECT_EQ(std::string(self), large_data + large_data);
}

TEST(Cord, MovedStringsKeepTheirBuffer) {
  std::string mostly_empty(1000, 'x');
  // With 1000 bytes in room for 4000, keeping the buffer would hold on to mostly unused memory, so
  // the bytes are expected in a flat.
  mostly_empty.reserve(4000);
  Cord copied(std::move(mostly_empty));
  EXPECT_TRUE(Root(copied)->IsFlat());

  std::string full(1000, 'y');
  full.shrink_to_fit();
  // Taken before the move; finding the same address in the external node proves that the bytes
  // were not copied.
  const char* buffer = full.data();
  Cord taken(std::move(full));
  ASSERT_TRUE(Root(taken)->IsExternal());
  EXPECT_EQ(Root(taken)->external()->base, buffer);
  EXPECT_EQ(std::string(taken), std::string(1000, 'y'));

  std::string appended(600, 'z');
  appended.shrink_to_fit();
  taken.Append(std::move(appended));
  EXPECT_EQ(std::string(taken), std::string(1000, 'y') + std::string(600, 'z'));
}

TEST(Cord, RemovingEverythingLeavesAnEmptyCord) {
  Cord c(Pattern(5000, 6));
  c.RemovePrefix(c.size());
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(Root(c), nullptr);
  Cord d(Pattern(5000, 7));
  d.RemoveSuffix(5000);
  EXPECT_TRUE(d.empty());
}

TEST(CordDeathTest, RemovingTooMuchIsFatal) {
  Cord c(Pattern(20, 8));
  // Each death statement runs in a child process, so the cord still has its 20 bytes for the next
  // one. The message is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(c.RemovePrefix(21),
               "Check n <= size\\(\\) failed: Requested prefix size 21 exceeds Cord's size 20");
  EXPECT_DEATH(c.RemoveSuffix(21),
               "Check n <= size\\(\\) failed: Requested suffix size 21 exceeds Cord's size 20");
  EXPECT_DEATH(CordTestAccess::LengthToTag(kMaxFlat + 1), "Invalid length");
}

TEST(Cord, CompareIsUnsignedAndExact) {
  EXPECT_EQ(Cord("abc").Compare("abcd"), -1);
  EXPECT_EQ(Cord("abcd").Compare("abc"), 1);
  // As signed chars these would be -128 and 127 and sort the other way round; unsigned they are
  // 128 and 127.
  EXPECT_EQ(Cord("\x80").Compare("\x7f"), 1);
  EXPECT_EQ(Cord(std::string(100, 'a')).Compare(std::string(99, 'a') + "b"), -1);
  EXPECT_TRUE(Cord("x") < Cord("y"));
  EXPECT_TRUE(std::string_view("b") > Cord("a"));
}

TEST(Cord, ChecksumFollowsTheBytes) {
  const std::string data = Pattern(3000, 9);
  const uint32_t crc = static_cast<uint32_t>(zelk::ComputeCrc32c(data));
  Cord inline_cord("short");
  EXPECT_FALSE(inline_cord.ExpectedChecksum().has_value());
  Cord c(data);
  c.SetExpectedChecksum(crc);
  EXPECT_EQ(c.ExpectedChecksum(), crc);
  ASSERT_NE(c.MaybeGetCrcCordState(), nullptr);
  Cord copy = c;
  EXPECT_EQ(copy.ExpectedChecksum(), crc);
  EXPECT_EQ(Root(copy), Root(c));  // the CRC node is shared
  // Changes only this cord. The copy still holds the old CRC node, so its checksum and bytes must
  // survive.
  c.Append("!");
  EXPECT_FALSE(c.ExpectedChecksum().has_value());
  EXPECT_EQ(copy.ExpectedChecksum(), crc);
  EXPECT_EQ(std::string(c), data + "!");
  EXPECT_FALSE(copy.Subcord(1, 2000).ExpectedChecksum().has_value());

  // An empty cord with a checksum: a CRC root without a child.
  Cord empty;
  // Zero is a valid checksum, the CRC32C of no bytes, and must be told apart from having none.
  empty.SetExpectedChecksum(0);
  EXPECT_EQ(empty.ExpectedChecksum(), 0u);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(std::string(empty), "");
  EXPECT_EQ(empty.TryFlat(), std::string_view());
  EXPECT_TRUE(empty.chunk_begin() == empty.chunk_end());
  // Equality looks at the bytes alone; one side has a checksum and the other does not.
  EXPECT_EQ(empty, Cord());
  Cord appended = empty;
  appended.Append(Cord(Pattern(600, 10)));
  EXPECT_EQ(std::string(appended), Pattern(600, 10));
  EXPECT_FALSE(appended.ExpectedChecksum().has_value());
  empty.Prepend("abc");
  EXPECT_EQ(std::string(empty), "abc");
}

// Holds a pointer to the counter, so copies of the releaser all count in one place. The counter
// must outlive every cord that uses the memory.
struct CountingReleaser {
  int* count;
  void operator()(std::string_view) const { ++*count; }
};

TEST(Cord, ExternalMemoryIsReleasedOnceWhenUnused) {
  static const std::string kData = Pattern(10000, 11);
  int released = 0;
  {
    Cord c = zelk::MakeCordFromExternal(kData, CountingReleaser{&released});
    EXPECT_EQ(std::string(c), kData);
    Cord sub = c.Subcord(10, 5000);
    Cord copy = c;
    // Two owners remain, the slice and the copy. Dropping the copy further down still leaves the
    // slice, so the release may come only at the end of the scope.
    c.Clear();
    copy.Append(Pattern(100, 12));
    EXPECT_EQ(released, 0);
    EXPECT_EQ(std::string(sub), kData.substr(10, 5000));
    copy = Cord();
    EXPECT_EQ(released, 0);
  }
  EXPECT_EQ(released, 1);
  int empty_released = 0;
  // Empty data leaves nothing to keep alive, so the releaser runs during the call. This one takes
  // no argument, which is accepted as well as the string_view form.
  Cord none = zelk::MakeCordFromExternal("", [&empty_released] { ++empty_released; });
  EXPECT_EQ(empty_released, 1);
  EXPECT_TRUE(none.empty());
}

TEST(Cord, FlattenAndTryFlat) {
  Cord c(Pattern(100, 13));
  EXPECT_TRUE(c.TryFlat().has_value());
  c.Append(Cord(Pattern(6000, 14)));
  EXPECT_FALSE(c.TryFlat().has_value());
  const std::string want = Pattern(100, 13) + Pattern(6000, 14);
  EXPECT_EQ(c.Flatten(), want);
  EXPECT_TRUE(Root(c)->IsExternal());  // over the largest flat
  EXPECT_EQ(c.TryFlat(), std::string_view(want));
  Cord small(Pattern(100, 15));
  small.Append(Cord(Pattern(600, 16)));
  EXPECT_EQ(small.Flatten(), Pattern(100, 15) + Pattern(600, 16));
  EXPECT_TRUE(Root(small)->IsFlat());
}

TEST(Cord, StringsStreamsAndHashes) {
  Cord c(Pattern(5000, 17));
  c.Prepend("head");
  const std::string want = "head" + Pattern(5000, 17);
  std::string out = "prefix";
  zelk::AppendCordToString(c, &out);
  EXPECT_EQ(out, "prefix" + want);
  // Replaces what the string held, while the append call above kept the "prefix" in front.
  zelk::CopyCordToString(c, &out);
  EXPECT_EQ(out, want);
  std::ostringstream stream;
  stream << c;
  EXPECT_EQ(stream.str(), want);
  // The hash must not depend on how the bytes are divided into chunks, so it has to match that of
  // the equal string.
  EXPECT_EQ(zelk::Hash<Cord>{}(c), zelk::Hash<std::string>{}(want));
  EXPECT_EQ(zelk::Hash<Cord>{}(Cord("abc")), zelk::Hash<std::string>{}("abc"));
  EXPECT_NE(zelk::Hash<Cord>{}(Cord("abc")), zelk::Hash<Cord>{}(Cord("abd")));
  EXPECT_GE(c.EstimatedMemoryUsage(), c.size());
}

TEST(Cord, RemovingFromAnOwnedRootTrimsItInPlace) {
  const std::string data = Pattern(1000, 22);
  Cord c(data);
  const CordRep* flat = Root(c);
  ASSERT_TRUE(flat != nullptr && flat->IsFlat());
  c.RemoveSuffix(10);
  EXPECT_EQ(Root(c), flat);
  // From here the root covers 980 bytes from offset 10. The next two cuts adjust that same node to
  // 970 bytes from offset 15.
  c.RemovePrefix(10);  // a flat cannot drop its front: a substring now
  const CordRep* sub = Root(c);
  ASSERT_TRUE(sub->IsSubstring());
  c.RemovePrefix(5);
  c.RemoveSuffix(5);
  EXPECT_EQ(Root(c), sub);
  EXPECT_EQ(std::string(c), data.substr(15, 970));

  const Cord shared = c;  // a second owner: the root stays as it is
  c.RemovePrefix(1);
  c.RemoveSuffix(1);
  // With two owners an edit in place would also trim the other cord, so a different root is
  // required: 968 bytes from offset 16.
  EXPECT_NE(Root(c), sub);
  EXPECT_EQ(std::string(c), data.substr(16, 968));
  EXPECT_EQ(std::string(shared), data.substr(15, 970));
  ExpectValid(c);
}

TEST(Cord, CopiesAreIndependent) {
  Cord original(Pattern(20000, 18));
  const std::string before(original);
  Cord copy = original;
  copy.Append(Pattern(10, 19));
  copy.Prepend(Pattern(700, 20));
  copy.RemoveSuffix(50);
  copy.RemovePrefix(3);
  EXPECT_EQ(std::string(original), before);
  Cord moved = std::move(copy);
  EXPECT_TRUE(copy.empty());  // moved-from cords are empty
  swap(moved, original);
  EXPECT_EQ(std::string(moved), before);
}

TEST(Cord, MemoryAccounting) {
  using zelk::CordMemoryAccounting;
  const std::string data = Pattern(1000, 21);
  Cord a{std::string_view(data)};
  ASSERT_TRUE(Root(a)->IsFlat());
  // The allocation can be larger than the 1000 bytes it holds, so the expected figures start from
  // the node's own size.
  const size_t flat = Root(a)->flat()->AllocatedSize();
  EXPECT_EQ(a.EstimatedMemoryUsage(), sizeof(Cord) + flat);
  Cord b = a;
  // Two cords own the flat, so each is charged half of it.
  EXPECT_EQ(a.EstimatedMemoryUsage(CordMemoryAccounting::kFairShare), sizeof(Cord) + flat / 2);
  // The same flat twice in one tree: counted twice, or once.
  Cord twice;
  // At 1000 bytes the flat is shared, not copied, so both edges of the new tree lead to the same
  // node. The default figure adds it once per edge, the more precise one once per node.
  twice.Append(a);
  twice.Append(a);
  ASSERT_TRUE(Root(twice)->IsBtree());
  const size_t node = sizeof(CordRepBtree);
  EXPECT_EQ(twice.EstimatedMemoryUsage(), sizeof(Cord) + node + 2 * flat);
  EXPECT_EQ(twice.EstimatedMemoryUsage(CordMemoryAccounting::kTotalMorePrecise),
            sizeof(Cord) + node + flat);
  EXPECT_EQ(Cord("inline").EstimatedMemoryUsage(), sizeof(Cord));
}

TEST(CordBuffer, AppendBufferReusesThePrivateLastFlat) {
  Cord cord(Pattern(3000, 22));
  cord.Append(std::string_view("tail"));  // the last flat has spare room
  const std::string before(cord);
  zelk::CordBuffer buffer = cord.GetAppendBuffer(100);
  ASSERT_GT(buffer.length(), 0u);  // the cord's last bytes came along
  EXPECT_EQ(std::string(cord) + std::string(buffer.data(), buffer.length()), before);
  ASSERT_GE(buffer.available_size(), 16u);
  std::memcpy(buffer.available_data(), "0123456789abcdef", 16);
  buffer.IncreaseLengthBy(16);
  cord.Append(std::move(buffer));
  EXPECT_EQ(std::string(cord), before + "0123456789abcdef");
  ExpectValid(cord);

  // Shared: the cord keeps its bytes and the buffer starts empty.
  Cord copy = cord;
  zelk::CordBuffer fresh = copy.GetAppendBuffer(100);
  // Taking the last flat out would disturb the other owner, so nothing is moved and the buffer is
  // new.
  EXPECT_EQ(fresh.length(), 0u);
  EXPECT_GE(fresh.capacity(), 100u);
  EXPECT_EQ(copy, cord);

  // Inline bytes move into the buffer.
  Cord small("abc");
  zelk::CordBuffer with_inline = small.GetAppendBuffer(50);
  EXPECT_TRUE(small.empty());
  EXPECT_EQ(std::string(with_inline.data(), with_inline.length()), "abc");
  with_inline.IncreaseLengthBy(0);
  small.Prepend(std::move(with_inline));
  EXPECT_EQ(std::string(small), "abc");
  // A capacity that would wrap once the inline bytes are added asks for the
  // largest buffer, not a tiny one.
  Cord inline_cord("xyz");
  // Adding the 3 inline bytes to the largest size_t would wrap to 2, a request small enough for an
  // inline buffer.
  zelk::CordBuffer huge = inline_cord.GetAppendBuffer(~size_t{0});
  EXPECT_EQ(std::string(huge.data(), huge.length()), "xyz");
  EXPECT_EQ(huge.capacity(), zelk::CordBuffer::CreateWithDefaultLimit(~size_t{0}).capacity());

  zelk::CordBuffer tiny = zelk::CordBuffer::CreateWithDefaultLimit(5);
  EXPECT_EQ(tiny.capacity(), 15u);  // inline
  std::memcpy(tiny.data(), "hi", 2);
  // Written bytes count only once the length is set; without this the append would add nothing.
  tiny.SetLength(2);
  small.Append(std::move(tiny));
  EXPECT_EQ(std::string(small), "abchi");
}

TEST(CordBuffer, CustomBlockSizes) {
  const size_t h = CordTestAccess::FlatOverhead();
  // For 10000 bytes the next power of two is 16384, beyond 10000 + 137, so 8192 is used. For 8100
  // it is 8192, within 8237, and is taken; for 8000 the limit is 8137, so the size falls to 4096.
  // The capacity can thus be below the request.
  struct Case {
    size_t block, capacity, allocated;
  } cases[] = {
      {1 << 20, 100000, 65536},                        // block and capacity capped at 64 KiB
      {65536, 70000, 65536},    {16384, 10000, 8192},  // next power of two wastes too much
      {8192, 8100, 8192},                              // next power of two within 137 bytes
      {8192, 8000, 4096},       {16384, 8192, 8192},   // a power of two
      {10, 5000, 32},                                  // a block below the smallest flat: clamped
  };
  for (const Case& c : cases) {
    zelk::CordBuffer buffer = zelk::CordBuffer::CreateWithCustomLimit(c.block, c.capacity);
    EXPECT_EQ(buffer.capacity(), c.allocated - h) << c.block << " " << c.capacity;
    std::memset(buffer.data(), 'z', buffer.capacity());  // all writable under ASan
  }
  Cord cord;
  // 100 bytes plus the header stay below the block size and fit a default flat, so the allocation
  // need not grow to the full block.
  zelk::CordBuffer buffer = cord.GetCustomAppendBuffer(4096, 100);
  EXPECT_GE(buffer.capacity(), 100u);
  EXPECT_LE(buffer.capacity() + h, 4096u);
}

TEST(CordTestAccess, NodeFigures) {
  EXPECT_EQ(CordTestAccess::FlatOverhead(), zelk::cord_internal::kFlatOverhead);
  EXPECT_EQ(CordTestAccess::FlatTagToLength(122), kMaxFlat);
  EXPECT_EQ(CordTestAccess::LengthToTag(kMaxFlat), 122);
  EXPECT_EQ(CordTestAccess::LengthToTag(CordTestAccess::FlatTagToLength(67)), 67);
  // An ordinary if, so the block is compiled everywhere but checked only with 4-byte pointers. The
  // figures follow from the 9-byte header: 4087 + 9 = 4096, and 23 + 9 = 32. Tags 66 and 67 stand
  // for allocations of 512 and 576 bytes.
  if (sizeof(void*) == 4) {
    EXPECT_EQ(CordTestAccess::FlatOverhead(), 9u);
    EXPECT_EQ(CordTestAccess::MaxFlatLength(), 4087u);
    EXPECT_EQ(CordTestAccess::SizeofCordRepExternal(), 20u);
    EXPECT_EQ(CordTestAccess::SizeofCordRepSubstring(), 20u);
    EXPECT_EQ(CordTestAccess::FlatTagToLength(6), 23u);
    EXPECT_EQ(CordTestAccess::FlatTagToLength(248), 262135u);
    EXPECT_EQ(CordTestAccess::LengthToTag(503), 66);
    EXPECT_EQ(CordTestAccess::LengthToTag(567), 67);
  }
}

}  // namespace
