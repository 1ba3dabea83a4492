// The lock-order graph against the Boost Graph Library over seeded random
// operation sequences.  The model is a boost::adjacency_list with one vertex
// per object; a removed node is a vertex with its edges cleared.  Reachability
// comes from BGL's breadth-first search (per operation) and from
// boost::transitive_closure (all pairs, at checkpoints), so no code of the
// graph under test or of its hand-written reference decides an answer.
//
// Checked on every operation: InsertEdge refuses exactly the edges that
// would close a cycle, a refused edge changes nothing, stale ids (of removed
// nodes, also after their index was reused) are dead everywhere, and
// FindPath returns a real path of the model, no shorter than BGL's shortest.

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/transitive_closure.hpp>
#include <boost/property_map/property_map.hpp>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/synchronization/internal/graphcycles.h"

namespace {

using zelk::synchronization_internal::GraphCycles;
using zelk::synchronization_internal::GraphId;
using zelk::synchronization_internal::InvalidGraphId;

// setS keeps at most one edge per ordered pair, as GraphCycles does.
using Model = boost::adjacency_list<boost::setS, boost::vecS, boost::directedS>;

constexpr int kMaxObjects = 96;

// The graph never dereferences an object, so objects are made-up addresses:
// consecutive ones, or ones a multiple of the pointer map's bucket count
// apart, which all share one bucket chain.
constexpr uintptr_t kFirstObject = 0x10000;
constexpr uintptr_t kPointerMapBuckets = 262139;

// BFS distances from `from` in the model: -1 where unreachable.
std::vector<int> Distances(const Model& model, int from) {
  std::vector<int> dist(boost::num_vertices(model), -1);
  dist[from] = 0;
  auto dist_map =
      boost::make_iterator_property_map(dist.begin(), boost::get(boost::vertex_index, model));
  boost::breadth_first_search(model, boost::vertex(from, model),
                              boost::visitor(boost::make_bfs_visitor(
                                  boost::record_distances(dist_map, boost::on_tree_edge()))));
  return dist;
}

// One random sequence: a fresh graph over `n` objects, with an operation mix
// drawn for the sequence so that both sparse and dense graphs occur.
class Sequence {
 public:
  Sequence(uint64_t seed, int n, uintptr_t stride)
      : rng_(static_cast<std::mt19937_64::result_type>(seed)),
        n_(n),
        stride_(stride),
        model_(n),
        live_(n, InvalidGraphId()),
        stale_(n) {}

  // The number of graph calls whose results were compared.
  long long compared() const { return compared_; }
  long long refused() const { return refused_; }

  void Run(int steps) {
    // Weights of: GetId, RemoveNode, InsertEdge, RemoveEdge, IsReachable,
    // FindPath.  Inserts dominate; removals keep the graph from saturating.
    const int insert_weight = 40 + Pick(60);
    const int weights[] = {10, 1 + Pick(8), insert_weight, 2 + Pick(20), 10, 10};
    int total = 0;
    for (int w : weights) total += w;
    for (int step = 0; step < steps; ++step) {
      int r = Pick(total);
      int op = 0;
      while (r >= weights[op]) r -= weights[op++];
      switch (op) {
        case 0:
          CreateNode(Pick(n_));
          break;
        case 1:
          RemoveNode(Pick(n_));
          break;
        case 2:
          InsertEdge();
          break;
        case 3:
          RemoveEdge();
          break;
        case 4:
          Reachable();
          break;
        default:
          FindPath();
          break;
      }
      if (::testing::Test::HasFatalFailure()) return;
      if (step % 64 == 63) Checkpoint();
      if (::testing::Test::HasFatalFailure()) return;
    }
    Checkpoint();
  }

 private:
  int Pick(int bound) { return static_cast<int>(rng_() % static_cast<uint64_t>(bound)); }

  bool Live(int i) const { return live_[i] != InvalidGraphId(); }

  // A live id of object i, creating its node if needed.
  GraphId Id(int i) {
    if (!Live(i)) CreateNode(i);
    return live_[i];
  }

  // An id to hand to the graph for object i: usually its live id, sometimes
  // one of its stale ids, which the graph must ignore.
  GraphId AnyId(int i, bool* stale) {
    *stale = !stale_[i].empty() && Pick(8) == 0;
    if (*stale) return stale_[i][Pick(static_cast<int>(stale_[i].size()))];
    return Id(i);
  }

  void* Object(int i) const {
    return reinterpret_cast<void*>(kFirstObject + static_cast<uintptr_t>(i) * stride_);
  }

  // The object of a live id, -1 for none.
  int ObjectOf(GraphId id) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(g_.Ptr(id));
    if (p < kFirstObject || (p - kFirstObject) % stride_ != 0) return -1;
    const uintptr_t i = (p - kFirstObject) / stride_;
    return i < static_cast<uintptr_t>(n_) ? static_cast<int>(i) : -1;
  }

  void CreateNode(int i) {
    const GraphId id = g_.GetId(Object(i));
    ++compared_;
    if (Live(i)) {
      ASSERT_EQ(live_[i], id) << "GetId of a live object must return its id";
      return;
    }
    ASSERT_NE(InvalidGraphId(), id);
    for (GraphId old : stale_[i]) ASSERT_NE(old, id) << "a new node reuses a dead id";
    ASSERT_TRUE(g_.HasNode(id));
    ASSERT_EQ(Object(i), g_.Ptr(id));
    // A fresh node has no edges, whichever index it reuses.
    for (int j = 0; j < n_; ++j) {
      if (!Live(j)) continue;
      ASSERT_FALSE(g_.HasEdge(id, live_[j])) << i << " -> " << j;
      ASSERT_FALSE(g_.HasEdge(live_[j], id)) << j << " -> " << i;
    }
    live_[i] = id;
  }

  void RemoveNode(int i) {
    g_.RemoveNode(Object(i));  // an unknown object is ignored
    ++compared_;
    if (!Live(i)) return;
    const GraphId old = live_[i];
    boost::clear_vertex(boost::vertex(i, model_), model_);
    live_[i] = InvalidGraphId();
    stale_[i].push_back(old);
    ASSERT_FALSE(g_.HasNode(old));
    ASSERT_EQ(nullptr, g_.Ptr(old));
  }

  void InsertEdge() {
    const int x = Pick(n_);
    const int y = Pick(8) == 0 ? x : Pick(n_);
    bool stale_x, stale_y;
    const GraphId ix = AnyId(x, &stale_x);
    const GraphId iy = AnyId(y, &stale_y);
    const bool inserted = g_.InsertEdge(ix, iy);
    ++compared_;
    if (stale_x || stale_y) {
      ASSERT_TRUE(inserted) << "an edge with a dead id is ignored";
      ASSERT_FALSE(g_.HasEdge(ix, iy));
      return;
    }
    const bool cycle = x == y || Distances(model_, y)[x] >= 0;
    ASSERT_EQ(!cycle, inserted) << x << " -> " << y;
    if (inserted) {
      boost::add_edge(boost::vertex(x, model_), boost::vertex(y, model_), model_);
      ASSERT_TRUE(g_.HasEdge(ix, iy));
    } else {
      // Unchanged: no edge, y still reaches x, and the order still holds.
      ++refused_;
      ASSERT_FALSE(g_.HasEdge(ix, iy));
      ASSERT_TRUE(g_.IsReachable(iy, ix));
      ASSERT_TRUE(g_.CheckInvariants());
      compared_ += 3;
    }
  }

  void RemoveEdge() {
    int x = Pick(n_), y = Pick(n_);
    // Usually an edge of the model, so that removals matter.
    const auto degree = static_cast<int>(boost::out_degree(boost::vertex(x, model_), model_));
    if (degree > 0 && Pick(4) != 0) {
      auto w = boost::adjacent_vertices(boost::vertex(x, model_), model_).first;
      std::advance(w, Pick(degree));
      y = static_cast<int>(*w);
    }
    bool stale_x, stale_y;
    const GraphId ix = AnyId(x, &stale_x);
    const GraphId iy = AnyId(y, &stale_y);
    g_.RemoveEdge(ix, iy);
    ++compared_;
    if (!stale_x && !stale_y) {
      boost::remove_edge(boost::vertex(x, model_), boost::vertex(y, model_), model_);
    }
    ASSERT_FALSE(g_.HasEdge(ix, iy));
  }

  void Reachable() {
    const int x = Pick(n_), y = Pick(n_);
    bool stale_x, stale_y;
    const GraphId ix = AnyId(x, &stale_x);
    const GraphId iy = AnyId(y, &stale_y);
    const bool expected = !stale_x && !stale_y && Distances(model_, x)[y] >= 0;
    ASSERT_EQ(expected, g_.IsReachable(ix, iy)) << x << " -> " << y;
    ++compared_;
  }

  void FindPath() {
    const int x = Pick(n_), y = Pick(n_);
    bool stale_x, stale_y;
    const GraphId ix = AnyId(x, &stale_x);
    const GraphId iy = AnyId(y, &stale_y);
    // Room for the longest simple path, and guards after it.
    GraphId path[kMaxObjects + 4];
    std::fill(std::begin(path), std::end(path), InvalidGraphId());
    const int len = g_.FindPath(ix, iy, kMaxObjects, path);
    ++compared_;
    const int shortest = stale_x || stale_y ? -1 : Distances(model_, x)[y];
    if (shortest < 0) {
      ASSERT_EQ(0, len) << x << " -> " << y;
      return;
    }
    ASSERT_GE(len, shortest + 1) << x << " -> " << y;
    ASSERT_LE(len, n_);
    ASSERT_EQ(ix, path[0]);
    ASSERT_EQ(iy, path[len - 1]);
    // Dead ends of the search may have left entries past len, never past
    // the limit.
    for (int k = kMaxObjects; k < kMaxObjects + 4; ++k) ASSERT_EQ(InvalidGraphId(), path[k]);
    std::vector<bool> on_path(n_, false);
    int prev = -1;
    for (int k = 0; k < len; ++k) {
      const int v = ObjectOf(path[k]);
      ASSERT_GE(v, 0) << "path entry " << k << " is not a live node";
      ASSERT_EQ(live_[v], path[k]);
      ASSERT_FALSE(on_path[v]) << "path repeats object " << v;
      on_path[v] = true;
      if (prev >= 0) {
        ASSERT_TRUE(
            boost::edge(boost::vertex(prev, model_), boost::vertex(v, model_), model_).second)
            << "path step " << prev << " -> " << v << " is not an edge";
      }
      prev = v;
    }
    // A shorter limit writes exactly the prefix and still reports the length.
    if (len > 1) {
      const int limit = 1 + Pick(len - 1);
      GraphId prefix[kMaxObjects + 4];
      std::fill(std::begin(prefix), std::end(prefix), InvalidGraphId());
      ASSERT_EQ(len, g_.FindPath(ix, iy, limit, prefix));
      ++compared_;
      for (int k = 0; k < limit; ++k) ASSERT_EQ(path[k], prefix[k]);
      for (int k = limit; k < kMaxObjects + 4; ++k) ASSERT_EQ(InvalidGraphId(), prefix[k]);
    }
  }

  // All pairs: the edge sets agree, and reachability agrees with the
  // transitive closure of the model.
  void Checkpoint() {
    ASSERT_TRUE(g_.CheckInvariants());
    Model closure;
    std::vector<Model::vertex_descriptor> to_closure(n_);
    boost::transitive_closure(model_, closure,
                              boost::make_iterator_property_map(
                                  to_closure.begin(), boost::get(boost::vertex_index, model_)),
                              boost::get(boost::vertex_index, model_));
    for (int a = 0; a < n_; ++a) {
      if (!Live(a)) continue;
      ASSERT_TRUE(g_.IsReachable(live_[a], live_[a]));
      for (int b = 0; b < n_; ++b) {
        if (!Live(b) || a == b) continue;
        const bool edge =
            boost::edge(boost::vertex(a, model_), boost::vertex(b, model_), model_).second;
        ASSERT_EQ(edge, g_.HasEdge(live_[a], live_[b])) << a << " -> " << b;
        const bool reach = boost::edge(to_closure[a], to_closure[b], closure).second;
        ASSERT_EQ(reach, g_.IsReachable(live_[a], live_[b])) << a << " -> " << b;
        compared_ += 2;
      }
    }
    // Dead objects have no edges in the model, since removal cleared them.
    for (int a = 0; a < n_; ++a) {
      if (Live(a)) continue;
      ASSERT_EQ(0u, boost::out_degree(boost::vertex(a, model_), model_));
    }
  }

  std::mt19937_64 rng_;
  const int n_;
  const uintptr_t stride_;
  Model model_;
  GraphCycles g_;
  std::vector<GraphId> live_;                // InvalidGraphId() when removed
  std::vector<std::vector<GraphId>> stale_;  // ids of removed nodes
  long long compared_ = 0;
  long long refused_ = 0;  // edges refused as cycles
};

TEST(GraphCyclesBgl, RandomSequencesAgreeWithBoostGraph) {
  const uint64_t seed = zelk_testing::TestSeed();
  const int sequences = static_cast<int>(zelk_testing::SweepCount(12, 600));
  const int steps = static_cast<int>(zelk_testing::SweepCount(1500, 6000));
  std::mt19937_64 sizes(seed);
  long long compared = 0, refused = 0;
  for (int s = 0; s < sequences; ++s) {
    // Small graphs saturate and refuse often; large ones reorder wide bands.
    const int n = 2 + static_cast<int>(sizes() % (kMaxObjects - 1));
    const uintptr_t stride = s % 2 == 0 ? 1 : kPointerMapBuckets;
    Sequence sequence(seed + static_cast<uint64_t>(s), n, stride);
    sequence.Run(steps);
    compared += sequence.compared();
    refused += sequence.refused();
    ASSERT_FALSE(HasFatalFailure()) << "sequence " << s << " of seed " << seed << ", " << n
                                    << " objects " << stride << " apart";
  }
  std::printf("%d operations in %d sequences (%lld edges refused); %lld graph calls compared\n",
              sequences * steps, sequences, refused, compared);
}

}  // namespace
