// The machinery behind zelk::Hash: the 64-bit mixing state, the combining
// steps for integers and byte ranges, and the per-type hashing hooks.
//
// Use zelk/hash/hash.h; this header is what it is made of.  A type hashes
// itself by providing, in its own namespace,
//
//   template <typename H>
//   H ZelkHashValue(H state, const Point& p) {
//     return H::combine(std::move(state), p.x, p.y);
//   }
//
// which argument-dependent lookup finds.  Hash values are seeded from an
// address of this library and differ between processes: never store them.

#ifndef ZELK_HASH_INTERNAL_HASH_H_
#define ZELK_HASH_INTERNAL_HASH_H_

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <forward_list>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/base/internal/unaligned_access.h"
#include "zelk/hash/internal/city.h"
#include "zelk/numeric/int128.h"

ZELK_NAMESPACE_BEGIN
namespace hash_internal {

// The multiplier of every mixing step.
inline constexpr uint64_t kMul = 0x79d5f9e0de1e8cf5ULL;

// Leading hexadecimal digits of pi, five little-endian words.  The short
// range combine reads them at byte offsets 0..32; 40 bytes is exactly what
// offset 32 needs.
inline constexpr uint64_t kStaticRandomData[5] = {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL,
                                                  0xa4093822299f31d0ULL, 0x082efa98ec4e6c89ULL,
                                                  0x452821e638d01377ULL};

struct StaticRandomBytes {
  unsigned char bytes[sizeof kStaticRandomData];
};
constexpr StaticRandomBytes MakeStaticRandomBytes() {
  StaticRandomBytes r{};
  for (size_t i = 0; i < sizeof r.bytes; ++i) {
    r.bytes[i] = static_cast<unsigned char>(kStaticRandomData[i / 8] >> (8 * (i % 8)));
  }
  return r;
}
inline constexpr StaticRandomBytes kStaticRandomBytes = MakeStaticRandomBytes();

// High XOR low half of the 128-bit product.
inline uint64_t FoldMultiply(uint64_t a, uint64_t b) {
#if defined(ZELK_HAVE_INTRINSIC_INT128)
  const __uint128_t p = static_cast<__uint128_t>(a) * b;
  return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
#else
  const uint64_t a_lo = a & 0xffffffffu, a_hi = a >> 32;
  const uint64_t b_lo = b & 0xffffffffu, b_hi = b >> 32;
  const uint64_t lo_lo = a_lo * b_lo;
  const uint64_t hi_lo = a_hi * b_lo;
  const uint64_t lo_hi = a_lo * b_hi;
  const uint64_t hi_hi = a_hi * b_hi;
  const uint64_t cross = (lo_lo >> 32) + (hi_lo & 0xffffffffu) + lo_hi;
  const uint64_t high = hi_hi + (hi_lo >> 32) + (cross >> 32);
  const uint64_t low = (cross << 32) | (lo_lo & 0xffffffffu);
  return high ^ low;
#endif
}

inline uint64_t Mix(uint64_t state, uint64_t v) { return FoldMultiply(state ^ v, kMul); }

inline uint64_t Load64(const unsigned char* p) {
  return base_internal::UnalignedLoadLittleEndian64(p);
}

inline uint32_t Load32(const unsigned char* p) {
  return base_internal::UnalignedLoadLittleEndian32(p);
}

// The little-endian 64-bit word at byte offset `offset` (0..32).
inline uint64_t StaticRandomWordAt(size_t offset) {
  return Load64(kStaticRandomBytes.bytes + offset);
}

// Ranges of more than 8 bytes where size_t has 4 bytes, and of more than 32
// bytes where it has 8; both compress 1024-byte chunks with CityHash.
uint64_t CombineLargeContiguousImplOn32BitLengthGt8(const unsigned char* first, size_t len,
                                                    uint64_t state);
uint64_t CombineLargeContiguousImplOn64BitLengthGt32(const unsigned char* first, size_t len,
                                                     uint64_t state);
// 33 to 64 bytes where size_t has 8: CityHash64WithSeed's short path, in a
// leaf function of its own (the common size of keys such as paths and ids).
uint64_t CombineContiguousImplLength33to64(const unsigned char* first, size_t len, uint64_t state);

// At most 8 bytes: one word built from at most two loads, salted by the
// random word that the length selects.
inline uint64_t CombineSmallContiguousImpl(uint64_t state, const unsigned char* first, size_t len) {
  uint64_t v;
  if (len >= 4) {
    v = static_cast<uint64_t>(Load32(first)) << 32 | Load32(first + len - 4);
  } else if (len > 0) {
    v = static_cast<uint64_t>(first[0]) << 16 | static_cast<uint64_t>(first[len / 2]) << 8 |
        first[len - 1];
  } else {
    v = 0x57;
  }
  return Mix(state ^ v, StaticRandomWordAt(len));
}

inline uint64_t CombineContiguousImpl(uint64_t state, const unsigned char* first, size_t len,
                                      std::integral_constant<int, 4>) {
  if (ZELK_PREDICT_TRUE(len <= 8)) {
    return CombineSmallContiguousImpl(state, first, len);
  }
  return CombineLargeContiguousImplOn32BitLengthGt8(first, len, state);
}

inline uint64_t CombineContiguousImpl(uint64_t state, const unsigned char* first, size_t len,
                                      std::integral_constant<int, 8>) {
  if (len <= 8) return CombineSmallContiguousImpl(state, first, len);
  if (len <= 16) {
    const uint64_t r = StaticRandomWordAt(len);
    return FoldMultiply(Load64(first) ^ r ^ state, Load64(first + len - 8) ^ kMul);
  }
  if (len <= 32) {
    const uint64_t r = StaticRandomWordAt(len);
    const uint64_t m1 = FoldMultiply(Load64(first + len - 8) ^ state ^ r,
                                     Load64(first + len - 16) ^ kStaticRandomData[3]);
    const uint64_t m2 =
        FoldMultiply(Load64(first + 8) ^ state ^ r, Load64(first) ^ kStaticRandomData[1]);
    return m1 ^ m2;
  }
  if (len <= 64) return CombineContiguousImplLength33to64(first, len, state);
  return CombineLargeContiguousImplOn64BitLengthGt32(first, len, state);
}

template <typename H>
class HashStateBase;
class MixingHashState;

// Types whose equal values have equal bytes: their ranges hash as bytes.
template <typename T>
struct is_uniquely_represented : std::integral_constant<bool, std::is_integral<T>::value> {};
template <>
struct is_uniquely_represented<bool> : std::false_type {};

template <typename T>
struct is_hashable;

// Composite hooks take part only when every member type hashes, so that
// is_hashable<std::vector<T>> is false for an unhashable T instead of
// reporting true and failing to compile inside the hook.
template <typename... Ts>
using EnableIfAllHashable = std::enable_if_t<std::conjunction<is_hashable<Ts>...>::value, int>;

// ---------------------------------------------------------------------------
// Built-in hooks.  Each is a template in T so that only exact matches apply.

template <
    typename H, typename T,
    std::enable_if_t<
        std::is_integral<T>::value && !std::is_same<T, bool>::value && (sizeof(T) <= 8), int> = 0>
H ZelkHashValue(H state, T value) {
  return H::combine_raw(std::move(state),
                        static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value)));
}

template <typename H, typename B, std::enable_if_t<std::is_same<B, bool>::value, int> = 0>
H ZelkHashValue(H state, B value) {
  return H::combine_raw(std::move(state), value ? 1 : 0);
}

#if defined(ZELK_HAVE_INTRINSIC_INT128)
template <typename H, typename T,
          std::enable_if_t<
              std::is_same<T, __int128_t>::value || std::is_same<T, __uint128_t>::value, int> = 0>
H ZelkHashValue(H state, T value) {
  const auto u = static_cast<__uint128_t>(value);
  return H::combine_raw(H::combine_raw(std::move(state), static_cast<uint64_t>(u)),
                        static_cast<uint64_t>(u >> 64));
}
#endif

template <typename H, typename T, std::enable_if_t<std::is_same<T, uint128>::value, int> = 0>
H ZelkHashValue(H state, T value) {
  return H::combine_raw(H::combine_raw(std::move(state), Uint128Low64(value)),
                        Uint128High64(value));
}

template <typename H, typename T, std::enable_if_t<std::is_same<T, int128>::value, int> = 0>
H ZelkHashValue(H state, T value) {
  return H::combine_raw(H::combine_raw(std::move(state), Int128Low64(value)),
                        static_cast<uint64_t>(Int128High64(value)));
}

template <typename H, typename E, std::enable_if_t<std::is_enum<E>::value, int> = 0>
H ZelkHashValue(H state, E value) {
  return H::combine(std::move(state), static_cast<std::underlying_type_t<E>>(value));
}

// +0.0 and -0.0 compare equal, so both hash as zero.
template <
    typename H, typename F,
    std::enable_if_t<std::is_same<F, float>::value || std::is_same<F, double>::value, int> = 0>
H ZelkHashValue(H state, F value) {
  using Bits = std::conditional_t<sizeof(F) == 4, uint32_t, uint64_t>;
  Bits bits = 0;
  if (value != 0) std::memcpy(&bits, &value, sizeof bits);
  return H::combine_raw(std::move(state), static_cast<uint64_t>(bits));
}

// long double may carry padding bytes, so hash its parts instead.
template <typename H, typename F, std::enable_if_t<std::is_same<F, long double>::value, int> = 0>
H ZelkHashValue(H state, F value) {
  if (sizeof(long double) == sizeof(double)) {
    return H::combine(std::move(state), static_cast<double>(value));
  }
  if (value == 0) return H::combine_raw(std::move(state), 0);
  if (std::isnan(value)) return H::combine_raw(std::move(state), 0x7ff8);
  if (std::isinf(value)) return H::combine(std::move(state), 0x7ff0, std::signbit(value));
  int exponent = 0;
  const long double mantissa = std::frexp(std::fabs(value), &exponent);
  const auto digits = static_cast<uint64_t>(std::ldexp(mantissa, 64));
  return H::combine(std::move(state), std::signbit(value), digits, exponent);
}

template <typename H, typename T>
H ZelkHashValue(H state, T* pointer) {
  return H::combine_raw(std::move(state),
                        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
}

template <typename H, typename N, std::enable_if_t<std::is_same<N, std::nullptr_t>::value, int> = 0>
H ZelkHashValue(H state, N) {
  return H::combine(std::move(state), static_cast<const void*>(nullptr));
}

// Text: exactly one contiguous combine of the bytes; the length enters
// through the combine itself.
template <typename H, typename Char, typename Alloc>
H ZelkHashValue(H state, const std::basic_string<Char, std::char_traits<Char>, Alloc>& s) {
  return H::combine_contiguous(std::move(state), s.data(), s.size());
}

template <typename H, typename Char>
H ZelkHashValue(H state, std::basic_string_view<Char> s) {
  return H::combine_contiguous(std::move(state), s.data(), s.size());
}

template <typename H, typename A, typename B, EnableIfAllHashable<A, B> = 0>
H ZelkHashValue(H state, const std::pair<A, B>& p) {
  return H::combine(std::move(state), p.first, p.second);
}

template <typename H, typename... Ts, EnableIfAllHashable<Ts...> = 0>
H ZelkHashValue(H state, const std::tuple<Ts...>& t) {
  return std::apply(
      [&state](const Ts&... members) { return H::combine(std::move(state), members...); }, t);
}

template <typename H, typename Range>
H CombineEach(H state, const Range& range) {
  for (const auto& element : range) state = H::combine(std::move(state), element);
  return state;
}

template <typename H, typename T, size_t N, EnableIfAllHashable<T> = 0>
H ZelkHashValue(H state, const std::array<T, N>& a) {
  return H::combine_contiguous(std::move(state), a.data(), N);
}

// Sequences and ordered sets: the elements, then the size, so that
// {{1}, {}} and {{}, {1}} differ.
template <typename H, typename T, typename Alloc, EnableIfAllHashable<T> = 0>
H ZelkHashValue(H state, const std::vector<T, Alloc>& v) {
  if constexpr (std::is_same<T, bool>::value) {
    state = CombineEach(std::move(state), v);
  } else {
    state = H::combine_contiguous(std::move(state), v.data(), v.size());
  }
  return H::combine(std::move(state), v.size());
}

template <typename H, typename T, typename Alloc, EnableIfAllHashable<T> = 0>
H ZelkHashValue(H state, const std::deque<T, Alloc>& v) {
  return H::combine(CombineEach(std::move(state), v), v.size());
}

template <typename H, typename T, typename Alloc, EnableIfAllHashable<T> = 0>
H ZelkHashValue(H state, const std::list<T, Alloc>& v) {
  return H::combine(CombineEach(std::move(state), v), v.size());
}

template <typename H, typename T, typename Alloc, EnableIfAllHashable<T> = 0>
H ZelkHashValue(H state, const std::forward_list<T, Alloc>& v) {
  size_t size = 0;
  for (const auto& element : v) {
    state = H::combine(std::move(state), element);
    ++size;
  }
  return H::combine(std::move(state), size);
}

template <typename H, typename K, typename C, typename A, EnableIfAllHashable<K> = 0>
H ZelkHashValue(H state, const std::set<K, C, A>& v) {
  return H::combine(CombineEach(std::move(state), v), v.size());
}

template <typename H, typename K, typename C, typename A, EnableIfAllHashable<K> = 0>
H ZelkHashValue(H state, const std::multiset<K, C, A>& v) {
  return H::combine(CombineEach(std::move(state), v), v.size());
}

template <typename H, typename K, typename V, typename C, typename A, EnableIfAllHashable<K, V> = 0>
H ZelkHashValue(H state, const std::map<K, V, C, A>& v) {
  return H::combine(CombineEach(std::move(state), v), v.size());
}

template <typename H, typename K, typename V, typename C, typename A, EnableIfAllHashable<K, V> = 0>
H ZelkHashValue(H state, const std::multimap<K, V, C, A>& v) {
  return H::combine(CombineEach(std::move(state), v), v.size());
}

// An empty optional differs from one holding a value that hashes like
// `false`.
template <typename H, typename T, EnableIfAllHashable<T> = 0>
H ZelkHashValue(H state, const std::optional<T>& opt) {
  if (opt.has_value()) return H::combine(std::move(state), *opt, true);
  return H::combine(std::move(state), false);
}

template <typename H, typename T, std::enable_if_t<std::is_same<T, std::monostate>::value, int> = 0>
H ZelkHashValue(H state, T) {
  return H::combine_raw(std::move(state), 0);
}

template <typename H, typename... Ts, EnableIfAllHashable<Ts...> = 0>
H ZelkHashValue(H state, const std::variant<Ts...>& v) {
  if (v.valueless_by_exception()) return H::combine(std::move(state), v.index());
  return std::visit(
      [&](const auto& alternative) { return H::combine(std::move(state), alternative, v.index()); },
      v);
}

template <typename H, typename T, typename D>
H ZelkHashValue(H state, const std::unique_ptr<T, D>& p) {
  return H::combine(std::move(state), p.get());
}

template <typename H, typename T>
H ZelkHashValue(H state, const std::shared_ptr<T>& p) {
  return H::combine(std::move(state), p.get());
}

// ---------------------------------------------------------------------------
// Selecting how a type hashes: its own ZelkHashValue (found by ADL) or a
// built-in hook, else std::hash.

template <typename T, typename = void>
struct HasZelkHashValue : std::false_type {};
template <typename T>
struct HasZelkHashValue<T, std::void_t<decltype(ZelkHashValue(std::declval<MixingHashState>(),
                                                              std::declval<const T&>()))>>
    : std::true_type {};

template <typename T, typename = void>
struct HasStdHash : std::false_type {};
template <typename T>
struct HasStdHash<
    T, std::enable_if_t<
           std::is_default_constructible<std::hash<T>>::value &&
           std::is_convertible<std::invoke_result_t<const std::hash<T>&, const T&>, size_t>::value>>
    : std::true_type {};

template <typename T>
struct is_hashable
    : std::integral_constant<bool, HasZelkHashValue<T>::value || HasStdHash<T>::value> {};

template <typename H, typename T>
H HashSelect(H state, const T& value) {
  if constexpr (HasZelkHashValue<T>::value) {
    return ZelkHashValue(std::move(state), value);
  } else {
    static_assert(HasStdHash<T>::value, "this type is not hashable: define ZelkHashValue for it");
    return H::combine_raw(std::move(state), static_cast<uint64_t>(std::hash<T>{}(value)));
  }
}

// The interface shared by hash states.  `combine(state, values...)` folds in
// each value; `combine_contiguous(state, data, size)` folds in an array of
// `size` elements.
template <typename H>
class HashStateBase {
 public:
  template <typename T, typename... Ts>
  static H combine(H state, const T& value, const Ts&... values) {
    H next = HashSelect(std::move(state), value);
    if constexpr (sizeof...(Ts) == 0) {
      return next;
    } else {
      return H::combine(std::move(next), values...);
    }
  }
  static H combine(H state) { return state; }

  template <typename T>
  static H combine_contiguous(H state, const T* data, size_t size) {
    if constexpr (is_uniquely_represented<T>::value) {
      return H::combine_contiguous(std::move(state), reinterpret_cast<const unsigned char*>(data),
                                   size * sizeof(T));
    } else {
      for (size_t i = 0; i < size; ++i) state = H::combine(std::move(state), data[i]);
      return state;
    }
  }
};

// A 64-bit state; every combining step is one fold-multiply.
class MixingHashState : public HashStateBase<MixingHashState> {
 public:
  // Its value is its own address: the default starting state.
  static const void* const kSeed;

  // A state starting at `state` (a table seed, or a fixed value in tests).
  explicit MixingHashState(uint64_t state) : state_(state) {}
  MixingHashState(MixingHashState&&) = default;
  MixingHashState& operator=(MixingHashState&&) = default;

  uint64_t state() const { return state_; }

  static uint64_t DefaultSeed() {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&kSeed));
  }

  using HashStateBase::combine_contiguous;
  static MixingHashState combine_contiguous(MixingHashState h, const unsigned char* first,
                                            size_t size) {
    h.state_ =
        CombineContiguousImpl(h.state_, first, size, std::integral_constant<int, sizeof(size_t)>{});
    return h;
  }
  static MixingHashState combine_contiguous(MixingHashState h, const char* first, size_t size) {
    return combine_contiguous(std::move(h), reinterpret_cast<const unsigned char*>(first), size);
  }

  // One integral step; hooks reach it through H::combine_raw.
  static MixingHashState combine_raw(MixingHashState h, uint64_t value) {
    h.state_ = Mix(h.state_, value);
    return h;
  }

  template <typename T>
  static size_t hash_with_seed(const T& value, uint64_t seed) {
    return static_cast<size_t>(combine(MixingHashState(seed), value).state_);
  }
  template <typename T>
  static size_t hash(const T& value) {
    return hash_with_seed(value, DefaultSeed());
  }

 private:
  MixingHashState(const MixingHashState&) = default;
  uint64_t state_;
};

// Combines the members of a tuple in order, starting from the default seed.
template <typename... Ts>
size_t HashTuple(const Ts&... values) {
  return static_cast<size_t>(
      MixingHashState::combine(MixingHashState(MixingHashState::DefaultSeed()), values...).state());
}

// Unusable stand-in for Hash<T> of types that cannot be hashed, so that
// traits such as is_default_constructible report it.
struct PoisonedHash {
  PoisonedHash() = delete;
  PoisonedHash(const PoisonedHash&) = delete;
  PoisonedHash& operator=(const PoisonedHash&) = delete;
};

template <typename T>
struct HashImpl {
  // The values mix every input bit into every output bit, so tables use
  // them directly.
  using is_avalanching = std::true_type;
  size_t operator()(const T& value) const { return MixingHashState::hash(value); }
  // Hash starting from `seed` (a table's seed, sign-extended) instead of
  // the default seed.
  size_t hash_with_seed(const T& value, size_t seed) const {
    return MixingHashState::hash_with_seed(value, static_cast<uint64_t>(seed));
  }
};

template <typename T>
struct Hash : std::conditional_t<is_hashable<T>::value, HashImpl<T>, PoisonedHash> {};

// Transparent hashing and equality for text: std::string, std::string_view
// and const char* keys hash alike, so a table of std::string keys finds a
// std::string_view without building a string.
struct StringHash {
  using is_transparent = void;
  using is_avalanching = std::true_type;
  size_t operator()(std::string_view v) const { return MixingHashState::hash(v); }
  size_t hash_with_seed(std::string_view v, size_t seed) const {
    return MixingHashState::hash_with_seed(v, static_cast<uint64_t>(seed));
  }
};

struct StringEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

}  // namespace hash_internal
ZELK_NAMESPACE_END

#endif  // ZELK_HASH_INTERNAL_HASH_H_
