// Sizing of cord buffers.  A custom block size B picks the allocation S so
// that buffers tile B-sized blocks (or power-of-two allocations) well:
//
//   c = min(capacity, kCustomLimit)
//   c + header >= B         -> S = B
//   capacity <= max flat    -> S = c + header
//   c a power of two        -> S = c
//   P = next power of two   -> S = P if c + header <= P <= c + 137,
//                              else the power of two below c
//
// S never goes below the smallest flat, so S - header cannot wrap.

#include "zelk/strings/cord_buffer.h"

#include <algorithm>

ZELK_NAMESPACE_BEGIN

using cord_internal::CordRepFlat;
using cord_internal::kFlatOverhead;
using cord_internal::kMaxFlatLength;
using cord_internal::kMinFlatSize;

namespace {

bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

size_t AllocationForBlock(size_t block_size, size_t capacity) {
  block_size = std::min(block_size, CordBuffer::kCustomLimit);
  const size_t c = std::min(capacity, CordBuffer::kCustomLimit);
  size_t size;
  if (c + kFlatOverhead >= block_size) {
    size = block_size;
  } else if (capacity <= kMaxFlatLength) {
    size = c + kFlatOverhead;
  } else if (IsPowerOfTwo(c)) {
    size = c;
  } else {
    size_t p = 1;
    while (p <= c) p <<= 1;
    size = c + kFlatOverhead <= p && p <= c + 137 ? p : p >> 1;
  }
  return std::max(size, kMinFlatSize);
}

}  // namespace

size_t CordBuffer::MaximumPayload(size_t block_size) {
  return std::max(std::min(kCustomLimit, block_size), kMinFlatSize) - kFlatOverhead;
}

CordBuffer CordBuffer::ForFlatLength(size_t length, bool large) {
  return CordBuffer(large ? CordRepFlat::New(CordRepFlat::Large(), length)
                          : CordRepFlat::New(length));
}

CordBuffer CordBuffer::CreateWithDefaultLimit(size_t capacity) {
  if (capacity < 8) return CordBuffer();
  return ForFlatLength(capacity, false);
}

CordBuffer CordBuffer::CreateWithCustomLimit(size_t block_size, size_t capacity) {
  if (block_size == 0) return CreateWithDefaultLimit(capacity);
  return ForFlatLength(AllocationForBlock(block_size, capacity) - kFlatOverhead, true);
}

ZELK_NAMESPACE_END
