// zelk::Hash<T>: the library's hash functor, the one its hash tables use.
//
//   size_t h = zelk::Hash<std::pair<std::string, int>>{}({"x", 1});
//   size_t g = zelk::HashOf(name, line);   // several values at once
//
// Built in: integers, enums, bool, characters, pointers, nullptr, floating
// point (+0.0 and -0.0 hash alike), std::string and std::string_view,
// pairs, tuples, std::array, the standard sequences and ordered containers
// (elements, then the size), optional, variant, smart pointers, uint128 and
// int128; any other type with a std::hash specialisation.  A type of your own
// hashes itself with a ZelkHashValue overload in its namespace:
//
//   struct Point {
//     int x, y;
//     template <typename H>
//     friend H ZelkHashValue(H state, const Point& p) {
//       return H::combine(std::move(state), p.x, p.y);
//     }
//   };
//
// H::combine_contiguous(std::move(state), data, size) folds in an array.
// Values are seeded per process (from a load address): do not store or send
// them.  zelk::StringHash and zelk::StringEq are transparent, so tables keyed
// by std::string look up string_view and const char* without copying.

#ifndef ZELK_HASH_HASH_H_
#define ZELK_HASH_HASH_H_

#include <cstddef>

#include "zelk/base/config.h"
#include "zelk/hash/internal/hash.h"

ZELK_NAMESPACE_BEGIN

template <typename T>
using Hash = hash_internal::Hash<T>;

// The hash state handed to ZelkHashValue overloads.
using HashState = hash_internal::MixingHashState;

// True when zelk::Hash<T> can hash T.
template <typename T>
struct is_hashable : hash_internal::is_hashable<T> {};
template <typename T>
inline constexpr bool is_hashable_v = is_hashable<T>::value;

// The hash of the values combined in order, as Hash<std::tuple<...>> would
// give.
template <typename... Ts>
size_t HashOf(const Ts&... values) {
  return hash_internal::HashTuple(values...);
}

using StringHash = hash_internal::StringHash;
using StringEq = hash_internal::StringEq;

ZELK_NAMESPACE_END

#endif  // ZELK_HASH_HASH_H_
