// zelk::node_hash_map<K, V>: flat_hash_map's table holding pointers to
// separately allocated std::pair<const K, V> elements, so that an element
// keeps its address while it is in the map (pointers and references survive
// growth and rehashing; iterators do not).  Same interface as flat_hash_map.

#ifndef ZELK_CONTAINER_NODE_HASH_MAP_H_
#define ZELK_CONTAINER_NODE_HASH_MAP_H_

#include <cstddef>
#include <memory>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/container/internal/hash_policies.h"
#include "zelk/container/internal/raw_hash_map.h"

ZELK_NAMESPACE_BEGIN

template <typename K, typename V, typename Hash = container_internal::DefaultHash<K>,
          typename Eq = container_internal::DefaultEq<K>,
          typename Alloc = std::allocator<std::pair<const K, V>>>
class node_hash_map
    : public container_internal::raw_hash_map<container_internal::NodeHashMapPolicy<K, V>, Hash, Eq,
                                              Alloc> {
  using Base = container_internal::raw_hash_map<container_internal::NodeHashMapPolicy<K, V>, Hash,
                                                Eq, Alloc>;

 public:
  using Base::Base;
  using Base::operator=;
};

// Erases the elements for which pred(element) is true; returns how many.
template <typename K, typename V, typename H, typename E, typename A, typename Pred>
size_t erase_if(node_hash_map<K, V, H, E, A>& c, Pred pred) {
  return container_internal::EraseIf(c, pred);
}

ZELK_NAMESPACE_END

#endif  // ZELK_CONTAINER_NODE_HASH_MAP_H_
