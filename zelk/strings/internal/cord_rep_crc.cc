// CRC nodes carry a checksum state over a child tree.  A private CRC node is
// updated in place; a shared one is never changed: a new node wraps its
// child instead, so other cords keep their checksum.

#include "zelk/strings/internal/cord_rep_crc.h"

#include <utility>

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

CordRepCrc* CordRepCrc::New(CordRep* child, crc_internal::CrcCordState state) {
  if (child != nullptr && child->IsCrc()) {
    if (child->refcount.IsOne()) {
      child->crc()->crc_cord_state = std::move(state);
      return child->crc();
    }
    CordRep* old = child;
    child = old->crc()->child;
    if (child != nullptr) CordRep::Ref(child);
    CordRep::Unref(old);
  }
  auto* node = new CordRepCrc();
  node->tag = CRC;
  node->length = child != nullptr ? child->length : 0;
  node->child = child;
  node->crc_cord_state = std::move(state);
  return node;
}

void CordRepCrc::Destroy(CordRepCrc* node) {
  if (node->child != nullptr) CordRep::Unref(node->child);
  delete node;
}

}  // namespace cord_internal
ZELK_NAMESPACE_END
