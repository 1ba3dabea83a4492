// CrcCordState: reference counting, copy-on-write and normalisation.

#include "zelk/crc/internal/crc_cord_state.h"

#include <cassert>
#include <cstdint>

#include "zelk/base/config.h"
#include "zelk/crc/crc32c.h"

ZELK_NAMESPACE_BEGIN
namespace crc_internal {

CrcCordState::RefcountedRep* CrcCordState::RefSharedEmptyRep() {
  // Holds one reference of its own, so it is never freed.
  static RefcountedRep* const empty = new RefcountedRep;
  Ref(empty);
  return empty;
}

void CrcCordState::Unref(RefcountedRep* r) {
  if (r->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete r;
}

CrcCordState::CrcCordState() : refcounted_rep_(RefSharedEmptyRep()) {}

CrcCordState::CrcCordState(const CrcCordState& other) : refcounted_rep_(other.refcounted_rep_) {
  Ref(refcounted_rep_);
}

CrcCordState::CrcCordState(CrcCordState&& other) noexcept : refcounted_rep_(other.refcounted_rep_) {
  other.refcounted_rep_ = RefSharedEmptyRep();
}

CrcCordState::~CrcCordState() { Unref(refcounted_rep_); }

CrcCordState& CrcCordState::operator=(const CrcCordState& other) {
  if (this != &other) {
    Ref(other.refcounted_rep_);
    Unref(refcounted_rep_);
    refcounted_rep_ = other.refcounted_rep_;
  }
  return *this;
}

CrcCordState& CrcCordState::operator=(CrcCordState&& other) noexcept {
  if (this != &other) {
    Unref(refcounted_rep_);
    refcounted_rep_ = other.refcounted_rep_;
    other.refcounted_rep_ = RefSharedEmptyRep();
  }
  return *this;
}

CrcCordState::Rep* CrcCordState::mutable_rep() {
  if (refcounted_rep_->count.load(std::memory_order_acquire) != 1) {
    RefcountedRep* copy = new RefcountedRep;
    copy->rep = refcounted_rep_->rep;
    Unref(refcounted_rep_);
    refcounted_rep_ = copy;
  }
  return &refcounted_rep_->rep;
}

namespace {

// An entry counted from the first byte after `removed`.  An entry that ends
// inside the removed prefix describes bytes that are gone; counted from the
// new first byte its length would be negative, so it stands for the empty
// prefix.
CrcCordState::PrefixCrc Rebase(const CrcCordState::PrefixCrc& entry,
                               const CrcCordState::PrefixCrc& removed) {
  if (entry.length <= removed.length) return CrcCordState::PrefixCrc(0, crc32c_t{0});
  const size_t length = entry.length - removed.length;
  return CrcCordState::PrefixCrc(length, RemoveCrc32cPrefix(removed.crc, entry.crc, length));
}

}  // namespace

crc32c_t CrcCordState::Checksum() const {
  const Rep& r = rep();
  if (r.prefix_crc.empty()) return crc32c_t{0};
  const PrefixCrc& last = r.prefix_crc.back();
  if (r.removed_prefix.length == 0) return last.crc;
  return Rebase(last, r.removed_prefix).crc;
}

CrcCordState::PrefixCrc CrcCordState::NormalizedPrefixCrcAtNthChunk(size_t n) const {
  const Rep& r = rep();
  assert(n < r.prefix_crc.size());
  const PrefixCrc& entry = r.prefix_crc[n];
  if (r.removed_prefix.length == 0) return entry;
  return Rebase(entry, r.removed_prefix);
}

void CrcCordState::Normalize() {
  if (IsNormalized() || rep().prefix_crc.empty()) return;
  Rep* r = mutable_rep();
  // Entries that end inside the removed prefix describe bytes that are
  // gone: they are dropped rather than kept as empty prefixes.
  while (!r->prefix_crc.empty() && r->prefix_crc.front().length < r->removed_prefix.length) {
    r->prefix_crc.pop_front();
  }
  for (PrefixCrc& entry : r->prefix_crc) entry = Rebase(entry, r->removed_prefix);
  r->removed_prefix = PrefixCrc();
}

void CrcCordState::Poison() {
  Rep* r = mutable_rep();
  if (r->prefix_crc.empty()) {
    // No data has the checksum 1 when empty.
    r->prefix_crc.emplace_back(0, crc32c_t{1});
    return;
  }
  for (PrefixCrc& entry : r->prefix_crc) entry.crc = ScrambleCrc32c(entry.crc);
}

}  // namespace crc_internal
ZELK_NAMESPACE_END
