// The process-wide choice of Randen's implementation.  It is made once and
// read by every Randen: this build carries no hardware AES path, so the
// choice is always the portable implementation's key table.

#include "zelk/random/internal/randen.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {
namespace {

const void* ChosenKeys() {
  static const void* const keys = RandenSlow::GetKeys();
  return keys;
}

}  // namespace

Randen::Randen() : keys_(ChosenKeys()) {}

}  // namespace random_internal
ZELK_NAMESPACE_END
