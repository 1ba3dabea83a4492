// Type-checked printf-style formatting.
//
//   std::string s = zelk::StrFormat("%s has %d items (%.1f%%)", name, n, pct);
//   zelk::StrAppendFormat(&s, " and %5.2e", 1e-3);
//   zelk::PrintF("%-10s|%08.3f\n", "pi", 3.14159);
//   char buf[16];
//   zelk::SNPrintF(buf, sizeof(buf), "%x", 255);            // "ff"
//   std::cout << zelk::StreamFormat("%2$s %1$s", "world", "hello");
//
// Arguments know their types, so length modifiers are accepted but never
// needed, and a conversion that does not fit its argument (%d of a string,
// a missing argument, a malformed format) fails the whole call: StrFormat
// returns "", SNPrintF and FPrintF return -1.  Under clang, constant format
// strings are checked against the arguments while compiling, by the same
// rules.  Floating-point output is exact (every digit of the value's binary
// expansion, rounded half to even) and independent of the locale.
//
// %v formats an argument in its natural way (%d for integers, %g for
// floating point, the text of std::string and string views, true/false for
// bool) and takes no flags; characters take %c, C strings %s and pointers %p.  FormatStreamed(x)
// prints anything with an operator<< for %s, and FormatCountCapture(&n)
// stores the bytes written so far for %n.  A type formats itself by
// providing, found by argument-dependent lookup,
//
//   friend zelk::FormatConvertResult<zelk::FormatConversionCharSet::kString>
//   ZelkFormatConvert(const Point& p, const zelk::FormatConversionSpec& spec,
//                     zelk::FormatSink* sink) {
//     sink->Append(zelk::StrCat("(", p.x, ", ", p.y, ")"));
//     return {true};
//   }
//
// or ZelkStringify(Sink&, const T&), which %v accepts.  Format(&dest, ...)
// writes to any type with ZelkFormatFlush(Dest*, std::string_view).

#ifndef ZELK_STRINGS_STR_FORMAT_H_
#define ZELK_STRINGS_STR_FORMAT_H_

#include <climits>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/strings/internal/str_format/arg.h"
#include "zelk/strings/internal/str_format/bind.h"
#include "zelk/strings/internal/str_format/checker.h"
#include "zelk/strings/internal/str_format/extension.h"
#include "zelk/strings/internal/str_format/parser.h"

ZELK_NAMESPACE_BEGIN

// A format string checked only at run time, for FormatUntyped.
class UntypedFormatSpec {
 public:
  UntypedFormatSpec() = delete;
  explicit UntypedFormatSpec(std::string_view s) : spec_(s) {}

 private:
  friend class str_format_internal::UntypedFormatSpecImpl;
  str_format_internal::UntypedFormatSpecImpl spec_;
};

// The set of conversions an argument of type T accepts.
template <typename T>
constexpr FormatConversionCharSet FormatConversionCharSetOf() {
  return str_format_internal::ArgumentToConv<T>();
}

// The format parameter for arguments of types Args...: a string literal, a
// run-time string, or a ParsedFormat whose conversions fit the arguments.
template <typename... Args>
using FormatSpec =
    str_format_internal::FormatSpecTemplate<str_format_internal::ArgumentToConv<Args>()...>;

// A format parsed once and reused, for arguments accepting the listed
// conversion characters:
//
//   static const zelk::ParsedFormat<'s', 'd'> kLine("%s: %d\n");
//   zelk::StrFormat(kLine, "count", 3);
//   auto f = zelk::ParsedFormat<'d'>::New(user_text);   // null if invalid
template <char... Conv>
using ParsedFormat =
    str_format_internal::ExtendedParsedFormat<str_format_internal::FormatConversionCharToConvValue(
        Conv)...>;

// The same, with a set of conversions for each argument.
template <FormatConversionCharSet... Sets>
using ExtendedParsedFormat = str_format_internal::ExtendedParsedFormat<Sets...>;

// A type-erased argument, for FormatUntyped.
using FormatArg = str_format_internal::FormatArgImpl;

// A destination for FormatUntyped: a std::string*, std::ostream*, or a
// pointer to any type with ZelkFormatFlush(T*, std::string_view).
class FormatRawSink {
 public:
  template <typename T,
            typename = std::enable_if_t<str_format_internal::HasZelkFormatFlush<T>::value>>
  FormatRawSink(T* raw)  // implicit
      : sink_(raw) {}

  // For the engine.
  str_format_internal::FormatRawSinkImpl impl() const { return sink_; }

 private:
  str_format_internal::FormatRawSinkImpl sink_;
};

// Prints value with its operator<< for %s or %v (width, precision and the
// '-' flag apply to the text):
//
//   zelk::StrFormat("[%-10s]", zelk::FormatStreamed(endpoint));
//
// The wrapper refers to value: pass it straight to the call.
template <typename T>
class StreamedWrapper {
 public:
  explicit StreamedWrapper(const T& value) : value_(&value) {}

 private:
  static void Print(std::ostream& os, const void* value) { os << *static_cast<const T*>(value); }
  friend str_format_internal::ArgConvertResult<FormatConversionCharSet::s |
                                               FormatConversionCharSet::v>
  FormatConvertImpl(const StreamedWrapper& w, str_format_internal::FormatConversionSpecImpl conv,
                    str_format_internal::FormatSinkImpl* sink) {
    return {str_format_internal::ConvertStreamed(&Print, w.value_, conv, sink)};
  }
  const T* value_;
};

template <typename T>
StreamedWrapper<T> FormatStreamed(const T& value) {
  return StreamedWrapper<T>(value);
}

// For %n: stores the number of bytes the call has written so far.
//
//   int n = 0;
//   zelk::StrFormat("%s%n!", "abc", zelk::FormatCountCapture(&n));  // n == 3
//
// A null pointer, or a count above INT_MAX, fails the call.
class FormatCountCapture {
 public:
  explicit FormatCountCapture(int* p) : p_(p) {}

 private:
  friend str_format_internal::ArgConvertResult<FormatConversionCharSet::n> FormatConvertImpl(
      const FormatCountCapture& c, str_format_internal::FormatConversionSpecImpl,
      str_format_internal::FormatSinkImpl* sink) {
    if (c.p_ == nullptr || sink->size() > static_cast<size_t>(INT_MAX)) {
      return {false};
    }
    *c.p_ = static_cast<int>(sink->size());
    return {true};
  }
  int* p_;
};

// The text; "" if the format does not fit the arguments.
template <typename... Args>
[[nodiscard]] std::string StrFormat(const FormatSpec<Args...>& format, const Args&... args) {
  return str_format_internal::FormatPack(
      str_format_internal::UntypedFormatSpecImpl::Extract(format),
      {str_format_internal::FormatArgImpl(args)...});
}

// Appends to *dst; on failure *dst is left as it was.
template <typename... Args>
std::string& StrAppendFormat(std::string* dst, const FormatSpec<Args...>& format,
                             const Args&... args) {
  return str_format_internal::AppendPack(
      dst, str_format_internal::UntypedFormatSpecImpl::Extract(format),
      {str_format_internal::FormatArgImpl(args)...});
}

// An object that formats when streamed; a failure sets the stream's
// failbit.  Scalars and C-string pointers are copied into it; strings and
// other arguments passed by reference must outlive it, so stream it in the
// same expression unless they do.
template <typename... Args>
[[nodiscard]] str_format_internal::Streamable StreamFormat(const FormatSpec<Args...>& format,
                                                           const Args&... args) {
  return str_format_internal::Streamable(
      str_format_internal::UntypedFormatSpecImpl::Extract(format),
      {str_format_internal::FormatArgImpl(args)...});
}

// To standard output; the byte count, or -1 with errno set.
template <typename... Args>
int PrintF(const FormatSpec<Args...>& format, const Args&... args) {
  return str_format_internal::FprintF(stdout,
                                      str_format_internal::UntypedFormatSpecImpl::Extract(format),
                                      {str_format_internal::FormatArgImpl(args)...});
}

// To a C stream; the byte count, or -1 with errno set (EINVAL for a format
// failure, the stream's error for a failed write).
template <typename... Args>
int FPrintF(std::FILE* output, const FormatSpec<Args...>& format, const Args&... args) {
  return str_format_internal::FprintF(output,
                                      str_format_internal::UntypedFormatSpecImpl::Extract(format),
                                      {str_format_internal::FormatArgImpl(args)...});
}

// Into output[0 .. size), cut to size - 1 bytes and NUL-terminated; returns
// the full length, or -1 with errno EINVAL (format failure; the buffer then
// holds "") or EOVERFLOW (longer than INT_MAX).
template <typename... Args>
int SNPrintF(char* output, std::size_t size, const FormatSpec<Args...>& format,
             const Args&... args) {
  return str_format_internal::SnprintF(output, size,
                                       str_format_internal::UntypedFormatSpecImpl::Extract(format),
                                       {str_format_internal::FormatArgImpl(args)...});
}

// To any destination with ZelkFormatFlush(T*, std::string_view); false on
// failure (what was written before the failure stays written).
template <typename... Args>
bool Format(FormatRawSink raw_sink, const FormatSpec<Args...>& format, const Args&... args) {
  return str_format_internal::FormatUntyped(
      raw_sink.impl(), str_format_internal::UntypedFormatSpecImpl::Extract(format),
      {str_format_internal::FormatArgImpl(args)...});
}

// Formats with a format and arguments known only at run time.
inline bool FormatUntyped(FormatRawSink raw_sink, const UntypedFormatSpec& format,
                          std::initializer_list<FormatArg> args) {
  return str_format_internal::FormatUntyped(
      raw_sink.impl(), str_format_internal::UntypedFormatSpecImpl::Extract(format), args);
}
inline bool FormatUntyped(FormatRawSink raw_sink, const UntypedFormatSpec& format,
                          const FormatArg* args, std::size_t count) {
  return str_format_internal::FormatUntyped(
      raw_sink.impl(), str_format_internal::UntypedFormatSpecImpl::Extract(format),
      str_format_internal::ArgSpan(args, count));
}

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_STR_FORMAT_H_
