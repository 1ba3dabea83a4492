// One recursive walk serves all three accountings: `share` is the fraction of
// each node charged to this cord (1, or divided by the owner counts on the
// path for fair share), and the more precise mode skips nodes already seen.

#include "zelk/strings/internal/cord_analysis.h"

#include <unordered_set>

#include "zelk/strings/internal/cord_rep_btree.h"
#include "zelk/strings/internal/cord_rep_crc.h"
#include "zelk/strings/internal/cord_rep_flat.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {
namespace {

enum class Mode { kTotal, kFairShare, kMorePrecise };

size_t NodeCost(const CordRep* rep) {
  if (rep->IsFlat()) return rep->flat()->AllocatedSize();
  if (rep->IsExternal()) return rep->length + sizeof(CordRepExternal) + sizeof(void*);
  if (rep->IsSubstring()) return sizeof(CordRepSubstring);
  if (rep->IsCrc()) return sizeof(CordRepCrc);
  return sizeof(CordRepBtree);
}

struct Accounting {
  Mode mode = Mode::kTotal;
  double total = 0;
  std::unordered_set<const CordRep*> seen;

  void Visit(const CordRep* rep, double share) {
    if (rep == nullptr) return;
    if (mode == Mode::kMorePrecise && !seen.insert(rep).second) return;
    if (mode == Mode::kFairShare) {
      const int32_t owners = rep->refcount.Get() / 2;
      if (owners > 1) share /= owners;
    }
    total += static_cast<double>(NodeCost(rep)) * share;
    if (rep->IsSubstring()) {
      Visit(rep->substring()->child, share);
    } else if (rep->IsCrc()) {
      Visit(rep->crc()->child, share);
    } else if (rep->IsBtree()) {
      const CordRepBtree* tree = rep->btree();
      for (size_t i = tree->begin(); i < tree->end(); ++i) Visit(tree->Edge(i), share);
    }
  }
};

size_t Measure(const CordRep* rep, Mode mode) {
  Accounting accounting;
  accounting.mode = mode;
  accounting.Visit(rep, 1.0);
  return static_cast<size_t>(accounting.total);
}

}  // namespace

size_t GetEstimatedMemoryUsage(const CordRep* rep) { return Measure(rep, Mode::kTotal); }
size_t GetEstimatedFairShareMemoryUsage(const CordRep* rep) {
  return Measure(rep, Mode::kFairShare);
}
size_t GetMorePreciseMemoryUsage(const CordRep* rep) { return Measure(rep, Mode::kMorePrecise); }

}  // namespace cord_internal
ZELK_NAMESPACE_END
