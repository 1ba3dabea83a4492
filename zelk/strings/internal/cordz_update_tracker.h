// CordzUpdateTracker: how often each kind of operation was applied to a
// sampled cord.  One counter per method identifier, updated with relaxed
// atomic increments (a concurrent reader may see a count slightly behind).
//
//   CordzUpdateTracker tracker;
//   tracker.Add(CordzUpdateTracker::kAppendString);
//   int64_t appends = tracker.Value(CordzUpdateTracker::kAppendString);
//
// The identifiers are stable numbers shared with diagnostic tools.  Those
// named below are reported by Cord; the kReserved ones belong to operations
// outside this library and are never reported by it.  kUnknown (0) also
// marks "no parent".

#ifndef ZELK_STRINGS_INTERNAL_CORDZ_UPDATE_TRACKER_H_
#define ZELK_STRINGS_INTERNAL_CORDZ_UPDATE_TRACKER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

class CordzUpdateTracker {
 public:
  enum MethodIdentifier {
    kUnknown = 0,
    kAppendCord = 1,
    kReserved2 = 2,
    kReserved3 = 3,
    kAppendString = 4,
    kAssignCord = 5,
    kAssignString = 6,
    kReserved7 = 7,
    kConstructorCord = 8,
    kConstructorString = 9,
    kCordReader = 10,  // bytes read from a chunk iterator
    kFlatten = 11,
    kGetAppendBuffer = 12,
    kReserved13 = 13,
    kReserved14 = 14,
    kReserved15 = 15,
    kReserved16 = 16,
    kReserved17 = 17,
    kPrependCord = 18,
    kReserved19 = 19,
    kPrependString = 20,
    kRemovePrefix = 21,
    kRemoveSuffix = 22,
    kSetExpectedChecksum = 23,
    kSubCord = 24,

    kNumMethods = 25,
  };

  constexpr CordzUpdateTracker() noexcept : values_{} {}

  CordzUpdateTracker(const CordzUpdateTracker& rhs) noexcept { *this = rhs; }
  CordzUpdateTracker& operator=(const CordzUpdateTracker& rhs) noexcept {
    for (int i = 0; i < kNumMethods; ++i) {
      values_[i].store(rhs.values_[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    return *this;
  }

  int64_t Value(MethodIdentifier method) const {
    return values_[method].load(std::memory_order_relaxed);
  }

  // Adds n to the counter of `method`.  Relaxed: the counters order
  // nothing else, they only must not tear or lose increments.
  void Add(MethodIdentifier method, int64_t n = 1) {
    values_[method].fetch_add(n, std::memory_order_relaxed);
  }

  // Adds every counter of `src`.
  void Add(const CordzUpdateTracker& src) {
    for (int i = 0; i < kNumMethods; ++i) {
      if (int64_t n = src.values_[i].load(std::memory_order_relaxed)) {
        Add(static_cast<MethodIdentifier>(i), n);
      }
    }
  }

 private:
  std::atomic<int64_t> values_[kNumMethods];
};

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORDZ_UPDATE_TRACKER_H_
