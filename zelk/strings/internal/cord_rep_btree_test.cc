/*
 * Checks the B-tree cord nodes, and the navigator and reader that walk them, by comparing their
 * bytes with a std::string built alongside. MakeFlat makes the edges, Pattern the long inputs, and
 * Contents flattens a result without using the navigator or reader, so a fault in those cannot
 * hide itself. Reference ownership runs through the tests: Create, Append, Prepend, Rebuild and
 * RemoveSuffix take over the references passed to them, so tests continue with the returned
 * pointer and release that. An extra Ref before a call makes the tree shared and so selects the
 * copying path instead of the in-place one.
 */
#include "zelk/strings/internal/cord_rep_btree.h"

#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/strings/internal/cord_rep_btree_navigator.h"
#include "zelk/strings/internal/cord_rep_btree_reader.h"
#include "zelk/strings/internal/cord_rep_flat.h"

namespace {

using zelk::cord_internal::CordRep;
using zelk::cord_internal::CordRepBtree;
using zelk::cord_internal::CordRepBtreeNavigator;
using zelk::cord_internal::CordRepBtreeReader;
using zelk::cord_internal::CordRepFlat;
using zelk::cord_internal::EdgeView;
using zelk::cord_internal::kMaxFlatLength;

// The caller owns the returned reference and usually hands it straight to Create, Append or
// Prepend. New caps the capacity at kMaxFlatLength, so s must not be longer than that. New leaves
// length at 0, hence the explicit assignment after the copy.
CordRepFlat* MakeFlat(std::string_view s) {
  CordRepFlat* flat = CordRepFlat::New(s.size());
  std::memcpy(flat->Data(), s.data(), s.size());
  flat->length = s.size();
  return flat;
}

// Recurses through tree nodes and joins their edges in order; null gives an empty string, which
// matches what SubTree and RemoveSuffix return when no bytes are left. The loop starts at begin(),
// not 0, because prepending can leave free slots at the front. Other nodes go to EdgeView, so rep
// must be a flat, external or substring node there.
std::string Contents(const CordRep* rep) {
  if (rep == nullptr) return "";
  if (!rep->IsBtree()) return std::string(EdgeView(rep));
  std::string out;
  const CordRepBtree* tree = rep->btree();
  for (size_t i = tree->begin(); i < tree->end(); ++i) out += Contents(tree->Edge(i));
  return out;
}

// Steps through the alphabet by 7, which shares no factor with 26, so a letter recurs after 26
// bytes and misplaced bytes tend to show. Pattern(3) is "aho" and Pattern(3, 1) is "bip". The
// bytes don't depend on n, so a shorter pattern is a prefix of a longer one with the same seed.
std::string Pattern(size_t n, int seed = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return s;
}

// The text contains node addresses as well as lengths and data, so two equal dumps mean the same
// nodes in the same places, not merely equal bytes.
std::string DumpOf(const CordRep* rep) {
  std::ostringstream out;
  CordRepBtree::Dump(rep, "", true, out);
  return out.str();
}

TEST(CordRepBtree, HeightGrowsWhenLeavesFill) {
  CordRepBtree* tree = CordRepBtree::Create(MakeFlat("e0"));
  std::string expect = "e0";
  for (int i = 1; i < 6; ++i) {
    tree = CordRepBtree::Append(tree, MakeFlat("e" + std::to_string(i)));
    expect += "e" + std::to_string(i);
  }
  // Six edges, e0 to e5, still fit in a single leaf; the seventh has to open a second leaf under a
  // new root.
  EXPECT_EQ(tree->height(), 0);
  EXPECT_EQ(tree->size(), 6u);
  tree = CordRepBtree::Append(tree, MakeFlat("e6"));
  expect += "e6";
  ASSERT_EQ(tree->height(), 1);
  EXPECT_EQ(tree->size(), 2u);
  // The full leaf is not split evenly: it keeps its six edges and the new leaf starts with just
  // e6.
  EXPECT_EQ(tree->Edge(1)->btree()->size(), 1u);
  EXPECT_EQ(Contents(tree), expect);
  // 6^2 edges fit in height 1; one more makes height 2.
  for (int i = 7; i < 37; ++i) tree = CordRepBtree::Append(tree, MakeFlat("x"));
  EXPECT_EQ(tree->height(), 2);
  EXPECT_TRUE(CordRepBtree::IsValid(tree));
  CordRep::Unref(tree);
}

TEST(CordRepBtree, PrependMovesEdgesToTheBack) {
  CordRepBtree* tree = CordRepBtree::Create(MakeFlat("c"));
  tree = CordRepBtree::Append(tree, MakeFlat("d"));
  tree = CordRepBtree::Append(tree, MakeFlat("e"));
  tree = CordRepBtree::Append(tree, MakeFlat("f"));
  EXPECT_EQ(tree->begin(), 0u);
  // Four edges sit in slots 0 to 3, so there is no room in front. They move to the end of the
  // node, slots 2 to 5, and "b" takes slot 1, giving begin 1 and end 6.
  tree = CordRepBtree::Prepend(tree, MakeFlat("b"));
  EXPECT_EQ(tree->begin(), 1u);
  EXPECT_EQ(tree->end(), 6u);
  // "a" fills the remaining slot 0, so "_" finds six edges in the leaf and forces a second level.
  tree = CordRepBtree::Prepend(tree, MakeFlat("a"));
  tree = CordRepBtree::Prepend(tree, MakeFlat("_"));
  EXPECT_EQ(Contents(tree), "_abcdef");
  EXPECT_EQ(tree->height(), 1);
  EXPECT_TRUE(CordRepBtree::IsValid(tree));
  CordRep::Unref(tree);
}

TEST(CordRepBtree, AppendToSharedTreeLeavesTheOriginal) {
  // 30000 bytes need at least eight flats of under 4096 bytes; with "head" that is more than six
  // edges, so the tree has inner nodes and the copy has to cover a path, not a single leaf.
  std::string expect = Pattern(30000);
  CordRepBtree* tree = CordRepBtree::Create(MakeFlat("head"));
  tree = CordRepBtree::Append(tree, expect);
  expect = "head" + expect;
  // Taken before the extra Ref, because the dump also shows whether a node is shared; it is
  // compared again once the copy is released.
  const std::string before_dump = DumpOf(tree);
  CordRep::Ref(tree);
  // Append uses up one of the two references to tree; the other keeps the original alive for the
  // checks below.
  CordRepBtree* copy = CordRepBtree::Append(tree, "tail bytes");
  copy = CordRepBtree::Prepend(copy, "front bytes");
  EXPECT_NE(copy, tree);
  EXPECT_EQ(Contents(copy), "front bytes" + expect + "tail bytes");
  EXPECT_EQ(Contents(tree), expect);
  // The original is structurally unchanged, apart from the share counts.
  CordRep::Unref(copy);
  EXPECT_EQ(DumpOf(tree), before_dump);
  EXPECT_TRUE(CordRepBtree::IsValid(tree));
  CordRep::Unref(tree);
}

TEST(CordRepBtree, AppendDataUsesFullFlats) {
  CordRepBtree* tree = CordRepBtree::Create(MakeFlat("x"));
  tree = CordRepBtree::Append(tree, Pattern(3 * kMaxFlatLength));
  ASSERT_EQ(tree->height(), 0);
  ASSERT_EQ(tree->size(), 4u);
  // Exactly full edges also show that the one-byte first flat took none of the data; otherwise the
  // last flat would come out short.
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(tree->Edge(i)->length, kMaxFlatLength);
  CordRep::Unref(tree);
}

// Random appends, prepends, merges and sub-trees against std::string.
TEST(CordRepBtree, RandomOperationsMatchString) {
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  const int rounds = static_cast<int>(zelk_testing::SweepCount(300, 5000));
  for (int round = 0; round < rounds; ++round) {
    // The model string starts with at least one byte and stays non-empty, since the suffix step
    // below cuts at most size - 1 bytes. The modulo operations by expect.size() depend on this.
    std::string expect = Pattern(1 + rng() % 40, round);
    CordRepBtree* tree = CordRepBtree::Create(MakeFlat(expect));
    // A snapshot: keep holds a second reference to some earlier tree and keep_expect its bytes, so
    // any later step that writes into shared nodes shows up as a mismatch.
    CordRepBtree* keep = nullptr;
    std::string keep_expect;
    for (int step = 0; step < 20; ++step) {
      // Mostly short pieces, with about one in four drawn from up to 20000 bytes so that a single
      // step can add several flats.
      const size_t n = 1 + rng() % (rng() % 4 == 0 ? 20000 : 100);
      const std::string data = Pattern(n, step);
      switch (rng() % 7) {
        case 0:
          // The last argument varies between 0 and a tenth of n; it must not affect the length or
          // the bytes.
          tree = CordRepBtree::Append(tree, data, rng() % 2 ? n / 10 : 0);
          expect += data;
          break;
        case 1:
          tree = CordRepBtree::Prepend(tree, data);
          expect = data + expect;
          break;
        case 2: {
          CordRepBtree* other = CordRepBtree::Create(MakeFlat(data.substr(0, 1)));
          // When n is 1 this appends an empty string, which must leave the tree as it was.
          other = CordRepBtree::Append(other, data.substr(1));
          if (rng() % 2) {
            tree = CordRepBtree::Append(tree, other);
            expect += data;
          } else {
            tree = CordRepBtree::Prepend(tree, other);
            expect = data + expect;
          }
          break;
        }
        case 3: {
          const size_t off = rng() % expect.size();
          // The range runs from 0 to the end of the string inclusive; a length of 0 yields null,
          // hence the checks before IsValid and Unref.
          const size_t len = rng() % (expect.size() - off + 1);
          CordRep* sub = tree->SubTree(off, len);
          EXPECT_EQ(Contents(sub), expect.substr(off, len));
          if (sub != nullptr && sub->IsBtree()) {
            EXPECT_TRUE(CordRepBtree::IsValid(sub->btree()));
          }
          if (sub != nullptr) CordRep::Unref(sub);
          break;
        }
        case 4:
          // Share the tree so the next steps copy on write.
          if (keep != nullptr) CordRep::Unref(keep);
          keep = CordRepBtree::AssertValid(static_cast<CordRepBtree*>(CordRep::Ref(tree)));
          keep_expect = expect;
          break;
        case 5: {
          const size_t i = rng() % expect.size();
          EXPECT_EQ(tree->GetCharacter(i), expect[i]);
          break;
        }
        case 6: {
          // Trims in place when owned, copies the path when shared.
          const size_t cut = rng() % expect.size();
          // RemoveSuffix may return a bare data edge instead of a tree, so Create turns the result
          // back into a tree for the next step.
          tree = CordRepBtree::Create(CordRepBtree::RemoveSuffix(tree, cut));
          expect.resize(expect.size() - cut);
          break;
        }
      }
      ASSERT_TRUE(CordRepBtree::IsValid(tree, false));
      ASSERT_EQ(tree->length, expect.size());
      ASSERT_EQ(Contents(tree), expect);
      if (keep != nullptr) {
        ASSERT_EQ(Contents(keep), keep_expect);
      }
    }
    // Unlike the step above, the cut may take the whole string; the result is then null and
    // compares as empty.
    const size_t cut = rng() % (expect.size() + 1);
    CordRep* rest = CordRepBtree::RemoveSuffix(tree, cut);
    EXPECT_EQ(Contents(rest), expect.substr(0, expect.size() - cut));
    if (rest != nullptr) CordRep::Unref(rest);
    if (keep != nullptr) {
      EXPECT_EQ(Contents(keep), keep_expect);
      CordRep::Unref(keep);
    }
  }
}

TEST(CordRepBtree, SubTreeShapes) {
  CordRepBtree* tree = CordRepBtree::Create(MakeFlat("0123456789"));
  tree = CordRepBtree::Append(tree, MakeFlat("abcdefghij"));
  // A range strictly within one edge comes back as a substring node over that edge, not as a tree.
  CordRep* inside = tree->SubTree(2, 5);
  ASSERT_TRUE(inside->IsSubstring());
  EXPECT_EQ(EdgeView(inside), "23456");
  CordRep::Unref(inside);
  CordRep* whole_edge = tree->SubTree(10, 10);
  // The range matches the second edge exactly, so that edge itself is returned with a new
  // reference, which the test must release.
  EXPECT_EQ(whole_edge, tree->Edge(1));
  CordRep::Unref(whole_edge);
  EXPECT_EQ(tree->SubTree(3, 0), nullptr);
  // Suffix removal that leaves only the first edge collapses the root.
  CordRep::Ref(tree);
  // The extra reference makes the tree shared, so this call must leave it intact: the next one
  // again cuts 12 of 20 bytes.
  CordRep* front = CordRepBtree::RemoveSuffix(tree, 12);
  EXPECT_FALSE(front->IsBtree());
  EXPECT_EQ(EdgeView(front), "01234567");
  // Released before the owned case, since a share in the first flat still held here would rule out
  // trimming it in place.
  CordRep::Unref(front);
  // Owned: the first flat itself is trimmed and becomes the result.
  CordRep* first = tree->Edge(tree->begin());
  CordRep* trimmed = CordRepBtree::RemoveSuffix(tree, 12);
  EXPECT_EQ(trimmed, first);
  EXPECT_EQ(EdgeView(trimmed), "01234567");
  CordRep::Unref(trimmed);
}

TEST(CordRepBtree, IsFlatAndRangeErrors) {
  CordRepBtree* tree = CordRepBtree::Create(MakeFlat("hello "));
  std::string_view view;
  EXPECT_TRUE(tree->IsFlat(&view));
  EXPECT_EQ(view, "hello ");
  tree = CordRepBtree::Append(tree, MakeFlat("world"));
  EXPECT_FALSE(tree->IsFlat(&view));
  EXPECT_TRUE(tree->IsFlat(6, 5, &view));
  EXPECT_EQ(view, "world");
  // Bytes 4 to 7 cross the edge boundary at 6, so no single view can cover them.
  EXPECT_FALSE(tree->IsFlat(4, 4, &view));
  // 8 + 4 is 12, one past the 11 bytes of the tree; that is an error, not a false result.
  EXPECT_THROW(tree->IsFlat(8, 4, &view), std::out_of_range);
  CordRep::Unref(tree);
}

TEST(CordRepBtree, AppendBufferNeedsAnOwnedPath) {
  // Asking for 100 bytes and using 3 leaves at least 97 spare, which the append buffer calls below
  // draw on.
  CordRepFlat* flat = CordRepFlat::New(100);
  std::memcpy(flat->Data(), "abc", 3);
  flat->length = 3;
  CordRepBtree* tree = CordRepBtree::Create(MakeFlat("xyz"));
  tree = CordRepBtree::Append(tree, flat);
  auto buffer = tree->GetAppendBuffer(5);
  ASSERT_EQ(buffer.size, 5u);
  std::memcpy(buffer.data, "defgh", 5);
  // GetAppendBuffer has already counted the five bytes in the lengths along the path, 6 + 5, so
  // the caller must fill the whole buffer before the tree is read.
  EXPECT_EQ(tree->length, 11u);
  EXPECT_EQ(Contents(tree), "xyzabcdefgh");
  CordRep::Ref(tree);
  EXPECT_EQ(tree->GetAppendBuffer(5).size, 0u);
  // On a shared tree extraction does nothing and hands the same tree back, so the reference is
  // still the caller's.
  auto shared = CordRepBtree::ExtractAppendBuffer(tree, 1);
  EXPECT_EQ(shared.extracted, nullptr);
  EXPECT_EQ(shared.tree, tree);
  CordRep::Unref(tree);
  // Too little spare room: nothing extracted.
  auto too_small = CordRepBtree::ExtractAppendBuffer(tree, flat->Capacity());
  EXPECT_EQ(too_small.extracted, nullptr);
  auto got = CordRepBtree::ExtractAppendBuffer(tree, 1);
  EXPECT_EQ(got.extracted, flat);
  EXPECT_EQ(Contents(got.tree), "xyz");
  // Extraction splits ownership: the remaining tree and the removed flat are released separately.
  CordRep::Unref(got.tree);
  CordRep::Unref(got.extracted);
}

TEST(CordRepBtree, RebuildKeepsBytes) {
  CordRepBtree* tree = CordRepBtree::Create(MakeFlat("a"));
  std::string expect = "a";
  for (int i = 0; i < 50; ++i) {
    // Each round merges a two-edge tree, which gives 1 + 50 * 2 = 101 edges in the end.
    CordRepBtree* small = CordRepBtree::Create(MakeFlat(std::to_string(i)));
    small = CordRepBtree::Append(small, MakeFlat("-"));
    tree = CordRepBtree::Append(tree, small);
    expect += std::to_string(i) + "-";
  }
  tree = CordRepBtree::Rebuild(tree);
  EXPECT_EQ(Contents(tree), expect);
  EXPECT_TRUE(CordRepBtree::IsValid(tree, false));
  EXPECT_EQ(tree->height(), 2);  // 101 edges: 17 leaves, 3 nodes, 1 root
  CordRep::Unref(tree);
}

TEST(CordRepBtree, DumpFormat) {
  // One byte more than the dump prints of a flat, so the text is cut to 60 bytes and marked with
  // dots, while "short" appears whole.
  CordRepBtree* tree = CordRepBtree::Create(MakeFlat(Pattern(61)));
  tree = CordRepBtree::Append(tree, MakeFlat("short"));
  std::ostringstream out;
  CordRepBtree::Dump(tree, "label", true, out);
  const std::string text = out.str();
  // rfind with position 0 can match only at the start, so this is a prefix test. It stops at "0x"
  // because the address differs between runs.
  EXPECT_EQ(text.rfind("===================================\nlabel\n"
                       "-----------------------------------\nPrivate (0x",
                       0),
            0u);
  EXPECT_NE(text.find(") Leaf, len = 66, begin = 0, end = 2\n"), std::string::npos);
  EXPECT_NE(text.find("  Private (0x"), std::string::npos);
  EXPECT_NE(text.find("Flat, len = 61, cap = "), std::string::npos);
  EXPECT_NE(text.find("\"" + Pattern(60) + "\"...\n"), std::string::npos);
  EXPECT_NE(text.find(", data = \"short\"\n"), std::string::npos);
  std::ostringstream null_out;
  CordRepBtree::Dump(nullptr, null_out);
  EXPECT_EQ(null_out.str(), "===================================\nNULL\n");
  CordRep::Unref(tree);
}

TEST(CordRepBtree, IsValidReportsBadLength) {
  CordRepBtree* tree = CordRepBtree::Create(MakeFlat("abc"));
  // The edges add up to 3 bytes. Restoring the length must make the tree valid again, which shows
  // that the length alone was rejected.
  tree->length = 7;
  EXPECT_FALSE(CordRepBtree::IsValid(tree));
  tree->length = 3;
  EXPECT_TRUE(CordRepBtree::IsValid(tree));
  CordRep::Unref(tree);
}

TEST(CordRepBtreeNavigator, WalksSeeksAndReads) {
  CordRepBtree* tree = CordRepBtree::Create(MakeFlat("x"));
  std::string expect = "x";
  for (int i = 0; i < 60; ++i) {
    const std::string piece = Pattern(1 + i % 7, i);
    tree = CordRepBtree::Append(tree, MakeFlat(piece));
    expect += piece;
  }
  ASSERT_GE(tree->height(), 1);
  CordRepBtreeNavigator nav;
  std::string walked;
  for (CordRep* edge = nav.InitFirst(tree); edge != nullptr; edge = nav.Next()) {
    walked += std::string(EdgeView(edge));
  }
  EXPECT_EQ(walked, expect);
  std::string back;
  for (CordRep* edge = nav.InitLast(tree); edge != nullptr; edge = nav.Previous()) {
    back = std::string(EdgeView(edge)) + back;
  }
  EXPECT_EQ(back, expect);
  // The tree holds 235 bytes, so the last offsets are 221 and 234. Reads of 25 there get 14 bytes
  // and 1 byte, and report 11 and 24 as missing.
  for (size_t off = 0; off < expect.size(); off += 13) {
    auto pos = nav.InitOffset(tree, off);
    ASSERT_NE(pos.edge, nullptr);
    EXPECT_EQ(EdgeView(pos.edge)[pos.offset], expect[off]);
    auto read = nav.Read(pos.offset, 25);
    const size_t got = std::min<size_t>(25, expect.size() - off);
    EXPECT_EQ(Contents(read.tree), expect.substr(off, got));
    EXPECT_EQ(read.n, 25 - got);
    CordRep::Unref(read.tree);
  }
  CordRepBtreeReader reader;
  std::string read_all(reader.Init(tree));
  for (std::string_view chunk = reader.Next(); !chunk.empty(); chunk = reader.Next()) {
    read_all += std::string(chunk);
  }
  EXPECT_EQ(read_all, expect);
  std::string_view chunk = reader.Init(tree);
  CordRep* piece = nullptr;
  // Nothing of the first chunk is used yet, so its full size is passed and the read starts at byte
  // 0. Byte 40 lies one byte into the edge covering 39 to 43, so rest has 4 bytes and 191 remain
  // after it: 191 + 4 + 40 = 235.
  std::string_view rest = reader.Read(40, chunk.size(), piece);
  EXPECT_EQ(Contents(piece), expect.substr(0, 40));
  EXPECT_EQ(rest, expect.substr(40, rest.size()));
  EXPECT_EQ(reader.remaining() + rest.size() + 40, expect.size());
  CordRep::Unref(piece);
  CordRep::Unref(tree);
}

}  // namespace
