// Header-level access to the entropy pool: RandenPool<T>, a random bit
// generator whose every output comes from the pool, and RandenPoolSeedSeq,
// a seed sequence that fills from the pool (so a generator seeded with it
// starts from fresh OS-derived entropy).
//
//   random_internal::RandenPool<uint64_t> pool;
//   uint64_t bits = pool();
//   random_internal::RandenPoolSeedSeq seq;
//   random_internal::randen_engine<uint64_t> engine(seq);

#ifndef ZELK_RANDOM_INTERNAL_POOL_URBG_H_
#define ZELK_RANDOM_INTERNAL_POOL_URBG_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/random/internal/entropy_pool.h"
#include "zelk/random/internal/span.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

template <typename T>
class RandenPool {
  static_assert(std::is_unsigned<T>::value, "RandenPool yields unsigned bits");

 public:
  using result_type = T;

  static constexpr result_type(min)() { return (std::numeric_limits<result_type>::min)(); }
  static constexpr result_type(max)() { return (std::numeric_limits<result_type>::max)(); }

  result_type operator()() {
    result_type value;
    GetEntropyFromRandenPool(&value, sizeof(value));
    return value;
  }

  static void Fill(Span<result_type> values) {
    GetEntropyFromRandenPool(values.data(), values.size() * sizeof(T));
  }
};

// Satisfies the seed-sequence interface that engines use (generate); each
// call draws fresh words, so it is not a reproducible sequence.
class RandenPoolSeedSeq {
 public:
  using result_type = uint32_t;

  size_t size() const { return 0; }
  template <typename OutIterator>
  void param(OutIterator) const {}

  template <typename RandomAccessIterator>
  void generate(RandomAccessIterator begin, RandomAccessIterator end) {
    using Value = typename std::iterator_traits<RandomAccessIterator>::value_type;
    if (begin == end) return;
    if constexpr (std::is_pointer<RandomAccessIterator>::value &&
                  std::is_same<Value, uint32_t>::value) {
      GetEntropyFromRandenPool(begin, sizeof(uint32_t) * (end - begin));
    } else {
      std::vector<uint32_t> words(static_cast<size_t>(end - begin));
      GetEntropyFromRandenPool(words.data(), sizeof(uint32_t) * words.size());
      for (uint32_t w : words) *begin++ = static_cast<Value>(w);
    }
  }
};

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_POOL_URBG_H_
