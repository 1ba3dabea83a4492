// AddressIsReadable: whether an address may be read.

#include "zelk/debugging/internal/address_is_readable.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

bool AddressIsReadable(const void* /*addr*/) { return true; }

}  // namespace debugging_internal
ZELK_NAMESPACE_END
