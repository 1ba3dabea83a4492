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

// One argument: a view of text, of the formatted number in the scratch area.
class Arg {
 public:
  Arg(const char* value)  // NOLINT
      : piece_(value == nullptr ? std::string_view() : std::string_view(value)) {}
  Arg(std::string_view value) : piece_(value) {}  // NOLINT
  template <typename Allocator>
  Arg(const std::basic_string<char, std::char_traits<char>, Allocator>& value)  // NOLINT
      : piece_(value.data(), value.size()) {}

  Arg(char value) : piece_(scratch_, 1) { scratch_[0] = value; }  // NOLINT
  Arg(short value) : piece_(scratch_, End(numbers_internal::FastIntToBuffer(value, scratch_))) {}  // NOLINT
  Arg(unsigned short value) : piece_(scratch_, End(numbers_internal::FastIntToBuffer(value, scratch_))) {}  // NOLINT
  Arg(int value) : piece_(scratch_, End(numbers_internal::FastIntToBuffer(value, scratch_))) {}  // NOLINT
  Arg(unsigned int value) : piece_(scratch_, End(numbers_internal::FastIntToBuffer(value, scratch_))) {}  // NOLINT
  Arg(long value) : piece_(scratch_, End(numbers_internal::FastIntToBuffer(value, scratch_))) {}  // NOLINT
  Arg(unsigned long value) : piece_(scratch_, End(numbers_internal::FastIntToBuffer(value, scratch_))) {}  // NOLINT
  Arg(long long value) : piece_(scratch_, End(numbers_internal::FastIntToBuffer(value, scratch_))) {}  // NOLINT
  Arg(unsigned long long value) : piece_(scratch_, End(numbers_internal::FastIntToBuffer(value, scratch_))) {}  // NOLINT
  Arg(uint128 value, strings_internal::WideIntScratch&& scratch = {})  // NOLINT
      : piece_(Wide(value, false, scratch)) {}
  Arg(int128 value, strings_internal::WideIntScratch&& scratch = {})  // NOLINT
      : piece_(Wide(value < 0 ? -uint128(value) : uint128(value), value < 0, scratch)) {}
  Arg(float value)  // NOLINT
      : piece_(scratch_, numbers_internal::SixDigitsToBuffer(value, scratch_)) {}
  Arg(double value)  // NOLINT
      : piece_(scratch_, numbers_internal::SixDigitsToBuffer(value, scratch_)) {}
  Arg(long double value)  // NOLINT
      : piece_(scratch_, numbers_internal::SixDigitsToBuffer(static_cast<double>(value), scratch_)) {}
  Arg(bool value) : piece_(value ? "true" : "false") {}  // NOLINT

  Arg(Hex hex);  // NOLINT
  Arg(Dec dec);  // NOLINT
  // "NULL", or "0x" and the address in lower-case hexadecimal.
  Arg(const void* value);  // NOLINT
  Arg(std::nullptr_t) : piece_("NULL") {}  // NOLINT

  // A type with ZelkStringify.
  template <typename T, typename = std::enable_if_t<
                            strings_internal::HasZelkStringify<T>::value>>
  Arg(const T& v, strings_internal::StringifySink&& sink = {})  // NOLINT
      : piece_() {
    ZelkStringify(sink, v);
    piece_ = sink.str();
  }

  // Enumerations without ZelkStringify, as their underlying integer.
  template <typename T,
            std::enable_if_t<std::is_enum<T>::value &&
                                 !strings_internal::HasZelkStringify<T>::value,
                             int> = 0>
  Arg(T e)  // NOLINT
      : Arg(static_cast<std::underlying_type_t<T>>(e)) {}

  Arg(const Arg&) = delete;
  Arg& operator=(const Arg&) = delete;

  std::string_view piece() const { return piece_; }

 private:
  size_t End(const char* end) const { return static_cast<size_t>(end - scratch_); }
  static std::string_view Wide(uint128 magnitude, bool negative,
                               strings_internal::WideIntScratch& scratch) {
    char* end = scratch.digits + sizeof(scratch.digits);
    const char* begin =
        strings_internal::FormatUint128Backward(magnitude, negative, end);
    return std::string_view(begin, static_cast<size_t>(end - begin));
  }

  std::string_view piece_;
  char scratch_[numbers_internal::kFastToBufferSize];
};

// Appends the expansion of format with args[0, num_args) to *output.
void SubstituteAndAppendArray(std::string* output, std::string_view format,
                              const std::string_view* args, size_t num_args);

}  // namespace substitute_internal

inline void SubstituteAndAppend(std::string* output, std::string_view format) {
  substitute_internal::SubstituteAndAppendArray(output, format, nullptr, 0);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0) {
  const std::string_view args[] = {a0.piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 1);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1) {
  const std::string_view args[] = {a0.piece(), a1.piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 2);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2) {
  const std::string_view args[] = {a0.piece(), a1.piece(), a2.piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 3);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3) {
  const std::string_view args[] = {a0.piece(), a1.piece(), a2.piece(), a3.piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 4);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4) {
  const std::string_view args[] = {a0.piece(), a1.piece(), a2.piece(), a3.piece(), a4.piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 5);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5) {
  const std::string_view args[] = {a0.piece(), a1.piece(), a2.piece(), a3.piece(), a4.piece(), a5.piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 6);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5, const substitute_internal::Arg& a6) {
  const std::string_view args[] = {a0.piece(), a1.piece(), a2.piece(), a3.piece(), a4.piece(), a5.piece(), a6.piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 7);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5, const substitute_internal::Arg& a6, const substitute_internal::Arg& a7) {
  const std::string_view args[] = {a0.piece(), a1.piece(), a2.piece(), a3.piece(), a4.piece(), a5.piece(), a6.piece(), a7.piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 8);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5, const substitute_internal::Arg& a6, const substitute_internal::Arg& a7, const substitute_internal::Arg& a8) {
  const std::string_view args[] = {a0.piece(), a1.piece(), a2.piece(), a3.piece(), a4.piece(), a5.piece(), a6.piece(), a7.piece(), a8.piece()};
  substitute_internal::SubstituteAndAppendArray(output, format, args, 9);
}

inline void SubstituteAndAppend(std::string* output, std::string_view format, const substitute_internal::Arg& a0, const substitute_internal::Arg& a1, const substitute_internal::Arg& a2, const substitute_internal::Arg& a3, const substitute_internal::Arg& a4, const substitute_internal::Arg& a5, const substitute_internal::Arg& a6, const substitute_internal::Arg& a7, const substitute_internal::Arg& a8, const substitute_internal::Arg& a9) {
  const std::string_view args[] = {a0.piece(), a1.piece(), a2.piece(), a3.piece(), a4.piece(), a5.piece(), a6.piece(), a7.piece(), a8.piece(), a9.piece()};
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
