// GraphCycles: a directed graph of objects (locks) that refuses any edge
// closing a cycle, for lock-order checking inside lock code.
//
//   GraphCycles g;                       // callers serialise all calls
//   GraphId a = g.GetId(&mu_a), b = g.GetId(&mu_b);
//   g.InsertEdge(a, b);                  // a acquired before b: fine
//   if (!g.InsertEdge(b, a)) {           // would close a cycle
//     GraphId path[10];
//     int n = g.FindPath(a, b, 10, path);  // the existing a -> ... -> b
//   }
//   g.RemoveNode(&mu_a);                 // old ids of mu_a are now dead
//
// It keeps a topological order of all nodes incrementally (Pearce-Kelly),
// so an edge that agrees with the order costs two hash-set insertions.
// It allocates only from a private low-level arena and never recurses, so it
// may be used where locks are taken.

#ifndef ZELK_SYNCHRONIZATION_INTERNAL_GRAPHCYCLES_H_
#define ZELK_SYNCHRONIZATION_INTERNAL_GRAPHCYCLES_H_

#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

// A node handle: index in the low 32 bits, version in the high 32 bits.
// Versions start at 1, so the all-zero handle is invalid.
struct GraphId {
  uint64_t handle;

  bool operator==(const GraphId& x) const { return handle == x.handle; }
  bool operator!=(const GraphId& x) const { return handle != x.handle; }
};

inline GraphId InvalidGraphId() { return GraphId{0}; }

class GraphCycles {
 public:
  GraphCycles();
  ~GraphCycles();
  GraphCycles(const GraphCycles&) = delete;
  GraphCycles& operator=(const GraphCycles&) = delete;

  // The node of ptr, created on first use.
  GraphId GetId(void* ptr);
  // Removes ptr's node and its edges; unknown pointers are ignored.
  void RemoveNode(void* ptr);
  // The object of a live id, else null.
  void* Ptr(GraphId id);
  bool HasNode(GraphId id);
  bool HasEdge(GraphId x, GraphId y) const;

  // Records that x comes before y.  False exactly when the edge would
  // close a cycle (including x == y); the graph is then unchanged.  Dead ids
  // are ignored (true).
  bool InsertEdge(GraphId x, GraphId y);
  void RemoveEdge(GraphId x, GraphId y);

  // The length of a path from x to y (0 when there is none), writing its
  // first `max_path_len` nodes to path[].
  int FindPath(GraphId x, GraphId y, int max_path_len, GraphId path[]) const;
  bool IsReachable(GraphId x, GraphId y) const;

  // Records up to 40 frames from get_stack_trace when priority beats the
  // recorded one.
  void UpdateStackTrace(GraphId id, int priority, int (*get_stack_trace)(void**, int));
  // The recorded frames of a live id (null and 0 otherwise).
  int GetStackTrace(GraphId id, void*** ptr);

  // Checks the order and the pointer map; a violation is fatal.
  bool CheckInvariants() const;

  // Grows the node table to n entries without objects (for tests of ids
  // with large indices).
  void TestOnlyAddNodes(uint32_t n);
  // Sets the version of ptr's node (to reach the last version in tests).
  void TestOnlySetNodeVersion(void* ptr, uint32_t version);

  struct Rep;

 private:
  Rep* rep_;
};

}  // namespace synchronization_internal
ZELK_NAMESPACE_END

#endif  // ZELK_SYNCHRONIZATION_INTERNAL_GRAPHCYCLES_H_
