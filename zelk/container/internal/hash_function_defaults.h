// The tables' default hash and equality, and how a key's table hash is
// made from whatever hash functor a table was given.
//
// zelk::Hash<K> and std::equal_to<K> by default; std::string and
// std::string_view keys get the transparent StringHash/StringEq, so that
// lookups by string_view or const char* build no string.  key_arg<K> in the
// tables enables heterogeneous lookup exactly when both functors are
// transparent.

#ifndef ZELK_CONTAINER_INTERNAL_HASH_FUNCTION_DEFAULTS_H_
#define ZELK_CONTAINER_INTERNAL_HASH_FUNCTION_DEFAULTS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/hash/hash.h"

ZELK_NAMESPACE_BEGIN
namespace container_internal {

// Default hash and equality: zelk::Hash and std::equal_to, with the
// transparent string functors for text keys.
template <typename T>
struct HashEqDefaults {
  using Hash = zelk::Hash<T>;
  using Eq = std::equal_to<T>;
};
template <>
struct HashEqDefaults<std::string> {
  using Hash = StringHash;
  using Eq = StringEq;
};
template <>
struct HashEqDefaults<std::string_view> {
  using Hash = StringHash;
  using Eq = StringEq;
};
template <typename T>
using DefaultHash = typename HashEqDefaults<T>::Hash;
template <typename T>
using DefaultEq = typename HashEqDefaults<T>::Eq;

template <typename T, typename = void>
struct IsTransparent : std::false_type {};
template <typename T>
struct IsTransparent<T, std::void_t<typename T::is_transparent>> : std::true_type {};

template <typename T, typename = void>
struct IsAvalanching : std::false_type {};
template <typename T>
struct IsAvalanching<T, std::enable_if_t<T::is_avalanching::value>> : std::true_type {};

// key_arg<K> is K for transparent hash and equality (heterogeneous lookup),
// else the key type; written so that K stays deducible.
template <bool kTransparent>
struct KeyArg {
  template <typename K, typename Key>
  using type = Key;
};
template <>
struct KeyArg<true> {
  template <typename K, typename Key>
  using type = K;
};

template <typename H, typename K, typename = void>
struct HasHashWithSeed : std::false_type {};
template <typename H, typename K>
struct HasHashWithSeed<H, K,
                       std::void_t<decltype(std::declval<const H&>().hash_with_seed(
                           std::declval<const K&>(), size_t{}))>> : std::true_type {};

// A key's table hash: zelk's hashes start from the table seed; other
// avalanching hashes are used as they are; the rest are mixed once with the
// seed, so that weak hashes such as identity still spread over the groups
// and the control bytes.
template <typename H, typename K>
size_t HashKey(const H& hash, const K& key, size_t seed) {
  if constexpr (HasHashWithSeed<H, K>::value) {
    return hash.hash_with_seed(key, seed);
  } else if constexpr (IsAvalanching<H>::value) {
    return static_cast<size_t>(hash(key));
  } else {
    return static_cast<size_t>(
        hash_internal::Mix(static_cast<uint64_t>(seed), static_cast<uint64_t>(hash(key))));
  }
}

// Whether hashing a K with H (as HashKey does) cannot throw: the call is
// noexcept, or it is one of zelk's own hashes of a scalar or of text, which
// call nothing that throws.  Tables whose hash may throw take the guarded
// rebuild (see raw_hash_set_core.h).
template <typename H, typename K>
constexpr bool HashCannotThrow() {
  constexpr bool kZelkHashOfPlainKey =
      (std::is_same<H, hash_internal::Hash<K>>::value ||
       std::is_same<H, hash_internal::StringHash>::value) &&
      (std::is_scalar<K>::value || std::is_same<K, std::string>::value ||
       std::is_same<K, std::string_view>::value);
  if constexpr (kZelkHashOfPlainKey) {
    return true;
  } else if constexpr (HasHashWithSeed<H, K>::value) {
    return noexcept(std::declval<const H&>().hash_with_seed(std::declval<const K&>(), size_t{}));
  } else {
    return noexcept(std::declval<const H&>()(std::declval<const K&>()));
  }
}

}  // namespace container_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CONTAINER_INTERNAL_HASH_FUNCTION_DEFAULTS_H_
