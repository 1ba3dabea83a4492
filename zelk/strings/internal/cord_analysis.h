// Memory accounting of a cord's tree.
//
//   size_t total = cord_internal::GetEstimatedMemoryUsage(root);
//
// Total counts a shared node every time it is reached; fair share divides
// each node's cost by the owner counts on its path from the root (so copies
// of one tree add up to its size); more precise counts every distinct node
// once.  Costs: a flat its allocation, an external node its bytes plus the
// node and releaser, other nodes their size.

#ifndef ZELK_STRINGS_INTERNAL_CORD_ANALYSIS_H_
#define ZELK_STRINGS_INTERNAL_CORD_ANALYSIS_H_

#include <cstddef>

#include "zelk/base/config.h"
#include "zelk/strings/internal/cord_internal.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

size_t GetEstimatedMemoryUsage(const CordRep* rep);
size_t GetEstimatedFairShareMemoryUsage(const CordRep* rep);
size_t GetMorePreciseMemoryUsage(const CordRep* rep);

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORD_ANALYSIS_H_
