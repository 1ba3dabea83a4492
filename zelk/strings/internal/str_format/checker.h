// The compile-time check of a format string against its argument types: the
// same parser and the same argument rules as the run-time engine, evaluated
// as a constant expression.
//
//   static_assert(ValidFormatImpl<ArgumentToConv<int>()>("%5d"));

#ifndef ZELK_STRINGS_INTERNAL_STR_FORMAT_CHECKER_H_
#define ZELK_STRINGS_INTERNAL_STR_FORMAT_CHECKER_H_

#include <cstddef>
#include <string_view>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/strings/internal/str_format/extension.h"
#include "zelk/strings/internal/str_format/parser.h"

// clang's enable_if attribute lets a constructor see its argument's value
// when that is a constant, which is how format strings are checked while
// compiling.
#if defined(__clang__) && ZELK_HAVE_ATTRIBUTE(enable_if)
#define ZELK_INTERNAL_ENABLE_FORMAT_CHECKER 1
#endif

ZELK_NAMESPACE_BEGIN
namespace str_format_internal {

constexpr size_t ConstexprStrLen(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// Whether format is well formed and fits arguments with the sets C...;
// with require_all_used, also whether it uses every argument.
template <FormatConversionCharSet... C>
constexpr bool ValidFormatImpl(std::string_view format, bool require_all_used = false) {
  constexpr FormatConversionCharSet kSets[sizeof...(C) + 1] = {C..., FormatConversionCharSet{}};
  bool used[sizeof...(C) + 1] = {};
  ArgCheckConsumer checker(kSets, sizeof...(C), used);
  if (!ParseFormatString(format, checker)) return false;
  return !require_all_used || checker.AllUsed();
}

template <FormatConversionCharSet... C>
constexpr bool ValidFormatImpl(const char* format, bool require_all_used = false) {
  return ValidFormatImpl<C...>(std::string_view(format, ConstexprStrLen(format)), require_all_used);
}

}  // namespace str_format_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_STR_FORMAT_CHECKER_H_
