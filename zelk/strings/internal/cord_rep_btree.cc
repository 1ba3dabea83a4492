// The B-tree's operations.  Adding an edge recurses down the back (or
// front) spine to the target level and unwinds with an OpResult per level:
//
//   kSelf    the node was changed in place (its whole path is owned)
//   kCopied  a changed copy replaces the node in its parent
//   kPopped  the node was full; the result is a new sibling to add above
//
// A root that pops gets a new root above it.  Ownership is inherited: a
// node below a shared node counts as shared whatever its own count.

#include "zelk/strings/internal/cord_rep_btree.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/strings/internal/cord_rep_crc.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

namespace {
using EdgeType = CordRepBtree::EdgeType;
}  // namespace

// The height and the begin and end indexes each take one byte of the header's storage. With begin
// equal to end the node is empty.
CordRepBtree* CordRepBtree::New(int height) {
  auto* tree = new CordRepBtree();
  tree->length = 0;
  tree->tag = BTREE;
  tree->storage[0] = static_cast<uint8_t>(height);
  tree->storage[1] = 0;
  tree->storage[2] = 0;
  return tree;
}

// Takes over the caller's reference to rep. A data node gives a leaf of height 0, and a tree of
// height 2 gives a node of height 3.
CordRepBtree* CordRepBtree::New(CordRep* rep) {
  CordRepBtree* tree = New(rep->IsBtree() ? rep->btree()->height() + 1 : 0);
  tree->edges_[0] = rep;
  tree->set_end(1);
  tree->length = rep->length;
  return tree;
}

CordRepBtree* CordRepBtree::New(CordRepBtree* front, CordRepBtree* back) {
  assert(front->height() == back->height());
  CordRepBtree* tree = New(front->height() + 1);
  tree->edges_[0] = front;
  tree->edges_[1] = back;
  tree->set_end(2);
  tree->length = front->length + back->length;
  return tree;
}

// Consume may hand over the child of a substring instead of rep, so the range is wrapped again by
// NewSubstring, which returns the child itself when the range covers it whole.
CordRepBtree* CordRepBtree::Create(CordRep* rep) {
  if (rep->IsBtree()) return rep->btree();
  CordRepBtree* tree = nullptr;
  Consume(rep, [&](CordRep* child, size_t offset, size_t len) {
    tree = New(NewSubstring(child, offset, len));
  });
  return tree;
}

// A shallow copy: edges keep their index positions and gain one reference each, so the original
// and the copy share all children from here on.
CordRepBtree* CordRepBtree::CopyRaw() const {
  CordRepBtree* copy = New(height());
  copy->length = length;
  copy->set_begin(begin());
  copy->set_end(end());
  for (size_t i = begin(); i < end(); ++i) copy->edges_[i] = CordRep::Ref(edges_[i]);
  return copy;
}

// Changes only the edge array; callers update length themselves. When the wanted end of the array
// is used up, the edges slide to the opposite end. Adding at the back with begin 2 and end 6 moves
// four edges to 0..3 and puts the new one at index 4.
template <EdgeType edge_type>
void CordRepBtree::AddEdgeRaw(CordRep* edge) {
  assert(size() < kMaxCapacity);
  const size_t n = size();
  if (edge_type == kBack) {
    if (end() == kMaxCapacity) {
      std::memmove(edges_, edges_ + begin(), n * sizeof(CordRep*));
      set_begin(0);
      set_end(n);
    }
    edges_[end()] = edge;
    set_end(end() + 1);
  } else {
    // Sliding all the way to the back leaves the free slots in front, so further front additions
    // need no more moves until the node is full.
    if (begin() == 0) {
      std::memmove(edges_ + kMaxCapacity - n, edges_ + begin(), n * sizeof(CordRep*));
      set_begin(kMaxCapacity - n);
      set_end(kMaxCapacity);
    }
    set_begin(begin() - 1);
    edges_[begin()] = edge;
  }
}

// Replaces the outermost edge and drops this node's reference to the old one. In a node fresh from
// CopyRaw, that is the reference the copy had just added.
template <EdgeType edge_type>
void CordRepBtree::SetEdgeRaw(CordRep* edge) {
  const size_t index = edge_type == kBack ? end() - 1 : begin();
  CordRep* old = edges_[index];
  edges_[index] = edge;
  CordRep::Unref(old);
}

// Adds edge to the node of height target_height on the outer spine. `owned` holds only if this
// node and all nodes above it have a single owner; otherwise changed nodes are copied. `delta` is
// the edge's length, which is added to the length of each changed node on the way up.
template <EdgeType edge_type>
CordRepBtree::OpResult CordRepBtree::AddEdgeAt(CordRepBtree* node, bool owned, CordRep* edge,
                                               int target_height, size_t delta) {
  if (node->height() == target_height) {
    if (node->size() < kMaxCapacity) {
      CordRepBtree* out = owned ? node : node->CopyRaw();
      out->AddEdgeRaw<edge_type>(edge);
      out->length += delta;
      return {out, owned ? kSelf : kCopied};
    }
    // A full node is left untouched. The edge goes into a new sibling of the same height, which
    // the level above has to place.
    CordRepBtree* sibling = New(edge);
    assert(sibling->height() == node->height());
    return {sibling, kPopped};
  }
  CordRep* child = node->Edge(edge_type);
  // A child with a count of one still counts as shared when a node above it is shared, because
  // other trees reach it through that node.
  const bool child_owned = owned && child->refcount.IsOne();
  OpResult result = AddEdgeAt<edge_type>(child->btree(), child_owned, edge, target_height, delta);
  switch (result.action) {
    case kSelf:
      node->length += delta;
      return {node, kSelf};
    case kCopied: {
      CordRepBtree* out = owned ? node : node->CopyRaw();
      out->SetEdgeRaw<edge_type>(result.tree);
      out->length += delta;
      return {out, owned ? kSelf : kCopied};
    }
    case kPopped:
    default:
      // For example, when the last leaf of a two-leaf root is full, the new sibling becomes the
      // root's third edge. If this node is full too, the sibling is wrapped one level higher and
      // passed up again.
      if (node->size() < kMaxCapacity) {
        CordRepBtree* out = owned ? node : node->CopyRaw();
        out->AddEdgeRaw<edge_type>(result.tree);
        out->length += delta;
        return {out, owned ? kSelf : kCopied};
      }
      return {New(result.tree), kPopped};
  }
}

// Takes over the references to both tree and edge. What happens to the old root depends on the
// action: kept when changed in place, released when copied, and made a child of the new root when
// popped.
template <EdgeType edge_type>
CordRepBtree* CordRepBtree::AddEdge(CordRepBtree* tree, CordRep* edge, int target_height) {
  assert(tree->height() >= target_height);
  const bool owned = tree->refcount.IsOne();
  OpResult result = AddEdgeAt<edge_type>(tree, owned, edge, target_height, edge->length);
  switch (result.action) {
    case kSelf:
      return result.tree;
    case kCopied:
      CordRep::Unref(tree);
      return result.tree;
    case kPopped:
    default: {
      CordRepBtree* root = edge_type == kBack ? New(tree, result.tree) : New(result.tree, tree);
      // The path arrays elsewhere hold kMaxDepth nodes, so a root of height 12 can't be allowed to
      // stay. Repacking the data edges into full nodes brings the height down.
      if (root->height() > kMaxHeight) {
        root = Rebuild(root);
        ZELK_INTERNAL_CHECK(root->height() <= CordRepBtree::kMaxHeight, "Max height exceeded");
      }
      return root;
    }
  }
}

// Joins src to the back or front of dst, which must be at least as tall. An inner src that is
// lower than dst goes in whole: a src of height 1 becomes an edge of a node of height 2 on dst's
// spine.
template <EdgeType edge_type>
CordRepBtree* CordRepBtree::Merge(CordRepBtree* dst, CordRepBtree* src) {
  assert(dst->height() >= src->height());
  // An empty src adds nothing and must leave here, since edges[0] is read further down.
  if (src->size() == 0) {
    CordRep::Unref(src);
    return dst;
  }
  if (dst->height() > src->height() && src->height() > 0) {
    return AddEdge<edge_type>(dst, src, src->height() + 1);
  }
  // Equal heights, or a leaf: its edges join dst's spine one by one.
  CordRep* edges[kMaxCapacity];
  const size_t n = src->size();
  std::copy(src->Edges(), src->Edges() + n, edges);
  // A sole owner's references simply move into the local array, so the node is deleted without
  // releasing its edges. A shared src keeps its references, and the array needs its own.
  if (src->refcount.IsOne()) {
    src->set_end(src->begin());
    delete src;
  } else {
    for (size_t i = 0; i < n; ++i) CordRep::Ref(edges[i]);
    CordRep::Unref(src);
  }
  // The target is src's own height, worked out from its edges because src may already be deleted.
  const int target = edges[0]->IsBtree() ? edges[0]->btree()->height() + 1 : 0;
  if (edge_type == kBack) {
    for (size_t i = 0; i < n; ++i) dst = AddEdge<kBack>(dst, edges[i], target);
  } else {
    // Front additions run from last to first so that the edges end up in their original order.
    for (size_t i = n; i-- > 0;) dst = AddEdge<kFront>(dst, edges[i], target);
  }
  return dst;
}

// The taller tree receives the other one, as Merge requires. On equal heights the left tree
// receives.
CordRepBtree* CordRepBtree::MergeTrees(CordRepBtree* left, CordRepBtree* right) {
  return left->height() >= right->height() ? Merge<kBack>(left, right) : Merge<kFront>(right, left);
}

CordRepBtree* CordRepBtree::Append(CordRepBtree* tree, CordRep* rep) {
  if (rep->IsBtree()) return MergeTrees(tree, rep->btree());
  Consume(rep, [&](CordRep* child, size_t offset, size_t len) {
    tree = AddEdge<kBack>(tree, NewSubstring(child, offset, len), 0);
  });
  return tree;
}

// The mirror of Append; pieces are taken in reverse, since each one lands in front of those before
// it.
CordRepBtree* CordRepBtree::Prepend(CordRepBtree* tree, CordRep* rep) {
  if (rep->IsBtree()) return MergeTrees(rep->btree(), tree);
  ReverseConsume(rep, [&](CordRep* child, size_t offset, size_t len) {
    tree = AddEdge<kFront>(tree, NewSubstring(child, offset, len), 0);
  });
  return tree;
}

// Fills flats until data is used up. A flat's capacity is capped, so long input takes several
// rounds, each adding one leaf edge. For the front, the tail of data is copied first, so later
// rounds put earlier bytes before it.
template <EdgeType edge_type>
CordRepBtree* CordRepBtree::AddData(CordRepBtree* tree, std::string_view data, size_t extra) {
  while (!data.empty()) {
    // The addition saturates, so a huge `extra` can't wrap round to a small request.
    CordRepFlat* flat = CordRepFlat::New(SaturatingAdd(data.size(), extra));
    const size_t n = std::min(flat->Capacity(), data.size());
    if (edge_type == kBack) {
      std::memcpy(flat->Data(), data.data(), n);
      data.remove_prefix(n);
    } else {
      std::memcpy(flat->Data(), data.data() + data.size() - n, n);
      data.remove_suffix(n);
    }
    flat->length = n;
    tree = AddEdge<edge_type>(tree, flat, 0);
  }
  return tree;
}

CordRepBtree* CordRepBtree::Append(CordRepBtree* tree, std::string_view data, size_t extra) {
  return AddData<kBack>(tree, data, extra);
}

CordRepBtree* CordRepBtree::Prepend(CordRepBtree* tree, std::string_view data, size_t extra) {
  return AddData<kFront>(tree, data, extra);
}

// Returns a new reference to [offset, offset + n) of edge, leaving the caller's reference alone. A
// height of -1 marks a data node. Edges that lie fully inside the range are shared, and only the
// nodes along its two borders are new.
CordRep* CordRepBtree::CopyRange(CordRep* edge, int height, size_t offset, size_t n) {
  assert(n > 0 && offset + n <= edge->length);
  if (offset == 0 && n == edge->length) return CordRep::Ref(edge);
  if (height < 0) return NewSubstring(CordRep::Ref(edge), offset, n);
  CordRepBtree* node = edge->btree();
  CordRepBtree* out = New(height);
  size_t pos = 0;
  for (size_t i = node->begin(); i < node->end() && pos < offset + n; ++i) {
    CordRep* e = node->edges_[i];
    const size_t edge_end = pos + e->length;
    // With edges of 4 bytes each, offset 3 and n 6 take the last byte of the first edge, the whole
    // second edge and the first byte of the third, which gives 1 + 4 + 1 = 6.
    if (edge_end > offset) {
      const size_t from = std::max(offset, pos);
      const size_t to = std::min(offset + n, edge_end);
      out->edges_[out->end()] = CopyRange(e, height - 1, from - pos, to - from);
      out->set_end(out->end() + 1);
    }
    pos = edge_end;
  }
  out->length = n;
  return out;
}

// Walks down to the lowest node that holds the whole range and copies only from there, so the
// result can be a lower tree than this one, or a single data node.
CordRep* CordRepBtree::SubTree(size_t offset, size_t n) {
  assert(offset + n <= length);
  if (n == 0) return nullptr;
  CordRepBtree* node = this;
  for (;;) {
    if (offset == 0 && n == node->length) return CordRep::Ref(node);
    size_t pos = 0;
    CordRep* inside = nullptr;
    for (size_t i = node->begin(); i < node->end(); ++i) {
      CordRep* e = node->edges_[i];
      if (offset >= pos && offset + n <= pos + e->length) {
        inside = e;
        break;
      }
      if (pos + e->length > offset) break;  // the range spans edges
      pos += e->length;
    }
    if (inside == nullptr) return CopyRange(node, node->height(), offset, n);
    // From here on, offset counts from the start of the chosen edge.
    offset -= pos;
    if (node->height() == 0) return CopyRange(inside, -1, offset, n);
    node = inside->btree();
  }
}

CordRep* CordRepBtree::RemoveSuffix(CordRepBtree* tree, size_t n) {
  if (n == 0) return tree;
  if (n >= tree->length) {
    CordRep::Unref(tree);
    return nullptr;
  }
  const size_t keep = tree->length - n;
  CordRep* result;
  // A shared root can't be trimmed in place, so a new prefix is built and the caller's reference
  // is dropped after that.
  if (!tree->refcount.IsOne()) {
    result = tree->SubTree(0, keep);
    CordRep::Unref(tree);
    return result;
  }
  // An owned path is trimmed in place: at each level keep the edges up to
  // the one holding the new end, then trim that edge.
  CordRepBtree* node = tree;
  size_t node_keep = keep;
  for (;;) {
    // The comparison is strict, so a cut on an edge border stops at the edge that ends there and
    // keeps no empty edge. With edges of 5, 5 and 5 bytes, keeping 11 stops at the third edge with
    // edge_keep 1; keeping 10 stops at the second, which stays whole.
    size_t pos = 0, i = node->begin();
    while (pos + node->edges_[i]->length < node_keep) pos += node->edges_[i++]->length;
    for (size_t j = i + 1; j < node->end(); ++j) CordRep::Unref(node->edges_[j]);
    node->set_end(i + 1);
    node->length = node_keep;
    CordRep* edge = node->edges_[i];
    const size_t edge_keep = node_keep - pos;
    if (edge_keep == edge->length) break;
    // Going further down in place is allowed only while the next node has a single owner.
    if (node->height() > 0 && edge->refcount.IsOne()) {
      node = edge->btree();
      node_keep = edge_keep;
      continue;
    }
    if (node->height() == 0) {
      // TrimOwned takes over the node's reference to the edge, so nothing is released here. The
      // branch below uses CopyRange, which doesn't, and has to release the edge itself.
      node->edges_[i] = TrimOwned(edge, 0, edge_keep);
    } else {
      // Shared: a copy of the prefix at the same height.
      node->edges_[i] = CopyRange(edge, node->height() - 1, 0, edge_keep);
      CordRep::Unref(edge);
    }
    break;
  }
  // A root left with one edge gives way to that edge.
  result = tree;
  while (result->IsBtree() && result->btree()->size() == 1) {
    CordRepBtree* top = result->btree();
    result = top->Edge(top->begin());
    top->set_end(top->begin());
    delete top;
  }
  return result;
}

// Goes down one level at a time, subtracting the lengths of skipped edges. With edges of 4 and 4
// bytes, offset 5 becomes offset 1 in the second. The inner loop has no end check: it relies on
// offset < length and on length matching the sum of the edges.
char CordRepBtree::GetCharacter(size_t offset) const {
  assert(offset < length);
  const CordRepBtree* node = this;
  for (;;) {
    for (size_t i = node->begin();; ++i) {
      const CordRep* e = node->edges_[i];
      if (offset < e->length) {
        if (node->height() == 0) return EdgeData(e)[offset];
        node = e->btree();
        break;
      }
      offset -= e->length;
    }
  }
}

// An empty tree counts as flat if it has at most one edge, and then gives an empty fragment.
// `fragment` may be null when only the answer matters.
bool CordRepBtree::IsFlat(std::string_view* fragment) const {
  if (length == 0) {
    if (fragment != nullptr) *fragment = std::string_view();
    return size() <= 1;
  }
  return IsFlat(0, length, fragment);
}

bool CordRepBtree::IsFlat(size_t offset, size_t n, std::string_view* fragment) const {
  // Comparing n with length - offset avoids the overflow that offset + n could have.
  if (offset > length || n > length - offset) throw std::out_of_range("string_view::substr");
  const CordRepBtree* node = this;
  for (;;) {
    size_t pos = 0;
    const CordRep* inside = nullptr;
    for (size_t i = node->begin(); i < node->end(); ++i) {
      const CordRep* e = node->edges_[i];
      if (offset >= pos && offset + n <= pos + e->length) {
        inside = e;
        break;
      }
      pos += e->length;
    }
    // The range crosses an edge border at this level, so no single data node holds it; `fragment`
    // is left unchanged.
    if (inside == nullptr) return false;
    offset -= pos;
    if (node->height() == 0) {
      if (fragment != nullptr) *fragment = EdgeView(inside).substr(offset, n);
      return true;
    }
    node = inside->btree();
  }
}

// Follows the back spine to the last flat and gives up at the first shared node, since growing it
// would show up in other trees. Nothing is changed until all checks have passed.
CordRepBtree::AppendBuffer CordRepBtree::GetAppendBuffer(size_t size) {
  if (!refcount.IsOne() || size == 0) return {};
  CordRepBtree* path[kMaxDepth];
  int depth = 0;
  CordRepBtree* node = this;
  for (;;) {
    if (node->size() == 0) return {};
    path[depth++] = node;
    CordRep* back = node->Edge(kBack);
    if (!back->refcount.IsOne()) return {};
    if (node->height() == 0) {
      if (!back->IsFlat()) return {};
      CordRepFlat* flat = back->flat();
      const size_t spare = flat->Capacity() - flat->length;
      if (spare == 0) return {};
      const size_t k = std::min(spare, size);
      char* data = flat->Data() + flat->length;
      // The lengths grow before the bytes exist, so the caller must fill all k of them. With 10
      // spare bytes and a size of 16, k is 10, and the flat and each node on the path grow by 10.
      flat->length += k;
      for (int i = 0; i < depth; ++i) path[i]->length += k;
      return {data, k};
    }
    node = back->btree();
  }
}

// All checks come before the first change, so a refusal returns the tree as it was with a null
// flat. On success, the leaf's reference to the flat passes to the caller.
CordRepBtree::ExtractResult CordRepBtree::ExtractAppendBuffer(CordRepBtree* tree,
                                                              size_t extra_capacity) {
  CordRepBtree* path[kMaxDepth];
  int depth = 0;
  CordRepBtree* node = tree;
  for (;;) {
    if (!node->refcount.IsOne() || node->size() == 0) return {tree, nullptr};
    path[depth++] = node;
    CordRep* back = node->Edge(kBack);
    if (node->height() == 0) {
      if (!back->IsFlat() || !back->refcount.IsOne() ||
          back->flat()->Capacity() - back->length < extra_capacity) {
        return {tree, nullptr};
      }
      break;
    }
    node = back->btree();
  }
  CordRep* flat = path[depth - 1]->Edge(kBack);
  const size_t len = flat->length;
  // Remove the edge, freeing nodes left empty, and shorten the ancestors.
  int level = depth - 1;
  // Works upward from the leaf. A node that loses its only edge is deleted, and its parent then
  // drops the edge to it, until a node with edges left is reached.
  for (; level >= 0; --level) {
    CordRepBtree* n = path[level];
    n->set_end(n->end() - 1);
    n->length -= len;
    if (n->size() > 0) break;
    delete n;
  }
  // The flat was the only data on the whole path, so no tree is left.
  if (level < 0) return {nullptr, flat};
  // Nodes above the stopping level keep their edges but still counted the flat's bytes.
  for (int i = level - 1; i >= 0; --i) path[i]->length -= len;
  CordRep* result = tree;
  while (result->btree()->height() > 0 && result->btree()->size() == 1) {
    CordRepBtree* top = result->btree();
    result = top->Edge(kBack);
    top->set_end(top->begin());
    delete top;
  }
  return {result, flat};
}

namespace {
// Collects the data edges from left to right, taking a reference to each, so they outlive the tree
// they came from.
void CollectDataEdges(CordRepBtree* tree, std::vector<CordRep*>& out) {
  for (size_t i = tree->begin(); i < tree->end(); ++i) {
    CordRep* e = tree->Edge(i);
    if (tree->height() == 0) {
      out.push_back(CordRep::Ref(e));
    } else {
      CollectDataEdges(e->btree(), out);
    }
  }
}
}  // namespace

// Builds a new tree bottom-up from the data edges alone, six to a node. With 14 data edges this
// makes leaves of 6, 6 and 2, then a root of height 1 with three edges. Only the last node of a
// level can be less than full.
CordRepBtree* CordRepBtree::Rebuild(CordRepBtree* tree) {
  std::vector<CordRep*> level;
  CollectDataEdges(tree, level);
  // Released only after the edges have their own references; otherwise a solely owned tree would
  // take its data with it.
  CordRep::Unref(tree);
  int height = 0;
  if (level.empty()) return New(0);
  for (;;) {
    std::vector<CordRep*> parents;
    for (size_t i = 0; i < level.size(); i += kMaxCapacity) {
      CordRepBtree* node = New(height);
      for (size_t j = i; j < std::min(level.size(), i + kMaxCapacity); ++j) {
        node->edges_[node->end()] = level[j];
        node->set_end(node->end() + 1);
        node->length += level[j]->length;
      }
      parents.push_back(node);
    }
    if (parents.size() == 1) return parents[0]->btree();
    level.swap(parents);
    ++height;
  }
}

// Releasing an edge may destroy that child in turn, while children with other owners live on.
void CordRepBtree::Destroy(CordRepBtree* tree) {
  for (size_t i = tree->begin(); i < tree->end(); ++i) CordRep::Unref(tree->edges_[i]);
  delete tree;
}

// Returns false from the function that uses it, and puts the text of the failed condition in the
// log.
#define ZELK_BTREE_VALID(cond)                                             \
  do {                                                                     \
    if (!(cond)) {                                                         \
      ZELK_RAW_LOG(ERROR, "CordRepBtree::CheckValid() FAILED: %s", #cond); \
      return false;                                                        \
    }                                                                      \
  } while (0)

// The null and type checks come first because the later ones read B-tree fields. Empty nodes pass,
// but begin must stay below the capacity even then. A shallow check looks at this node and the
// kind and height of its direct edges; a full one repeats this for each subtree.
bool CordRepBtree::IsValid(const CordRepBtree* tree, bool shallow) {
  ZELK_BTREE_VALID(tree != nullptr);
  ZELK_BTREE_VALID(tree->IsBtree());
  ZELK_BTREE_VALID(tree->height() <= kMaxHeight);
  ZELK_BTREE_VALID(tree->begin() < tree->capacity());
  ZELK_BTREE_VALID(tree->end() <= tree->capacity());
  ZELK_BTREE_VALID(tree->begin() <= tree->end());
  size_t child_length = 0;
  for (size_t i = tree->begin(); i < tree->end(); ++i) {
    const CordRep* edge = tree->Edge(i);
    ZELK_BTREE_VALID(edge != nullptr);
    if (tree->height() > 0) {
      ZELK_BTREE_VALID(edge->IsBtree());
      ZELK_BTREE_VALID(edge->btree()->height() == tree->height() - 1);
    } else {
      ZELK_BTREE_VALID(IsDataEdge(edge));
    }
    child_length += edge->length;
  }
  // Written out without the macro so that the log shows both numbers.
  if (child_length != tree->length) {
    ZELK_RAW_LOG(ERROR, "CordRepBtree::CheckValid() FAILED: %s != %s (%s vs %s)", "child_length",
                 "tree->length", std::to_string(child_length).c_str(),
                 std::to_string(tree->length).c_str());
    return false;
  }
  if ((!shallow || IsCordBtreeExhaustiveValidationEnabled()) && tree->height() > 0) {
    for (size_t i = tree->begin(); i < tree->end(); ++i) {
      if (!IsValid(tree->Edge(i)->btree(), shallow)) return false;
    }
  }
  return true;
}
#undef ZELK_BTREE_VALID

// Returns its argument so that a check can wrap an expression; a broken tree fails the internal
// check.
CordRepBtree* CordRepBtree::AssertValid(CordRepBtree* tree, bool shallow) {
  ZELK_INTERNAL_CHECK(IsValid(tree, shallow), "invalid cord tree");
  return tree;
}
const CordRepBtree* CordRepBtree::AssertValid(const CordRepBtree* tree, bool shallow) {
  ZELK_INTERNAL_CHECK(IsValid(tree, shallow), "invalid cord tree");
  return tree;
}

namespace {
// Shows up to 60 bytes, unescaped. 60 bytes are printed whole, while 61 are cut to 60 and followed
// by dots.
void DumpContents(bool include_contents, std::string_view data, std::ostream& stream) {
  if (!include_contents) return;
  stream << ", data = \"" << data.substr(0, 60);
  stream << (data.size() < 61 ? "\"" : "\"...");
}

// Prints one node per line, with children indented two spaces deeper. Since a reference counts as
// 2, a count of 2 prints as Private and a count of 6 as Shared(3).
void DumpNode(const CordRep* rep, bool include_contents, int depth, std::ostream& stream) {
  for (int i = 0; i < depth; ++i) stream << "  ";
  const int32_t count = rep->refcount.Get();
  if (count == 2) {
    stream << "Private";
  } else {
    stream << "Shared(" << count / 2 << ")";
  }
  // Formatting the address in a local buffer leaves the caller's stream flags alone, so the
  // lengths after it still print in the stream's own number base.
  char address[32];
  std::snprintf(address, sizeof(address), "%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(rep)));
  stream << " (0x" << address << ") ";
  if (rep->IsBtree()) {
    const CordRepBtree* tree = rep->btree();
    if (tree->height() > 0) {
      stream << "Node(" << tree->height() << ")";
    } else {
      stream << "Leaf";
    }
    stream << ", len = " << tree->length << ", begin = " << tree->begin()
           << ", end = " << tree->end() << "\n";
    for (size_t i = tree->begin(); i < tree->end(); ++i) {
      DumpNode(tree->Edge(i), include_contents, depth + 1, stream);
    }
  } else if (rep->IsSubstring()) {
    const CordRepSubstring* sub = rep->substring();
    stream << "Substring, len = " << rep->length << ", start = " << sub->start;
    DumpContents(include_contents, EdgeView(rep), stream);
    stream << "\n";
    DumpNode(sub->child, include_contents, depth + 1, stream);
  } else if (rep->IsFlat()) {
    stream << "Flat, len = " << rep->length << ", cap = " << rep->flat()->Capacity();
    DumpContents(include_contents, EdgeView(rep), stream);
    stream << "\n";
  } else if (rep->IsExternal()) {
    stream << "Extn, len = " << rep->length;
    DumpContents(include_contents, EdgeView(rep), stream);
    stream << "\n";
  } else if (rep->IsCrc()) {
    stream << "Crc, len = " << rep->length << "\n";
    // A CRC node over empty content has no child to print.
    if (rep->crc()->child != nullptr) {
      DumpNode(rep->crc()->child, include_contents, depth + 1, stream);
    }
  }
}
}  // namespace

// Accepts any node kind as the root, not just a B-tree, and prints NULL for a null pointer. The
// overloads below leave out the data bytes.
void CordRepBtree::Dump(const CordRep* rep, std::string_view label, bool include_contents,
                        std::ostream& stream) {
  stream << "===================================\n";
  if (!label.empty()) {
    stream << label << "\n";
    stream << "-----------------------------------\n";
  }
  if (rep != nullptr) {
    DumpNode(rep, include_contents, 0, stream);
  } else {
    stream << "NULL\n";
  }
}
void CordRepBtree::Dump(const CordRep* rep, std::string_view label, std::ostream& stream) {
  Dump(rep, label, false, stream);
}
void CordRepBtree::Dump(const CordRep* rep, std::ostream& stream) {
  Dump(rep, std::string_view(), false, stream);
}

}  // namespace cord_internal
ZELK_NAMESPACE_END
