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

  Arg(bool value) : AlphaNum(value ? "true" : "false") {}  // NOLINT
  // "NULL", or "0x" and the address in lower-case hexadecimal.
  Arg(const void* value);  // NOLINT
  Arg(std::nullptr_t) : AlphaNum("NULL") {}  // NOLINT
};

// Appends the expansion of format with args[0, num_args) to *output.
void SubstituteAndAppendArray(std::string* output, std::string_view format,
                              const std::string_view* args, size_t num_args);

}  // namespace substitute_internal

inline void SubstituteAndAppend(std::string* output, std::string_view format) {
  substitute_internal::SubstituteAndAppendArray(output, format, nullptr, 0);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0) {
  const std::string_view args[] = {a0.Piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 1);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1) {
  const std::string_view args[] = {a0.Piece(), a1.Piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 2);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2) {
  const std::string_view args[] = {a0.Piece(), a1.Piece(), a2.Piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 3);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3) {
  const std::string_view args[] = {a0.Piece(), a1.Piece(), a2.Piece(), a3.Piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 4);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4) {
  const std::string_view args[] = {a0.Piece(), a1.Piece(), a2.Piece(), a3.Piece(), a4.Piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 5);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5) {
  const std::string_view args[] = {a0.Piece(), a1.Piece(), a2.Piece(), a3.Piece(), a4.Piece(), a5.Piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 6);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5, const substitute_internal::Arg& a6) {
  const std::string_view args[] = {a0.Piece(), a1.Piece(), a2.Piece(), a3.Piece(), a4.Piece(), a5.Piece(), a6.Piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 7);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5, const substitute_internal::Arg& a6, const substitute_internal::Arg& a7) {
  const std::string_view args[] = {a0.Piece(), a1.Piece(), a2.Piece(), a3.Piece(), a4.Piece(), a5.Piece(), a6.Piece(), a7.Piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 8);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5, const substitute_internal::Arg& a6, const substitute_internal::Arg& a7, const substitute_internal::Arg& a8) {
  const std::string_view args[] = {a0.Piece(), a1.Piece(), a2.Piece(), a3.Piece(), a4.Piece(), a5.Piece(), a6.Piece(), a7.Piece(), a8.Piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 9);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5, const substitute_internal::Arg& a6, const substitute_internal::Arg& a7, const substitute_internal::Arg& a8, const substitute_internal::Arg& a9) {
  const std::string_view args[] = {a0.Piece(), a1.Piece(), a2.Piece(), a3.Piece(), a4.Piece(), a5.Piece(), a6.Piece(), a7.Piece(), a8.Piece(), a9.Piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 10);
}

[[nodiscard]] inline std::string Substitute(std::string_view format) {
  std::string result;
  SubstituteAndAppend(&result, format);
  return result;
}

[[nodiscard]] inline std::string Substitute(std::string_view format, const substitute_internal::Arg& a0) {
  std::string result;
  SubstituteAndAppend(&result, format, a0);
  return result;
}

[[nodiscard]] inline std::string Substitute(std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1) {
  std::string result;
  SubstituteAndAppend(&result, format, a0, a1);
  return result;
}

[[nodiscard]] inline std::string Substitute(std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2) {
  std::string result;
  SubstituteAndAppend(&result, format, a0, a1, a2);
  return result;
}

[[nodiscard]] inline std::string Substitute(std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3) {
  std::string result;
  SubstituteAndAppend(&result, format, a0, a1, a2, a3);
  return result;
}

[[nodiscard]] inline std::string Substitute(std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4) {
  std::string result;
  SubstituteAndAppend(&result, format, a0, a1, a2, a3, a4);
  return result;
}

[[nodiscard]] inline std::string Substitute(std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5) {
  std::string result;
  SubstituteAndAppend(&result, format, a0, a1, a2, a3, a4, a5);
  return result;
}

[[nodiscard]] inline std::string Substitute(std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5, const substitute_internal::Arg& a6) {
  std::string result;
  SubstituteAndAppend(&result, format, a0, a1, a2, a3, a4, a5, a6);
  return result;
}

[[nodiscard]] inline std::string Substitute(std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5, const substitute_internal::Arg& a6, const substitute_internal::Arg& a7) {
  std::string result;
  SubstituteAndAppend(&result, format, a0, a1, a2, a3, a4, a5, a6, a7);
  return result;
}

[[nodiscard]] inline std::string Substitute(std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5, const substitute_internal::Arg& a6, const substitute_internal::Arg& a7, const substitute_internal::Arg& a8) {
  std::string result;
  SubstituteAndAppend(&result, format, a0, a1, a2, a3, a4, a5, a6, a7, a8);
  return result;
}

[[nodiscard]] inline std::string Substitute(std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5, const substitute_internal::Arg& a6, const substitute_internal::Arg& a7, const substitute_internal::Arg& a8, const substitute_internal::Arg& a9) {
  std::string result;
  SubstituteAndAppend(&result, format, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
  return result;
}

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_SUBSTITUTE_H_
