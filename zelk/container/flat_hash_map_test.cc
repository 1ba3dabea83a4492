// Tests of the public tables: a randomized comparison against the standard
// containers under adversarial hashers, and the interface (heterogeneous
// lookup, exception safety, allocators, node stability).

#include "zelk/container/flat_hash_map.h"

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/container/flat_hash_set.h"
#include "zelk/container/internal/raw_hash_set_test_util.h"
#include "zelk/container/node_hash_map.h"
#include "zelk/container/node_hash_set.h"

namespace zelk {
namespace {

using container_internal::ConstantHash;
using container_internal::Counted;
using container_internal::FewGroupsHash;
using container_internal::LowBitsCollideHash;
using Peer = container_internal::RawHashSetTestPeer;

// ---- randomized comparison with std::unordered_map ------------------------

template <typename Table>
void CompareWithModel(const Table& t, const std::unordered_map<int64_t, int64_t>& model) {
  // A fatal assertion in this helper returns from the helper alone; the calling loop goes on with
  // its next step.
  ASSERT_EQ(t.size(), model.size());
  size_t visited = 0;
  for (const auto& [k, v] : t) {
    auto it = model.find(k);
    ASSERT_TRUE(it != model.end()) << k;
    ASSERT_EQ(v.value(), it->second) << k;
    ++visited;
  }
  // The loop shows that what iteration yields is in the model with the right value; this count
  // shows that iteration yields as many elements as size() reports.
  ASSERT_EQ(visited, model.size());
}

// Applies one random operation at a time to the table and to a std::unordered_map, and compares
// the results. The map is a template template parameter so that flat and node maps run the same
// sequence of operations. The seed fixes that sequence, so a failing step can be reproduced.
template <template <typename...> class Map, typename Hash>
void RunDifferential(int64_t key_range, long steps, uint64_t seed) {
  using Table = Map<int64_t, Counted, Hash>;
  std::mt19937_64 rng(seed);
  // The counter is static and shared with the other tests. The inner scope destroys the table and
  // its copies before the final check that the count is back at zero.
  Counted::live = 0;
  {
    Table t;
    std::unordered_map<int64_t, int64_t> model;
    for (long step = 0; step < steps; ++step) {
      // key_range must be positive, since it is the divisor. Keys repeat often because the range
      // is far smaller than the number of steps, so insertions also meet present keys and erasures
      // hit.
      const int64_t k = static_cast<int64_t>(rng() % static_cast<uint64_t>(key_range));
      const int64_t v = static_cast<int64_t>(rng() % 1000);
      // op runs from 0 to 99, so the gaps between the thresholds below are percentages: insertions
      // in their various forms take 36, erasure by key 19, erasure by iterator 7 and lookup 23.
      const unsigned op = static_cast<unsigned>(rng() % 100);
      if (op < 12) {
        EXPECT_EQ(t.try_emplace(k, v).second, model.emplace(k, v).second);
      } else if (op < 20) {
        // When the key is already present, the temporary Counted dies at the end of this
        // statement, so the live count checked after the step still has to equal the size.
        EXPECT_EQ(t.emplace(k, Counted(v)).second, model.emplace(k, v).second);
      } else if (op < 26) {
        EXPECT_EQ(t.insert({k, Counted(v)}).second, model.insert({k, v}).second);
      } else if (op < 32) {
        t[k] = Counted(v);
        model[k] = v;
      } else if (op < 36) {
        EXPECT_EQ(t.insert_or_assign(k, Counted(v)).second, model.insert_or_assign(k, v).second);
      } else if (op < 55) {
        EXPECT_EQ(t.erase(k), model.erase(k));
      } else if (op < 62) {
        auto it = t.find(k);
        ASSERT_EQ(it != t.end(), model.count(k) == 1);
        if (it != t.end()) {
          auto next = t.erase(it);
          // Erased from the model before next is examined, so a returned iterator that still
          // pointed at the erased key would fail the check.
          model.erase(k);
          if (next != t.end()) {
            ASSERT_EQ(model.count(next->first), 1u);
          }
        }
      } else if (op < 85) {
        auto it = t.find(k);
        auto mit = model.find(k);
        ASSERT_EQ(it != t.end(), mit != model.end()) << k;
        if (it != t.end()) {
          ASSERT_EQ(it->second.value(), mit->second);
        }
        ASSERT_EQ(t.contains(k), mit != model.end());
      } else if (op < 87) {
        // About a third of the calls pass 0. The other requests can lie below the current size,
        // and the elements must survive those as well.
        t.rehash(static_cast<size_t>(rng() % 3 == 0 ? 0 : rng() % 300));
      } else if (op < 89) {
        t.reserve(static_cast<size_t>(rng() % 300));
      } else if (op < 90) {
        // Reached in one step of a hundred and then taken one time in eight, so the table is
        // emptied about once in 800 steps and has time to grow in between.
        if (rng() % 8 == 0) {
          t.clear();
          model.clear();
        }
      } else if (op < 92) {
        // The contents of t stay the same, but they now come from the copy, so later steps work on
        // a table that was built by copying.
        Table copy(t);
        ASSERT_TRUE(copy == t);
        t = std::move(copy);
      } else if (op < 94) {
        Table moved(std::move(t));
        // Assigns to a moved-from table first, then moves the elements back, so both a moved-from
        // and an empty table serve as assignment targets.
        t = Table();
        t = std::move(moved);
      } else if (op < 96) {
        Table other;
        other.swap(t);
        ASSERT_TRUE(t.empty());
        // The first exchange uses the member and this one the free function, found through the
        // argument's namespace; together they restore t, so the model needs no change.
        swap(t, other);
      } else if (op < 97) {
        Table copy;
        copy = t;
        t.swap(copy);
      } else if (op < 98) {
        // m is between 2 and 6. Key 0 matches for each m, and between a sixth and a half of the
        // possible keys go at once.
        const int64_t m = static_cast<int64_t>(rng() % 5 + 2);
        const size_t erased = erase_if(t, [m](const auto& e) { return e.first % m == 0; });
        size_t model_erased = 0;
        for (auto it = model.begin(); it != model.end();) {
          if (it->first % m == 0) {
            it = model.erase(it);
            ++model_erased;
          } else {
            ++it;
          }
        }
        ASSERT_EQ(erased, model_erased);
      } else {
        CompareWithModel(t, model);
      }
      ASSERT_EQ(t.size(), model.size()) << "step " << step;
      // Equality after each step means that no value was leaked or destroyed twice, and that
      // temporaries and moved-from copies are gone too.
      ASSERT_EQ(Counted::live, static_cast<long>(t.size())) << "step " << step;
      // Runs at steps 0, 512, 1024 and so on, while the cheaper size and live checks run after
      // each step.
      if (step % 512 == 0) {
        ASSERT_EQ(Peer::Check(t), "") << "step " << step;
      }
    }
    CompareWithModel(t, model);
    ASSERT_EQ(Peer::Check(t), "");
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Differential, FlatMapDefaultHash) {
  RunDifferential<flat_hash_map, Hash<int64_t>>(2000, zelk_testing::SweepCount(60000, 3000000),
                                                zelk_testing::TestSeed());
}
TEST(Differential, FlatMapConstantHash) {
  // Keys come from 0 to 149, so the table cannot exceed 150 elements however many steps run. The
  // number added to the seed gives each of these tests its own sequence.
  RunDifferential<flat_hash_map, ConstantHash>(150, zelk_testing::SweepCount(20000, 1000000),
                                               zelk_testing::TestSeed() + 1);
}
TEST(Differential, FlatMapFewGroupsHash) {
  RunDifferential<flat_hash_map, FewGroupsHash>(600, zelk_testing::SweepCount(40000, 2000000),
                                                zelk_testing::TestSeed() + 2);
}
TEST(Differential, FlatMapCollidingLowBits) {
  RunDifferential<flat_hash_map, LowBitsCollideHash>(600, zelk_testing::SweepCount(40000, 2000000),
                                                     zelk_testing::TestSeed() + 3);
}
TEST(Differential, NodeMapFewGroupsHash) {
  RunDifferential<node_hash_map, FewGroupsHash>(600, zelk_testing::SweepCount(30000, 1000000),
                                                zelk_testing::TestSeed() + 4);
}
TEST(Differential, NodeMapDefaultHash) {
  RunDifferential<node_hash_map, Hash<int64_t>>(2000, zelk_testing::SweepCount(30000, 1000000),
                                                zelk_testing::TestSeed() + 5);
}

// Sets of small keys live inline before their second element; check the
// inline paths against std::unordered_set with tiny sets.
TEST(Differential, SmallSets) {
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  for (int round = 0; round < zelk_testing::SweepCount(3000, 100000); ++round) {
    // Each round starts from an empty set and makes 12 steps over keys 0 to 4, so the size stays
    // between zero and five and keeps crossing the border between inline and allocated storage.
    flat_hash_set<int64_t> s;
    std::unordered_set<int64_t> model;
    for (int step = 0; step < 12; ++step) {
      const int64_t k = rng() % 5;
      switch (rng() % 5) {
        case 0:
        case 1:
          ASSERT_EQ(s.insert(k).second, model.insert(k).second);
          break;
        case 2:
          ASSERT_EQ(s.erase(k), model.erase(k));
          break;
        case 3:
          s.rehash(0);
          break;
        default: {
          flat_hash_set<int64_t> copy(s);
          ASSERT_TRUE(copy == s);
          s = std::move(copy);
        }
      }
      ASSERT_EQ(s.size(), model.size());
      // Looks up the whole key range, so a key wrongly reported as present is caught as well as a
      // lost one.
      for (int64_t key = 0; key < 5; ++key) ASSERT_EQ(s.contains(key), model.count(key) == 1);
      ASSERT_EQ(Peer::Check(s), "");
    }
  }
}

// ---- interface ----------------------------------------------------------------

TEST(FlatHashMap, HeterogeneousStringLookup) {
  flat_hash_map<std::string, int> m = {{"alpha", 1}, {"beta", 2}};
  const std::string_view beta = "beta";
  EXPECT_EQ(m.find(beta)->second, 2);
  EXPECT_EQ(m.count("alpha"), 1u);
  EXPECT_TRUE(m.contains(std::string("alpha")));
  EXPECT_FALSE(m.contains("gamma"));
  EXPECT_EQ(m.at(beta), 2);
  // The key is absent, so a std::string has to be built from the view here; the lookups above need
  // none.
  m[std::string_view("gamma")] = 3;
  EXPECT_TRUE(m.try_emplace(std::string_view("delta"), 4).second);
  EXPECT_FALSE(m.try_emplace("delta", 5).second);
  EXPECT_EQ(m.erase(std::string_view("alpha")), 1u);
  auto [first, last] = m.equal_range("beta");
  ASSERT_TRUE(first != last);
  EXPECT_EQ(first->second, 2);
  // Keys are unique, so the range for a present key holds one element and a single increment
  // reaches its end.
  EXPECT_TRUE(++first == last);
  // Two initial keys plus gamma and delta, less the erased alpha, make three.
  EXPECT_EQ(m.size(), 3u);
  flat_hash_set<std::string> s = {"x"};
  EXPECT_TRUE(s.contains(std::string_view("x")));
  // The transparent hash agrees with zelk::Hash of every string form.
  EXPECT_EQ(StringHash{}("abc"), Hash<std::string>{}("abc"));
  // If these differed, a lookup by string_view could probe in the wrong place and miss a stored
  // std::string key.
  EXPECT_EQ(StringHash{}("abc"), Hash<std::string_view>{}("abc"));
}

TEST(FlatHashMap, InterfaceBasics) {
  flat_hash_map<int, std::string> m = {{1, "one"}, {2, "two"}, {3, "three"}};
  EXPECT_THROW(m.at(4), std::out_of_range);
  const auto& cm = m;
  EXPECT_EQ(cm.at(2), "two");
  EXPECT_EQ(cm.find(3)->second, "three");
  auto hint = m.emplace_hint(m.end(), 4, "four");
  EXPECT_EQ(hint->second, "four");
  EXPECT_EQ(m.insert_or_assign(1, "uno").first->second, "uno");
  // Piecewise construction passes (3, 'x') to the string's own constructor, which gives "xxx".
  EXPECT_EQ(
      m.emplace(std::piecewise_construct, std::forward_as_tuple(5), std::forward_as_tuple(3, 'x'))
          .first->second,
      "xxx");
  std::vector<std::pair<int, std::string>> more = {{6, "six"}, {1, "ignored"}};
  // Key 1 is present and range insertion does not overwrite, so the size goes from 5 to 6 and the
  // value stays "uno".
  m.insert(more.begin(), more.end());
  EXPECT_EQ(m.size(), 6u);
  EXPECT_EQ(m[1], "uno");
  flat_hash_map<int, std::string> other(m.begin(), m.end());
  // The two tables have different insertion histories and may iterate in different orders;
  // equality must not depend on that.
  EXPECT_TRUE(other == m);
  other[7] = "seven";
  EXPECT_TRUE(other != m);
  other.erase(other.begin(), other.end());
  EXPECT_TRUE(other.empty());
  flat_hash_map<int, std::string>::const_iterator cit = m.begin();
  EXPECT_TRUE(cit != m.cend());
  size_t n = 0;
  for (auto it = m.cbegin(); it != m.cend(); ++it) ++n;
  EXPECT_EQ(n, m.size());
}

TEST(FlatHashMap, MoveOnlyValues) {
  flat_hash_map<int, std::unique_ptr<int>> m;
  // Growth during this loop has to move the values, since std::unique_ptr cannot be copied; a copy
  // anywhere on that path would not compile.
  for (int i = 0; i < 100; ++i) m.try_emplace(i, std::make_unique<int>(i));
  m.emplace(100, std::make_unique<int>(100));
  flat_hash_map<int, std::unique_ptr<int>> moved = std::move(m);
  EXPECT_EQ(*moved.at(42), 42);
  EXPECT_EQ(moved.size(), 101u);
  moved.erase(42);
  moved.rehash(0);
  EXPECT_EQ(*moved.at(100), 100);
}

struct Point {
  int x, y;
  friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
  template <typename H>
  friend H ZelkHashValue(H h, const Point& p) {
    return H::combine(std::move(h), p.x, p.y);
  }
};

TEST(FlatHashSet, UserTypeKeys) {
  flat_hash_set<Point> s;
  for (int i = 0; i < 50; ++i) s.insert(Point{i, -i});
  EXPECT_TRUE(s.contains(Point{7, -7}));
  // Shares x with the stored point (7, -7), so only the comparison of y tells the two apart.
  EXPECT_FALSE(s.contains(Point{7, 7}));
  EXPECT_EQ(s.size(), 50u);
}

// An element constructor that throws leaves the table as it was, on every
// insertion path: inline, inline -> 3, 3 -> 7, and large.
TEST(ExceptionSafety, ThrowingConstructionRollsBack) {
  // The starting sizes place the failing insertion at different stages: into an empty map, on top
  // of one inline element, at the growth from three, and in larger tables.
  for (int existing : {0, 1, 3, 6, 40}) {
    Counted::live = 0;
    Counted::throw_countdown = -1;
    {
      flat_hash_map<int64_t, Counted> m;
      for (int i = 0; i < existing; ++i) m.try_emplace(i, i);
      const size_t size = m.size();
      // Zero makes the next Counted construction throw, and -1 switches throwing off. The existing
      // elements are therefore built before arming, and the checks run after disarming.
      Counted::throw_countdown = 0;
      EXPECT_THROW(m.try_emplace(1000, 1), std::runtime_error);
      Counted::throw_countdown = -1;
      EXPECT_EQ(m.size(), size);
      EXPECT_FALSE(m.contains(1000));
      // The failed element must not be counted, and the elements that were there before must each
      // be alive once.
      EXPECT_EQ(Counted::live, static_cast<long>(size));
      EXPECT_EQ(Peer::Check(m), "") << existing;
      m.try_emplace(1000, 1);  // still usable
      EXPECT_TRUE(m.contains(1000));
    }
    EXPECT_EQ(Counted::live, 0);
  }
}

TEST(ExceptionSafety, ThrowingCopyLeaksNothing) {
  for (int size : {1, 2, 30, 200}) {
    Counted::live = 0;
    {
      flat_hash_set<int64_t> keys;
      node_hash_map<int64_t, Counted> source;
      flat_hash_map<int64_t, Counted> flat;
      for (int i = 0; i < size; ++i) {
        source.try_emplace(i, i);
        flat.try_emplace(i, i);
      }
      // Half the size makes the copy fail partway for the larger sources, for example with a
      // countdown of 15 for 30 elements, so a partly built table has to be cleaned up. Size 1
      // gives 0 and fails at once.
      Counted::throw_countdown = size / 2;
      using NodeMap = node_hash_map<int64_t, Counted>;
      using FlatMap = flat_hash_map<int64_t, Counted>;
      EXPECT_THROW(NodeMap{source}, std::runtime_error);
      // The first throw used up the countdown, so it is set again for the flat map.
      Counted::throw_countdown = size / 2;
      EXPECT_THROW(FlatMap{flat}, std::runtime_error);
      Counted::throw_countdown = -1;
      // Both sources still hold all their elements, size in each; anything above that would be
      // left over from an abandoned copy.
      EXPECT_EQ(Counted::live, 2L * size);
    }
    EXPECT_EQ(Counted::live, 0);
  }
}

// ---- exceptions during growth, cleanup and resizing -------------------------

// A hasher that throws on its countdown-th call.  Not avalanching, so the
// table mixes its values with the seed.
struct ThrowingHash {
  // Static, so copies of the hasher held by tables share it. A negative value never throws.
  static inline long countdown = -1;
  size_t operator()(int64_t v) const {
    // The decrement happens even on the throwing call. From 2, two calls pass, the third throws
    // and leaves -1, so arming once gives at most one exception.
    if (countdown >= 0 && countdown-- == 0) throw std::runtime_error("hash");
    return static_cast<size_t>(v);
  }
  size_t operator()(const std::string& v) const {
    // Goes through the integer overload so that hashing a string also counts down once.
    return (*this)(static_cast<int64_t>(std::hash<std::string>()(v)));
  }
};

// Live-instance counting values whose move is not noexcept; both copy and
// move throw on the countdown-th construction.  Copyable ones are copied
// by growth (std::move_if_noexcept); move-only ones must be moved.
struct Lives {
  static inline long live = 0;
  static inline long countdown = -1;
  static void Born() {
    // Throws before live is raised, because no destructor runs for an object whose constructor
    // threw.
    if (countdown >= 0 && countdown-- == 0) throw std::runtime_error("build");
    ++live;
  }
};
class ThrowingMove {
 public:
  explicit ThrowingMove(int64_t v) : v_(v) { Lives::Born(); }
  ThrowingMove(const ThrowingMove& o) : v_(o.v_) { Lives::Born(); }
  ThrowingMove(ThrowingMove&& o) : v_(o.v_) { Lives::Born(); }  // may throw
  // Runs for moved-from values as well, so a value that was moved counts twice until its source is
  // destroyed.
  ~ThrowingMove() { --Lives::live; }
  int64_t value() const { return v_; }

 private:
  int64_t v_;
};
class MoveOnlyThrowingMove {
 public:
  explicit MoveOnlyThrowingMove(int64_t v) : v_(v) { Lives::Born(); }
  MoveOnlyThrowingMove(const MoveOnlyThrowingMove&) = delete;
  MoveOnlyThrowingMove(MoveOnlyThrowingMove&& o) : v_(o.v_) { Lives::Born(); }  // may throw
  ~MoveOnlyThrowingMove() { --Lives::live; }
  int64_t value() const { return v_; }

 private:
  int64_t v_;
};

// Random insertions, erasures, rehash(0) and reserve() with `arm` setting
// the countdown of whatever throws before each operation.  `strong`: an
// operation that throws leaves the table exactly as it was.  Otherwise
// (move-only elements whose move threw) the table stays valid and holds a
// subset of the model.  `live` counts the table's live values, if tracked.
template <typename Table, typename MakeValue, typename Arm>
void ChurnWithExceptions(bool strong, MakeValue make, Arm arm, const long* live, uint64_t seed) {
  std::mt19937_64 rng(seed);
  Table t;
  // Each key maps to itself, so the expected value can be checked without extra bookkeeping.
  std::map<int64_t, int64_t> model;
  int throws = 0;
  for (int step = 0; step < 3000; ++step) {
    const int64_t k = static_cast<int64_t>(rng() % 600);
    const unsigned op = static_cast<unsigned>(rng() % 100);
    // Mostly a countdown within a rebuild of the current table.
    arm(static_cast<long>(rng() % (t.size() + 4)));
    try {
      if (op < 60) {
        // The model changes only after the table call has returned. If building the value or
        // inserting it throws, both sides keep their old contents, which is what the strong
        // guarantee demands.
        if (t.try_emplace(k, make(k)).second) model.emplace(k, k);
      } else if (op < 95) {
        t.erase(k);
        model.erase(k);
      } else if (op < 98) {
        t.rehash(0);
      } else {
        // Asks for 1 to 300 more elements than are present, so the request is above the current
        // size.
        t.reserve(t.size() + 1 + rng() % 300);
      }
    } catch (const std::runtime_error&) {
      ++throws;
      if (!strong) {
        for (auto it = model.begin(); it != model.end();) {
          // Drops the keys that the table lost. The size check below then shows that the table
          // holds nothing the model lacks.
          it = t.contains(it->first) ? std::next(it) : model.erase(it);
        }
      }
    }
    // Disarmed before checking, since the lookups below call the hasher and could otherwise throw
    // outside the try block.
    arm(-1);
    ASSERT_EQ(Peer::Check(t), "") << step;
    ASSERT_EQ(t.size(), model.size()) << step;
    if (live != nullptr) {
      ASSERT_EQ(*live, static_cast<long>(t.size())) << step;
    }
    if (step % 100 == 0 || t.size() != model.size()) {
      for (const auto& [key, value] : model) {
        auto it = t.find(key);
        ASSERT_TRUE(it != t.end()) << key;
        ASSERT_EQ(it->second.value(), value);
      }
    }
  }
  // Guards against an empty success: without enough exceptions, the run would say little about
  // recovery.
  EXPECT_GT(throws, 30);
}

// A hasher that throws while a table grows, cleans up or rehashes leaves
// it as it was: the new block is freed, no element is lost or leaked.
TEST(ExceptionSafety, ThrowingHasherLeavesTheTableAsItWas) {
  const auto arm_hash = [](long c) { ThrowingHash::countdown = c; };
  Counted::live = 0;
  ChurnWithExceptions<flat_hash_map<int64_t, Counted, ThrowingHash>>(
      true, [](int64_t k) { return Counted(k); }, arm_hash, &Counted::live, 1);
  EXPECT_EQ(Counted::live, 0);
  // Trivially relocatable slots, moved as bytes.
  struct Plain {
    int64_t v;
    int64_t value() const { return v; }
  };
  // Plain keeps no count of its instances, so the live pointer is null and only the size, the
  // structure and the values are checked.
  ChurnWithExceptions<flat_hash_map<int64_t, Plain, ThrowingHash>>(
      true, [](int64_t k) { return Plain{k}; }, arm_hash, nullptr, 2);
  // Node tables move pointers.
  Counted::live = 0;
  ChurnWithExceptions<node_hash_map<int64_t, Counted, ThrowingHash>>(
      true, [](int64_t k) { return Counted(k); }, arm_hash, &Counted::live, 3);
  EXPECT_EQ(Counted::live, 0);

  // Sets of strings, through growth from the inline and small tables.
  for (long c = 0; c < 120; ++c) {
    // A fresh set for each countdown moves the failure one hash call further along the same
    // insertions, so it falls at many different points of growth.
    flat_hash_set<std::string, ThrowingHash, std::equal_to<std::string>> set;
    size_t inserted = 0;
    ThrowingHash::countdown = c;
    try {
      // inserted rises only after insert has returned, so when one throws it still equals the
      // number of completed insertions, which the size must match.
      for (; inserted < 60; ++inserted) set.insert(std::to_string(inserted) + "-key");
    } catch (const std::runtime_error&) {
    }
    ThrowingHash::countdown = -1;
    ASSERT_EQ(Peer::Check(set), "") << c;
    ASSERT_EQ(set.size(), inserted) << c;
    for (size_t i = 0; i < inserted; ++i) ASSERT_TRUE(set.contains(std::to_string(i) + "-key"));
  }
}

// Elements whose move may throw are copied while a table grows; a copy
// that throws leaves the table as it was (no double free, nothing leaked).
TEST(ExceptionSafety, ThrowingMoveIsNotUsedAndAThrowingCopyRollsBack) {
  const auto arm = [](long c) { Lives::countdown = c; };
  Lives::live = 0;
  ChurnWithExceptions<flat_hash_map<int64_t, ThrowingMove>>(
      true, [](int64_t k) { return ThrowingMove(k); }, arm, &Lives::live, 4);
  EXPECT_EQ(Lives::live, 0);
  // Also when the hash may throw too.
  ChurnWithExceptions<flat_hash_map<int64_t, ThrowingMove, ThrowingHash>>(
      true, [](int64_t k) { return ThrowingMove(k); },
      [](long c) {
        Lives::countdown = c;
        // Integer division turns -1 / 2 into 0, which would make the next hash call throw, so
        // disarming is passed on as -1. Otherwise the hasher gets half the countdown: for 10 its
        // sixth call throws, unless the eleventh construction comes first.
        ThrowingHash::countdown = c < 0 ? -1 : c / 2;
      },
      &Lives::live, 5);
  EXPECT_EQ(Lives::live, 0);
}

// Move-only elements whose move throws cannot be put back: the table keeps
// the elements already moved, destroys the rest, and stays valid.
TEST(ExceptionSafety, ThrowingMoveOfMoveOnlyElementsLeavesAValidTable) {
  Lives::live = 0;
  // The false argument selects the weaker guarantee, under which the model is cut down to the
  // surviving keys after a throw.
  ChurnWithExceptions<flat_hash_map<int64_t, MoveOnlyThrowingMove>>(
      false, [](int64_t k) { return MoveOnlyThrowingMove(k); },
      [](long c) { Lives::countdown = c; }, &Lives::live, 6);
  EXPECT_EQ(Lives::live, 0);
}

// A stateful allocator that counts bytes per arena.
template <typename T>
struct CountingAllocator {
  using value_type = T;
  using propagate_on_container_swap = std::true_type;
  explicit CountingAllocator(long* bytes) : bytes(bytes) {}
  // Containers rebind their allocator to other types. The converted copy has to keep the same
  // counter, or bytes would be charged to one arena and credited to another.
  template <typename U>
  CountingAllocator(const CountingAllocator<U>& o) : bytes(o.bytes) {}
  T* allocate(size_t n) {
    *bytes += static_cast<long>(n * sizeof(T));
    return std::allocator<T>().allocate(n);
  }
  // The count returns to zero only if n and T match those of the allocation.
  void deallocate(T* p, size_t n) {
    *bytes -= static_cast<long>(n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const CountingAllocator<U>& o) const {
    // Allocators are equal when they charge the same arena, which is when one may free what the
    // other allocated and a move may take over the array.
    return bytes == o.bytes;
  }
  template <typename U>
  bool operator!=(const CountingAllocator<U>& o) const {
    return bytes != o.bytes;
  }
  long* bytes;
};

TEST(Allocator, EveryByteComesBackAndMovesRespectTheArena) {
  long a_bytes = 0, b_bytes = 0;
  using Alloc = CountingAllocator<std::pair<const int64_t, std::string>>;
  using Map = flat_hash_map<int64_t, std::string, Hash<int64_t>, std::equal_to<int64_t>, Alloc>;
  {
    Map a{Alloc(&a_bytes)};
    for (int64_t i = 0; i < 500; ++i) a[i] = std::to_string(i);
    EXPECT_GT(a_bytes, 0);
    Map b(a, Alloc(&b_bytes));
    EXPECT_GT(b_bytes, 0);
    EXPECT_TRUE(a == b);
    Map c(std::move(a), Alloc(&b_bytes));  // other arena: elements move one by one
    EXPECT_EQ(c.size(), 500u);
    EXPECT_TRUE(a.empty());
    Map d(std::move(c));  // same arena: the array is taken over
    EXPECT_EQ(d.get_allocator(), Alloc(&b_bytes));
    d.swap(b);
    Map e{Alloc(&a_bytes)};
    e[1] = "x";
    // The allocator declares propagation for swap only; std::allocator_traits defaults to no
    // propagation for assignment.
    e = d;  // copy assignment keeps e's arena
    EXPECT_EQ(e.get_allocator(), Alloc(&a_bytes));
    EXPECT_TRUE(e == d);
    node_hash_set<int64_t, Hash<int64_t>, std::equal_to<int64_t>, CountingAllocator<int64_t>> n{
        CountingAllocator<int64_t>(&a_bytes)};
    for (int64_t i = 0; i < 100; ++i) n.insert(i);
  }
  // Checked after the scope has destroyed the containers, so a block that was never freed, or was
  // charged to the wrong arena, leaves a nonzero count.
  EXPECT_EQ(a_bytes, 0);
  EXPECT_EQ(b_bytes, 0);
}

TEST(NodeHashMap, ElementsKeepTheirAddress) {
  node_hash_map<int, std::string> m;
  m[0] = "zero";
  // Taken before 999 more insertions and a rehash. The pointer stays usable because a node table
  // rearranges its pointers to the elements, not the elements.
  const std::string* zero = &m[0];
  for (int i = 1; i < 1000; ++i) m[i] = std::to_string(i);
  m.rehash(0);
  EXPECT_EQ(zero, &m[0]);
  EXPECT_EQ(*zero, "zero");
  node_hash_set<std::string> s = {"a", "b"};
  const std::string* a = &*s.find("a");
  for (int i = 0; i < 100; ++i) s.insert(std::to_string(i));
  EXPECT_EQ(a, &*s.find("a"));
}

// extract, insert(node) and merge move elements between tables without
// copying them; every element is live exactly once throughout.
template <typename Map>
void ExerciseMapNodes() {
  Counted::live = 0;
  {
    Map a, b;
    for (int i = 0; i < 40; ++i) a.try_emplace(std::to_string(i), i);
    // The tables overlap in keys 30 to 39, and the negative values here show later which table an
    // element came from.
    for (int i = 30; i < 60; ++i) b.try_emplace(std::to_string(i), -i);
    auto node = a.extract("7");
    ASSERT_FALSE(node.empty());
    EXPECT_EQ(node.key(), "7");
    EXPECT_EQ(node.mapped().value(), 7);
    EXPECT_EQ(a.size(), 39u);
    EXPECT_FALSE(a.contains("7"));
    EXPECT_TRUE(a.extract("no such key").empty());
    // The extracted element is now owned by the handle, so the total stays at 70 although a has
    // shrunk.
    EXPECT_EQ(Counted::live, 40 + 30);
    node.key() = "31";  // present in b: comes back
    auto r = b.insert(std::move(node));
    EXPECT_FALSE(r.inserted);
    ASSERT_FALSE(r.node.empty());
    // A refused insertion hands the node back and points to the element that blocked it, whose
    // value is unchanged.
    EXPECT_EQ(r.position->second.value(), -31);
    r.node.key() = "seven";
    auto moved = std::move(r.node);
    EXPECT_TRUE(r.node.empty());
    auto r2 = b.insert(std::move(moved));
    EXPECT_TRUE(r2.inserted);
    EXPECT_TRUE(r2.node.empty());
    EXPECT_EQ(b.at("seven").value(), 7);
    EXPECT_EQ(Counted::live, 40 + 30);
    auto it = a.find("3");
    // This handle keeps its element until the end of the scope, which accounts for the extra 1 in
    // the last live count.
    auto by_iterator = a.extract(it);
    EXPECT_EQ(by_iterator.key(), "3");

    a.merge(b);  // 30..39 stay in b, the rest move
    // a lost "7" and "3" and so holds 38. b holds its 30 and "seven"; its ten shared keys stay
    // behind, and 21 elements move.
    EXPECT_EQ(a.size(), 38u + 21u);
    EXPECT_EQ(b.size(), 10u);
    for (int i = 30; i < 40; ++i) {
      EXPECT_EQ(a.at(std::to_string(i)).value(), i);
      EXPECT_EQ(b.at(std::to_string(i)).value(), -i);
    }
    EXPECT_EQ(a.at("seven").value(), 7);
    EXPECT_EQ(a.at("59").value(), -59);
    // Merging a table with itself finds each key present, so nothing may move or be lost.
    a.merge(a);
    EXPECT_EQ(a.size(), 59u);
    EXPECT_EQ(Peer::Check(a), "");
    EXPECT_EQ(Peer::Check(b), "");
    EXPECT_EQ(Counted::live, static_cast<long>(a.size() + b.size()) + 1);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(NodeHandles, ExtractInsertMergeFlatMap) {
  ExerciseMapNodes<flat_hash_map<std::string, Counted>>();
}
TEST(NodeHandles, ExtractInsertMergeNodeMap) {
  ExerciseMapNodes<node_hash_map<std::string, Counted>>();
}

TEST(NodeHandles, SetsAndSmallTables) {
  flat_hash_set<int> a = {1}, b = {1, 2, 3};  // a is a one-element inline table
  auto n = a.extract(1);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(n.value(), 1);
  // A set's element can be changed only while it is outside the table, where no stored position
  // depends on its hash.
  n.value() = 4;
  EXPECT_TRUE(b.insert(std::move(n)).inserted);
  a.insert(2);
  // a holds just 2 at this point and b holds 1 to 4, so 2 stays in b although b was passed as an
  // rvalue.
  a.merge(std::move(b));
  EXPECT_EQ(a, (flat_hash_set<int>{1, 2, 3, 4}));
  EXPECT_EQ(b, (flat_hash_set<int>{2}));
  node_hash_set<std::string> c = {"x"};
  const std::string* x = &*c.find("x");
  node_hash_set<std::string> d;
  d.merge(c);
  EXPECT_EQ(&*d.find("x"), x);  // the node moved, not the string
  EXPECT_TRUE(c.empty());
  // Inserting an empty handle adds nothing and returns an empty node.
  EXPECT_TRUE(d.insert(node_hash_set<std::string>::node_type()).node.empty());
}

}  // namespace
}  // namespace zelk
