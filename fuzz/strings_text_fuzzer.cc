// Splitting, joining, substitution, replacement, whitespace handling and the
// edit distance on arbitrary input.  The first bytes choose the delimiters
// and patterns; the rest is the text.  Checks the invariants that hold for
// every input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/strings/ascii.h"
#include "zelk/strings/internal/damerau_levenshtein_distance.h"
#include "zelk/strings/match.h"
#include "zelk/strings/str_join.h"
#include "zelk/strings/str_replace.h"
#include "zelk/strings/str_split.h"
#include "zelk/strings/substitute.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t cut = 1 + data[0] % 4;
  const std::string_view delimiter = all.substr(1, cut - 1);
  const std::string_view text = all.substr(cut);

  // Joining the pieces with the delimiter gives the text back.
  std::vector<std::string_view> pieces = zelk::StrSplit(text, zelk::ByString(delimiter));
  if (!delimiter.empty() && zelk::StrJoin(pieces, delimiter) != text) std::abort();
  if (delimiter.empty() && zelk::StrJoin(pieces, "") != text) std::abort();
  std::vector<std::string> any =
      zelk::StrSplit(text, zelk::ByAnyChar(delimiter), zelk::SkipEmpty());
  for (const auto& p : any) {
    if (p.empty() || p.find_first_of(delimiter) != std::string::npos) std::abort();
  }
  const size_t length = 1 + data[1] % 7;
  std::vector<std::string_view> chunks =
      zelk::StrSplit(text, zelk::ByLength(static_cast<ptrdiff_t>(length)));
  if (zelk::StrJoin(chunks, "") != text) std::abort();
  std::vector<std::string_view> limited =
      zelk::StrSplit(text, zelk::MaxSplits(zelk::ByAsciiWhitespace(), data[2] % 4));
  if (limited.size() > 1u + data[2] % 4) std::abort();

  // Substitution never reads past its arguments, whatever the template.
  std::string out = zelk::Substitute(text, "a", 1, -2.5, delimiter, 'c', true, zelk::Hex(size),
                                     zelk::Dec(-7), nullptr, text);
  (void)out;

  // Replacing a pattern by itself changes nothing.
  if (zelk::StrReplaceAll(text, {{delimiter, delimiter}}) != text) std::abort();
  std::string replaced(text);
  zelk::StrReplaceAll({{delimiter, "#"}, {text.substr(0, 2), ""}}, &replaced);

  std::string spaces(text);
  zelk::RemoveExtraAsciiWhitespace(&spaces);
  if (spaces.size() > text.size()) std::abort();
  if (!spaces.empty() && (zelk::ascii_isspace(static_cast<unsigned char>(spaces.front())) ||
                          zelk::ascii_isspace(static_cast<unsigned char>(spaces.back())))) {
    std::abort();
  }

  const uint8_t cutoff = data[3];
  const uint8_t d =
      zelk::strings_internal::CappedDamerauLevenshteinDistance(delimiter, text, cutoff);
  const uint8_t back =
      zelk::strings_internal::CappedDamerauLevenshteinDistance(text, delimiter, cutoff);
  if (d != back || d > (cutoff < 100 ? cutoff : 100) + 1) std::abort();

  if (!zelk::StrContainsIgnoreCase(text, zelk::AsciiStrToUpper(delimiter)) &&
      zelk::StrContains(text, delimiter)) {
    std::abort();
  }
  const std::string_view prefix = zelk::FindLongestCommonPrefix(text, delimiter);
  if (!zelk::StartsWith(delimiter, prefix)) std::abort();
  return 0;
}
