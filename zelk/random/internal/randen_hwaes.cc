// Stubs of the accelerated Randen implementation, which this build does not
// compile.  Reaching one means the implementation choice is broken, so each
// says so and ends the process.

#include "zelk/random/internal/randen_hwaes.h"

#include <cstdio>
#include <cstdlib>

ZELK_NAMESPACE_BEGIN
namespace random_internal {
namespace {

[[noreturn]] void HwAesMissing() {
  std::fprintf(stderr, "AES Hardware detection failed (%d).\n", 0);
  std::exit(1);
}

}  // namespace

bool HasRandenHwAesImplementation() { return false; }

const void* RandenHwAes::GetKeys() { HwAesMissing(); }
void RandenHwAes::Absorb(const void*, void*) { HwAesMissing(); }
void RandenHwAes::Generate(const void*, void*) { HwAesMissing(); }

}  // namespace random_internal
ZELK_NAMESPACE_END
