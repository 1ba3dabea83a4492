// Exponentially distributed gaps from a 48-bit linear congruential
// generator: q = the top 26 of the 48 bits plus one (1 ... 2^26) is uniform,
// so -ln(q / 2^26) * mean = (log2(q) - 26) * (-ln 2 * mean) is exponential
// with that mean.

#include "zelk/profiling/internal/exponential_biased.h"

#include <atomic>
#include <cmath>
#include <cstdint>

ZELK_NAMESPACE_BEGIN
namespace profiling_internal {

namespace {

// drand48's multiplier and increment, modulo 2^48.
constexpr uint64_t kMultiplier = 0x5DEECE66Dull;
constexpr uint64_t kIncrement = 0xB;
constexpr uint64_t kMask48 = (uint64_t{1} << 48) - 1;
constexpr int kPrngBits = 48;
constexpr int kQuantileBits = 26;
constexpr double kLn2 = 0.6931471805599453;

uint64_t NextRandom(uint64_t rnd) { return (rnd * kMultiplier + kIncrement) & kMask48; }

// Makes the seeds of generators at the same address (in successive threads)
// distinct.
std::atomic<uint32_t> global_seed_counter{0};

}  // namespace

void ExponentialBiased::Initialize() {
  const uint32_t counter = global_seed_counter.fetch_add(1, std::memory_order_relaxed);
  uint64_t r = reinterpret_cast<uintptr_t>(this) + uint64_t{counter};
  for (int i = 0; i < 20; ++i) r = NextRandom(r);
  rng_ = r;
  initialized_ = true;
}

int64_t ExponentialBiased::GetSkipCount(int64_t mean) {
  // A negative mean would give negative intervals, whose rounding to int64
  // is undefined past its range: there is nothing to skip.
  if (mean < 0) return 0;
  if (!initialized_) Initialize();
  rng_ = NextRandom(rng_);
  const uint64_t q = (rng_ >> (kPrngBits - kQuantileBits)) + 1;
  const double interval = bias_ + (std::log2(static_cast<double>(q)) - kQuantileBits) *
                                      (-kLn2 * static_cast<double>(mean));
  if (interval > std::ldexp(1.0, 62)) return kMaxSkipCount;
  const double value = std::nearbyint(interval);
  bias_ = interval - value;
  return static_cast<int64_t>(value);
}

int64_t ExponentialBiased::GetStride(int64_t mean) {
  return GetSkipCount(mean > 0 ? mean - 1 : -1) + 1;  // no overflow at INT64_MIN
}

}  // namespace profiling_internal
ZELK_NAMESPACE_END
