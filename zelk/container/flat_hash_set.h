// zelk::flat_hash_set<T>: an unordered set stored in one open-addressing
// array; the fastest choice for most sets.
//
//   zelk::flat_hash_set<std::string> seen = {"a", "b"};
//   if (seen.insert(word).second) ...           // new
//   if (seen.contains(std::string_view("a")))   // no string is built
//
// Interface of std::unordered_set without buckets (extract, merge and node
// handles included), plus contains() and zelk::erase_if().  Elements live in the table itself, so inserting
// (which may grow the table) and rehashing invalidate iterators, pointers and
// references; erasing invalidates only the erased element.  Unlike
// std::unordered_set, moving or swapping a set of one small element (kept
// inside the set object itself) invalidates its iterators too.  Iteration order
// is unspecified and differs between tables.  The default hash is
// zelk::Hash<T>; std::string keys use the transparent zelk::StringHash and
// StringEq, so string_view and const char* look up without copies.  Use
// node_hash_set when elements must stay at one address.

#ifndef ZELK_CONTAINER_FLAT_HASH_SET_H_
#define ZELK_CONTAINER_FLAT_HASH_SET_H_

#include <cstddef>
#include <memory>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/container/internal/hash_policies.h"
#include "zelk/container/internal/raw_hash_set.h"

ZELK_NAMESPACE_BEGIN

template <typename T, typename Hash = container_internal::DefaultHash<T>,
          typename Eq = container_internal::DefaultEq<T>, typename Alloc = std::allocator<T>>
class flat_hash_set
    : public container_internal::raw_hash_set<container_internal::FlatHashSetPolicy<T>, Hash, Eq,
                                              Alloc> {
  using Base =
      container_internal::raw_hash_set<container_internal::FlatHashSetPolicy<T>, Hash, Eq, Alloc>;

 public:
  using Base::Base;
  using Base::operator=;
};

// Erases the elements for which pred(element) is true; returns how many.
template <typename T, typename H, typename E, typename A, typename Pred>
size_t erase_if(flat_hash_set<T, H, E, A>& c, Pred pred) {
  return container_internal::EraseIf(c, pred);
}

ZELK_NAMESPACE_END

#endif  // ZELK_CONTAINER_FLAT_HASH_SET_H_
