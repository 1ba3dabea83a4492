// Removing a known prefix or suffix.
//
//   std::string_view rest = zelk::StripPrefix(flag, "--");   // "--v" -> "v"
//   if (zelk::ConsumePrefix(&text, "0x")) ...               // text advanced
//
// For whitespace, see StripAsciiWhitespace in zelk/strings/ascii.h.

#ifndef ZELK_STRINGS_STRIP_H_
#define ZELK_STRINGS_STRIP_H_

#include <string_view>

#include "zelk/base/config.h"
#include "zelk/strings/match.h"

ZELK_NAMESPACE_BEGIN

// Removes expected from the front (back) of *str if it is there; returns
// whether it was.
inline constexpr bool ConsumePrefix(std::string_view* str, std::string_view expected) {
  if (str->substr(0, expected.size()) != expected) return false;
  str->remove_prefix(expected.size());
  return true;
}
inline constexpr bool ConsumeSuffix(std::string_view* str, std::string_view expected) {
  if (str->size() < expected.size() || str->substr(str->size() - expected.size()) != expected) {
    return false;
  }
  str->remove_suffix(expected.size());
  return true;
}

// str without prefix (suffix) if it has it, else str unchanged.
[[nodiscard]] inline constexpr std::string_view StripPrefix(std::string_view str,
                                                            std::string_view prefix) {
  ConsumePrefix(&str, prefix);
  return str;
}
[[nodiscard]] inline constexpr std::string_view StripSuffix(std::string_view str,
                                                            std::string_view suffix) {
  ConsumeSuffix(&str, suffix);
  return str;
}

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_STRIP_H_
