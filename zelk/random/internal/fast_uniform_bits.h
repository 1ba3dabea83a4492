// FastUniformBits<U>: uniformly distributed values of every U (an unsigned
// integer type) from any uniform random bit generator, whatever its range.
// A generator whose range is 2^k values gives k bits per call; any other
// range is cut down, by rejection, to its largest power of two.  Calls are
// combined until U is full.
//
//   FastUniformBits<uint64_t> bits;
//   std::minstd_rand g;           // range 1 .. 2^31 - 2
//   uint64_t x = bits(g);         // 64 uniform bits

#ifndef ZELK_RANDOM_INTERNAL_FAST_UNIFORM_BITS_H_
#define ZELK_RANDOM_INTERNAL_FAST_UNIFORM_BITS_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

// The number of whole bits in [0, range]: floor(log2(range + 1)).
constexpr int UniformBitsOfRange(uint64_t range) {
  if (range == ~uint64_t{0}) return 64;
  int bits = 0;
  while (bits < 63 && (uint64_t{1} << (bits + 1)) <= range + 1) ++bits;
  return bits;
}

template <typename UIntType = uint64_t>
class FastUniformBits {
  static_assert(std::is_unsigned<UIntType>::value && std::numeric_limits<UIntType>::digits <= 64,
                "FastUniformBits makes unsigned integers of up to 64 bits");

 public:
  using result_type = UIntType;

  static constexpr result_type(min)() { return 0; }
  static constexpr result_type(max)() { return (std::numeric_limits<result_type>::max)(); }

  template <typename URBG>
  result_type operator()(URBG& g) {
    using G = typename std::decay_t<URBG>::result_type;
    constexpr uint64_t kRange =
        static_cast<uint64_t>(static_cast<G>((URBG::max)() - (URBG::min)()));
    constexpr int kBits = UniformBitsOfRange(kRange);
    static_assert(kBits > 0, "the generator gives no whole bit");
    constexpr bool kExact = kBits == 64 || kRange + 1 == (uint64_t{1} << (kBits % 64));
    constexpr int kWant = std::numeric_limits<result_type>::digits;

    if constexpr (kExact && kBits >= kWant) {
      return static_cast<result_type>(static_cast<uint64_t>(g() - (URBG::min)()));
    } else {
      uint64_t result = 0;
      for (int have = 0; have < kWant; have += kBits) {
        uint64_t v;
        do {
          v = static_cast<uint64_t>(static_cast<G>(g() - (URBG::min)()));
        } while (!kExact && (v >> (kBits % 64)) != 0);
        result |= v << have;  // bits past kWant fall off when narrowed
      }
      return static_cast<result_type>(result);
    }
  }
};

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_FAST_UNIFORM_BITS_H_
