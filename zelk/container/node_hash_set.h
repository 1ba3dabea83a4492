// zelk::node_hash_set<T>: flat_hash_set's table holding pointers to
// separately allocated elements, so that an element keeps its address for
// as long as it is in the set (pointers and references survive growth and
// rehashing; iterators do not).  Same interface as flat_hash_set.

#ifndef ZELK_CONTAINER_NODE_HASH_SET_H_
#define ZELK_CONTAINER_NODE_HASH_SET_H_

#include <cstddef>
#include <memory>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/container/internal/hash_policies.h"
#include "zelk/container/internal/raw_hash_set.h"

ZELK_NAMESPACE_BEGIN

template <typename T, typename Hash = container_internal::DefaultHash<T>,
          typename Eq = container_internal::DefaultEq<T>, typename Alloc = std::allocator<T>>
class node_hash_set
    : public container_internal::raw_hash_set<container_internal::NodeHashSetPolicy<T>, Hash, Eq,
                                              Alloc> {
  using Base =
      container_internal::raw_hash_set<container_internal::NodeHashSetPolicy<T>, Hash, Eq, Alloc>;

 public:
  using Base::Base;
  using Base::operator=;
};

// Erases the elements for which pred(element) is true; returns how many.
template <typename T, typename H, typename E, typename A, typename Pred>
size_t erase_if(node_hash_set<T, H, E, A>& c, Pred pred) {
  return container_internal::EraseIf(c, pred);
}

ZELK_NAMESPACE_END

#endif  // ZELK_CONTAINER_NODE_HASH_SET_H_
