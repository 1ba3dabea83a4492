// SeedGenException: thrown when a generator cannot be seeded because the
// operating system's entropy source failed.
//
//   try {
//     zelk::BitGen gen;
//   } catch (const zelk::SeedGenException& e) {
//     // e.what() is "Failed generating seed-material for URBG."
//   }

#ifndef ZELK_RANDOM_SEED_GEN_EXCEPTION_H_
#define ZELK_RANDOM_SEED_GEN_EXCEPTION_H_

#include <exception>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

class SeedGenException : public std::exception {
 public:
  SeedGenException() = default;
  ~SeedGenException() override;
  const char* what() const noexcept override;
};

namespace random_internal {

// Throws a SeedGenException (from out-of-line code, so callers stay small).
[[noreturn]] void ThrowSeedGenException();

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_SEED_GEN_EXCEPTION_H_
