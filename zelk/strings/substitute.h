// Positional substitution into a template.
//
//   std::string s = zelk::Substitute("$0 has $1 items ($2%)", "cart", 3, 12.5);
//                                    // "cart has 3 items (12.5%)"
//   zelk::SubstituteAndAppend(&s, " $$$0", 10);   // appends " $10"
//
// "$0" to "$9" stand for the arguments and "$$" for one dollar sign.  The
// arguments are formatted as StrCat formats them; bool is "true" or "false",
// and a pointer is its address in hexadecimal ("0x1a", or "NULL").  A template
// with any other use of '$', or that names a missing argument, produces
// nothing at all.

#ifndef ZELK_STRINGS_SUBSTITUTE_H_
#define ZELK_STRINGS_SUBSTITUTE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "zelk/base/config.h"
#include "zelk/numeric/int128.h"
#include "zelk/strings/internal/stringify_sink.h"
#include "zelk/strings/numbers.h"
#include "zelk/strings/str_cat.h"

ZELK_NAMESPACE_BEGIN
namespace substitute_internal {

// One argument: formatted as StrCat formats it, except that bool is "true"
// or "false" and a pointer is its address in hexadecimal, or "NULL".
class Arg : public AlphaNum {
 public:
  using AlphaNum::AlphaNum;

  Arg(bool value) : AlphaNum(value ? "true" : "false") {}
  // "NULL", or "0x" and the address in lower-case hexadecimal.
  Arg(const void* value);
  Arg(std::nullptr_t) : AlphaNum("NULL") {}
};

// Appends the expansion of format with args[0, num_args) to *output.
void SubstituteAndAppendArray(std::string* output, std::string_view format,
                              const std::string_view* args, size_t num_args);

// The most arguments a template can name: "$0" to "$9".
inline constexpr size_t kMaxArgs = 10;

template <typename T>
using ArgFor = Arg;

// Called with every parameter a `const Arg&`, so each argument converts as it
// would to a parameter of that type, and the temporaries it needs (its digits,
// the scratch of a 128-bit integer or of a ZelkStringify type) live until the
// expansion is done.
template <typename... Converted>
void AppendConverted(std::string* output, std::string_view format, const Converted&... args) {
  const std::string_view pieces[] = {args.Piece()...};
  SubstituteAndAppendArray(output, format, pieces, sizeof...(Converted));
}

}  // namespace substitute_internal

// Appends the expansion of format to *output.
template <typename... Args>
void SubstituteAndAppend(std::string* output, std::string_view format, const Args&... args) {
  static_assert(sizeof...(Args) <= substitute_internal::kMaxArgs,
                "Substitute takes at most ten arguments, $0 to $9");
  if constexpr (sizeof...(Args) == 0) {
    substitute_internal::SubstituteAndAppendArray(output, format, nullptr, 0);
  } else {
    substitute_internal::AppendConverted<substitute_internal::ArgFor<Args>...>(output, format,
                                                                               args...);
  }
}

template <typename... Args>
[[nodiscard]] std::string Substitute(std::string_view format, const Args&... args) {
  std::string result;
  SubstituteAndAppend(&result, format, args...);
  return result;
}

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_SUBSTITUTE_H_
