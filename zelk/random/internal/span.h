// A view of a contiguous run of values, for the seeding interfaces, which
// take words from arrays, vectors and raw buffers alike.
//
//   uint32_t words[8];
//   ReadSeedMaterialFromOSEntropy(random_internal::MakeSpan(words));

#ifndef ZELK_RANDOM_INTERNAL_SPAN_H_
#define ZELK_RANDOM_INTERNAL_SPAN_H_

#include <cstddef>

#include "zelk/base/config.h"
#include "zelk/base/internal/span.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

using base_internal::Span;

template <typename T>
constexpr Span<T> MakeSpan(T* data, size_t size) {
  return Span<T>(data, size);
}
template <typename T, size_t N>
constexpr Span<T> MakeSpan(T (&array)[N]) {
  return Span<T>(array);
}

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_SPAN_H_
