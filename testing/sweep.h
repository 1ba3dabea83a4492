// Sizes of randomized and exhaustive test sweeps.
//
//   for (int i = 0; i < zelk_testing::SweepCount(100000, 10000000); ++i) ...
//
// The default run uses the first count; ZELK_LONG_TESTS=1 in the environment
// selects the second.  Seeds are fixed unless ZELK_TEST_SEED is set, so a
// failure can be replayed.

#ifndef ZELK_TESTING_SWEEP_H_
#define ZELK_TESTING_SWEEP_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zelk_testing {

inline bool LongTests() {
  const char* v = std::getenv("ZELK_LONG_TESTS");
  return v != nullptr && std::strcmp(v, "") != 0 && std::strcmp(v, "0") != 0;
}

inline long long SweepCount(long long default_count, long long long_count) {
  return LongTests() ? long_count : default_count;
}

inline uint64_t TestSeed(uint64_t fallback = 0x5eed2025u) {
  const char* v = std::getenv("ZELK_TEST_SEED");
  return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 0) : fallback;
}

}  // namespace zelk_testing

#endif  // ZELK_TESTING_SWEEP_H_
