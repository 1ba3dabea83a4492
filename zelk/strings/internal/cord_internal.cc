// Node destruction and substring creation.  Destroy() walks down a chain of
// last references iteratively (substring -> child), so releasing a cord
// never recurses through substrings; B-trees release their edges
// themselves.

#include "zelk/strings/internal/cord_internal.h"

#include <atomic>
#include <string>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/strings/internal/cord_rep_btree.h"
#include "zelk/strings/internal/cord_rep_crc.h"
#include "zelk/strings/internal/cord_rep_flat.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

namespace {
// Relaxed order is enough because the flag guards no other data.
std::atomic<bool> exhaustive_validation{false};
}  // namespace

bool shallow_subcords_enabled = false;

void SetCordBtreeExhaustiveValidation(bool do_exhaustive_validation) {
  exhaustive_validation.store(do_exhaustive_validation, std::memory_order_relaxed);
}
bool IsCordBtreeExhaustiveValidationEnabled() {
  return exhaustive_validation.load(std::memory_order_relaxed);
}

void LogFatalNodeType(CordRep* rep) {
  ZELK_INTERNAL_LOG(FATAL, "Unexpected node type: " + std::to_string(rep->tag));
  __builtin_unreachable();
}

void CordRep::Destroy(CordRep* rep) {
  while (rep != nullptr) {
    switch (rep->tag) {
      case SUBSTRING: {
        // The child is read before the node is freed.
        CordRep* child = rep->substring()->child;
        delete rep->substring();
        // The freed substring owned one reference to its child. If that was the last one, the loop
        // goes on with the child; otherwise other owners keep it and the walk ends.
        rep = child->refcount.Decrement() ? child : nullptr;
        continue;
      }
      case CRC:
        CordRepCrc::Destroy(rep->crc());
        return;
      case BTREE:
        CordRepBtree::Destroy(rep->btree());
        return;
      case EXTERNAL:
        CordRepExternal::Delete(rep->external());
        return;
      default:
        // Tags 0 and 4 land here too, being below FLAT without a case of their own.
        if (rep->tag < FLAT) LogFatalNodeType(rep);
        CordRepFlat::Delete(rep);
        return;
    }
  }
}

CordRep* NewSubstring(CordRep* rep, size_t start, size_t length) {
  assert(length > 0 && start + length <= rep->length);
  if (start == 0 && length == rep->length) return rep;
  if (rep->IsSubstring()) {
    CordRepSubstring* inner = rep->substring();
    start += inner->start;
    // The child gets its new reference before inner is released, because releasing the last
    // reference to inner also drops the one it holds on the child. With inner->start 3, a start of
    // 2 becomes 5.
    CordRep* child = CordRep::Ref(inner->child);
    CordRep::Unref(inner);
    rep = child;
  }
  auto* sub = new CordRepSubstring();
  sub->tag = SUBSTRING;
  sub->length = length;
  sub->start = start;
  sub->child = rep;
  return sub;
}

CordRep* TrimOwned(CordRep* rep, size_t start, size_t length) {
  assert(length > 0 && start + length <= rep->length);
  // A shared node must not change under its other owners. An external node is wrapped even when
  // owned alone, as its releaser may be handed base and length. A flat has no start field, so it
  // can only lose its tail.
  if (!rep->refcount.IsOne() || !(rep->IsSubstring() || (rep->IsFlat() && start == 0))) {
    return NewSubstring(rep, start, length);
  }
  // A window at 4 trimmed with start 3 and length 5 moves to 7 and covers 5 bytes.
  if (rep->IsSubstring()) rep->substring()->start += start;
  rep->length = length;
  return rep;
}

}  // namespace cord_internal
ZELK_NAMESPACE_END
