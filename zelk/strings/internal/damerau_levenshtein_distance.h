// The restricted Damerau-Levenshtein (optimal string alignment) distance of
// two short texts, capped to keep it cheap: used to suggest near matches,
// such as a flag name for a misspelt one.
//
//   strings_internal::CappedDamerauLevenshteinDistance("ab", "ba", 5);   // 1
//
// Insertions, deletions, substitutions and swaps of adjacent bytes each cost
// one.  A result above cutoff means "more than cutoff" (it is at most
// min(cutoff, 100) + 1); texts longer than 100 bytes are always beyond it.

#ifndef ZELK_STRINGS_INTERNAL_DAMERAU_LEVENSHTEIN_DISTANCE_H_
#define ZELK_STRINGS_INTERNAL_DAMERAU_LEVENSHTEIN_DISTANCE_H_

#include <cstdint>
#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

uint8_t CappedDamerauLevenshteinDistance(std::string_view s1, std::string_view s2, uint8_t cutoff);

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_DAMERAU_LEVENSHTEIN_DISTANCE_H_
