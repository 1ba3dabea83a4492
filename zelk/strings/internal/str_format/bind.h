// Binding conversions to arguments and running a whole format: the entry
// points behind StrFormat, StrAppendFormat, StreamFormat, PrintF, FPrintF,
// SNPrintF and Format (zelk/strings/str_format.h).

#ifndef ZELK_STRINGS_INTERNAL_STR_FORMAT_BIND_H_
#define ZELK_STRINGS_INTERNAL_STR_FORMAT_BIND_H_

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/strings/internal/str_format/arg.h"
#include "zelk/strings/internal/str_format/checker.h"
#include "zelk/strings/internal/str_format/extension.h"
#include "zelk/strings/internal/str_format/parser.h"

ZELK_NAMESPACE_BEGIN
namespace str_format_internal {

// A view of the arguments of one call.
class ArgSpan {
 public:
  constexpr ArgSpan() = default;
  // The list must outlive the span: pass it straight to the call.
  ArgSpan(std::initializer_list<FormatArgImpl> args) {
    data_ = args.begin();
    size_ = args.size();
  }
  ArgSpan(const FormatArgImpl* data, size_t size) : data_(data), size_(size) {}
  ArgSpan(const std::vector<FormatArgImpl>& v) : data_(v.data()), size_(v.size()) {}
  template <size_t N>
  ArgSpan(const FormatArgImpl (&a)[N]) : data_(a), size_(N) {}

  const FormatArgImpl* data() const { return data_; }
  size_t size() const { return size_; }
  const FormatArgImpl& operator[](size_t i) const { return data_[i]; }

 private:
  const FormatArgImpl* data_ = nullptr;
  size_t size_ = 0;
};

// A format string to parse, or a pre-parsed format (marked by size -1).
class UntypedFormatSpecImpl {
 public:
  constexpr explicit UntypedFormatSpecImpl(std::string_view s) : data_(s.data()), size_(s.size()) {}
  explicit UntypedFormatSpecImpl(const ParsedFormatBase* pc)
      : data_(pc), size_(static_cast<size_t>(-1)) {}

  bool has_parsed_conversion() const { return size_ == static_cast<size_t>(-1); }
  std::string_view str() const { return std::string_view(static_cast<const char*>(data_), size_); }
  const ParsedFormatBase* parsed_conversion() const {
    return static_cast<const ParsedFormatBase*>(data_);
  }

  template <typename T>
  static const UntypedFormatSpecImpl& Extract(const T& s) {
    return s.spec_;
  }

 private:
  const void* data_;
  size_t size_;
};

// A conversion with its width and precision resolved and its argument.
class BoundConversion : public FormatConversionSpecImpl {
 public:
  const FormatArgImpl* arg() const { return arg_; }
  void set_arg(const FormatArgImpl* a) { arg_ = a; }

 private:
  const FormatArgImpl* arg_ = nullptr;
};

// Binds one conversion; false if an argument it names is missing or a width
// or precision argument is not an integer.
bool BindWithPack(const UnboundConversion* props, ArgSpan pack, BoundConversion* bound);

bool FormatUntyped(FormatRawSinkImpl raw_sink, UntypedFormatSpecImpl format, ArgSpan args);

// Appends; on failure out is cut back to its size before the call.
std::string& AppendPack(std::string* out, UntypedFormatSpecImpl format, ArgSpan args);

// The text, or an empty string on failure.
std::string FormatPack(UntypedFormatSpecImpl format, ArgSpan args);

// The number of bytes written, or -1 with errno set: EINVAL for a format
// failure, the stream's error for a failed write, EFBIG above INT_MAX.
int FprintF(std::FILE* output, UntypedFormatSpecImpl format, ArgSpan args);

// The full length of the text (even when cut to fit size - 1 bytes and a
// NUL), or -1 with errno set: EINVAL for a format failure (the buffer then
// holds the empty string), EOVERFLOW when the length does not fit an int.
int SnprintF(char* output, size_t size, UntypedFormatSpecImpl format, ArgSpan args);

// A debug description: each conversion becomes "{arg:flags width.prec conv}".
// Empty on failure.
std::string Summarize(UntypedFormatSpecImpl format, ArgSpan args);

// A format and its arguments, printable to an output stream; a failure sets
// the stream's failbit.  It keeps its own copy of the format handle and of
// the argument list, so it may outlive the statement that made it as long as
// the format text and any argument passed by reference (strings, 128-bit
// integers, user types) still live.
class Streamable {
 public:
  Streamable(const UntypedFormatSpecImpl& format, ArgSpan args);
  Streamable(const Streamable& other) = delete;
  Streamable& operator=(const Streamable&) = delete;

  std::ostream& Print(std::ostream& os) const;

  friend std::ostream& operator<<(std::ostream& os, const Streamable& l) { return l.Print(os); }

 private:
  static constexpr size_t kInline = 4;
  const UntypedFormatSpecImpl format_;
  size_t size_;
  // FormatArgImpl is trivially copyable; up to kInline arguments live here.
  alignas(FormatArgImpl) unsigned char inline_[kInline * sizeof(FormatArgImpl)];
  std::vector<unsigned char> heap_;
  const FormatArgImpl* data() const {
    return reinterpret_cast<const FormatArgImpl*>(size_ <= kInline ? inline_ : heap_.data());
  }
};

template <FormatConversionCharSet... C>
class ExtendedParsedFormat;

template <FormatConversionCharSet... Args>
struct ParsedFormatCompat {
  template <FormatConversionCharSet... C>
  static constexpr bool Fits() {
    if constexpr (sizeof...(Args) != sizeof...(C)) {
      return false;
    } else {
      return (true && ... && Contains(C, Args));
    }
  }
};

// The format parameter of the front end: a format string checked against
// the argument sets C..., at compile time where the compiler can (clang,
// constant strings) and always by the engine at run time.
template <FormatConversionCharSet... C>
class FormatSpecTemplate {
 public:
  // Run-time strings: the engine applies the same rules while formatting.
  // A null format is the empty one.
  FormatSpecTemplate(const char* s)  // implicit
      : spec_(s == nullptr ? std::string_view() : std::string_view(s)) {}
  FormatSpecTemplate(std::string_view s)  // implicit
      : spec_(s) {}
  FormatSpecTemplate(const std::string& s)  // implicit
      : spec_(std::string_view(s)) {}

#if defined(ZELK_INTERNAL_ENABLE_FORMAT_CHECKER)
// enable_if is clang's own attribute and only clang defines the checker;
// -Wgcc-compat would say so in every user's -Wpedantic build.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgcc-compat"
  // Constant strings: checked while compiling.
  FormatSpecTemplate(const char* s)  // implicit
      __attribute__((enable_if(ValidFormatImpl<C...>(s), "checked format")))
      : spec_(std::string_view(s)) {}
  FormatSpecTemplate(const char* s)  // implicit
      __attribute__((enable_if(!ValidFormatImpl<C...>(s), "bad format"),
                     unavailable("the format string does not match the "
                                 "arguments")));
#pragma clang diagnostic pop
#endif

  // Pre-parsed formats whose argument sets fit these arguments.
  template <FormatConversionCharSet... Args,
            typename = std::enable_if_t<ParsedFormatCompat<Args...>::template Fits<C...>()>>
  FormatSpecTemplate(const ExtendedParsedFormat<Args...>& pc) : spec_(&pc) {}

 private:
  friend class UntypedFormatSpecImpl;
  UntypedFormatSpecImpl spec_;
};

// A format parsed and checked once, against the argument sets C...
template <FormatConversionCharSet... C>
class ExtendedParsedFormat : public ParsedFormatBase {
 public:
  // A format that fails the check makes every call that uses it fail; New
  // reports the failure instead.
  explicit ExtendedParsedFormat(std::string_view format)
      : ParsedFormatBase(format, false, {C...}) {}
#if defined(ZELK_INTERNAL_ENABLE_FORMAT_CHECKER)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgcc-compat"
  explicit ExtendedParsedFormat(const char* format)
      __attribute__((enable_if(ValidFormatImpl<C...>(format, true), "checked format")))
      : ParsedFormatBase(format, false, {C...}) {}
  explicit ExtendedParsedFormat(const char* format)
      __attribute__((enable_if(!ValidFormatImpl<C...>(format, true), "bad format"),
                     unavailable("the format string does not match the "
                                 "conversions")));
#pragma clang diagnostic pop
#endif

  // Null when the format is malformed, does not fit C..., or leaves an
  // argument unused.
  static std::unique_ptr<ExtendedParsedFormat> New(std::string_view format) {
    return Make(format, false);
  }
  // The same, but arguments may be left unused.
  static std::unique_ptr<ExtendedParsedFormat> NewAllowIgnored(std::string_view format) {
    return Make(format, true);
  }

 private:
  ExtendedParsedFormat(std::string_view s, bool allow_ignored)
      : ParsedFormatBase(s, allow_ignored, {C...}) {}
  static std::unique_ptr<ExtendedParsedFormat> Make(std::string_view s, bool allow_ignored) {
    std::unique_ptr<ExtendedParsedFormat> p(new ExtendedParsedFormat(s, allow_ignored));
    if (p->has_error()) p.reset();
    return p;
  }
};

}  // namespace str_format_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_STR_FORMAT_BIND_H_
