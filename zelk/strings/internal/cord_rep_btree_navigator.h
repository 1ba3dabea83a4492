// CordRepBtreeNavigator: walks the data edges of a B-tree in order, keeping
// the node and edge index of every level so that stepping is O(1) amortised.
//
//   CordRepBtreeNavigator nav;
//   for (CordRep* edge = nav.InitFirst(tree); edge; edge = nav.Next()) ...
//   auto pos = nav.Seek(1000);      // the edge holding byte 1000, offset
//
// The navigator holds no references; the tree must outlive it.

#ifndef ZELK_STRINGS_INTERNAL_CORD_REP_BTREE_NAVIGATOR_H_
#define ZELK_STRINGS_INTERNAL_CORD_REP_BTREE_NAVIGATOR_H_

#include <cstddef>

#include "zelk/base/config.h"
#include "zelk/strings/internal/cord_rep_btree.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

class CordRepBtreeNavigator {
 public:
  struct Position {
    CordRep* edge;  // null past the end
    size_t offset;  // into edge
  };
  struct ReadResult {
    CordRep* tree;  // a new reference; null when n was 0
    size_t n;       // bytes asked for but not there
  };

  bool btree() const { return height_ >= 0; }
  CordRep* Current() const { return node_[0]->Edge(index_[0]); }

  CordRep* InitFirst(CordRepBtree* tree);
  CordRep* InitLast(CordRepBtree* tree);
  CordRep* Next();
  CordRep* Previous();

  // The edge holding byte `offset` of the tree.
  Position InitOffset(CordRepBtree* tree, size_t offset);
  Position Seek(size_t offset) { return InitOffset(node_[height_], offset); }

  // Moves n bytes past the start of the current edge.
  Position Skip(size_t n) { return Seek(CurrentStart() + n); }

  // n bytes from edge_offset bytes into the current edge, as a tree; the
  // navigator moves to the edge holding the end of the read.
  ReadResult Read(size_t edge_offset, size_t n);

  // Where the current edge starts in the tree.
  size_t CurrentStart() const;

 private:
  CordRep* DescendFront(int height, CordRep* edge);
  CordRep* DescendBack(int height, CordRep* edge);

  int height_ = -1;
  size_t index_[CordRepBtree::kMaxDepth];
  CordRepBtree* node_[CordRepBtree::kMaxDepth];
};

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORD_REP_BTREE_NAVIGATOR_H_
