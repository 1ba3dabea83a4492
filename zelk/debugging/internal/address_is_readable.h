// AddressIsReadable: whether reading a byte at an address would not fault.
// This build does not probe: every address counts as readable.

#ifndef ZELK_DEBUGGING_INTERNAL_ADDRESS_IS_READABLE_H_
#define ZELK_DEBUGGING_INTERNAL_ADDRESS_IS_READABLE_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

bool AddressIsReadable(const void* addr);

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_INTERNAL_ADDRESS_IS_READABLE_H_
