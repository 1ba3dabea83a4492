// CordRepBtree: the balanced tree that holds a cord longer than one data
// node.  Leaves (height 0) point at data nodes (flat, external, or a
// substring of one of those); a node of height h > 0 points at nodes of
// height h - 1.  Every node has at most 6 edges.
//
//   CordRepBtree* tree = CordRepBtree::Create(flat);
//   tree = CordRepBtree::Append(tree, "more bytes");
//   CordRep* middle = tree->SubTree(3, 5);     // shares the nodes
//
// Layout (32-bit; 64-bit in parentheses):
//
//   CordRep header   12 (16) bytes; storage = {height, begin, end}
//   edges_[6]        24 (48) bytes; edges_[begin .. end - 1] are in use
//
// Invariants: length == sum of the edge lengths; all edges of a node of
// height h > 0 are B-trees of height h - 1; height <= kMaxHeight.  Nodes are
// modified in place only when they and every node above them are uniquely
// owned (copy on write); all functions that take a tree take over the
// caller's reference to it and return a reference to the result.

#ifndef ZELK_STRINGS_INTERNAL_CORD_REP_BTREE_H_
#define ZELK_STRINGS_INTERNAL_CORD_REP_BTREE_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/strings/internal/cord_internal.h"
#include "zelk/strings/internal/cord_rep_flat.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

class CordRepBtree : public CordRep {
 public:
  enum class EdgeType { kFront, kBack };
  static constexpr EdgeType kFront = EdgeType::kFront;
  static constexpr EdgeType kBack = EdgeType::kBack;

  static constexpr size_t kMaxCapacity = 6;
  static constexpr int kMaxHeight = 11;
  static constexpr int kMaxDepth = kMaxHeight + 1;

  // What an adding operation did to a node.
  enum Action { kSelf, kCopied, kPopped };
  struct OpResult {
    CordRepBtree* tree;
    Action action;
  };

  // The bytes granted by GetAppendBuffer (size 0: none).
  struct AppendBuffer {
    char* data = nullptr;
    size_t size = 0;
  };

  // The flat detached by ExtractAppendBuffer, and what is left of the tree.
  struct ExtractResult {
    CordRep* tree;
    CordRep* extracted;
  };

  int height() const { return storage[0]; }
  size_t begin() const { return storage[1]; }
  size_t end() const { return storage[2]; }
  size_t size() const { return end() - begin(); }
  static constexpr size_t capacity() { return kMaxCapacity; }

  CordRep* Edge(size_t index) const { return edges_[index]; }
  CordRep* Edge(EdgeType type) const {
    return type == kFront ? edges_[begin()] : edges_[end() - 1];
  }
  CordRep* const* Edges() const { return edges_ + begin(); }

  // An empty node of the given height.
  static CordRepBtree* New(int height = 0);
  // A node with one edge: a leaf for a data edge, else one level above it.
  static CordRepBtree* New(CordRep* rep);
  // A node one level above two trees of equal height.
  static CordRepBtree* New(CordRepBtree* front, CordRepBtree* back);

  // `rep` itself if it is a tree, else a new leaf holding it.
  static CordRepBtree* Create(CordRep* rep);

  // Adds a node (data node or tree) at the back or the front.
  static CordRepBtree* Append(CordRepBtree* tree, CordRep* rep);
  static CordRepBtree* Prepend(CordRepBtree* tree, CordRep* rep);
  // Adds bytes in new flats; `extra` asks for that much spare capacity.
  static CordRepBtree* Append(CordRepBtree* tree, std::string_view data, size_t extra = 0);
  static CordRepBtree* Prepend(CordRepBtree* tree, std::string_view data, size_t extra = 0);

  // Two trees joined.
  static CordRepBtree* MergeTrees(CordRepBtree* left, CordRepBtree* right);

  // A new reference to a tree or data node holding [offset, offset + n);
  // null for n == 0.
  CordRep* SubTree(size_t offset, size_t n);

  // The tree without its last n bytes (null when nothing is left).
  static CordRep* RemoveSuffix(CordRepBtree* tree, size_t n);

  char GetCharacter(size_t offset) const;

  // Whether the bytes (all, or [offset, offset + n)) lie in one data node.
  bool IsFlat(std::string_view* fragment) const;
  bool IsFlat(size_t offset, size_t n, std::string_view* fragment) const;

  // Up to `size` bytes of spare capacity in the last flat, added to the
  // length of every node on the path; empty unless the whole path and the
  // flat are uniquely owned.
  AppendBuffer GetAppendBuffer(size_t size);

  // Detaches the last flat when it and the path are uniquely owned and it has
  // at least `extra_capacity` spare bytes.
  static ExtractResult ExtractAppendBuffer(CordRepBtree* tree, size_t extra_capacity = 1);

  // An equivalent tree with every node packed full.
  static CordRepBtree* Rebuild(CordRepBtree* tree);

  static void Destroy(CordRepBtree* tree);

  // Structural check; logs the first broken condition and returns false.
  static bool IsValid(const CordRepBtree* tree, bool shallow = false);
  static CordRepBtree* AssertValid(CordRepBtree* tree, bool shallow = true);
  static const CordRepBtree* AssertValid(const CordRepBtree* tree, bool shallow = true);

  static void Dump(const CordRep* rep, std::string_view label, bool include_contents,
                   std::ostream& stream);
  static void Dump(const CordRep* rep, std::string_view label, std::ostream& stream);
  static void Dump(const CordRep* rep, std::ostream& stream);

 private:
  CordRepBtree() = default;

  void set_begin(size_t b) { storage[1] = static_cast<uint8_t>(b); }
  void set_end(size_t e) { storage[2] = static_cast<uint8_t>(e); }

  // A copy of this node that references all its edges.
  CordRepBtree* CopyRaw() const;

  template <EdgeType edge_type>
  void AddEdgeRaw(CordRep* edge);
  template <EdgeType edge_type>
  void SetEdgeRaw(CordRep* edge);

  template <EdgeType edge_type>
  static OpResult AddEdgeAt(CordRepBtree* node, bool owned, CordRep* edge, int target_height,
                            size_t delta);
  template <EdgeType edge_type>
  static CordRepBtree* AddEdge(CordRepBtree* tree, CordRep* edge, int target_height);
  template <EdgeType edge_type>
  static CordRepBtree* AddData(CordRepBtree* tree, std::string_view data, size_t extra);
  template <EdgeType edge_type>
  static CordRepBtree* Merge(CordRepBtree* dst, CordRepBtree* src);

  static CordRep* CopyRange(CordRep* edge, int height, size_t offset, size_t n);

  CordRep* edges_[kMaxCapacity];
};

inline CordRepBtree* CordRep::btree() {
  assert(IsBtree());
  return static_cast<CordRepBtree*>(this);
}
inline const CordRepBtree* CordRep::btree() const {
  assert(IsBtree());
  return static_cast<const CordRepBtree*>(this);
}

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORD_REP_BTREE_H_
