// raw_hash_map: raw_hash_set plus the mapped-value interface of the maps
// (try_emplace, insert_or_assign, operator[], at).  Use flat_hash_map.h or
// node_hash_map.h.

#ifndef ZELK_CONTAINER_INTERNAL_RAW_HASH_MAP_H_
#define ZELK_CONTAINER_INTERNAL_RAW_HASH_MAP_H_

#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/container/internal/raw_hash_set.h"

// Adds access by mapped value to the shared hash table, keeping no data of its own. The insertions
// defined here all end in try_emplace_impl, which gives the base table's find_or_build a callback
// that constructs the element in its slot. insert_or_assign then overwrites the value if the key
// was already there, and operator[] is a try_emplace without value arguments. at() only looks up
// and throws on a missing key.
ZELK_NAMESPACE_BEGIN
namespace container_internal {

// The map front end: mapped-value access on top of the table.
template <typename Policy, typename Hash, typename Eq, typename Alloc>
class raw_hash_map : public raw_hash_set<Policy, Hash, Eq, Alloc> {
  using Base = raw_hash_set<Policy, Hash, Eq, Alloc>;
  // Hash and Eq must both be transparent for the caller's own key type to be considered; one alone
  // is not enough.
  template <typename K>
  using key_arg =
      typename KeyArg<IsTransparent<Hash>::value &&
                      IsTransparent<Eq>::value>::template type<K, typename Policy::key_type>;

 public:
  using key_type = typename Policy::key_type;
  using mapped_type = typename Policy::mapped_type;
  using iterator = typename Base::iterator;
  using const_iterator = typename Base::const_iterator;

  using Base::Base;
  using Base::operator=;

  // The default for K serves calls where it cannot be deduced, such as a braced key.
  template <typename K = key_type, typename... Args>
  std::pair<iterator, bool> try_emplace(const key_arg<K>& key, Args&&... args) {
    return try_emplace_impl(key, std::forward<Args>(args)...);
  }
  template <typename... Args>
  std::pair<iterator, bool> try_emplace(key_type&& key, Args&&... args) {
    return try_emplace_impl(std::move(key), std::forward<Args>(args)...);
  }
  // The position hint is ignored.
  template <typename K = key_type, typename... Args>
  iterator try_emplace(const_iterator, const key_arg<K>& key, Args&&... args) {
    return try_emplace(key, std::forward<Args>(args)...).first;
  }

  template <typename K = key_type, typename V>
  std::pair<iterator, bool> insert_or_assign(const key_arg<K>& key, V&& v) {
    return insert_or_assign_impl(key, std::forward<V>(v));
  }
  template <typename V>
  std::pair<iterator, bool> insert_or_assign(key_type&& key, V&& v) {
    return insert_or_assign_impl(std::move(key), std::forward<V>(v));
  }
  template <typename K = key_type, typename V>
  iterator insert_or_assign(const_iterator, const key_arg<K>& key, V&& v) {
    return insert_or_assign(key, std::forward<V>(v)).first;
  }

  // mapped_type must be constructible from no arguments, even if the key is present at run time.
  template <typename K = key_type>
  mapped_type& operator[](const key_arg<K>& key) {
    return try_emplace(key).first->second;
  }
  mapped_type& operator[](key_type&& key) { return try_emplace(std::move(key)).first->second; }

  template <typename K = key_type>
  mapped_type& at(const key_arg<K>& key) {
    auto it = this->find(key);
    if (it == this->end()) throw std::out_of_range("zelk hash map at(): key not found");
    return it->second;
  }
  template <typename K = key_type>
  const mapped_type& at(const key_arg<K>& key) const {
    auto it = this->find(key);
    if (it == this->end()) throw std::out_of_range("zelk hash map at(): key not found");
    return it->second;
  }

 private:
  // The lookup sees key as an lvalue; it is forwarded only inside the callback, so a key that is
  // already present is not moved from. The tuples hold references and must be used up within the
  // construct_slot call.
  template <typename K, typename... Args>
  std::pair<iterator, bool> try_emplace_impl(K&& key, Args&&... args) {
    return this->find_or_build(key, [&](typename Base::slot_type* slot) {
      this->construct_slot(slot, std::piecewise_construct,
                           std::forward_as_tuple(std::forward<K>(key)),
                           std::forward_as_tuple(std::forward<Args>(args)...));
    });
  }
  template <typename K, typename V>
  std::pair<iterator, bool> insert_or_assign_impl(K&& key, V&& v) {
    auto result = try_emplace_impl(std::forward<K>(key), std::forward<V>(v));
    // v is forwarded twice, but only one use takes effect: second is true when the callback
    // consumed v, and false when v is still intact for this assignment.
    if (!result.second) result.first->second = std::forward<V>(v);
    return result;
  }
};

}  // namespace container_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CONTAINER_INTERNAL_RAW_HASH_MAP_H_
