// The navigator keeps one (node, edge index) pair per level, from the leaf
// (level 0) to the root (level height_):
//
//   node_[h]  the node at level h on the current path
//   index_[h] the edge of node_[h] that the path goes through
//
// Next/Previous step the lowest level that can move and descend along the
// front (back) edges below it; seeking descends from the root by edge
// lengths.  Reads are served by SubTree on the root, so they share nodes.

#include "zelk/strings/internal/cord_rep_btree_navigator.h"

#include <algorithm>

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

CordRep* CordRepBtreeNavigator::DescendFront(int height, CordRep* edge) {
  while (height > 0) {
    CordRepBtree* node = edge->btree();
    --height;
    node_[height] = node;
    index_[height] = node->begin();
    edge = node->Edge(node->begin());
  }
  return edge;
}

CordRep* CordRepBtreeNavigator::DescendBack(int height, CordRep* edge) {
  while (height > 0) {
    CordRepBtree* node = edge->btree();
    --height;
    node_[height] = node;
    index_[height] = node->end() - 1;
    edge = node->Edge(node->end() - 1);
  }
  return edge;
}

CordRep* CordRepBtreeNavigator::InitFirst(CordRepBtree* tree) {
  height_ = tree->height();
  node_[height_] = tree;
  index_[height_] = tree->begin();
  return DescendFront(height_, tree->Edge(tree->begin()));
}

CordRep* CordRepBtreeNavigator::InitLast(CordRepBtree* tree) {
  height_ = tree->height();
  node_[height_] = tree;
  index_[height_] = tree->end() - 1;
  return DescendBack(height_, tree->Edge(tree->end() - 1));
}

CordRep* CordRepBtreeNavigator::Next() {
  for (int h = 0; h <= height_; ++h) {
    if (++index_[h] < node_[h]->end()) return DescendFront(h, node_[h]->Edge(index_[h]));
  }
  // Past the end: stay on the last edge.
  for (int h = 0; h <= height_; ++h) index_[h] = node_[h]->end() - 1;
  return nullptr;
}

CordRep* CordRepBtreeNavigator::Previous() {
  for (int h = 0; h <= height_; ++h) {
    if (index_[h] > node_[h]->begin()) {
      --index_[h];
      return DescendBack(h, node_[h]->Edge(index_[h]));
    }
  }
  for (int h = 0; h <= height_; ++h) index_[h] = node_[h]->begin();
  return nullptr;
}

CordRepBtreeNavigator::Position CordRepBtreeNavigator::InitOffset(CordRepBtree* tree,
                                                                  size_t offset) {
  if (offset >= tree->length) {
    InitLast(tree);
    return {nullptr, 0};
  }
  height_ = tree->height();
  CordRepBtree* node = tree;
  for (int h = height_;; --h) {
    node_[h] = node;
    size_t i = node->begin();
    while (offset >= node->Edge(i)->length) offset -= node->Edge(i++)->length;
    index_[h] = i;
    if (h == 0) return {node->Edge(i), offset};
    node = node->Edge(i)->btree();
  }
}

size_t CordRepBtreeNavigator::CurrentStart() const {
  size_t start = 0;
  for (int h = 0; h <= height_; ++h) {
    for (size_t i = node_[h]->begin(); i < index_[h]; ++i) start += node_[h]->Edge(i)->length;
  }
  return start;
}

CordRepBtreeNavigator::ReadResult CordRepBtreeNavigator::Read(size_t edge_offset, size_t n) {
  CordRepBtree* root = node_[height_];
  const size_t pos = CurrentStart() + edge_offset;
  const size_t available = pos < root->length ? root->length - pos : 0;
  const size_t take = std::min(n, available);
  CordRep* tree = take == 0 ? nullptr : root->SubTree(pos, take);
  // Land on the edge holding the last byte read.
  if (take > 0) InitOffset(root, pos + take - 1);
  return {tree, n - take};
}

}  // namespace cord_internal
ZELK_NAMESPACE_END
