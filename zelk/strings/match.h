// Prefix, suffix and substring tests, with case-insensitive forms (ASCII
// case only), and the longest common prefix or suffix of two texts.
//
//   if (zelk::StartsWith(path, "/tmp/")) ...
//   if (zelk::EqualsIgnoreCase(header, "Content-Length")) ...
//   zelk::FindLongestCommonPrefix("interview", "internet");   // "inter"

#ifndef ZELK_STRINGS_MATCH_H_
#define ZELK_STRINGS_MATCH_H_

#include <cstring>
#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

inline bool StrContains(std::string_view haystack, std::string_view needle) noexcept {
  return haystack.find(needle) != std::string_view::npos;
}
inline bool StrContains(std::string_view haystack, char needle) noexcept {
  return haystack.find(needle) != std::string_view::npos;
}

inline bool StartsWith(std::string_view text, std::string_view prefix) noexcept {
  return prefix.empty() || (text.size() >= prefix.size() &&
                            std::memcmp(text.data(), prefix.data(), prefix.size()) == 0);
}
inline bool EndsWith(std::string_view text, std::string_view suffix) noexcept {
  return suffix.empty() ||
         (text.size() >= suffix.size() && std::memcmp(text.data() + (text.size() - suffix.size()),
                                                      suffix.data(), suffix.size()) == 0);
}

bool EqualsIgnoreCase(std::string_view piece1, std::string_view piece2) noexcept;
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept;
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) noexcept;
bool StrContainsIgnoreCase(std::string_view haystack, std::string_view needle) noexcept;
bool StrContainsIgnoreCase(std::string_view haystack, char needle) noexcept;

// A view into a of the longest prefix a shares with b (empty, at a's start,
// when there is none).
std::string_view FindLongestCommonPrefix(std::string_view a, std::string_view b);
// A view into a of the longest suffix a shares with b; a null view when either
// is empty.
std::string_view FindLongestCommonSuffix(std::string_view a, std::string_view b);

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_MATCH_H_
