/*
 * Checks how the cord's data nodes are sized, shared, trimmed and released, working directly on
 * raw reference counts. A count moves in steps of two, so one owner reads as 2 and two owners as
 * 4. Calls that build or trim nodes take over one reference from the caller, so a test that still
 * needs the node afterwards takes an extra reference first. Each test releases what it still holds
 * at its end, and several read the counts on the way to show where a reference went.
 */
#include "zelk/strings/internal/cord_internal.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "zelk/crc/crc32c.h"
#include "zelk/strings/internal/cord_rep_crc.h"
#include "zelk/strings/internal/cord_rep_flat.h"

namespace {

using zelk::cord_internal::CordRep;
using zelk::cord_internal::CordRepCrc;
using zelk::cord_internal::CordRepExternal;
using zelk::cord_internal::CordRepFlat;
using zelk::cord_internal::kFlatOverhead;
using zelk::cord_internal::kMaxFlatLength;
using zelk::cord_internal::NewExternalRep;
using zelk::cord_internal::NewSubstring;

// New returns a flat of length 0, so the length has to be set after the copy. The string must fit
// in one ordinary flat, because New caps the capacity at kMaxFlatLength while the copy takes all
// of s.
CordRepFlat* MakeFlat(const std::string& s) {
  CordRepFlat* flat = CordRepFlat::New(s.size());
  std::memcpy(flat->Data(), s.data(), s.size());
  flat->length = s.size();
  return flat;
}

TEST(CordRepFlat, HeaderSizesFollowThePlatform) {
  // A flat's bytes start at the storage member inside the header, which is why the overhead is an
  // offset and not sizeof(CordRep).
  EXPECT_EQ(kFlatOverhead, offsetof(CordRep, storage));
  EXPECT_EQ(kMaxFlatLength, 4096 - kFlatOverhead);
  if (sizeof(void*) == 4) {
    EXPECT_EQ(kFlatOverhead, 9u);
    EXPECT_EQ(kMaxFlatLength, 4087u);
    EXPECT_EQ(sizeof(zelk::cord_internal::CordRepSubstring), 20u);
    EXPECT_EQ(sizeof(CordRepExternal), 20u);
    EXPECT_EQ(sizeof(CordRepCrc), 20u);
  }
}

// Requests against allocated size and tag: the tag alone gives the capacity.
TEST(CordRepFlat, SizeClasses) {
  // The expected sizes step by 8 bytes up to 512, by 64 up to 8192 and by 4096 up to 262144. A
  // large request of 5000 plus the overhead rounds up to 79 * 64 = 5056, and its tag is 79 + 58 =
  // 137. Oversized requests are capped, not refused.
  struct Case {
    size_t request;
    bool large;
    size_t allocated;
    int tag;
  } cases[] = {
      {0, false, 32, 6},
      {32 - kFlatOverhead, false, 32, 6},
      {33 - kFlatOverhead, false, 40, 7},
      {512 - kFlatOverhead, false, 512, 66},
      {513 - kFlatOverhead, false, 576, 67},
      {4096 - kFlatOverhead, false, 4096, 122},
      {5000, false, 4096, 122},
      {~size_t{0}, false, 4096, 122},
      {5000, true, 5056, 137},
      {8192 - kFlatOverhead, true, 8192, 186},
      {8193 - kFlatOverhead, true, 12288, 187},
      {~size_t{0}, true, 262144, 248},
  };
  for (const Case& c : cases) {
    CordRepFlat* flat =
        c.large ? CordRepFlat::New(CordRepFlat::Large(), c.request) : CordRepFlat::New(c.request);
    EXPECT_EQ(flat->AllocatedSize(), c.allocated) << c.request;
    EXPECT_EQ(flat->tag, c.tag) << c.request;
    EXPECT_EQ(flat->Capacity(), c.allocated - kFlatOverhead);
    EXPECT_EQ(flat->length, 0u);
    // The whole capacity is writable (ASan checks the allocation's end).
    std::memset(flat->Data(), 'x', flat->Capacity());
    CordRep::Unref(flat);
  }
  // With an overhead of 9, a request for 24 needs 33 bytes and gets 40, leaving 31 usable. 503
  // fills 512 exactly, and 504 moves on to the next class, 576.
  if (sizeof(void*) == 4) {
    // The documented 32-bit capacities.
    CordRepFlat* f = CordRepFlat::New(24);
    EXPECT_EQ(f->AllocatedSize(), 40u);
    EXPECT_EQ(f->Capacity(), 31u);
    CordRep::Unref(f);
    f = CordRepFlat::New(503);
    EXPECT_EQ(f->tag, 66);
    CordRep::Unref(f);
    f = CordRepFlat::New(504);
    EXPECT_EQ(f->tag, 67);
    CordRep::Unref(f);
  }
  // Every tag maps back to an allocation of its own class.
  for (int tag = 6; tag <= 248; ++tag) {
    const size_t size = zelk::cord_internal::TagToAllocatedSize(static_cast<uint8_t>(tag));
    EXPECT_EQ(zelk::cord_internal::AllocatedSizeToTagUnchecked(size), tag);
    EXPECT_EQ(zelk::cord_internal::RoundUpForTag(size), size);
  }
}

// Nested substrings collapse: offset 3 inside a substring that starts at 2 becomes start 5 on the
// flat itself, so no chain of substrings builds up.
TEST(CordRepSubstring, SubstringOfSubstringPointsAtTheData) {
  CordRepFlat* flat = MakeFlat("0123456789abcdef");
  CordRep* outer = NewSubstring(flat, 2, 10);  // takes the flat's reference
  CordRep::Ref(outer);
  CordRep* inner = NewSubstring(outer, 3, 4);  // takes one reference to outer
  ASSERT_TRUE(inner->IsSubstring());
  EXPECT_EQ(inner->substring()->child, flat);
  EXPECT_EQ(inner->substring()->start, 5u);
  EXPECT_EQ(zelk::cord_internal::EdgeView(inner), "5678");
  EXPECT_EQ(flat->refcount.Get(), 4);  // outer and inner
  // This is the last reference to outer, since the other one went into NewSubstring. Outer goes
  // away and gives up its hold on the flat, leaving only inner's.
  CordRep::Unref(outer);
  EXPECT_EQ(flat->refcount.Get(), 2);
  CordRep::Unref(inner);
}

// A range that covers the whole node needs no wrapper, so the reference passed in comes straight
// back on the same node.
TEST(CordRepSubstring, WholeRangeIsTheNodeItself) {
  CordRepFlat* flat = MakeFlat("whole");
  CordRep* sub = NewSubstring(CordRep::Ref(flat), 0, 5);
  EXPECT_EQ(sub, flat);
  EXPECT_EQ(flat->refcount.Get(), 4);  // the caller's and the handed-over one
  CordRep::Unref(sub);
  CordRep::Unref(flat);
}

// Shortening a flat only lowers its length, but a flat has no start field, so cutting its front
// needs a substring around it. An owned substring can move its own start and so handles both cuts
// in place.
TEST(CordRepSubstring, TrimOwnedReusesOnlyNodesItOwnsAlone) {
  struct Case {
    const char* name;
    bool substring;  // trim a substring "23456789ab" of the flat, else the flat
    bool shared;
    size_t start, length;
    bool in_place;
    const char* want;
  };
  const Case cases[] = {
      {"owned flat, prefix kept", false, false, 0, 4, true, "0123"},
      {"owned flat, front cut", false, false, 2, 4, false, "2345"},
      {"shared flat", false, true, 0, 4, false, "0123"},
      {"owned substring, front cut", true, false, 3, 4, true, "5678"},
      {"owned substring, prefix kept", true, false, 0, 2, true, "23"},
      {"shared substring", true, true, 3, 4, false, "5678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CordRep* rep = MakeFlat("0123456789abcdef");
    if (c.substring) rep = NewSubstring(rep, 2, 10);
    const std::string before(zelk::cord_internal::EdgeView(rep));
    if (c.shared) CordRep::Ref(rep);
    CordRep* got = zelk::cord_internal::TrimOwned(rep, c.start, c.length);
    EXPECT_EQ(got == rep, c.in_place);
    EXPECT_EQ(zelk::cord_internal::EdgeView(got), c.want);
    // TrimOwned used up one of the two references. The other owner must still see the old bytes
    // through rep.
    if (c.shared) {
      EXPECT_EQ(zelk::cord_internal::EdgeView(rep), before);
      CordRep::Unref(rep);
    }
    CordRep::Unref(got);
  }
}

TEST(CordRepSubstring, DestroyWithSharedChildKeepsTheChild) {
  CordRepFlat* flat = MakeFlat("shared child bytes");
  CordRep::Ref(flat);
  CordRep* sub = NewSubstring(flat, 1, 5);
  EXPECT_EQ(flat->refcount.Get(), 4);
  CordRep::Unref(sub);
  EXPECT_EQ(flat->refcount.Get(), 2);
  EXPECT_EQ(zelk::cord_internal::EdgeView(flat), "shared child bytes");
  CordRep::Unref(flat);
}

// Holds pointers because the releaser is stored with the node, while the test reads the results
// from its own variables. Those must outlive the node.
struct CountingReleaser {
  int* calls;
  std::string* seen;
  void operator()(std::string_view data) const {
    ++*calls;
    *seen = std::string(data);
  }
};

TEST(CordRepExternal, ReleaserRunsOnceWhenTheLastOwnerGoes) {
  static const char kText[] = "external bytes";
  int calls = 0;
  std::string seen;
  CordRepExternal* ext = NewExternalRep(kText, CountingReleaser{&calls, &seen});
  // The length is set by hand here: 14 is the text without its terminating null.
  ext->length = 14;
  CordRep::Ref(ext);
  // The node now has three references: the original, the extra one and the substring's. The two
  // releases below leave only the substring's.
  CordRep* sub = NewSubstring(CordRep::Ref(ext), 9, 5);
  CordRep::Unref(ext);
  CordRep::Unref(ext);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(zelk::cord_internal::EdgeView(sub), "bytes");
  CordRep::Unref(sub);  // the chain substring -> external ends here
  EXPECT_EQ(calls, 1);
  // The releaser gets the external node's full data, not just the five bytes the substring showed.
  EXPECT_EQ(seen, "external bytes");

  int plain_calls = 0;
  // A releaser that takes no arguments is accepted as well.
  CordRepExternal* plain = NewExternalRep(kText, [&plain_calls] { ++plain_calls; });
  CordRep::Unref(plain);
  EXPECT_EQ(plain_calls, 1);
}

// Consume passes the callback the underlying node with an offset and length, plus a reference that
// the callback's side must release. Where that reference comes from depends on whether the
// substring is shared.
TEST(Consume, UnwrapsSubstrings) {
  CordRepFlat* flat = MakeFlat("consume these bytes");
  CordRep* sub = NewSubstring(CordRep::Ref(flat), 8, 5);
  CordRep::Ref(sub);  // shared: the child gets its own reference
  CordRep* got = nullptr;
  size_t offset = 0, length = 0;
  zelk::cord_internal::Consume(
      sub, [&](CordRep* r, size_t o, size_t n) { got = r, offset = o, length = n; });
  EXPECT_EQ(got, flat);
  EXPECT_EQ(offset, 8u);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(flat->refcount.Get(), 6);  // flat, sub, consumer
  CordRep::Unref(got);
  // Uniquely owned: the substring's own reference passes on.
  zelk::cord_internal::Consume(sub, [&](CordRep* r, size_t, size_t) { got = r; });
  EXPECT_EQ(flat->refcount.Get(), 4);
  CordRep::Unref(got);
  // A plain flat is passed through with its full range. The callback keeps nothing, so the
  // reference it was handed is the one released below.
  zelk::cord_internal::Consume(flat, [&](CordRep* r, size_t o, size_t n) {
    EXPECT_EQ(r, flat);
    EXPECT_EQ(o, 0u);
    EXPECT_EQ(n, flat->length);
  });
  CordRep::Unref(flat);
}

// Builds a state with a single prefix entry that covers all of data.
zelk::crc_internal::CrcCordState StateFor(std::string_view data) {
  zelk::crc_internal::CrcCordState state;
  state.mutable_rep()->prefix_crc.emplace_back(data.size(), zelk::ComputeCrc32c(data));
  return state;
}

TEST(CordRepCrc, NewOnSharedCrcNodeLeavesTheOriginal) {
  CordRepFlat* flat = MakeFlat("checksummed data");
  CordRepCrc* first = CordRepCrc::New(flat, StateFor("checksummed data"));
  EXPECT_EQ(first->length, flat->length);
  const uint32_t first_crc = static_cast<uint32_t>(first->crc_cord_state.Checksum());
  CordRep::Ref(first);
  // The new node wraps first's child, not first itself, so CRC nodes don't nest. The state given
  // here doesn't match the bytes, and New stores it as it is.
  CordRepCrc* second = CordRepCrc::New(first, StateFor("other"));
  EXPECT_NE(second, first);
  EXPECT_EQ(second->child, flat);
  EXPECT_EQ(first->child, flat);
  EXPECT_EQ(static_cast<uint32_t>(first->crc_cord_state.Checksum()), first_crc);
  EXPECT_EQ(flat->refcount.Get(), 4);
  // Uniquely owned: replaced in place.
  CordRepCrc* same = CordRepCrc::New(second, StateFor("third"));
  EXPECT_EQ(same, second);
  EXPECT_EQ(same->crc_cord_state.Checksum(), zelk::ComputeCrc32c("third"));
  CordRep::Unref(first);
  CordRep::Unref(same);

  // A CRC node may have no child; it then has length 0, and skipping it yields null.
  CordRepCrc* empty = CordRepCrc::New(nullptr, StateFor(""));
  EXPECT_EQ(empty->length, 0u);
  EXPECT_EQ(zelk::cord_internal::SkipCrcNode(empty), nullptr);
  CordRep::Unref(empty);
}

TEST(CordRepCrcDeath, UnknownTagIsFatal) {
  CordRepFlat* flat = MakeFlat("x");
  // The death statement runs in a child process, so the changed tag never reaches this process and
  // the flat can be released normally afterwards.
  EXPECT_DEATH(
      {
        flat->tag = 4;
        CordRep::Destroy(flat);
      },
      "Unexpected node type: 4");
  CordRep::Unref(flat);
}

}  // namespace
