// zelk::flat_hash_map<K, V>: an unordered map stored in one open-addressing
// array of std::pair<const K, V>; the fastest choice for most maps.
//
//   zelk::flat_hash_map<std::string, int> count;
//   ++count[word];
//   count.try_emplace("x", 1);                 // builds only if new
//   if (auto it = count.find("x"); it != count.end()) use(it->second);
//
// Interface of std::unordered_map without buckets (insert, emplace,
// try_emplace, insert_or_assign, operator[], at, find, contains, count,
// equal_range, erase, rehash, reserve, swap, ==, extract, merge and
// insert(node_type&&)), plus zelk::erase_if().  A node handle from
// extract() owns its element, whose key may change before it is inserted
// into another map.
// Inserting (which may grow the table) and rehashing invalidate iterators,
// pointers and references; erasing invalidates only the erased element.
// Unlike std::unordered_map, moving or swapping a map of one small element
// (kept inside the map object itself) invalidates its iterators too.  The
// default hash is zelk::Hash<K>; std::string keys look up string_view and
// const char* without copies.  Use node_hash_map when elements must stay at
// one address.

#ifndef ZELK_CONTAINER_FLAT_HASH_MAP_H_
#define ZELK_CONTAINER_FLAT_HASH_MAP_H_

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
class flat_hash_map
    : public container_internal::raw_hash_map<container_internal::FlatHashMapPolicy<K, V>, Hash, Eq,
                                              Alloc> {
  using Base = container_internal::raw_hash_map<container_internal::FlatHashMapPolicy<K, V>, Hash,
                                                Eq, Alloc>;

 public:
  using Base::Base;
  using Base::operator=;
};

// Erases the elements for which pred(element) is true; returns how many.
template <typename K, typename V, typename H, typename E, typename A, typename Pred>
size_t erase_if(flat_hash_map<K, V, H, E, A>& c, Pred pred) {
  return container_internal::EraseIf(c, pred);
}

ZELK_NAMESPACE_END

#endif  // ZELK_CONTAINER_FLAT_HASH_MAP_H_
