// SaltedSeedSeq: a seed sequence that mixes the process's salt into what
// the sequence it wraps generates, so that the same seed words give
// different streams in different processes unless the salt is unavailable.
// It is move-only, as std::seed_seq is uncopyable, and holds the wrapped
// sequence through an owning pointer so that moving it is cheap.
//
//   SaltedSeedSeq<std::seed_seq> seq({1, 2, 3});
//   uint32_t words[4];
//   seq.generate(words, words + 4);

#ifndef ZELK_RANDOM_INTERNAL_SALTED_SEED_SEQ_H_
#define ZELK_RANDOM_INTERNAL_SALTED_SEED_SEQ_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/random/internal/seed_material.h"
#include "zelk/random/internal/span.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

template <typename SSeq>
class SaltedSeedSeq {
 public:
  using inner_sequence_type = SSeq;
  using result_type = typename SSeq::result_type;

  SaltedSeedSeq() : seq_(new SSeq()) {}

  template <typename Iterator>
  SaltedSeedSeq(Iterator begin, Iterator end) : seq_(new SSeq(begin, end)) {}

  template <typename T>
  SaltedSeedSeq(std::initializer_list<T> values) : SaltedSeedSeq(values.begin(), values.end()) {}

  SaltedSeedSeq(SaltedSeedSeq&&) = default;
  SaltedSeedSeq& operator=(SaltedSeedSeq&&) = default;
  SaltedSeedSeq(const SaltedSeedSeq&) = delete;
  SaltedSeedSeq& operator=(const SaltedSeedSeq&) = delete;

  template <typename RandomAccessIterator>
  void generate(RandomAccessIterator begin, RandomAccessIterator end) {
    using Value = typename std::iterator_traits<RandomAccessIterator>::value_type;
    if (begin == end) return;
    std::vector<uint32_t> words(static_cast<size_t>(end - begin));
    seq_->generate(words.begin(), words.end());
    if (const std::optional<uint32_t> salt = GetSaltMaterial()) {
      const uint32_t salt_word = *salt;
      MixIntoSeedMaterial(Span<const uint32_t>(&salt_word, 1), Span<uint32_t>(words));
    }
    for (uint32_t w : words) *begin++ = static_cast<Value>(w);
  }

  size_t size() const { return seq_->size(); }

  template <typename OutIterator>
  void param(OutIterator out) const {
    seq_->param(out);
  }

 private:
  std::unique_ptr<SSeq> seq_;
};

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_SALTED_SEED_SEQ_H_
