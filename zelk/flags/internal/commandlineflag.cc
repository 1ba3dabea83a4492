// The internal flag interface shared by the registry and the parser.

#include "zelk/flags/internal/commandlineflag.h"

ZELK_NAMESPACE_BEGIN
namespace flags_internal {

FlagStateInterface::~FlagStateInterface() = default;

}  // namespace flags_internal
ZELK_NAMESPACE_END
