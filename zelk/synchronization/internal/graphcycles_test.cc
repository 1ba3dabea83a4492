// The lock-order graph against a plain reference model (an edge set with
// breadth-first reachability) under random insertions and removals, plus
// the exact cases of stale ids, self-edges, reordering and path limits.

#include "zelk/synchronization/internal/graphcycles.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"

namespace {

using zelk::synchronization_internal::GraphCycles;
using zelk::synchronization_internal::GraphId;
using zelk::synchronization_internal::InvalidGraphId;

// Objects are addresses in this array; the graph never dereferences them.
char objects[4096];
// The index stands in for a node: distinct i in 0 to 4095 give distinct addresses, so the model
// can work with plain ints while the graph sees pointers.
void* Obj(int i) { return &objects[i]; }

// The model stores only successor sets, and a node without an entry simply has no outgoing edges.
// It accepts edges that close a cycle, so callers must ask Reachable first.
class Reference {
 public:
  // The start is queued before anything else, so Reachable(a, a) is true even for a node without
  // edges, and the comparison below holds IsReachable to the same rule. A node enters the queue
  // only when it is new to seen, which bounds the search.
  bool Reachable(int from, int to) const {
    std::set<int> seen{from};
    std::deque<int> queue{from};
    while (!queue.empty()) {
      const int n = queue.front();
      queue.pop_front();
      if (n == to) return true;
      auto it = out_.find(n);
      if (it == out_.end()) continue;
      for (int w : it->second) {
        if (seen.insert(w).second) queue.push_back(w);
      }
    }
    return false;
  }
  bool HasEdge(int x, int y) const {
    auto it = out_.find(x);
    return it != out_.end() && it->second.count(y) != 0;
  }
  void AddEdge(int x, int y) { out_[x].insert(y); }
  void RemoveEdge(int x, int y) { out_[x].erase(y); }
  void RemoveNode(int x) {
    out_.erase(x);
    // Incoming edges are stored under their source nodes, so erasing x's own entry is not enough:
    // a later node with the same number would inherit them.
    for (auto& entry : out_) entry.second.erase(x);
  }

 private:
  std::map<int, std::set<int>> out_;
};

TEST(GraphCycles, AgreesWithReferenceUnderRandomOperations) {
  std::mt19937 rng(static_cast<std::mt19937::result_type>(zelk_testing::TestSeed()));
  const int kNodes = 60;
  const int steps = static_cast<int>(zelk_testing::SweepCount(20000, 1000000));
  GraphCycles g;
  Reference ref;
  for (int step = 0; step < steps; ++step) {
    const int x = static_cast<int>(rng() % kNodes);
    const int y = static_cast<int>(rng() % kNodes);
    // Ids are fetched anew in each step because an earlier step may have removed the node and left
    // its old id stale.
    const GraphId ix = g.GetId(Obj(x));
    const GraphId iy = g.GetId(Obj(y));
    // Out of ten draws, one removes a node, two remove an edge and seven insert, so the graph
    // keeps filling up between removals.
    switch (rng() % 10) {
      case 0:
        g.RemoveNode(Obj(x));
        ref.RemoveNode(x);
        EXPECT_FALSE(g.HasNode(ix));
        EXPECT_EQ(nullptr, g.Ptr(ix));
        break;
      case 1:
      case 2:
        g.RemoveEdge(ix, iy);
        ref.RemoveEdge(x, y);
        break;
      default: {
        // An edge x -> y closes a cycle exactly when y already reaches x. With 1 -> 2 and 2 -> 3
        // present, inserting 3 -> 1 asks Reachable(1, 3), which is true, so the graph must refuse
        // it. An edge that already exists is expected to succeed again, and the set absorbs the
        // duplicate.
        const bool cycle = x == y || ref.Reachable(y, x);
        ASSERT_EQ(!cycle, g.InsertEdge(ix, iy)) << x << " -> " << y;
        if (!cycle) ref.AddEdge(x, y);
        break;
      }
    }
    if (step % 97 == 0) {
      ASSERT_TRUE(g.CheckInvariants());
      // Strides of 7 and 5 over 60 nodes give 9 * 12 = 108 pairs instead of 3600, which keeps the
      // repeated check affordable. GetId may recreate a removed node here; it has no edges, just
      // as in the model.
      for (int a = 0; a < kNodes; a += 7) {
        for (int b = 0; b < kNodes; b += 5) {
          const GraphId ia = g.GetId(Obj(a));
          const GraphId ib = g.GetId(Obj(b));
          ASSERT_EQ(ref.HasEdge(a, b), g.HasEdge(ia, ib));
          ASSERT_EQ(ref.Reachable(a, b), g.IsReachable(ia, ib)) << a << " " << b;
        }
      }
    }
  }
  EXPECT_TRUE(g.CheckInvariants());
}

TEST(GraphCycles, RefusedEdgeLeavesTheGraphUnchanged) {
  GraphCycles g;
  const GraphId a = g.GetId(Obj(1));
  const GraphId b = g.GetId(Obj(2));
  EXPECT_TRUE(g.InsertEdge(a, b));
  EXPECT_FALSE(g.InsertEdge(b, a));
  EXPECT_FALSE(g.HasEdge(b, a));
  EXPECT_TRUE(g.IsReachable(a, b));
  EXPECT_FALSE(g.IsReachable(b, a));
  EXPECT_FALSE(g.InsertEdge(a, a));
  EXPECT_TRUE(g.CheckInvariants());
}

TEST(GraphCycles, ReverseInsertionsReorder) {
  GraphCycles g;
  const int n = 200;
  std::vector<GraphId> ids;
  for (int i = 0; i < n; ++i) ids.push_back(g.GetId(Obj(i)));
  // Each edge runs from a later-created node to the one created just before it, starting with 199
  // -> 198 and ending with 1 -> 0, so the whole chain opposes creation order.
  for (int i = n - 1; i > 0; --i) {
    ASSERT_TRUE(g.InsertEdge(ids[i], ids[i - 1]));
    ASSERT_TRUE(g.CheckInvariants());
  }
  EXPECT_TRUE(g.IsReachable(ids[n - 1], ids[0]));
  EXPECT_FALSE(g.InsertEdge(ids[0], ids[n - 1]));
}

TEST(GraphCycles, RemovedNodesLeaveTheirIdsDead) {
  GraphCycles g;
  const GraphId a = g.GetId(Obj(1));
  const GraphId b = g.GetId(Obj(2));
  ASSERT_TRUE(g.InsertEdge(a, b));
  g.RemoveNode(Obj(1));
  EXPECT_FALSE(g.HasNode(a));
  EXPECT_EQ(nullptr, g.Ptr(a));
  // A stale id closes no cycle, so the result is true although no edge is stored; the next check
  // tells the two apart.
  EXPECT_TRUE(g.InsertEdge(a, b));  // ignored
  EXPECT_FALSE(g.HasEdge(a, b));
  const GraphId again = g.GetId(Obj(1));
  EXPECT_NE(a, again);
  // The low half of a handle is the node's index and the high half its version. The slot is used
  // again, and the larger version keeps the old id from matching the new node.
  EXPECT_EQ(static_cast<uint32_t>(a.handle), static_cast<uint32_t>(again.handle));
  EXPECT_GT(again.handle >> 32, a.handle >> 32);
  EXPECT_EQ(Obj(1), g.Ptr(again));
  EXPECT_FALSE(g.IsReachable(again, b));
  EXPECT_FALSE(g.HasNode(InvalidGraphId()));
  g.RemoveNode(Obj(77));  // unknown: nothing happens
  EXPECT_TRUE(g.CheckInvariants());
}

TEST(GraphCycles, NodeRetiredAtTheLastVersionStaysDead) {
  GraphCycles g;
  g.GetId(Obj(5));
  g.TestOnlySetNodeVersion(Obj(5), std::numeric_limits<uint32_t>::max());
  // The version is part of the handle, so the id has to be fetched after the version was set.
  const GraphId last = g.GetId(Obj(5));
  const GraphId other = g.GetId(Obj(6));
  g.RemoveNode(Obj(5));
  // The version could not advance, so the node must be dead by its object.
  EXPECT_FALSE(g.HasNode(last));
  EXPECT_EQ(nullptr, g.Ptr(last));
  EXPECT_TRUE(g.InsertEdge(last, other));
  EXPECT_FALSE(g.HasEdge(last, other));
  // And it is never reused: a new node gets a new index.
  const GraphId fresh = g.GetId(Obj(5));
  EXPECT_NE(static_cast<uint32_t>(last.handle), static_cast<uint32_t>(fresh.handle));
  EXPECT_TRUE(g.CheckInvariants());
}

TEST(GraphCycles, FindPathWritesOnlyTheLimit) {
  GraphCycles g;
  const GraphId a = g.GetId(Obj(1));
  const GraphId b = g.GetId(Obj(2));
  const GraphId c = g.GetId(Obj(3));
  ASSERT_TRUE(g.InsertEdge(a, b));
  ASSERT_TRUE(g.InsertEdge(b, c));
  // Invalid ids fill the array beforehand so that a slot FindPath did not write can be recognized.
  GraphId path[3] = {InvalidGraphId(), InvalidGraphId(), InvalidGraphId()};
  // The result is the length of the whole path, a, b, c, even though the limit of 1 lets only a be
  // written.
  EXPECT_EQ(3, g.FindPath(a, c, 1, path));
  EXPECT_EQ(a, path[0]);
  EXPECT_EQ(InvalidGraphId(), path[1]);
  EXPECT_EQ(3, g.FindPath(a, c, 3, path));
  EXPECT_EQ(b, path[1]);
  EXPECT_EQ(c, path[2]);
  EXPECT_EQ(0, g.FindPath(c, a, 3, path));
}

// Returns the number of frames written, at most 3: a max of 2 gives 2, a max of 40 gives 3.
int FakeStack(void** frames, int max) {
  for (int i = 0; i < max && i < 3; ++i) frames[i] = Obj(100 + i);
  return max < 3 ? max : 3;
}

TEST(GraphCycles, StackTracesByPriority) {
  GraphCycles g;
  const GraphId a = g.GetId(Obj(1));
  void** frames = nullptr;
  EXPECT_EQ(0, g.GetStackTrace(a, &frames));
  g.UpdateStackTrace(a, 1, FakeStack);
  ASSERT_EQ(3, g.GetStackTrace(a, &frames));
  EXPECT_EQ(Obj(101), frames[1]);
  g.RemoveNode(Obj(1));
  // The earlier call left frames non-null, so the null check that follows proves that a stale id
  // resets it.
  EXPECT_EQ(0, g.GetStackTrace(a, &frames));
  EXPECT_EQ(nullptr, frames);
}

TEST(GraphCycles, LargeIndices) {
  GraphCycles g;
  g.TestOnlyAddNodes(100000);
  const GraphId a = g.GetId(Obj(1));
  const GraphId b = g.GetId(Obj(2));
  EXPECT_GE(static_cast<uint32_t>(a.handle), 100000u);
  EXPECT_TRUE(g.InsertEdge(b, a));
  EXPECT_FALSE(g.InsertEdge(a, b));
  // This handle is assembled by hand from version 1 and index 500. The index lies below the 100000
  // added nodes, yet the handle must not pass for a live node.
  EXPECT_FALSE(g.HasNode(GraphId{(uint64_t{1} << 32) | 500}));
  EXPECT_TRUE(g.CheckInvariants());
}

}  // namespace
