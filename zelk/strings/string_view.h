// Small helpers around std::string_view, the text type of every zelk
// function.
//
//   std::string_view v = zelk::NullSafeStringView(getenv("HOME"));  // "" if unset
//   std::string_view tail = zelk::ClippedSubstr(v, 100);            // never throws

#ifndef ZELK_STRINGS_STRING_VIEW_H_
#define ZELK_STRINGS_STRING_VIEW_H_

#include <cstddef>
#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

// A view of the C string p, or an empty view when p is null.
constexpr std::string_view NullSafeStringView(const char* p) {
  return p == nullptr ? std::string_view() : std::string_view(p);
}

// s.substr(pos, n) with pos clipped to s.size() instead of throwing.
constexpr std::string_view ClippedSubstr(std::string_view s, size_t pos,
                                         size_t n = std::string_view::npos) {
  pos = pos < s.size() ? pos : s.size();
  return s.substr(pos, n);
}

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_STRING_VIEW_H_
