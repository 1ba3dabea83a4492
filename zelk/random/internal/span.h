// A view of a contiguous run of values, for the seeding interfaces, which
// take words from arrays, vectors and raw buffers alike.
//
//   uint32_t words[8];
//   ReadSeedMaterialFromOSEntropy(random_internal::MakeSpan(words));

#ifndef ZELK_RANDOM_INTERNAL_SPAN_H_
#define ZELK_RANDOM_INTERNAL_SPAN_H_

#include <cstddef>
#include <type_traits>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

template <typename T>
class Span {
 public:
  constexpr Span() = default;
  constexpr Span(T* data, size_t size) : data_(data), size_(size) {}
  template <size_t N>
  constexpr Span(T (&array)[N]) : data_(array), size_(N) {}
  // Containers with data() and size(): std::vector, std::array, ...
  template <typename C, typename = std::enable_if_t<
                            std::is_convertible<decltype(std::declval<C&>().data()), T*>::value>>
  constexpr Span(C& container)  // implicit
      : data_(container.data()), size_(container.size()) {}
  // A span of mutable values converts to a span of const ones.
  template <typename U, typename = std::enable_if_t<std::is_same<const U, T>::value>>
  constexpr Span(Span<U> other)  // implicit
      : data_(other.data()), size_(other.size()) {}

  constexpr T* data() const { return data_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr T* begin() const { return data_; }
  constexpr T* end() const { return data_ + size_; }
  constexpr T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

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
