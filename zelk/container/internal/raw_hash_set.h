// raw_hash_set: the open-addressing table behind flat_hash_set,
// flat_hash_map, node_hash_set and node_hash_map.
//
// The template does lookup, the insertion front ends, iteration and element
// construction; everything that does not depend on the element type (growth,
// erasure bookkeeping, rebuilding, copying) is the out-of-line core in
// raw_hash_set_core.h.  Lookup probes 8-byte control groups; a key's hash
// starts from the table's own seed, so iteration order differs between
// tables and runs.  Use the public container headers instead of this one.

#ifndef ZELK_CONTAINER_INTERNAL_RAW_HASH_SET_H_
#define ZELK_CONTAINER_INTERNAL_RAW_HASH_SET_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/container/internal/control_bytes.h"
#include "zelk/container/internal/hash_function_defaults.h"
#include "zelk/container/internal/hash_policies.h"
#include "zelk/container/internal/raw_hash_set_core.h"

ZELK_NAMESPACE_BEGIN
namespace container_internal {

// Empty functors and allocators take no space.
template <typename T, int Tag, bool = std::is_empty<T>::value && !std::is_final<T>::value>
struct EboStorage {
  explicit EboStorage(const T& v) : value(v) {}
  explicit EboStorage(T&& v) : value(std::move(v)) {}
  T& get() { return value; }
  const T& get() const { return value; }
  T value;
};
template <typename T, int Tag>
struct EboStorage<T, Tag, true> : T {
  explicit EboStorage(const T& v) : T(v) {}
  explicit EboStorage(T&& v) : T(std::move(v)) {}
  T& get() { return *this; }
  const T& get() const { return *this; }
};

template <typename Alloc, size_t Align>
void* AllocateBackingArray(void* alloc, size_t n) {
  struct alignas(Align) Unit {
    unsigned char bytes[Align];
  };
  using UnitAlloc = RebindAlloc<Alloc, Unit>;
  UnitAlloc a(*static_cast<Alloc*>(alloc));
  return std::allocator_traits<UnitAlloc>::allocate(a, (n + Align - 1) / Align);
}

template <typename Alloc, size_t Align>
void DeallocateBackingArray(void* alloc, size_t capacity, ctrl_t* ctrl, size_t slot_size,
                            size_t slot_align, bool had_infoz) {
  struct alignas(Align) Unit {
    unsigned char bytes[Align];
  };
  using UnitAlloc = RebindAlloc<Alloc, Unit>;
  UnitAlloc a(*static_cast<Alloc*>(alloc));
  const BackingArrayLayout layout(capacity, slot_size, slot_align, had_infoz);
  void* start = reinterpret_cast<char*>(ctrl) - layout.control_offset();
  std::allocator_traits<UnitAlloc>::deallocate(a, static_cast<Unit*>(start),
                                               (layout.alloc_size() + Align - 1) / Align);
}

// A node handle: owns one element taken out of a table by extract(), until
// it is inserted into a table of the same kind or destroyed.  The element
// lives in the handle itself (flat tables) or stays in its node (node
// tables).
template <typename Policy, typename Alloc>
class NodeHandleBase {
 protected:
  using slot_type = typename Policy::slot_type;

 public:
  using allocator_type = Alloc;

  NodeHandleBase() = default;
  NodeHandleBase(NodeHandleBase&& other) noexcept { take(other); }
  NodeHandleBase& operator=(NodeHandleBase&& other) noexcept {
    if (this != &other) {
      destroy();
      take(other);
    }
    return *this;
  }
  ~NodeHandleBase() { destroy(); }

  bool empty() const noexcept { return !alloc_.has_value(); }
  explicit operator bool() const noexcept { return !empty(); }
  allocator_type get_allocator() const { return *alloc_; }

 protected:
  template <typename, typename, typename, typename>
  friend class raw_hash_set;

  slot_type* slot() const { return reinterpret_cast<slot_type*>(slot_space_); }
  // Moves the element of `src` (a table slot) into this empty handle.
  void adopt(const Alloc& alloc, slot_type* src) {
    alloc_.emplace(alloc);
    Policy::transfer(&*alloc_, slot(), src);
  }
  // The element has been moved out of the handle.
  void release() { alloc_.reset(); }
  void destroy() {
    if (empty()) return;
    Policy::destroy(&*alloc_, slot());
    alloc_.reset();
  }
  void take(NodeHandleBase& other) {
    if (other.empty()) return;
    alloc_.emplace(*other.alloc_);
    Policy::transfer(&*alloc_, slot(), other.slot());
    other.alloc_.reset();
  }

  std::optional<Alloc> alloc_;
  alignas(slot_type) mutable unsigned char slot_space_[sizeof(slot_type)];
};

template <typename Policy, typename Alloc, typename = void>
class NodeHandle : public NodeHandleBase<Policy, Alloc> {
 public:
  using value_type = typename Policy::value_type;
  NodeHandle() = default;
  value_type& value() const { return Policy::element(this->slot()); }
};

// Map nodes: the key may be changed before the node is inserted again.
template <typename Policy, typename Alloc>
class NodeHandle<Policy, Alloc, std::void_t<typename Policy::mapped_type>>
    : public NodeHandleBase<Policy, Alloc> {
 public:
  using key_type = typename Policy::key_type;
  using mapped_type = typename Policy::mapped_type;
  NodeHandle() = default;
  key_type& key() const { return Policy::mutable_key(this->slot()); }
  mapped_type& mapped() const { return Policy::mapped(this->slot()); }
};

// What insert(node_type&&) returns: where the key is, whether the node was
// inserted, and the node itself when it was not.
template <typename Iterator, typename NodeType>
struct InsertReturnType {
  Iterator position;
  bool inserted;
  NodeType node;
};

template <typename Policy, typename Hash, typename Eq, typename Alloc>
class raw_hash_set {
 public:
  using key_type = typename Policy::key_type;
  using value_type = typename Policy::value_type;
  using init_type = typename Policy::init_type;
  using slot_type = typename Policy::slot_type;
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using hasher = Hash;
  using key_equal = Eq;
  using allocator_type = Alloc;
  using reference = value_type&;
  using const_reference = const value_type&;
  using pointer = value_type*;
  using const_pointer = const value_type*;

 private:
  using AllocTraits = std::allocator_traits<Alloc>;
  using SlotAlloc = RebindAlloc<Alloc, slot_type>;
  static_assert(std::is_same<typename AllocTraits::pointer, value_type*>::value ||
                    std::is_same<typename AllocTraits::value_type, value_type>::value,
                "the allocator must allocate value_type");

  // Whether the single element of a small table lives in the header.  Only
  // for slots that move as bytes, so the header itself moves as bytes.
  static constexpr bool kSooEnabled = SlotFitsInline<slot_type>() && Policy::transfer_uses_memcpy;
  // Whether tables of this type consult the sampler (see
  // raw_hash_set_core.h); a per-type constant so that types compiled
  // either way can share a program.
  static constexpr bool kSampleTables = ZELK_OPTION_TABLE_SAMPLING != 0;
  static constexpr size_t kBlockAlign = std::max<size_t>(alignof(slot_type), 4);

  template <typename K>
  using key_arg = typename KeyArg<IsTransparent<Hash>::value &&
                                  IsTransparent<Eq>::value>::template type<K, key_type>;

  struct Settings : CommonFields, EboStorage<Hash, 0>, EboStorage<Eq, 1>, EboStorage<Alloc, 2> {
    Settings(const Hash& h, const Eq& e, const Alloc& a)
        : CommonFields(kSooEnabled),
          EboStorage<Hash, 0>(h),
          EboStorage<Eq, 1>(e),
          EboStorage<Alloc, 2>(a) {}
    Hash& hash() { return EboStorage<Hash, 0>::get(); }
    const Hash& hash() const { return EboStorage<Hash, 0>::get(); }
    Eq& eq() { return EboStorage<Eq, 1>::get(); }
    const Eq& eq() const { return EboStorage<Eq, 1>::get(); }
    Alloc& alloc() { return EboStorage<Alloc, 2>::get(); }
    const Alloc& alloc() const { return EboStorage<Alloc, 2>::get(); }
  };

 public:
  class iterator {
    friend class raw_hash_set;
    friend struct RawHashSetTestPeer;

   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename raw_hash_set::value_type;
    using reference =
        std::conditional_t<Policy::constant_iterators::value, const value_type&, value_type&>;
    using pointer = std::remove_reference_t<reference>*;
    using difference_type = ptrdiff_t;

    iterator() = default;

    reference operator*() const { return Policy::element(slot_); }
    pointer operator->() const { return &Policy::element(slot_); }
    iterator& operator++() {
      ++ctrl_;
      ++slot_;
      skip_empty_or_deleted();
      if (*ctrl_ == kSentinel) ctrl_ = nullptr;
      return *this;
    }
    iterator operator++(int) {
      iterator tmp = *this;
      ++*this;
      return tmp;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.ctrl_ == b.ctrl_; }
    friend bool operator!=(const iterator& a, const iterator& b) { return a.ctrl_ != b.ctrl_; }

   private:
    iterator(const ctrl_t* ctrl, slot_type* slot) : ctrl_(ctrl), slot_(slot) {}
    void skip_empty_or_deleted() {
      while (IsEmptyOrDeleted(*ctrl_)) {
        const uint32_t shift = Group(ctrl_).CountLeadingEmptyOrDeleted();
        ctrl_ += shift;
        slot_ += shift;
      }
    }
    const ctrl_t* ctrl_ = nullptr;
    slot_type* slot_ = nullptr;
  };

  class const_iterator {
    friend class raw_hash_set;

   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename raw_hash_set::value_type;
    using reference = const value_type&;
    using pointer = const value_type*;
    using difference_type = ptrdiff_t;

    const_iterator() = default;
    const_iterator(iterator it) : inner_(it) {}  // implicit

    reference operator*() const { return *inner_; }
    pointer operator->() const { return inner_.operator->(); }
    const_iterator& operator++() {
      ++inner_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator tmp = *this;
      ++inner_;
      return tmp;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.inner_ == b.inner_;
    }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) {
      return a.inner_ != b.inner_;
    }

   private:
    iterator inner_;
  };

  // ---- construction -------------------------------------------------------

  raw_hash_set() : settings_(Hash(), Eq(), Alloc()) {}
  explicit raw_hash_set(size_t bucket_count, const Hash& hash = Hash(), const Eq& eq = Eq(),
                        const Alloc& alloc = Alloc())
      : settings_(hash, eq, alloc) {
    if (bucket_count != 0) {
      ReserveEmptyNonAllocatedTableToFitBucketCount(common(), GetPolicyFunctions(), bucket_count);
    }
  }
  raw_hash_set(size_t bucket_count, const Hash& hash, const Alloc& alloc)
      : raw_hash_set(bucket_count, hash, Eq(), alloc) {}
  raw_hash_set(size_t bucket_count, const Alloc& alloc)
      : raw_hash_set(bucket_count, Hash(), Eq(), alloc) {}
  explicit raw_hash_set(const Alloc& alloc) : raw_hash_set(0, Hash(), Eq(), alloc) {}

  template <typename InputIter>
  raw_hash_set(InputIter first, InputIter last, size_t bucket_count = 0, const Hash& hash = Hash(),
               const Eq& eq = Eq(), const Alloc& alloc = Alloc())
      : raw_hash_set(SelectBucketCount(first, last, bucket_count), hash, eq, alloc) {
    insert(first, last);
  }
  template <typename InputIter>
  raw_hash_set(InputIter first, InputIter last, size_t bucket_count, const Hash& hash,
               const Alloc& alloc)
      : raw_hash_set(first, last, bucket_count, hash, Eq(), alloc) {}
  template <typename InputIter>
  raw_hash_set(InputIter first, InputIter last, size_t bucket_count, const Alloc& alloc)
      : raw_hash_set(first, last, bucket_count, Hash(), Eq(), alloc) {}
  template <typename InputIter>
  raw_hash_set(InputIter first, InputIter last, const Alloc& alloc)
      : raw_hash_set(first, last, 0, Hash(), Eq(), alloc) {}

  raw_hash_set(std::initializer_list<init_type> init, size_t bucket_count = 0,
               const Hash& hash = Hash(), const Eq& eq = Eq(), const Alloc& alloc = Alloc())
      : raw_hash_set(init.begin(), init.end(), bucket_count, hash, eq, alloc) {}
  raw_hash_set(std::initializer_list<init_type> init, size_t bucket_count, const Hash& hash,
               const Alloc& alloc)
      : raw_hash_set(init, bucket_count, hash, Eq(), alloc) {}
  raw_hash_set(std::initializer_list<init_type> init, size_t bucket_count, const Alloc& alloc)
      : raw_hash_set(init, bucket_count, Hash(), Eq(), alloc) {}
  raw_hash_set(std::initializer_list<init_type> init, const Alloc& alloc)
      : raw_hash_set(init, 0, Hash(), Eq(), alloc) {}

  raw_hash_set(const raw_hash_set& other)
      : raw_hash_set(other, AllocTraits::select_on_container_copy_construction(other.alloc_ref())) {
  }
  raw_hash_set(const raw_hash_set& other, const Alloc& alloc)
      : settings_(other.hash_ref(), other.eq_ref(), alloc) {
    copy_elements_from(other);
  }

  raw_hash_set(raw_hash_set&& other) noexcept(
      std::is_nothrow_copy_constructible<Hash>::value&& std::is_nothrow_copy_constructible<
          Eq>::value&& std::is_nothrow_copy_constructible<Alloc>::value)
      : settings_(other.hash_ref(), other.eq_ref(), other.alloc_ref()) {
    steal_from(other);
  }
  raw_hash_set(raw_hash_set&& other, const Alloc& alloc)
      : settings_(other.hash_ref(), other.eq_ref(), alloc) {
    if (alloc_ref() == other.alloc_ref()) {
      steal_from(other);
    } else {
      move_elements_from(other);
    }
  }

  raw_hash_set& operator=(const raw_hash_set& other) {
    if (this == &other) return *this;
    constexpr bool kPropagate = AllocTraits::propagate_on_container_copy_assignment::value;
    raw_hash_set copy(other, kPropagate ? other.alloc_ref() : alloc_ref());
    // The copy's storage comes from the allocator this table keeps.
    destroy_and_deallocate();
    common().Reset(kSooEnabled);
    if constexpr (kPropagate) alloc_ref() = copy.alloc_ref();
    hash_ref() = copy.hash_ref();
    eq_ref() = copy.eq_ref();
    steal_from(copy);
    return *this;
  }

  raw_hash_set& operator=(raw_hash_set&& other) noexcept(
      AllocTraits::is_always_equal::value&& std::is_nothrow_move_assignable<Hash>::value&&
          std::is_nothrow_move_assignable<Eq>::value) {
    if (this == &other) return *this;
    constexpr bool kPropagate = AllocTraits::propagate_on_container_move_assignment::value;
    if (kPropagate || AllocTraits::is_always_equal::value || alloc_ref() == other.alloc_ref()) {
      destroy_and_deallocate();
      common().Reset(kSooEnabled);
      if constexpr (kPropagate) alloc_ref() = std::move(other.alloc_ref());
      hash_ref() = other.hash_ref();
      eq_ref() = other.eq_ref();
      steal_from(other);
    } else {
      clear();
      hash_ref() = other.hash_ref();
      eq_ref() = other.eq_ref();
      move_elements_from(other);
    }
    return *this;
  }

  raw_hash_set& operator=(std::initializer_list<init_type> init) {
    clear();
    insert(init);
    return *this;
  }

  ~raw_hash_set() { destroy_and_deallocate(); }

  // ---- iteration ------------------------------------------------------------

  iterator begin() {
    if (empty()) return end();
    if (is_small()) return iterator(kSooControl, single_slot());
    iterator it(control(), slot_array());
    it.skip_empty_or_deleted();
    return it;
  }
  iterator end() { return iterator(); }
  const_iterator begin() const { return const_cast<raw_hash_set*>(this)->begin(); }
  const_iterator end() const { return iterator(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  // ---- capacity -------------------------------------------------------------

  bool empty() const { return common().empty(); }
  size_t size() const { return common().size(); }
  size_t capacity() const { return common().capacity(); }
  size_t max_size() const { return MaxValidSize(sizeof(slot_type)); }
  size_t bucket_count() const { return capacity(); }
  float load_factor() const {
    return capacity() == 0 ? 0.0f : static_cast<float>(size()) / static_cast<float>(capacity());
  }
  float max_load_factor() const { return 7.0f / 8.0f; }
  void max_load_factor(float) {}  // fixed; accepted for compatibility

  void rehash(size_t n) { Rehash(common(), GetPolicyFunctions(), n); }
  void reserve(size_t n) { ReserveTableToFitNewSize(common(), GetPolicyFunctions(), n); }

  // ---- modifiers -------------------------------------------------------------

  void clear() {
    const size_t cap = capacity();
    if (cap == 0) return;
    if (is_small()) {
      if (empty()) return;
      destroy_slot(single_slot());
      EraseMetaOnlySmall(common(), is_soo(), sizeof(slot_type));
      return;
    }
    destroy_slots();
    ClearBackingArray(common(), GetPolicyFunctions(), &alloc_ref(), cap < 128, kSooEnabled);
  }

  std::pair<iterator, bool> insert(const value_type& v) { return emplace_keyed(key_of(v), v); }
  std::pair<iterator, bool> insert(value_type&& v) {
    return emplace_keyed(key_of(v), std::move(v));
  }
  // Constructible-from-P elements (maps: pairs of convertible types).
  template <typename P, std::enable_if_t<std::is_constructible<value_type, P&&>::value &&
                                             !std::is_same<std::decay_t<P>, value_type>::value,
                                         int> = 0>
  std::pair<iterator, bool> insert(P&& v) {
    return emplace(std::forward<P>(v));
  }
  iterator insert(const_iterator, const value_type& v) { return insert(v).first; }
  iterator insert(const_iterator, value_type&& v) { return insert(std::move(v)).first; }
  template <typename InputIter>
  void insert(InputIter first, InputIter last) {
    for (; first != last; ++first) emplace(*first);
  }
  void insert(std::initializer_list<init_type> init) { insert(init.begin(), init.end()); }

  // Builds the element only when its key is new, if the key can be seen in
  // the arguments; otherwise builds it first and moves it in.
  template <typename... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    if constexpr (sizeof...(Args) == 1) {
      return emplace_one(std::forward<Args>(args)...);
    } else if constexpr (sizeof...(Args) == 2) {
      return emplace_two(std::forward<Args>(args)...);
    } else {
      return emplace_via_temporary(std::forward<Args>(args)...);
    }
  }
  template <typename... Args>
  iterator emplace_hint(const_iterator, Args&&... args) {
    return emplace(std::forward<Args>(args)...).first;
  }

  iterator erase(const_iterator cit) { return erase(cit.inner_); }
  iterator erase(iterator it) {
    iterator next = it;
    ++next;
    erase_element(it);
    return next;
  }
  iterator erase(const_iterator first, const_iterator last) {
    if (first == begin() && last == end()) {
      clear();
      return end();
    }
    while (first != last) first = erase(first);
    return last.inner_;
  }
  template <typename K = key_type>
  size_t erase(const key_arg<K>& key) {
    auto it = find(key);
    if (it == end()) return 0;
    erase_element(it);
    return 1;
  }

  // ---- node handles ---------------------------------------------------------

  using node_type = NodeHandle<Policy, Alloc>;
  using insert_return_type = InsertReturnType<iterator, node_type>;

  // Takes the element out of the table (invalidating only `position`).
  node_type extract(const_iterator position) {
    node_type node;
    node.adopt(alloc_ref(), position.inner_.slot_);
    erase_meta_only(position.inner_);
    return node;
  }
  template <typename K = key_type,
            std::enable_if_t<!std::is_convertible<const K&, const_iterator>::value, int> = 0>
  node_type extract(const key_arg<K>& key) {
    auto it = find(key);
    return it == end() ? node_type() : extract(const_iterator(it));
  }

  // Inserts the node's element unless its key is present; then the node
  // comes back in the result, unchanged.
  insert_return_type insert(node_type&& node) {
    if (node.empty()) return {end(), false, node_type()};
    auto [it, inserted] = find_or_prepare_insert(Policy::key(node.slot()));
    if (!inserted) return {it, false, std::move(node)};
    adopt_into(it, node.slot());
    node.release();
    return {it, true, node_type()};
  }
  iterator insert(const_iterator, node_type&& node) { return insert(std::move(node)).position; }

  // Moves into this table every element of `source` whose key is not here
  // yet; the others stay in `source`.  The allocators must compare equal.
  template <typename H, typename E>
  void merge(raw_hash_set<Policy, H, E, Alloc>& source) {
    if (static_cast<void*>(&source) == static_cast<void*>(this)) return;
    for (auto it = source.begin(); it != source.end();) {
      auto next = std::next(it);
      slot_type* slot = source.slot_of(it);
      auto [dst, inserted] = find_or_prepare_insert(Policy::key(slot));
      if (inserted) {
        adopt_into(dst, slot);
        source.erase_meta_only(it);
      }
      it = next;
    }
  }
  template <typename H, typename E>
  void merge(raw_hash_set<Policy, H, E, Alloc>&& source) {
    merge(source);
  }

  void swap(raw_hash_set& other) noexcept(
      std::is_nothrow_swappable<Hash>::value&& std::is_nothrow_swappable<Eq>::value) {
    using std::swap;
    swap_contents(other);
  }

  // ---- lookup ---------------------------------------------------------------

  template <typename K = key_type>
  iterator find(const key_arg<K>& key) {
    if (is_small()) {
      if (empty() || !eq_ref()(Policy::key(single_slot()), key)) return end();
      return iterator(kSooControl, single_slot());
    }
    return find_large(key, hash_of(key));
  }
  template <typename K = key_type>
  const_iterator find(const key_arg<K>& key) const {
    return const_cast<raw_hash_set*>(this)->find(key);
  }
  template <typename K = key_type>
  bool contains(const key_arg<K>& key) const {
    return find(key) != end();
  }
  template <typename K = key_type>
  size_t count(const key_arg<K>& key) const {
    return contains(key) ? 1 : 0;
  }
  template <typename K = key_type>
  std::pair<iterator, iterator> equal_range(const key_arg<K>& key) {
    auto it = find(key);
    if (it == end()) return {it, it};
    return {it, std::next(it)};
  }
  template <typename K = key_type>
  std::pair<const_iterator, const_iterator> equal_range(const key_arg<K>& key) const {
    auto it = find(key);
    if (it == end()) return {it, it};
    return {it, std::next(it)};
  }

  hasher hash_function() const { return hash_ref(); }
  key_equal key_eq() const { return eq_ref(); }
  allocator_type get_allocator() const { return alloc_ref(); }

  friend bool operator==(const raw_hash_set& a, const raw_hash_set& b) {
    if (a.size() != b.size()) return false;
    const raw_hash_set& outer = a.capacity() <= b.capacity() ? a : b;
    const raw_hash_set& inner = a.capacity() <= b.capacity() ? b : a;
    for (const value_type& v : outer) {
      auto it = inner.find(key_of(v));
      if (it == inner.end() || !(*it == v)) return false;
    }
    return true;
  }
  friend bool operator!=(const raw_hash_set& a, const raw_hash_set& b) { return !(a == b); }
  friend void swap(raw_hash_set& a, raw_hash_set& b) noexcept(noexcept(a.swap(b))) { a.swap(b); }

 protected:
  // For the map front ends: find the key or make room for it, then build
  // the element with `build(slot)` if it is new.
  template <typename K, typename Build>
  ZELK_ATTRIBUTE_ALWAYS_INLINE std::pair<iterator, bool> find_or_build(const K& key,
                                                                       Build&& build) {
    auto [it, inserted] = find_or_prepare_insert(key);
    if (inserted) {
      try {
        build(it.slot_);
      } catch (...) {
        erase_meta_only(it);
        throw;
      }
    }
    return {it, inserted};
  }
  Alloc& alloc_ref() { return settings_.alloc(); }
  const Alloc& alloc_ref() const { return settings_.alloc(); }
  template <typename... Args>
  void construct_slot(slot_type* slot, Args&&... args) {
    Policy::construct(&alloc_ref(), slot, std::forward<Args>(args)...);
  }

 private:
  // Whether the key of an element built from one A can be read from the A.
  template <typename A>
  static constexpr bool IsKeyFor() {
    if constexpr (std::is_same<A, value_type>::value || std::is_same<A, key_type>::value) {
      return true;
    } else {
      return IsPairWithKey<A>::value;
    }
  }

  template <typename A>
  std::pair<iterator, bool> emplace_one(A&& a) {
    if constexpr (IsKeyFor<std::decay_t<A>>()) {
      return emplace_keyed(key_of(a), std::forward<A>(a));
    } else {
      return emplace_via_temporary(std::forward<A>(a));
    }
  }

  template <typename A, typename = void>
  struct IsPairWithKey : std::false_type {};
  template <typename A>
  struct IsPairWithKey<
      A, std::enable_if_t<
             !std::is_same<typename Policy::key_type, typename Policy::value_type>::value &&
             std::is_same<std::decay_t<decltype(std::declval<A>().first)>, key_type>::value>>
      : std::true_type {};

  template <typename A>
  static const key_type& key_of(const A& v) {
    if constexpr (std::is_same<A, key_type>::value) {
      return v;
    } else if constexpr (std::is_same<A, value_type>::value) {
      return Policy::key_of(v);
    } else {
      return v.first;
    }
  }

  template <typename A, typename B>
  std::pair<iterator, bool> emplace_two(A&& a, B&& b) {
    if constexpr (!std::is_same<key_type, value_type>::value &&
                  std::is_same<std::decay_t<A>, key_type>::value) {
      const key_type& key = a;
      return find_or_build(key, [&](slot_type* slot) {
        construct_slot(slot, std::piecewise_construct, std::forward_as_tuple(std::forward<A>(a)),
                       std::forward_as_tuple(std::forward<B>(b)));
      });
    } else {
      return emplace_via_temporary(std::forward<A>(a), std::forward<B>(b));
    }
  }

  template <typename... Args>
  std::pair<iterator, bool> emplace_keyed(const key_type& key, Args&&... args) {
    return find_or_build(
        key, [&](slot_type* slot) { construct_slot(slot, std::forward<Args>(args)...); });
  }

  // Builds the element in a node-free temporary slot, then moves it in.
  template <typename... Args>
  std::pair<iterator, bool> emplace_via_temporary(Args&&... args) {
    alignas(slot_type) unsigned char raw[sizeof(slot_type)];
    slot_type* tmp = reinterpret_cast<slot_type*>(raw);
    construct_slot(tmp, std::forward<Args>(args)...);
    struct Destroyer {
      raw_hash_set* self;
      slot_type* slot;
      bool active = true;
      ~Destroyer() {
        if (active) self->destroy_slot(slot);
      }
    } destroyer{this, tmp};
    auto [it, inserted] = find_or_prepare_insert(Policy::key(tmp));
    if (inserted) {
      Policy::transfer(&alloc_ref(), it.slot_, tmp);
      destroyer.active = false;
    }
    return {it, inserted};
  }

  bool is_soo() const { return kSooEnabled && capacity() == 1; }
  bool is_small() const { return capacity() <= 1; }
  CommonFields& common() { return settings_; }
  const CommonFields& common() const { return settings_; }
  Hash& hash_ref() { return settings_.hash(); }
  const Hash& hash_ref() const { return settings_.hash(); }
  Eq& eq_ref() { return settings_.eq(); }
  const Eq& eq_ref() const { return settings_.eq(); }
  ctrl_t* control() const { return common().control(); }
  slot_type* slot_array() const { return static_cast<slot_type*>(common().slot_array()); }
  slot_type* soo_slot() { return static_cast<slot_type*>(common().soo_data()); }
  slot_type* single_slot() {
    if constexpr (kSooEnabled) {
      return soo_slot();
    } else {
      return slot_array();
    }
  }
  iterator iterator_at(size_t pos) {
    if (is_small()) return iterator(kSooControl, single_slot());
    return iterator(control() + pos, slot_array() + pos);
  }

  template <typename K>
  size_t hash_of(const K& key) const {
    return HashKey(hash_ref(), key, common().seed());
  }

  // The one probe of the table, shared by lookup and insertion: the groups
  // of hash's probe sequence in order, the candidates of each (bytes equal
  // to H2) in increasing position, stopping after the first group that has
  // an empty byte.  An insertion also needs the first free position: the
  // lowest empty-or-deleted lane of the first group that has one.
  //
  // One group per step, as the layout contract draws it, chosen by
  // measurement over reading the first two groups at once with the second
  // one's lanes masked in only when the first has no empty byte.  u64 keys,
  // callgrind instructions per operation at 1e3 / 1e5 elements, plain loop
  // vs two-group read: find hit 55 / 56 vs 58 / 59, find miss 38 / 47 vs
  // 49 / 57, insert 162 / 136 vs 163 / 137, erase churn 224 / 395 vs
  // 241 / 425 (boost::unordered_flat_map: 42 / 44, 35 / 37, 148 / 119,
  // 133 / 263).  In alternating timed runs (container benchmark) the pair
  // read won only misses at 1e5, the table near its maximum load, where the
  // branch on the first group's empty byte mispredicts (2.2-2.5x boost vs
  // 2.4-3.3x), and lost hits at both sizes (1.4-1.5x vs 0.8-1.3x).
  struct ProbeResult {
    // Found: the element's position.  Not found: the lowest empty position
    // of the group that ended the probe.
    size_t pos;
    bool found;
    size_t probe_length;  // positions advanced past the start group
  };
  template <typename K>
  ZELK_ATTRIBUTE_ALWAYS_INLINE ProbeResult probe(const K& key, size_t hash) {
    const ctrl_t* ctrl = control();
    slot_type* slots = slot_array();
    ProbeSeq seq(H1(hash), capacity());
    const h2_t h2 = H2(hash);
    // A hit most likely sits near the probe start: start loading its slot
    // while the control bytes arrive.
    __builtin_prefetch(slots + seq.offset());
    while (true) {
      const Group g(ctrl + seq.offset());
      for (auto match = g.Match(h2); match; match.ClearLowestBit()) {
        const size_t pos = seq.offset(match.LowestBitSet());
        if (ZELK_PREDICT_TRUE(eq_ref()(Policy::key(slots + pos), key))) {
          return {pos, true, seq.index()};
        }
      }
      const auto empty = g.MaskEmpty();
      if (ZELK_PREDICT_TRUE(empty)) return {seq.offset(empty.LowestBitSet()), false, seq.index()};
      seq.next();
    }
  }

  template <typename K>
  ZELK_ATTRIBUTE_ALWAYS_INLINE iterator find_large(const K& key, size_t hash) {
    const ProbeResult r = probe(key, hash);
    if (!r.found) return end();
    return iterator(control() + r.pos, slot_array() + r.pos);
  }

  template <typename K>
  ZELK_ATTRIBUTE_ALWAYS_INLINE std::pair<iterator, bool> find_or_prepare_insert(const K& key) {
    if (ZELK_PREDICT_FALSE(is_small())) return find_or_prepare_insert_small(key);
    const size_t hash = hash_of(key);
    const ProbeResult r = probe(key, hash);
    if (r.found) return {iterator(control() + r.pos, slot_array() + r.pos), false};
    // The first free position is the empty byte that ended the probe,
    // unless a tombstone came before it.
    if (ZELK_PREDICT_TRUE(!common().growth_info().HasDeleted())) {
      return prepare_insert_at(hash, {r.pos, r.probe_length});
    }
    return prepare_insert_at(hash, FindFirstNonFull(common(), hash));
  }

  // Tables of capacity 0 or 1: out of line, so that the large-table path
  // above stays small where it is inlined.
  template <typename K>
  ZELK_ATTRIBUTE_NOINLINE std::pair<iterator, bool> find_or_prepare_insert_small(const K& key) {
    if (!empty()) {
      if (eq_ref()(Policy::key(single_slot()), key)) {
        return {iterator(kSooControl, single_slot()), false};
      }
    }
    if constexpr (kSooEnabled) {
      // The first element stays inline; the table asks the sampler when
      // it takes a block, at the second.
      if (empty()) {
        common().set_size_word(uint64_t{1} << CommonFields::kSizeShift);
        return {iterator(kSooControl, soo_slot()), true};
      }
    }
    const auto rehash_key = [&](size_t seed) { return HashKey(hash_ref(), key, seed); };
    size_t pos;
    if constexpr (kSooEnabled) {
      pos = GrowSooTableToNextCapacityAndPrepareInsert(common(), GetPolicyFunctions(), rehash_key,
                                                       false);
    } else {
      pos = PrepareInsertSmallNonSoo(common(), GetPolicyFunctions(), rehash_key);
    }
    return {iterator_at(pos), true};
  }

  // Claims `target` (the first free position of hash's probe) for a new
  // element, or lets the core grow or clean the table first.
  ZELK_ATTRIBUTE_ALWAYS_INLINE std::pair<iterator, bool> prepare_insert_at(size_t hash,
                                                                           FindInfo target) {
    ctrl_t* ctrl = control();
    slot_type* slots = slot_array();
    // Room left: place it here.  Reusing a tombstone costs no growth.
    const GrowthInfo info = common().growth_info();
    if (ZELK_PREDICT_TRUE(!info.HasNoGrowthLeftAssumingMayHaveDeleted())) {
      // The sampling test comes before the control-byte stores, which the
      // compiler must assume may change the size word.
      if constexpr (kSampleTables) {
        if (ZELK_PREDICT_FALSE(common().has_infoz())) {
          RecordInsertOnSampledTable(common(), sizeof(slot_type), hash, target.probe_length);
        }
      }
      if (!info.HasDeleted() || IsEmpty(ctrl[target.offset])) {
        common().set_growth_info(info.word() - 1);
      }
      common().SetCtrl(target.offset, static_cast<ctrl_t>(H2(hash)));
      common().increment_size();
      return {iterator(ctrl + target.offset, slots + target.offset), true};
    }
    const size_t pos = PrepareInsertLarge(common(), GetPolicyFunctions(), hash, target);
    return {iterator_at(pos), true};
  }

  void erase_meta_only(iterator it) {
    if (is_small()) {
      EraseMetaOnlySmall(common(), is_soo(), sizeof(slot_type));
    } else if (kSampleTables && ZELK_PREDICT_FALSE(common().has_infoz())) {
      EraseMetaOnlyLarge(common(), it.ctrl_, sizeof(slot_type));  // records the erase
    } else {
      EraseMetaOnlyLargeInline(common(), it.ctrl_);
    }
  }
  void erase_element(iterator it) {
    destroy_slot(it.slot_);
    erase_meta_only(it);
  }

  void destroy_slot(slot_type* slot) { Policy::destroy(&alloc_ref(), slot); }

  void destroy_slots() {
    if constexpr (!std::is_trivially_destructible<value_type>::value || Policy::kOwnsNodes) {
      if (is_small()) {
        if (!empty()) destroy_slot(single_slot());
        return;
      }
      IterateOverFullSlots(common(), sizeof(slot_type), [this](const ctrl_t*, void* slot) {
        destroy_slot(static_cast<slot_type*>(slot));
      });
    }
  }

  void deallocate() {
    if (is_soo() || capacity() == 0) return;
    if (ZELK_PREDICT_FALSE(common().has_infoz())) UnsampleTable(common(), sizeof(slot_type));
    DeallocateBackingArray<Alloc, kBlockAlign>(&alloc_ref(), capacity(), control(),
                                               sizeof(slot_type), alignof(slot_type),
                                               common().has_infoz());
  }

  void destroy_and_deallocate() {
    destroy_slots();
    deallocate();
  }

  void copy_elements_from(const raw_hash_set& other) {
    try {
      Copy(common(), GetPolicyFunctions(), other.common(), [this](void* dst, const void* src) {
        construct_slot(static_cast<slot_type*>(dst),
                       Policy::element(const_cast<slot_type*>(static_cast<const slot_type*>(src))));
      });
    } catch (...) {
      destroy_and_deallocate();
      throw;
    }
  }

  // Takes other's storage (same allocator); other is left empty.
  void steal_from(raw_hash_set& other) { common().MoveFrom(other.common(), kSooEnabled); }

  void move_elements_from(raw_hash_set& other) {
    reserve(other.size());
    for (auto it = other.begin(); it != other.end(); ++it) {
      insert(std::move(Policy::element(it.slot_)));
    }
    other.clear();
  }

  void swap_contents(raw_hash_set& other) {
    using std::swap;
    common().Swap(other.common());
    swap(hash_ref(), other.hash_ref());
    swap(eq_ref(), other.eq_ref());
    if constexpr (AllocTraits::propagate_on_container_swap::value) {
      swap(alloc_ref(), other.alloc_ref());
    }
  }

  template <typename InputIter>
  static size_t SelectBucketCount(InputIter first, InputIter last, size_t bucket_count) {
    if (bucket_count != 0) return bucket_count;
    if constexpr (std::is_base_of<
                      std::forward_iterator_tag,
                      typename std::iterator_traits<InputIter>::iterator_category>::value) {
      return SizeToCapacity(static_cast<size_t>(std::distance(first, last)));
    }
    return 0;
  }

  // ---- the type-erased description of this table's slots -----------------

  static const void* HashFnOf(const CommonFields& common) {
    return &static_cast<const Settings&>(common).hash();
  }
  static size_t HashSlot(const void* hash_fn, void* slot, size_t seed) {
    return HashKey(*static_cast<const Hash*>(hash_fn), Policy::key(static_cast<slot_type*>(slot)),
                   seed);
  }
  static void TransferN(CommonFields& common, void* dst, void* src, size_t count) {
    if constexpr (Policy::transfer_uses_memcpy) {
      std::memcpy(dst, src, count * sizeof(slot_type));
    } else {
      Alloc* alloc = &static_cast<Settings&>(common).alloc();
      auto* d = static_cast<slot_type*>(dst);
      auto* s = static_cast<slot_type*>(src);
      for (size_t i = 0; i < count; ++i) Policy::transfer(alloc, d + i, s + i);
    }
  }
  static void* CharAllocOf(CommonFields& common) { return &static_cast<Settings&>(common).alloc(); }
  // Moves one element between slots of this table.
  static void MoveSlot(Settings& settings, char* dst, char* src) {
    if constexpr (Policy::transfer_uses_memcpy) {
      std::memcpy(dst, src, sizeof(slot_type));
    } else {
      Policy::transfer(&settings.alloc(), reinterpret_cast<slot_type*>(dst),
                       reinterpret_cast<slot_type*>(src));
    }
  }
  static size_t DropDeletes(CommonFields& common) {
    Settings& settings = static_cast<Settings&>(common);
    const size_t seed = common.seed();
    return DropDeletesWithoutResizeImpl(
        common, sizeof(slot_type),
        [&](char* slot) {
          return HashKey(settings.hash(), Policy::key(reinterpret_cast<slot_type*>(slot)), seed);
        },
        [&](char* dst, char* src) { MoveSlot(settings, dst, src); });
  }
  static void TransferUnprobed(CommonFields& common, ctrl_t* old_ctrl, void* old_slots,
                               size_t old_capacity, ProbedElements& probed) {
    Settings& settings = static_cast<Settings&>(common);
    const size_t seed = common.seed();
    TransferUnprobedElements(
        old_ctrl, static_cast<char*>(old_slots), old_capacity, common.control(),
        static_cast<char*>(common.slot_array()), sizeof(slot_type), probed,
        [&](char* slot) {
          return HashKey(settings.hash(), Policy::key(reinterpret_cast<slot_type*>(slot)), seed);
        },
        [&](char* dst, char* src) { MoveSlot(settings, dst, src); });
  }
  // Growth, cleanup and resizing for elements whose hash or move may throw.
  // Every hash is computed before anything moves, so a throwing hasher
  // leaves the table as it was.  Elements are then moved (nothrow moves) or
  // copied (std::move_if_noexcept): a throwing copy destroys the copies and
  // leaves the old block in place.  A move-only element whose move throws
  // cannot be put back: the elements moved so far stay, the rest are
  // destroyed, and size() counts what the table holds.
  static constexpr bool kRebuildMayThrow =
      !HashCannotThrow<Hash, key_type>() || !Policy::kNothrowTransfer;

  static void RebuildGuarded(CommonFields& common, size_t new_capacity, bool new_seed) {
    Settings& settings = static_cast<Settings&>(common);
    const size_t old_capacity = common.capacity();
    const size_t size = common.size();
    ctrl_t* const old_ctrl = common.control();
    slot_type* const old_slots = slot_array_of(common);
    const bool had_infoz = common.has_infoz();
    // Visits the old elements in a fixed order.
    const auto for_each_old = [&](auto&& f) {
      if (old_capacity == 1) {
        if (size == 1) f(old_slots);
        return;
      }
      size_t remaining = size;
      for (size_t group = 0; remaining > 0 && group < old_capacity; group += kGroupWidth) {
        for (uint32_t lane : Group(old_ctrl + group).MaskFull()) {
          const size_t i = group + lane;
          if (i >= old_capacity) break;
          f(old_slots + i);
          --remaining;
        }
      }
    };

    // 1. Every hash, into a buffer of the table's allocator.
    using HashAlloc = RebindAlloc<Alloc, size_t>;
    using HashTraits = std::allocator_traits<HashAlloc>;
    HashAlloc hash_alloc(settings.alloc());
    struct HashBuffer {
      HashAlloc& alloc;
      size_t* data;
      size_t n;
      ~HashBuffer() {
        if (data != nullptr) HashTraits::deallocate(alloc, data, n);
      }
    } hashes{hash_alloc, size == 0 ? nullptr : HashTraits::allocate(hash_alloc, size), size};
    // A sampled table keeps its record and its fixed seed.
    HashtablezInfo* const record = had_infoz ? SampledRecord(common, sizeof(slot_type)) : nullptr;
    const uint16_t seed_bits = !new_seed   ? common.seed_bits()
                               : had_infoz ? uint16_t{0x8000}
                                           : static_cast<uint16_t>(NextSeed() | 0x8000);
    const size_t seed = CommonFields::SeedValue(seed_bits);
    {
      size_t k = 0;
      for_each_old([&](slot_type* slot) {
        hashes.data[k++] = HashKey(settings.hash(), Policy::key(slot), seed);
      });
    }

    // 2. The new block, then every element in the same order.
    const BackingArrayLayout layout(new_capacity, sizeof(slot_type), alignof(slot_type), had_infoz);
    char* mem = static_cast<char*>(
        AllocateBackingArray<Alloc, kBlockAlign>(&settings.alloc(), layout.alloc_size()));
    ctrl_t* const new_ctrl = reinterpret_cast<ctrl_t*>(mem + layout.control_offset());
    slot_type* const new_slots = reinterpret_cast<slot_type*>(mem + layout.slot_offset());
    if (had_infoz) MarkSampledBlock(mem, layout, record);
    size_t total_probe_length = 0;
    if (new_capacity > 1) {
      std::memset(new_ctrl, static_cast<unsigned char>(kEmpty), new_capacity + 1 + kNumClonedBytes);
      new_ctrl[new_capacity] = kSentinel;
    }
    constexpr bool kCopies = !Policy::kNothrowTransfer &&
                             std::is_copy_constructible<value_type>::value &&
                             !Policy::transfer_uses_memcpy;
    size_t placed = 0;
    const auto install = [&](size_t count) {
      DeallocateBackingArray<Alloc, kBlockAlign>(&settings.alloc(), old_capacity, old_ctrl,
                                                 sizeof(slot_type), alignof(slot_type), had_infoz);
      common.set_capacity(new_capacity);
      common.set_control(new_ctrl);
      common.set_slots(new_slots);
      common.set_size_word(0);
      common.set_has_infoz(had_infoz);
      common.set_seed(seed_bits);
      common.set_size(count);
      common.set_growth_left(CapacityToGrowth(new_capacity) - count);
      if (had_infoz) RecordRebuildOnSampledTable(common, sizeof(slot_type), total_probe_length);
    };
    try {
      for_each_old([&](slot_type* old_slot) {
        const size_t hash = hashes.data[placed];
        size_t pos = 0;
        if (new_capacity > 1) {
          const FindInfo target = FindFirstNonFull(new_ctrl, new_capacity, hash);
          pos = target.offset;
          total_probe_length += target.probe_length;
        }
        if constexpr (kCopies) {
          Policy::construct(&settings.alloc(), new_slots + pos,
                            static_cast<const value_type&>(Policy::element(old_slot)));
        } else {
          Policy::transfer(&settings.alloc(), new_slots + pos, old_slot);
        }
        if (new_capacity > 1) {
          CommonFields::SetCtrlInArray(new_ctrl, new_capacity, pos, static_cast<ctrl_t>(H2(hash)));
        }
        ++placed;
      });
    } catch (...) {
      if constexpr (kCopies) {
        // The old table is whole: drop the copies and the new block.
        for (size_t i = 0; i < new_capacity && placed > 0; ++i) {
          if (new_capacity == 1 || IsFull(new_ctrl[i])) {
            Policy::destroy(&settings.alloc(), new_slots + i);
            --placed;
          }
        }
        DeallocateBackingArray<Alloc, kBlockAlign>(&settings.alloc(), new_capacity, new_ctrl,
                                                   sizeof(slot_type), alignof(slot_type),
                                                   had_infoz);
      } else {
        // A move-only element whose move threw: keep what was moved.
        size_t k = 0;
        for_each_old([&](slot_type* old_slot) {
          if (k++ >= placed) Policy::destroy(&settings.alloc(), old_slot);
        });
        install(placed);
      }
      throw;
    }
    if constexpr (kCopies) {
      for_each_old([&](slot_type* old_slot) { Policy::destroy(&settings.alloc(), old_slot); });
    }
    install(size);
  }
  static slot_type* slot_array_of(const CommonFields& common) {
    return static_cast<slot_type*>(common.slot_array());
  }

  static const PolicyFunctions& GetPolicyFunctions() {
    static constexpr PolicyFunctions kFunctions = {
        static_cast<uint32_t>(sizeof(key_type)),
        static_cast<uint32_t>(sizeof(value_type)),
        static_cast<uint32_t>(sizeof(slot_type)),
        static_cast<uint16_t>(alignof(slot_type)),
        static_cast<uint8_t>(kSooEnabled ? 1 : 0),
        kSampleTables,
        &HashFnOf,
        &HashSlot,
        &TransferN,
        &CharAllocOf,
        &AllocateBackingArray<Alloc, kBlockAlign>,
        &DeallocateBackingArray<Alloc, kBlockAlign>,
        &TransferUnprobed,
        &DropDeletes,
        kRebuildMayThrow ? &RebuildGuarded : nullptr,
    };
    return kFunctions;
  }

  // Moves the element in `src` into the prepared slot of `it`; if that
  // throws, the slot is given back.
  void adopt_into(iterator it, slot_type* src) {
    try {
      Policy::transfer(&alloc_ref(), it.slot_, src);
    } catch (...) {
      erase_meta_only(it);
      throw;
    }
  }

  static slot_type* slot_of(iterator it) { return it.slot_; }

  template <typename, typename, typename, typename>
  friend class raw_hash_set;
  friend struct RawHashSetTestPeer;
  Settings settings_;
};

// Erases every element for which pred(element) is true; returns how many.
template <typename Set, typename Pred>
size_t EraseIf(Set& set, Pred& pred) {
  const size_t before = set.size();
  for (auto it = set.begin(); it != set.end();) {
    if (pred(static_cast<const typename Set::value_type&>(*it))) {
      it = set.erase(it);
    } else {
      ++it;
    }
  }
  return before - set.size();
}

}  // namespace container_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CONTAINER_INTERNAL_RAW_HASH_SET_H_
