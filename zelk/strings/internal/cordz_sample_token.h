// CordzSampleToken: a snapshot that iterates over the records of all
// sampled cords.  Records seen through the token stay readable until the
// token is destroyed, even if their cords are destroyed meanwhile; records
// created during the walk may or may not be seen.
//
//   CordzSampleToken token;
//   for (const CordzInfo& info : token) {
//     CordzStatistics stats = info.GetCordzStatistics();
//     ...
//   }

#ifndef ZELK_STRINGS_INTERNAL_CORDZ_SAMPLE_TOKEN_H_
#define ZELK_STRINGS_INTERNAL_CORDZ_SAMPLE_TOKEN_H_

#include <cstddef>
#include <iterator>

#include "zelk/base/config.h"
#include "zelk/strings/internal/cordz_handle.h"
#include "zelk/strings/internal/cordz_info.h"

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

class CordzSampleToken : public CordzSnapshot {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = const CordzInfo&;
    using difference_type = ptrdiff_t;
    using pointer = const CordzInfo*;
    using reference = value_type;

    Iterator() = default;
    explicit Iterator(const CordzSampleToken* token);

    Iterator& operator++();
    Iterator operator++(int);
    reference operator*() const;
    pointer operator->() const;

    // Equal when at the same record and, unless both are at the end, from
    // the same token.
    friend bool operator==(const Iterator& lhs, const Iterator& rhs);
    friend bool operator!=(const Iterator& lhs, const Iterator& rhs) { return !(lhs == rhs); }

   private:
    const CordzSampleToken* token_ = nullptr;
    pointer current_ = nullptr;
  };

  CordzSampleToken() = default;
  CordzSampleToken(const CordzSampleToken&) = delete;
  CordzSampleToken& operator=(const CordzSampleToken&) = delete;

  Iterator begin() { return Iterator(this); }
  Iterator end() { return Iterator(); }
};

}  // namespace cord_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CORDZ_SAMPLE_TOKEN_H_
