// The registry's internal interface: visiting all flags and freezing the
// registry into its sorted form (the command-line parser does that first).
//
//   flags_internal::ForEachFlag([](CommandLineFlag& flag) { ... });

#ifndef ZELK_FLAGS_INTERNAL_REGISTRY_H_
#define ZELK_FLAGS_INTERNAL_REGISTRY_H_

#include <functional>

#include "zelk/base/config.h"
#include "zelk/flags/commandlineflag.h"

ZELK_NAMESPACE_BEGIN
namespace flags_internal {

// Visits every registered flag: in name order once the registry is
// finalised (then flags registered later).  The visitor must not register
// flags.
void ForEachFlag(std::function<void(CommandLineFlag&)> visitor);

// Sorts the registered flags into the list that lookups search without a
// lock; later calls do nothing.
void FinalizeRegistry();

// Registers a flag; a second definition of its name stops the program.
bool RegisterCommandLineFlag(CommandLineFlag& flag, const char* filename);

}  // namespace flags_internal
ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_INTERNAL_REGISTRY_H_
