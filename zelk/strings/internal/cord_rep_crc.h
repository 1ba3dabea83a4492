// CRC nodes: the root of a cord that carries an expected checksum.
//
//   CordRepCrc* root = CordRepCrc::New(tree, std::move(state));
//
// The node holds the tree (or nothing, for an empty cord) and the checksum
// state; its length is the child's.  It appears only at the root.

#ifndef ZELK_STRINGS_INTERNAL_CORD_REP_CRC_H_
#define ZELK_STRINGS_INTERNAL_CORD_REP_CRC_H_

#include <cassert>

#include "zelk/base/config.h"
#include "zelk/crc/internal/crc_cord_state.h"
#include "zelk/strings/internal/cord_internal.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

struct CordRepCrc : public CordRep {
  CordRep* child = nullptr;
  crc_internal::CrcCordState crc_cord_state;

  // Takes over the reference to `child` (which may be null).  A uniquely
  // owned CRC child gets the new state in place; a shared one is replaced by
  // a new node over its child.
  static CordRepCrc* New(CordRep* child, crc_internal::CrcCordState state);

  static void Destroy(CordRepCrc* node);
};

inline CordRepCrc* CordRep::crc() {
  assert(IsCrc());
  return static_cast<CordRepCrc*>(this);
}
inline const CordRepCrc* CordRep::crc() const {
  assert(IsCrc());
  return static_cast<const CordRepCrc*>(this);
}

// The tree below a CRC root (rep itself otherwise); may be null.
inline CordRep* SkipCrcNode(CordRep* rep) {
  return rep != nullptr && rep->IsCrc() ? rep->crc()->child : rep;
}
inline const CordRep* SkipCrcNode(const CordRep* rep) {
  return rep != nullptr && rep->IsCrc() ? rep->crc()->child : rep;
}

// Drops a CRC root, keeping the tree: the caller's reference to `rep`
// becomes a reference to its child (null for an empty cord).
inline CordRep* RemoveCrcNode(CordRep* rep) {
  if (rep == nullptr || !rep->IsCrc()) return rep;
  CordRepCrc* crc = rep->crc();
  CordRep* child = crc->child;
  if (crc->refcount.IsOne()) {
    crc->child = nullptr;
    CordRepCrc::Destroy(crc);
  } else {
    if (child != nullptr) CordRep::Ref(child);
    CordRep::Unref(crc);
  }
  return child;
}

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORD_REP_CRC_H_
