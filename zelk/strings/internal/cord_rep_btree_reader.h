// CordRepBtreeReader: reads a B-tree forward chunk by chunk, and hands out
// following bytes as shared trees.
//
//   CordRepBtreeReader reader;
//   for (std::string_view chunk = reader.Init(tree); !chunk.empty();
//        chunk = reader.Next()) ...
//
// remaining() is the number of bytes after the current chunk.

#ifndef ZELK_STRINGS_INTERNAL_CORD_REP_BTREE_READER_H_
#define ZELK_STRINGS_INTERNAL_CORD_REP_BTREE_READER_H_

#include <cstddef>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/strings/internal/cord_rep_btree.h"
#include "zelk/strings/internal/cord_rep_btree_navigator.h"
#include "zelk/strings/internal/cord_rep_flat.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

class CordRepBtreeReader {
 public:
  size_t length() const { return tree_ == nullptr ? 0 : tree_->length; }
  size_t remaining() const { return remaining_; }

  std::string_view Init(CordRepBtree* tree) {
    tree_ = tree;
    CordRep* edge = navigator_.InitFirst(tree);
    remaining_ = tree->length - edge->length;
    return EdgeView(edge);
  }

  // The next chunk; empty at the end.
  std::string_view Next() {
    if (remaining_ == 0) return {};
    CordRep* edge = navigator_.Next();
    remaining_ -= edge->length;
    return EdgeView(edge);
  }

  // The rest of the chunk holding byte `offset` of the tree; empty past the end.
  std::string_view Seek(size_t offset) {
    auto pos = navigator_.InitOffset(tree_, offset);
    if (pos.edge == nullptr) {
      remaining_ = 0;
      return {};
    }
    remaining_ = tree_->length - (offset - pos.offset) - pos.edge->length;
    return EdgeView(pos.edge).substr(pos.offset);
  }

  // Skips `skip` bytes past the current chunk (whose whole length is
  // consumed) and returns the rest of the chunk reached.
  std::string_view Skip(size_t skip) { return Seek(tree_->length - remaining_ + skip); }

  // The n bytes from the current position, where `chunk_size` bytes of the
  // current chunk are still unread, as a new reference in `tree`; then the
  // rest of the chunk after them.
  std::string_view Read(size_t n, size_t chunk_size, CordRep*& tree) {
    const size_t pos = tree_->length - remaining_ - chunk_size;
    tree = n == 0 ? nullptr : tree_->SubTree(pos, n);
    return Seek(pos + n);
  }

 private:
  CordRepBtree* tree_ = nullptr;
  size_t remaining_ = 0;
  CordRepBtreeNavigator navigator_;
};

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORD_REP_BTREE_READER_H_
