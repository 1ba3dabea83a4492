// CrcCordState: the CRC32C checksums that belong to a cord's data.
//
// The state is a list of checksums of growing prefixes of the data, plus the
// checksum of a prefix that has been dropped from the front since.  Dropping
// bytes only changes removed_prefix; Normalize() folds it into the entries
// when a caller wants them counted from the current first byte.
//
//   CrcCordState state;
//   state.mutable_rep()->prefix_crc.emplace_back(data.size(),
//                                                ComputeCrc32c(data));
//   crc32c_t crc = state.Checksum();
//
// Copies share one reference-counted record; the first modification of a
// shared state copies it (mutable_rep()).  A shared state is read-only, so
// copies may be used on different threads.

#ifndef ZELK_CRC_INTERNAL_CRC_CORD_STATE_H_
#define ZELK_CRC_INTERNAL_CRC_CORD_STATE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "zelk/base/config.h"
#include "zelk/crc/crc32c.h"

ZELK_NAMESPACE_BEGIN
namespace crc_internal {

class CrcCordState {
 public:
  // The checksum of the first `length` bytes.
  struct PrefixCrc {
    PrefixCrc() = default;
    PrefixCrc(size_t length_arg, crc32c_t crc_arg) : length(length_arg), crc(crc_arg) {}

    size_t length = 0;
    crc32c_t crc = crc32c_t{0};

    friend bool operator==(const PrefixCrc& a, const PrefixCrc& b) {
      return a.length == b.length && a.crc == b.crc;
    }
    friend bool operator!=(const PrefixCrc& a, const PrefixCrc& b) { return !(a == b); }
  };

  struct Rep {
    // The bytes dropped from the front and their checksum.
    PrefixCrc removed_prefix;
    // Increasing lengths, counted from the first byte ever covered (that
    // is, still including removed_prefix).
    std::deque<PrefixCrc> prefix_crc;
  };

  // An empty state.  It shares the process-wide empty record, so creating
  // one allocates nothing.
  CrcCordState();
  CrcCordState(const CrcCordState& other);
  CrcCordState(CrcCordState&& other) noexcept;
  ~CrcCordState();

  CrcCordState& operator=(const CrcCordState& other);
  CrcCordState& operator=(CrcCordState&& other) noexcept;

  const Rep& rep() const { return refcounted_rep_->rep; }

  // The record, made private to this state first if it is shared.
  Rep* mutable_rep();

  // The checksum of the whole current data (after the removed prefix); 0
  // when empty, including when the removed prefix covers every entry.
  crc32c_t Checksum() const;

  bool IsNormalized() const { return rep().removed_prefix.length == 0; }

  size_t NumChunks() const { return rep().prefix_crc.size(); }

  // Entry n (n < NumChunks()) counted from the current first byte; an
  // entry that ends inside the removed prefix reads as the empty prefix
  // (0, 0).
  PrefixCrc NormalizedPrefixCrcAtNthChunk(size_t n) const;

  // Rewrites every entry as NormalizedPrefixCrcAtNthChunk does and clears
  // removed_prefix.  Entries that end inside the removed prefix are dropped.
  void Normalize();

  // Makes every stored checksum wrong, so that any verification fails.
  void Poison();

 private:
  struct RefcountedRep {
    std::atomic<int32_t> count{1};
    Rep rep;
  };

  // The shared empty record, with one more reference taken for the caller.
  static RefcountedRep* RefSharedEmptyRep();

  static void Ref(RefcountedRep* r) { r->count.fetch_add(1, std::memory_order_relaxed); }
  static void Unref(RefcountedRep* r);

  RefcountedRep* refcounted_rep_;
};

}  // namespace crc_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CRC_INTERNAL_CRC_CORD_STATE_H_
