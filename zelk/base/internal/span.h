// A pointer and a length: the view of a contiguous run of values that the
// internals pass around (seed words, log buffers) without owning them.
// Writers shrink it from the front as they fill it:
//
//   char buf[64];
//   base_internal::Span<char> free(buf);
//   std::memcpy(free.data(), "key", 3);
//   free.remove_prefix(3);                      // 61 bytes left
//   base_internal::Span<const char> view = free;
//
// It converts from arrays and from containers with data() and size(), and a
// span of mutable values converts to a span of const ones; nothing else.

#ifndef ZELK_BASE_INTERNAL_SPAN_H_
#define ZELK_BASE_INTERNAL_SPAN_H_

#include <cstddef>
#include <type_traits>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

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
  template <typename U, typename = std::enable_if_t<std::is_same<const U, T>::value>>
  constexpr Span(Span<U> other)  // implicit
      : data_(other.data()), size_(other.size()) {}

  constexpr T* data() const { return data_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr T* begin() const { return data_; }
  constexpr T* end() const { return data_ + size_; }
  constexpr T& operator[](size_t i) const { return data_[i]; }

  void remove_prefix(size_t n) {
    data_ += n;
    size_ -= n;
  }
  void remove_suffix(size_t n) { size_ -= n; }
  // At most len values from pos, which must not pass the end.
  constexpr Span subspan(size_t pos, size_t len) const {
    return Span(data_ + pos, len < size_ - pos ? len : size_ - pos);
  }
  void set_size(size_t n) { size_ = n; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_SPAN_H_
