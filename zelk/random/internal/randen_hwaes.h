// The hardware-AES side of Randen: a probe of the processor, and the
// interface of an accelerated implementation.  This build compiles no
// accelerated implementation: HasRandenHwAesImplementation() is false and
// RandenHwAes's functions end the process if anything calls them.
//
//   if (HasRandenHwAesImplementation() && CPUSupportsRandenHwAes()) ...

#ifndef ZELK_RANDOM_INTERNAL_RANDEN_HWAES_H_
#define ZELK_RANDOM_INTERNAL_RANDEN_HWAES_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

// True if the processor reports NEON and AES instructions through the C
// library's getauxval (found with dlopen/dlsym, so a C library without it
// simply gives false).
bool CPUSupportsRandenHwAes();

// True if the accelerated implementation was compiled in.
bool HasRandenHwAesImplementation();

struct RandenHwAes {
  static const void* GetKeys();
  static void Absorb(const void* seed, void* state);
  static void Generate(const void* keys, void* state);
};

}  // namespace random_internal
ZELK_NAMESPACE_END

#endif  // ZELK_RANDOM_INTERNAL_RANDEN_HWAES_H_
