// The bounded optimal-string-alignment distance, row by row.

#include "zelk/strings/internal/damerau_levenshtein_distance.h"

#include <algorithm>
#include <cstddef>

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

uint8_t CappedDamerauLevenshteinDistance(std::string_view s1, std::string_view s2, uint8_t cutoff) {
  constexpr uint8_t kMaxSize = 100;
  const uint8_t c = std::min(cutoff, kMaxSize);
  const uint8_t cap = static_cast<uint8_t>(c + 1);

  if (s1.size() > s2.size()) std::swap(s1, s2);
  if (s2.size() > kMaxSize || s2.size() - s1.size() > c) return cap;
  if (s1.empty()) return static_cast<uint8_t>(s2.size());

  const size_t len1 = s1.size();
  const size_t len2 = s2.size();
  // Only the band of cells with -(c - (len2 - len1)) <= j - i <= c can hold
  // a distance of at most c; cells just outside it are set to cap.
  const size_t lower = c - (len2 - len1);
  uint8_t d[kMaxSize + 2][kMaxSize + 2];
  const size_t row0_end = std::min<size_t>(c, len2);
  for (size_t j = 0; j <= row0_end; ++j) d[0][j] = static_cast<uint8_t>(j);
  if (row0_end + 1 <= kMaxSize + 1) d[0][row0_end + 1] = cap;

  for (size_t i = 1; i <= len1; ++i) {
    size_t j_begin = 1;
    if (i > lower) {
      j_begin = i - lower;
      d[i][j_begin - 1] = cap;
    } else {
      d[i][0] = static_cast<uint8_t>(i);
    }
    const size_t j_end = std::min(i + c, len2);
    for (size_t j = j_begin; j <= j_end; ++j) {
      int best = cap;
      best = std::min<int>(best, d[i - 1][j] + 1);  // deletion
      best = std::min<int>(best, d[i][j - 1] + 1);  // insertion
      best = std::min<int>(best, d[i - 1][j - 1] + (s1[i - 1] == s2[j - 1] ? 0 : 1));
      if (i > 1 && j > 1 && s1[i - 1] == s2[j - 2] && s1[i - 2] == s2[j - 1]) {
        best = std::min<int>(best, d[i - 2][j - 2] + 1);  // transposition
      }
      d[i][j] = static_cast<uint8_t>(best);
    }
    if (j_end < len2) d[i][j_end + 1] = cap;
  }
  return d[len1][len2];
}

}  // namespace strings_internal
ZELK_NAMESPACE_END
