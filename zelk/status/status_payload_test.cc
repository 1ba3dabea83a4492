#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/status/status.h"
#include "zelk/strings/cord.h"

namespace {

using zelk::Cord;
using zelk::Status;
using zelk::StatusCode;
using zelk::StatusToStringMode;

// The rep word, to check the specified representation itself.
uintptr_t RepOf(const Status& s) {
  uintptr_t rep;
  static_assert(sizeof(rep) == sizeof(s), "one word");
  std::memcpy(&rep, static_cast<const void*>(&s), sizeof(rep));
  return rep;
}

std::map<std::string, std::string> PayloadsOf(const Status& s) {
  std::map<std::string, std::string> out;
  s.ForEachPayload([&](std::string_view url, const Cord& payload) {
    EXPECT_TRUE(out.emplace(std::string(url), std::string(payload)).second)
        << "visited twice: " << url;
  });
  return out;
}

TEST(StatusRep, Words) {
  EXPECT_EQ(RepOf(Status()), 1u);
  EXPECT_EQ(RepOf(zelk::CancelledError("")), 1u * 4 + 1);
  EXPECT_EQ(RepOf(zelk::UnauthenticatedError("")), 16u * 4 + 1);
  EXPECT_EQ(RepOf(Status(static_cast<StatusCode>(17), "")), 17u * 4 + 1);
  Status moved = zelk::AbortedError("");
  Status to = std::move(moved);
  EXPECT_EQ(RepOf(moved), 55u);
  EXPECT_EQ(RepOf(zelk::AbortedError("m")) & 3, 0u);
  // A code whose code × 4 + 1 does not fit the word lives in a record.
  const Status big(static_cast<StatusCode>(INT32_MAX), "");
  if (sizeof(uintptr_t) == 4) {
    EXPECT_EQ(RepOf(big) & 3, 0u);
  } else {
    EXPECT_EQ(RepOf(big), uintptr_t{INT32_MAX} * 4 + 1);
  }
  EXPECT_EQ(big.raw_code(), INT32_MAX);
}

TEST(StatusPayload, SetGetReplaceErase) {
  Status s = zelk::NotFoundError("m");
  EXPECT_FALSE(s.GetPayload("a").has_value());
  EXPECT_FALSE(s.ErasePayload("a"));
  s.SetPayload("a", Cord("1"));
  s.SetPayload("b", Cord(std::string(1000, 'b')));  // a tree cord
  s.SetPayload("c", Cord("3"));
  EXPECT_EQ(s.GetPayload("a"), Cord("1"));
  EXPECT_EQ(s.GetPayload("b"), Cord(std::string(1000, 'b')));
  s.SetPayload("a", Cord("replaced"));
  EXPECT_EQ(PayloadsOf(s), (std::map<std::string, std::string>{
                               {"a", "replaced"}, {"b", std::string(1000, 'b')}, {"c", "3"}}));
  EXPECT_TRUE(s.ErasePayload("b"));
  EXPECT_FALSE(s.ErasePayload("b"));
  EXPECT_FALSE(s.GetPayload("b").has_value());
  EXPECT_TRUE(s.ErasePayload("a"));  // the first entry
  EXPECT_EQ(PayloadsOf(s), (std::map<std::string, std::string>{{"c", "3"}}));
  EXPECT_EQ(s.code(), StatusCode::kNotFound);
  EXPECT_EQ(s.message(), "m");
  // An empty type URL and empty payload are ordinary entries.
  s.SetPayload("", Cord());
  EXPECT_EQ(s.GetPayload(""), Cord());
}

TEST(StatusPayload, OkCarriesNothing) {
  Status ok;
  ok.SetPayload("a", Cord("x"));
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(RepOf(ok), 1u);
  EXPECT_FALSE(ok.GetPayload("a").has_value());
  EXPECT_FALSE(ok.ErasePayload("a"));
  EXPECT_TRUE(PayloadsOf(ok).empty());
}

TEST(StatusPayload, ErasingTheLastPayloadReturnsToOneWord) {
  Status s = zelk::UnavailableError("");
  s.SetPayload("t", Cord("v"));
  EXPECT_EQ(RepOf(s) & 3, 0u);
  EXPECT_TRUE(s.ErasePayload("t"));
  EXPECT_EQ(RepOf(s), 14u * 4 + 1);
  EXPECT_EQ(s, zelk::UnavailableError(""));
  // With a message it stays a record.
  Status m = zelk::UnavailableError("msg");
  m.SetPayload("t", Cord("v"));
  EXPECT_TRUE(m.ErasePayload("t"));
  EXPECT_EQ(RepOf(m) & 3, 0u);
  EXPECT_EQ(m, zelk::UnavailableError("msg"));
  // A code too large for the word stays a record, equal to a fresh one.
  const auto big = static_cast<StatusCode>(INT32_MIN);
  Status b(big, "");
  b.SetPayload("t", Cord("v"));
  EXPECT_TRUE(b.ErasePayload("t"));
  EXPECT_EQ(b, Status(big, ""));
  EXPECT_EQ(b.raw_code(), INT32_MIN);
  // The moved-from status keeps its text when it is given a payload.
  Status moved = zelk::AbortedError("");
  Status to = std::move(moved);
  moved.SetPayload("t", Cord("v"));
  EXPECT_EQ(moved.message(), Status::kMovedFromString);
  EXPECT_EQ(moved.code(), StatusCode::kInternal);
}

TEST(StatusPayload, CopyOnWrite) {
  Status original = zelk::DataLossError("d");
  original.SetPayload("a", Cord("1"));
  Status copy = original;
  EXPECT_EQ(RepOf(copy), RepOf(original));  // shared
  copy.SetPayload("a", Cord("2"));
  copy.SetPayload("b", Cord("3"));
  EXPECT_NE(RepOf(copy), RepOf(original));
  EXPECT_EQ(original.GetPayload("a"), Cord("1"));
  EXPECT_FALSE(original.GetPayload("b").has_value());
  EXPECT_EQ(copy.GetPayload("a"), Cord("2"));
  Status copy2 = original;
  EXPECT_TRUE(copy2.ErasePayload("a"));
  EXPECT_EQ(original.GetPayload("a"), Cord("1"));
  EXPECT_EQ(copy2.message(), "d");
  // Erasing a type URL that is absent does not unshare.
  Status copy3 = original;
  EXPECT_FALSE(copy3.ErasePayload("zzz"));
  EXPECT_EQ(RepOf(copy3), RepOf(original));
  // An inlined status copied then given a payload leaves the original one word.
  const Status inlined = zelk::AbortedError("");
  Status grown = inlined;
  grown.SetPayload("p", Cord("q"));
  EXPECT_EQ(RepOf(inlined), 10u * 4 + 1);
  EXPECT_FALSE(inlined.GetPayload("p").has_value());
  // The sole owner changes its record in place.
  const uintptr_t before = RepOf(grown);
  grown.SetPayload("p2", Cord("q2"));
  EXPECT_EQ(RepOf(grown), before);
}

TEST(StatusPayload, CopiesChangedOnManyThreads) {
  // Each thread changes its own copies of one shared record; the record and
  // the other copies never see it.
  Status shared = zelk::AbortedError("shared");
  shared.SetPayload("p", Cord(std::string(600, 'p')));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared, t] {
      for (int i = 0; i < 2000; ++i) {
        Status mine = shared;
        mine.SetPayload("p", Cord(std::to_string(t)));
        mine.SetPayload("q", Cord("x"));
        EXPECT_TRUE(mine.ErasePayload("q"));
        EXPECT_EQ(mine.GetPayload("p"), Cord(std::to_string(t)));
        EXPECT_EQ(shared.GetPayload("p"), Cord(std::string(600, 'p')));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(PayloadsOf(shared), (std::map<std::string, std::string>{{"p", std::string(600, 'p')}}));
}

TEST(StatusPayload, EqualityIgnoresOrder) {
  Status a = zelk::InternalError("x");
  Status b = zelk::InternalError("x");
  for (const char* url : {"u1", "u2", "u3", "u4"}) a.SetPayload(url, Cord(url));
  for (const char* url : {"u3", "u1", "u4", "u2"}) b.SetPayload(url, Cord(url));
  EXPECT_EQ(a, b);
  b.SetPayload("u4", Cord("other"));
  EXPECT_NE(a, b);
  b.SetPayload("u4", Cord("u4"));
  EXPECT_EQ(a, b);
  b.SetPayload("u5", Cord("u5"));
  EXPECT_NE(a, b);
  EXPECT_NE(b, a);
  EXPECT_TRUE(b.ErasePayload("u5"));
  EXPECT_TRUE(b.ErasePayload("u4"));
  b.SetPayload("u9", Cord("u4"));  // same count, different URL
  EXPECT_NE(a, b);
  // Payloads against none, both ways; a payload-only record against a word.
  Status c = zelk::InternalError("");
  Status d = c;
  d.SetPayload("p", Cord(""));
  EXPECT_NE(c, d);
  EXPECT_NE(d, c);
  // Equal cords in different shapes (a tree and a flat string) are equal.
  std::string long_text(5000, 'z');
  Cord tree;
  tree.Append(Cord(long_text.substr(0, 2500)));
  tree.Append(Cord(long_text.substr(2500)));
  Status e = zelk::InternalError("");
  Status f = zelk::InternalError("");
  e.SetPayload("t", tree);
  f.SetPayload("t", Cord(long_text));
  EXPECT_EQ(e, f);
}

TEST(StatusPayload, ToStringWithPayloadsWithoutPrinter) {
  Status s = zelk::CancelledError("x");
  s.SetPayload("t", Cord(std::string_view("\x01"
                                          "a",
                                          2)));
  // Hexadecimal escapes; a hex digit right after one is escaped too, so the
  // text reads back as the same bytes.
  EXPECT_EQ(s.ToString(), "CANCELLED: x [t='\\x01\\x61']");
  EXPECT_EQ(s.ToString(StatusToStringMode::kWithPayload), s.ToString());
  EXPECT_EQ(s.ToString(StatusToStringMode::kWithEverything), s.ToString());
  EXPECT_EQ(s.ToString(StatusToStringMode::kWithNoExtraData), "CANCELLED: x");
  EXPECT_EQ(s.ToString(~StatusToStringMode::kWithPayload), "CANCELLED: x");
  Status two = zelk::NotFoundError("");
  two.SetPayload("a", Cord("q'\"\\\n"));
  two.SetPayload("b", Cord("\xff"));
  const std::string text = two.ToString();
  const std::string pa = " [a='q\\'\\\"\\\\\\n']", pb = " [b='\\xff']";
  EXPECT_TRUE(text == "NOT_FOUND: " + pa + pb || text == "NOT_FOUND: " + pb + pa) << text;
}

TEST(StatusPayload, ForEachOrderIsNotFixed) {
  // With two or more payloads, some statuses are walked in reverse.
  bool saw_forward = false, saw_reverse = false;
  std::vector<Status> keep;  // distinct addresses
  for (int i = 0; i < 64 && !(saw_forward && saw_reverse); ++i) {
    Status s = zelk::AbortedError("");
    s.SetPayload("first", Cord("1"));
    s.SetPayload("second", Cord("2"));
    std::vector<std::string> order;
    s.ForEachPayload([&](std::string_view url, const Cord&) { order.emplace_back(url); });
    ASSERT_EQ(order.size(), 2u);
    (order[0] == "first" ? saw_forward : saw_reverse) = true;
    keep.push_back(std::move(s));
  }
  EXPECT_TRUE(saw_forward);
  EXPECT_TRUE(saw_reverse);
  // A single payload is visited once.
  Status one = zelk::AbortedError("");
  one.SetPayload("only", Cord("1"));
  int visits = 0;
  one.ForEachPayload([&](std::string_view, const Cord&) { ++visits; });
  EXPECT_EQ(visits, 1);
}

TEST(StatusPayload, RandomOperationsAgainstAMap) {
  // A model: a map of payloads, compared after every operation, with copies
  // that must never change.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 50; ++round) {
    Status s = zelk::FailedPreconditionError(round % 2 ? "m" : "");
    std::map<std::string, std::string> model;
    std::vector<std::pair<Status, std::map<std::string, std::string>>> snapshots;
    for (int op = 0; op < 40; ++op) {
      const std::string url = "u" + std::to_string(next() % 6);
      switch (next() % 4) {
        case 0:
        case 1: {
          std::string value(next() % 40, static_cast<char>('a' + next() % 26));
          s.SetPayload(url, Cord(value));
          model[url] = value;
          break;
        }
        case 2:
          EXPECT_EQ(s.ErasePayload(url), model.erase(url) == 1);
          break;
        case 3:
          snapshots.emplace_back(s, model);
          break;
      }
      ASSERT_EQ(PayloadsOf(s), model);
      if (model.empty() && s.message().empty()) {
        ASSERT_EQ(RepOf(s), 9u * 4 + 1);
      }
    }
    for (const auto& [status, payloads] : snapshots) {
      EXPECT_EQ(PayloadsOf(status), payloads);
    }
  }
}

}  // namespace
