// CordzStatistics: what CordzInfo::GetCordzStatistics() reports about one
// sampled cord: its size, the memory its tree uses (counted every time a
// shared node is reached, and as a fair share divided among the owners),
// node counts by kind and size class, and the operations applied to it.

#ifndef ZELK_STRINGS_INTERNAL_CORDZ_STATISTICS_H_
#define ZELK_STRINGS_INTERNAL_CORDZ_STATISTICS_H_

#include <cstddef>

#include "zelk/base/config.h"
#include "zelk/strings/internal/cordz_update_tracker.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

struct CordzStatistics {
  using MethodIdentifier = CordzUpdateTracker::MethodIdentifier;

  // Nodes by kind.  Flats also count in the first bucket that holds their
  // allocated size (flat_64 for at most 64 bytes, ..., flat_1k for at most
  // 1024); larger flats only in `flat`.
  struct NodeCounts {
    size_t flat = 0;
    size_t flat_64 = 0;
    size_t flat_128 = 0;
    size_t flat_256 = 0;
    size_t flat_512 = 0;
    size_t flat_1k = 0;
    size_t external = 0;
    size_t substring = 0;
    // Kinds this library never builds (node tags 0 and 4); always 0.
    size_t unused_0 = 0;
    size_t unused_4 = 0;
    size_t btree = 0;
    size_t crc = 0;
  };

  size_t size = 0;
  size_t estimated_memory_usage = 0;
  size_t estimated_fair_share_memory_usage = 0;
  size_t node_count = 0;
  NodeCounts node_counts;

  MethodIdentifier method = CordzUpdateTracker::kUnknown;
  MethodIdentifier parent_method = CordzUpdateTracker::kUnknown;
  CordzUpdateTracker update_tracker;
};

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORDZ_STATISTICS_H_
