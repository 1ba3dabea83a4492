// randen_engine: a standard random-number engine over Randen.  Each sponge
// step yields the 240 outer bytes of the state as 240 / sizeof(T) outputs;
// the capacity block is never output.
//
//   zelk::random_internal::randen_engine<uint64_t> engine(42);
//   uint64_t bits = engine();
//   std::seed_seq seq{1, 2, 3};
//   engine.seed(seq);            // the same as randen_engine<uint64_t>(seq)
//
// Seeding replaces the whole state: an engine seeded with a value or a seed
// sequence equals a new engine constructed from it.  The output is the same
// on every host (the state is read as little-endian words).

#ifndef ZELK_RANDOM_INTERNAL_RANDEN_ENGINE_H_
#define ZELK_RANDOM_INTERNAL_RANDEN_ENGINE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <type_traits>

#include "zelk/base/config.h"
#include "zelk/base/internal/endian.h"
#include "zelk/random/internal/randen.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

template <typename T>
class alignas(16) randen_engine {
  static_assert(std::is_unsigned<T>::value && sizeof(T) <= 8,
                "randen_engine yields unsigned integers of up to 64 bits");

 public:
  using result_type = T;

  static constexpr size_t kStateSizeT = Randen::kStateBytes / sizeof(T);
  static constexpr size_t kCapacityT = Randen::kCapacityBytes / sizeof(T);
  // Seed words of 32 bits absorbed on seeding.
  static constexpr size_t kSeedWords = Randen::kSeedBytes / 4;

  static constexpr result_type(min)() { return (std::numeric_limits<result_type>::min)(); }
  static constexpr result_type(max)() { return (std::numeric_limits<result_type>::max)(); }

  randen_engine() : randen_engine(0) {}
  explicit randen_engine(result_type seed_value) { seed(seed_value); }

  template <
      class SeedSequence,
      typename = std::enable_if_t<!std::is_convertible<SeedSequence, result_type>::value &&
                                  !std::is_same<std::decay_t<SeedSequence>, randen_engine>::value>>
  explicit randen_engine(SeedSequence&& seq) {
    seed(seq);
  }

  randen_engine(const randen_engine&) = default;
  randen_engine& operator=(const randen_engine&) = default;

  // Seeds from 60 words of a seed sequence (anything with
  // generate(begin, end) over 32-bit values).
  template <class SeedSequence>
  std::enable_if_t<!std::is_convertible<SeedSequence, result_type>::value> seed(SeedSequence& seq) {
    uint32_t words[kSeedWords];
    seq.generate(words, words + kSeedWords);
    SeedFromWords(words);
  }

  // Seeds from one value: the value's 64 bits become the first two seed
  // words, the rest are zero.
  void seed(result_type seed_value = 0) {
    uint32_t words[kSeedWords] = {};
    const uint64_t v = seed_value;
    words[0] = static_cast<uint32_t>(v);
    words[1] = static_cast<uint32_t>(v >> 32);
    SeedFromWords(words);
  }

  result_type operator()() {
    if (next_ >= kStateSizeT) Refill();
    return Load(next_++);
  }

  void discard(unsigned long long count) {
    while (count > 0) {
      if (next_ >= kStateSizeT) Refill();
      const size_t available = kStateSizeT - next_;
      const size_t step = count < available ? static_cast<size_t>(count) : available;
      next_ += step;
      count -= step;
    }
  }

  bool operator==(const randen_engine& other) const {
    return next_ == other.next_ && std::memcmp(state_, other.state_, sizeof(state_)) == 0;
  }
  bool operator!=(const randen_engine& other) const { return !(*this == other); }

  // The text form: the 256 state bytes as kStateSizeT decimal words of the
  // host-independent (little-endian) form, then the position.
  template <class CharT, class Traits>
  friend std::basic_ostream<CharT, Traits>& operator<<(std::basic_ostream<CharT, Traits>& os,
                                                       const randen_engine& engine) {
    const auto flags = os.flags(std::ios_base::dec | std::ios_base::left);
    const auto fill = os.fill(os.widen(' '));
    for (size_t i = 0; i < kStateSizeT; ++i) {
      os << static_cast<uint64_t>(engine.Load(i)) << os.widen(' ');
    }
    os << engine.next_;
    os.flags(flags);
    os.fill(fill);
    return os;
  }

  template <class CharT, class Traits>
  friend std::basic_istream<CharT, Traits>& operator>>(std::basic_istream<CharT, Traits>& is,
                                                       randen_engine& engine) {
    const auto flags = is.flags(std::ios_base::dec | std::ios_base::skipws);
    randen_engine parsed;
    for (size_t i = 0; i < kStateSizeT; ++i) {
      uint64_t v = 0;
      is >> v;
      if (v > (max)()) is.setstate(std::ios_base::failbit);
      parsed.Store(i, static_cast<result_type>(v));
    }
    size_t next = 0;
    is >> next;
    if (next < kCapacityT || next > kStateSizeT) {
      is.setstate(std::ios_base::failbit);
    }
    is.flags(flags);
    if (!is.fail()) {
      parsed.next_ = next;
      engine = parsed;
    }
    return is;
  }

 private:
  void SeedFromWords(const uint32_t* words) {
    unsigned char seed_bytes[Randen::kSeedBytes];
    for (size_t i = 0; i < kSeedWords; ++i) {
      for (int b = 0; b < 4; ++b) {
        seed_bytes[4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
      }
    }
    std::memset(state_, 0, sizeof(state_));
    impl_.Absorb(seed_bytes, state_);
    next_ = kStateSizeT;  // the first output runs a sponge step
  }

  void Refill() {
    impl_.Generate(state_);
    next_ = kCapacityT;
  }

  result_type Load(size_t i) const {
    const unsigned char* p = state_ + i * sizeof(T);
    if constexpr (base_internal::kIsLittleEndian) {
      result_type v;
      std::memcpy(&v, p, sizeof(v));
      return v;
    } else {
      uint64_t v = 0;
      for (size_t b = 0; b < sizeof(T); ++b) v |= uint64_t{p[b]} << (8 * b);
      return static_cast<result_type>(v);
    }
  }

  void Store(size_t i, result_type value) {
    unsigned char* p = state_ + i * sizeof(T);
    for (size_t b = 0; b < sizeof(T); ++b) {
      p[b] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * b));
    }
  }

  alignas(16) unsigned char state_[Randen::kStateBytes];
  size_t next_;
  Randen impl_;
};

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_RANDEN_ENGINE_H_
