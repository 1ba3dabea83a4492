// The lock-order graph: incremental topological order (Pearce-Kelly) over
// nodes kept in a private low-level arena.
//
//   Rep
//   +-- nodes_       Vec<Node*>   index -> node; ranks are a permutation
//   +-- free_nodes_  Vec<int32>   indices of removed nodes, for reuse
//   +-- ptrmap_      int32[262139] bucket heads, chained by Node::next_hash
//   +-- deltaf_, deltab_, list_, merged_, stack_   scratch of one operation
//
//   Node: rank, version, next_hash, visited, masked_ptr,
//         in / out (NodeSet: open-addressing sets of node indices),
//         priority, nstack, stack[40]
//
// Invariants between calls:
// - for every edge x -> y, rank(x) < rank(y);
// - every node with an object is in the pointer map under its address;
// - no node is marked visited;
// - a node is live for a GraphId when the versions match and it holds an
//   object (a node retired at the last version keeps that version).
// Nothing here recurses or touches the ordinary heap: lock code calls it.

#include "zelk/synchronization/internal/graphcycles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "zelk/base/internal/low_level_alloc.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/internal/spinlock.h"
#include "zelk/synchronization/internal/hide_ptr.h"

ZELK_NAMESPACE_BEGIN
namespace synchronization_internal {

namespace {

using base_internal::LowLevelAlloc;

ZELK_CONST_INIT base_internal::SpinLock arena_mu(base_internal::kScheduleKernelOnly);
LowLevelAlloc::Arena* arena = nullptr;

void InitArenaIfNecessary() {
  base_internal::SpinLockHolder hold(&arena_mu);
  if (arena == nullptr) arena = LowLevelAlloc::NewArena(0);
}

// A vector of plain data: eight elements inline, then arena blocks.  No
// constructors or destructors run on elements.
template <typename T>
class Vec {
 public:
  Vec() = default;
  ~Vec() { Discard(); }
  Vec(const Vec&) = delete;
  Vec& operator=(const Vec&) = delete;

  void clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  uint32_t size() const { return size_; }
  T* begin() { return ptr_; }
  T* end() { return ptr_ + size_; }
  const T& operator[](uint32_t i) const { return ptr_[i]; }
  T& operator[](uint32_t i) { return ptr_[i]; }
  const T& back() const { return ptr_[size_ - 1]; }
  void pop_back() { --size_; }

  void push_back(const T& v) {
    if (size_ == capacity_) Grow(size_ + 1);
    ptr_[size_] = v;
    ++size_;
  }

  // New elements are left unset.
  void resize(uint32_t n) {
    if (n > capacity_) Grow(n);
    size_ = n;
  }

  void fill(const T& v) {
    for (uint32_t i = 0; i < size_; ++i) ptr_[i] = v;
  }

  void swap(Vec& other) {
    // Inline storage cannot be swapped by pointer: copy through it.
    Vec tmp;
    tmp.MoveFrom(*this);
    MoveFrom(other);
    other.MoveFrom(tmp);
  }

 private:
  void MoveFrom(Vec& src) {
    Discard();
    if (src.ptr_ == src.space_) {
      ptr_ = space_;
      capacity_ = kInline;
      std::memcpy(space_, src.space_, src.size_ * sizeof(T));
    } else {
      ptr_ = src.ptr_;
      capacity_ = src.capacity_;
    }
    size_ = src.size_;
    src.ptr_ = src.space_;
    src.size_ = 0;
    src.capacity_ = kInline;
  }

  void Grow(uint32_t n) {
    while (capacity_ < n) {
      ZELK_RAW_CHECK(capacity_ <= std::numeric_limits<uint32_t>::max() / 2, "graph too large");
      capacity_ *= 2;
    }
    T* copy =
        static_cast<T*>(LowLevelAlloc::AllocWithArena(std::size_t{capacity_} * sizeof(T), arena));
    std::memcpy(copy, ptr_, size_ * sizeof(T));
    Discard();
    ptr_ = copy;
  }

  void Discard() {
    if (ptr_ != space_) LowLevelAlloc::Free(ptr_);
    ptr_ = space_;
  }

  static constexpr uint32_t kInline = 8;
  T* ptr_ = space_;
  T space_[kInline];
  uint32_t size_ = 0;
  uint32_t capacity_ = kInline;
};

// A set of non-negative int32 values: open addressing with linear probing
// on a power-of-two table.  Empty slots hold -1, erased ones -2.
class NodeSet {
 public:
  NodeSet() { Init(); }

  void clear() { Init(); }
  bool contains(int32_t v) const { return table_[FindIndex(v)] == v; }

  bool insert(int32_t v) {
    const uint32_t i = FindIndex(v);
    if (table_[i] == v) return false;
    if (table_[i] == kEmpty) ++occupied_;  // erased slots are reused free
    table_[i] = v;
    if (occupied_ >= table_.size() - table_.size() / 4) Grow();
    return true;
  }

  void erase(int32_t v) {
    const uint32_t i = FindIndex(v);
    if (table_[i] == v) table_[i] = kDeleted;
  }

  // Visits the values in slot order: for (int32_t v : set) ...
  class const_iterator {
   public:
    const_iterator(const NodeSet* set, uint32_t i) : set_(set), i_(i) { Skip(); }
    int32_t operator*() const { return set_->table_[i_]; }
    const_iterator& operator++() {
      ++i_;
      Skip();
      return *this;
    }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

   private:
    void Skip() {
      while (i_ < set_->table_.size() && set_->table_[i_] < 0) ++i_;
    }
    const NodeSet* set_;
    uint32_t i_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, table_.size()); }

 private:
  static constexpr int32_t kEmpty = -1;
  static constexpr int32_t kDeleted = -2;

  void Init() {
    table_.clear();
    table_.resize(8);
    table_.fill(kEmpty);
    occupied_ = 0;
  }

  static uint32_t Hash(int32_t v) { return static_cast<uint32_t>(v) * 41u; }

  // The slot of v, else the first erased slot before the first empty one,
  // else that empty slot.
  uint32_t FindIndex(int32_t v) const {
    const uint32_t mask = table_.size() - 1;
    uint32_t i = Hash(v) & mask;
    int32_t deleted_index = -1;
    while (true) {
      const int32_t e = table_[i];
      if (e == v) return i;
      if (e == kEmpty) {
        return deleted_index >= 0 ? static_cast<uint32_t>(deleted_index) : i;
      }
      if (e == kDeleted && deleted_index < 0) {
        deleted_index = static_cast<int32_t>(i);
      }
      i = (i + 1) & mask;
    }
  }

  void Grow() {
    Vec<int32_t> copy;
    copy.swap(table_);
    table_.resize(copy.size() * 2);
    table_.fill(kEmpty);
    occupied_ = 0;
    for (int32_t e : copy) {
      if (e >= 0) insert(e);
    }
  }

  Vec<int32_t> table_;
  uint32_t occupied_ = 0;
};

// Object addresses are kept hidden, so that leak checkers do not see the
// graph as keeping them alive.
constexpr uintptr_t kNoObject = kHidePtrMask;  // HidePtr(nullptr)

constexpr int kMaxStackDepth = 40;

struct Node {
  int32_t rank;
  uint32_t version;
  int32_t next_hash;
  bool visited;
  uintptr_t masked_ptr;
  NodeSet in;
  NodeSet out;
  int priority;
  int nstack;
  void* stack[kMaxStackDepth];
};

uint32_t NodeIndex(GraphId id) { return static_cast<uint32_t>(id.handle); }
uint32_t NodeVersion(GraphId id) { return static_cast<uint32_t>(id.handle >> 32); }
GraphId MakeId(int32_t index, uint32_t version) {
  return GraphId{(uint64_t{version} << 32) | static_cast<uint32_t>(index)};
}

// Address -> node index, chained through Node::next_hash.
class PointerMap {
 public:
  explicit PointerMap(const Vec<Node*>* nodes) : nodes_(nodes) {
    for (int32_t& head : table_) head = -1;
  }

  int32_t Find(void* ptr) const {
    const uintptr_t masked = HidePtr(ptr);
    for (int32_t i = table_[Hash(ptr)]; i != -1; i = (*nodes_)[i]->next_hash) {
      if ((*nodes_)[i]->masked_ptr == masked) return i;
    }
    return -1;
  }

  void Add(void* ptr, int32_t i) {
    int32_t* head = &table_[Hash(ptr)];
    (*nodes_)[i]->next_hash = *head;
    *head = i;
  }

  // Unlinks ptr's node and returns its index, or -1.
  int32_t Remove(void* ptr) {
    const uintptr_t masked = HidePtr(ptr);
    for (int32_t* slot = &table_[Hash(ptr)]; *slot != -1; slot = &(*nodes_)[*slot]->next_hash) {
      const int32_t index = *slot;
      if ((*nodes_)[index]->masked_ptr == masked) {
        *slot = (*nodes_)[index]->next_hash;
        (*nodes_)[index]->next_hash = -1;
        return index;
      }
    }
    return -1;
  }

 private:
  // A prime, so that aligned addresses spread over the buckets.
  static constexpr uint32_t kHashTableSize = 262139;
  static uint32_t Hash(void* ptr) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr) % kHashTableSize);
  }

  const Vec<Node*>* nodes_;
  int32_t table_[kHashTableSize];
};

}  // namespace

struct GraphCycles::Rep {
  Vec<Node*> nodes_;
  Vec<int32_t> free_nodes_;
  PointerMap ptrmap_;
  Vec<int32_t> deltaf_;
  Vec<int32_t> deltab_;
  Vec<int32_t> list_;
  Vec<int32_t> merged_;
  Vec<int32_t> stack_;

  Rep() : ptrmap_(&nodes_) {}
};

namespace {

Node* FindNode(GraphCycles::Rep* r, GraphId id) {
  const uint32_t index = NodeIndex(id);
  if (index >= r->nodes_.size()) return nullptr;
  Node* n = r->nodes_[index];
  if (n == nullptr || n->version != NodeVersion(id) || n->masked_ptr == kNoObject) {
    return nullptr;
  }
  return n;
}

// The depth-first search of both reorder steps: marks the nodes reached from
// n over `edges` whose ranks lie strictly between lo and hi, recording them
// in *found.  False as soon as a neighbour has rank stop_rank (a cycle).
bool MarkBand(GraphCycles::Rep* r, int32_t n, NodeSet Node::*edges, int32_t lo, int32_t hi,
              int32_t stop_rank, Vec<int32_t>* found) {
  found->clear();
  r->stack_.clear();
  r->stack_.push_back(n);
  while (!r->stack_.empty()) {
    n = r->stack_.back();
    r->stack_.pop_back();
    Node* nn = r->nodes_[n];
    if (nn->visited) continue;
    nn->visited = true;
    found->push_back(n);
    for (int32_t w : nn->*edges) {
      Node* nw = r->nodes_[w];
      if (nw->rank == stop_rank) return false;
      if (!nw->visited && lo < nw->rank && nw->rank < hi) r->stack_.push_back(w);
    }
  }
  return true;
}

// Forward from n through nodes ranked below upper_bound, into deltaf_; false
// when the node of rank upper_bound is reached.
bool ForwardDFS(GraphCycles::Rep* r, int32_t n, int32_t upper_bound) {
  return MarkBand(r, n, &Node::out, std::numeric_limits<int32_t>::min(), upper_bound, upper_bound,
                  &r->deltaf_);
}

// Backward from n through nodes ranked above lower_bound, into deltab_.
// Ranks are never negative, so the stop rank -1 never matches.
void BackwardDFS(GraphCycles::Rep* r, int32_t n, int32_t lower_bound) {
  MarkBand(r, n, &Node::in, lower_bound, std::numeric_limits<int32_t>::max(), -1, &r->deltab_);
}

void SortByRank(const Vec<Node*>& nodes, Vec<int32_t>* delta) {
  std::sort(delta->begin(), delta->end(),
            [&nodes](int32_t a, int32_t b) { return nodes[a]->rank < nodes[b]->rank; });
}

// Appends src's nodes to dst, replacing each entry of src by its rank and
// clearing the visited marks.
void MoveToList(GraphCycles::Rep* r, Vec<int32_t>* src, Vec<int32_t>* dst) {
  for (int32_t& v : *src) {
    const int32_t w = v;
    v = r->nodes_[w]->rank;
    r->nodes_[w]->visited = false;
    dst->push_back(w);
  }
}

void ClearVisitedBits(GraphCycles::Rep* r, const Vec<int32_t>& nodes) {
  for (uint32_t i = 0; i < nodes.size(); ++i) r->nodes_[nodes[i]]->visited = false;
}

// Gives the nodes of deltab_ (which must precede x) the lowest of the ranks
// held by deltab_ and deltaf_ together, in their present order, and deltaf_
// (which must follow y) the rest.
void Reorder(GraphCycles::Rep* r) {
  SortByRank(r->nodes_, &r->deltab_);
  SortByRank(r->nodes_, &r->deltaf_);
  r->list_.clear();
  MoveToList(r, &r->deltab_, &r->list_);
  MoveToList(r, &r->deltaf_, &r->list_);
  r->merged_.resize(r->deltab_.size() + r->deltaf_.size());
  std::merge(r->deltab_.begin(), r->deltab_.end(), r->deltaf_.begin(), r->deltaf_.end(),
             r->merged_.begin());
  for (uint32_t i = 0; i < r->list_.size(); ++i) {
    r->nodes_[r->list_[i]]->rank = r->merged_[i];
  }
}

}  // namespace

GraphCycles::GraphCycles() {
  InitArenaIfNecessary();
  rep_ = new (LowLevelAlloc::AllocWithArena(sizeof(Rep), arena)) Rep;
}

GraphCycles::~GraphCycles() {
  for (Node* node : rep_->nodes_) {
    if (node == nullptr) continue;
    node->~Node();
    LowLevelAlloc::Free(node);
  }
  rep_->~Rep();
  LowLevelAlloc::Free(rep_);
}

bool GraphCycles::CheckInvariants() const {
  Rep* r = rep_;
  NodeSet ranks;
  for (uint32_t x = 0; x < r->nodes_.size(); ++x) {
    Node* nx = r->nodes_[x];
    if (nx == nullptr) continue;
    void* ptr = UnhidePtr(nx->masked_ptr);
    if (ptr != nullptr && static_cast<uint32_t>(r->ptrmap_.Find(ptr)) != x) {
      ZELK_RAW_LOG(FATAL, "Did not find live node in hash table %u %p", x, ptr);
    }
    if (nx->visited) {
      ZELK_RAW_LOG(FATAL, "Did not clear visited marker on node %u", x);
    }
    if (!ranks.insert(nx->rank)) {
      ZELK_RAW_LOG(FATAL, "Duplicate occurrence of rank %d", nx->rank);
    }
    for (int32_t y : nx->out) {
      Node* ny = r->nodes_[y];
      if (nx->rank >= ny->rank) {
        ZELK_RAW_LOG(FATAL, "Edge %u ->%d has bad rank assignment %d->%d", x, y, nx->rank,
                     ny->rank);
      }
    }
  }
  return true;
}

GraphId GraphCycles::GetId(void* ptr) {
  int32_t i = rep_->ptrmap_.Find(ptr);
  if (i != -1) return MakeId(i, rep_->nodes_[i]->version);
  if (rep_->free_nodes_.empty()) {
    i = static_cast<int32_t>(rep_->nodes_.size());
    Node* n = new (LowLevelAlloc::AllocWithArena(sizeof(Node), arena)) Node;
    n->version = 1;  // a version of 0 would make the all-zero id valid
    n->visited = false;
    n->rank = i;
    rep_->nodes_.push_back(n);
  } else {
    // Reuse a removed node; it keeps its rank, so ranks stay a permutation.
    i = rep_->free_nodes_.back();
    rep_->free_nodes_.pop_back();
  }
  Node* n = rep_->nodes_[i];
  n->masked_ptr = HidePtr(ptr);
  n->nstack = 0;
  n->priority = 0;
  rep_->ptrmap_.Add(ptr, i);
  return MakeId(i, n->version);
}

void GraphCycles::RemoveNode(void* ptr) {
  const int32_t i = rep_->ptrmap_.Remove(ptr);
  if (i == -1) return;
  Node* x = rep_->nodes_[i];
  for (int32_t y : x->out) rep_->nodes_[y]->in.erase(i);
  for (int32_t y : x->in) rep_->nodes_[y]->out.erase(i);
  x->in.clear();
  x->out.clear();
  x->masked_ptr = kNoObject;
  if (x->version == std::numeric_limits<uint32_t>::max()) {
    // Retired for good: old ids stay dead because the node has no object.
  } else {
    ++x->version;  // invalidates every old id
    rep_->free_nodes_.push_back(i);
  }
}

void* GraphCycles::Ptr(GraphId id) {
  Node* n = FindNode(rep_, id);
  return n == nullptr ? nullptr : UnhidePtr(n->masked_ptr);
}

bool GraphCycles::HasNode(GraphId id) { return FindNode(rep_, id) != nullptr; }

bool GraphCycles::HasEdge(GraphId x, GraphId y) const {
  Node* xn = FindNode(rep_, x);
  return xn != nullptr && FindNode(rep_, y) != nullptr &&
         xn->out.contains(static_cast<int32_t>(NodeIndex(y)));
}

void GraphCycles::RemoveEdge(GraphId x, GraphId y) {
  Node* xn = FindNode(rep_, x);
  Node* yn = FindNode(rep_, y);
  if (xn != nullptr && yn != nullptr) {
    xn->out.erase(static_cast<int32_t>(NodeIndex(y)));
    yn->in.erase(static_cast<int32_t>(NodeIndex(x)));
    // The order is still a valid topological order.
  }
}

bool GraphCycles::InsertEdge(GraphId idx, GraphId idy) {
  Rep* r = rep_;
  const int32_t x = static_cast<int32_t>(NodeIndex(idx));
  const int32_t y = static_cast<int32_t>(NodeIndex(idy));
  Node* nx = FindNode(r, idx);
  Node* ny = FindNode(r, idy);
  if (nx == nullptr || ny == nullptr) return true;  // stale ids are ignored
  if (nx == ny) return false;                       // a self-edge is a cycle
  if (!nx->out.insert(y)) return true;              // already there
  ny->in.insert(x);
  if (nx->rank <= ny->rank) return true;  // order already agrees

  // Nodes with ranks between rank(y) and rank(x) may have to move.
  if (!ForwardDFS(r, y, nx->rank)) {
    nx->out.erase(y);
    ny->in.erase(x);
    ClearVisitedBits(r, r->deltaf_);
    return false;
  }
  BackwardDFS(r, x, ny->rank);
  Reorder(r);
  return true;
}

int GraphCycles::FindPath(GraphId idx, GraphId idy, int max_path_len, GraphId path[]) const {
  Rep* r = rep_;
  if (FindNode(r, idx) == nullptr || FindNode(r, idy) == nullptr) return 0;
  const int32_t x = static_cast<int32_t>(NodeIndex(idx));
  const int32_t y = static_cast<int32_t>(NodeIndex(idy));
  // Depth-first search with an explicit stack; -1 marks leaving a node.
  int path_len = 0;
  NodeSet seen;
  r->stack_.clear();
  r->stack_.push_back(x);
  while (!r->stack_.empty()) {
    const int32_t n = r->stack_.back();
    r->stack_.pop_back();
    if (n < 0) {
      --path_len;
      continue;
    }
    if (path_len < max_path_len) path[path_len] = MakeId(n, r->nodes_[n]->version);
    ++path_len;
    r->stack_.push_back(-1);
    if (n == y) return path_len;
    for (int32_t w : r->nodes_[n]->out) {
      if (seen.insert(w)) r->stack_.push_back(w);
    }
  }
  return 0;
}

bool GraphCycles::IsReachable(GraphId x, GraphId y) const { return FindPath(x, y, 0, nullptr) > 0; }

void GraphCycles::UpdateStackTrace(GraphId id, int priority,
                                   int (*get_stack_trace)(void** stack, int)) {
  Node* n = FindNode(rep_, id);
  if (n == nullptr || n->priority >= priority) return;
  n->nstack = (*get_stack_trace)(n->stack, kMaxStackDepth);
  n->priority = priority;
}

int GraphCycles::GetStackTrace(GraphId id, void*** ptr) {
  Node* n = FindNode(rep_, id);
  if (n == nullptr) {
    *ptr = nullptr;
    return 0;
  }
  *ptr = n->stack;
  return n->nstack;
}

void GraphCycles::TestOnlyAddNodes(uint32_t n) {
  const uint32_t old_size = rep_->nodes_.size();
  if (n <= old_size) return;
  rep_->nodes_.resize(n);
  for (uint32_t i = old_size; i < n; ++i) rep_->nodes_[i] = nullptr;
}

void GraphCycles::TestOnlySetNodeVersion(void* ptr, uint32_t version) {
  const int32_t i = rep_->ptrmap_.Find(ptr);
  if (i != -1) rep_->nodes_[i]->version = version;
}

}  // namespace synchronization_internal
ZELK_NAMESPACE_END
