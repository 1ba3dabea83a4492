// Accelerated CRC32C engines.  None exists for this processor yet.

#include <memory>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/crc/internal/crc_internal.h"

ZELK_NAMESPACE_BEGIN
namespace crc_internal {

CRCImpl* TryNewCRC32AcceleratedX86ARMCombined() { return nullptr; }

std::vector<std::unique_ptr<CRCImpl>> NewCRC32AcceleratedX86ARMCombinedAll() {
  return {};
}

}  // namespace crc_internal
ZELK_NAMESPACE_END
