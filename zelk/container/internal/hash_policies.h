// Slot policies: how the tables store, build, move and destroy elements.
//
// A policy names key_type, value_type, init_type and slot_type and provides
// construct/destroy/transfer on slots through an allocator, element(slot)
// and key(slot).  transfer_uses_memcpy says slots may be moved as bytes.
// transfer() moves with std::move_if_noexcept: an element whose move may
// throw is copied, so a failed transfer leaves the source as it was.
// kNothrowTransfer says a transfer cannot throw.
//   FlatHashSetPolicy<T>     the element is the slot
//   FlatHashMapPolicy<K, V>  the slot holds std::pair<const K, V>
//   NodeHashSetPolicy<T>, NodeHashMapPolicy<K, V>
//                            the slot is a pointer to a separately allocated
//                            element, so elements never move

#ifndef ZELK_CONTAINER_INTERNAL_HASH_POLICIES_H_
#define ZELK_CONTAINER_INTERNAL_HASH_POLICIES_H_

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace container_internal {

template <typename Alloc, typename T>
using RebindAlloc = typename std::allocator_traits<Alloc>::template rebind_alloc<T>;

template <typename T>
struct FlatHashSetPolicy {
  using key_type = T;
  using value_type = T;
  using init_type = T;
  using slot_type = T;
  using constant_iterators = std::true_type;
  static constexpr bool transfer_uses_memcpy = std::is_trivially_copyable<T>::value;
  static constexpr bool kNothrowTransfer =
      transfer_uses_memcpy || std::is_nothrow_move_constructible<T>::value;
  static constexpr bool kOwnsNodes = false;

  template <typename Alloc, typename... Args>
  static void construct(Alloc* alloc, slot_type* slot, Args&&... args) {
    std::allocator_traits<Alloc>::construct(*alloc, slot, std::forward<Args>(args)...);
  }
  template <typename Alloc>
  static void destroy(Alloc* alloc, slot_type* slot) {
    std::allocator_traits<Alloc>::destroy(*alloc, slot);
  }
  template <typename Alloc>
  static void transfer(Alloc* alloc, slot_type* dst, slot_type* src) {
    construct(alloc, dst, std::move_if_noexcept(*src));
    destroy(alloc, src);
  }
  static value_type& element(slot_type* slot) { return *slot; }
  static const key_type& key(const slot_type* slot) { return *slot; }
  static const key_type& key_of(const value_type& v) { return v; }
};

// Storage of one map element.  Elements are built as std::pair<const K, V>;
// moves between slots go through the layout-identical std::pair<K, V> so
// that keys move instead of being copied.
template <typename K, typename V>
union MapSlot {
  MapSlot() {}
  ~MapSlot() = delete;
  std::pair<const K, V> value;
  std::pair<K, V> mutable_value;
};

template <typename K, typename V>
struct FlatHashMapPolicy {
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<const K, V>;
  using init_type = std::pair<K, V>;
  using slot_type = MapSlot<K, V>;
  using constant_iterators = std::false_type;
  static constexpr bool transfer_uses_memcpy =
      std::is_trivially_copyable<K>::value && std::is_trivially_copyable<V>::value;
  static constexpr bool kNothrowTransfer =
      transfer_uses_memcpy || std::is_nothrow_move_constructible<std::pair<K, V>>::value;
  static constexpr bool kOwnsNodes = false;

  template <typename Alloc, typename... Args>
  static void construct(Alloc* alloc, slot_type* slot, Args&&... args) {
    std::allocator_traits<Alloc>::construct(*alloc, &slot->value, std::forward<Args>(args)...);
  }
  template <typename Alloc>
  static void destroy(Alloc* alloc, slot_type* slot) {
    std::allocator_traits<Alloc>::destroy(*alloc, &slot->value);
  }
  template <typename Alloc>
  static void transfer(Alloc* alloc, slot_type* dst, slot_type* src) {
    std::allocator_traits<Alloc>::construct(
        *alloc, std::launder(&dst->mutable_value),
        std::move_if_noexcept(*std::launder(&src->mutable_value)));
    std::allocator_traits<Alloc>::destroy(*alloc, std::launder(&src->mutable_value));
  }
  static value_type& element(slot_type* slot) { return *std::launder(&slot->value); }
  static const key_type& key(const slot_type* slot) { return std::launder(&slot->value)->first; }
  static const key_type& key_of(const value_type& v) { return v.first; }
  // For node handles, which own the element and may change its key.
  static K& mutable_key(slot_type* slot) { return std::launder(&slot->mutable_value)->first; }
  static V& mapped(slot_type* slot) { return std::launder(&slot->value)->second; }
};

// Node policies: the slot is a pointer, the element lives in its own
// allocation.
template <typename Value, typename Key, typename KeyOf>
struct NodePolicyBase {
  using key_type = Key;
  using value_type = Value;
  using slot_type = Value*;
  static constexpr bool transfer_uses_memcpy = true;
  static constexpr bool kNothrowTransfer = true;
  static constexpr bool kOwnsNodes = true;

  template <typename Alloc, typename... Args>
  static void construct(Alloc* alloc, slot_type* slot, Args&&... args) {
    using NodeAlloc = RebindAlloc<Alloc, Value>;
    NodeAlloc node_alloc(*alloc);
    Value* node = std::allocator_traits<NodeAlloc>::allocate(node_alloc, 1);
    try {
      std::allocator_traits<NodeAlloc>::construct(node_alloc, node, std::forward<Args>(args)...);
    } catch (...) {
      std::allocator_traits<NodeAlloc>::deallocate(node_alloc, node, 1);
      throw;
    }
    *slot = node;
  }
  template <typename Alloc>
  static void destroy(Alloc* alloc, slot_type* slot) {
    using NodeAlloc = RebindAlloc<Alloc, Value>;
    NodeAlloc node_alloc(*alloc);
    std::allocator_traits<NodeAlloc>::destroy(node_alloc, *slot);
    std::allocator_traits<NodeAlloc>::deallocate(node_alloc, *slot, 1);
  }
  template <typename Alloc>
  static void transfer(Alloc*, slot_type* dst, slot_type* src) {
    *dst = *src;
  }
  static value_type& element(slot_type* slot) { return **slot; }
  static const key_type& key(const slot_type* slot) { return KeyOf::Get(**slot); }
  static const key_type& key_of(const value_type& v) { return KeyOf::Get(v); }
};

struct IdentityKey {
  template <typename T>
  static const T& Get(const T& v) {
    return v;
  }
};
struct FirstKey {
  template <typename P>
  static const auto& Get(const P& p) {
    return p.first;
  }
};

template <typename T>
struct NodeHashSetPolicy : NodePolicyBase<T, T, IdentityKey> {
  using init_type = T;
  using constant_iterators = std::true_type;
};

template <typename K, typename V>
struct NodeHashMapPolicy : NodePolicyBase<std::pair<const K, V>, K, FirstKey> {
  using mapped_type = V;
  // For node handles: the node's key may change while no table holds it.
  static K& mutable_key(std::pair<const K, V>** slot) { return const_cast<K&>((*slot)->first); }
  static V& mapped(std::pair<const K, V>** slot) { return (*slot)->second; }
  using init_type = std::pair<K, V>;
  using constant_iterators = std::false_type;
};

}  // namespace container_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CONTAINER_INTERNAL_HASH_POLICIES_H_
