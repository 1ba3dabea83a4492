// The printf-syntax parser: a format string becomes literal runs and
// unbound conversions.  The parser is constexpr, so the compile-time checker
// (checker.h) and the run-time engine apply exactly the same rules.
//
//   struct Printer {
//     bool Append(std::string_view literal);
//     bool ConvertOne(const UnboundConversion& conv, std::string_view text);
//   };
//   bool ok = ParseFormatString("x=%5d", Printer{...});
//
// Conversions are either all sequential ("%d %s") or all positional
// ("%2$s %1$d"); mixing them fails.

#ifndef ZELK_STRINGS_INTERNAL_STR_FORMAT_PARSER_H_
#define ZELK_STRINGS_INTERNAL_STR_FORMAT_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/strings/internal/str_format/extension.h"

ZELK_NAMESPACE_BEGIN
namespace str_format_internal {

// One conversion as written.  width and precision: -1 when not given, the
// value when written out, and ~p (<= -2) when taken from argument p.
struct UnboundConversion {
  int arg_position = 0;  // 1-based
  int width = -1;
  int precision = -1;
  Flags flags = Flags::kBasic;
  LengthMod length_mod = LengthMod::none;
  FormatConversionChar conv = kConvNone;
};

// The meaning of each byte inside a conversion: a conversion character (its
// value, top bit clear), a length modifier (0x80 | LengthMod), a flag
// (0xC0 | flag bits), or 0xFF for anything else.
class ConvTag {
 public:
  constexpr explicit ConvTag(uint8_t tag) : tag_(tag) {}
  constexpr bool is_conv() const { return (tag_ & 0x80) == 0; }
  constexpr bool is_length() const { return (tag_ & 0xC0) == 0x80; }
  constexpr bool is_flags() const { return (tag_ & 0xE0) == 0xC0; }
  constexpr FormatConversionChar as_conv() const { return static_cast<FormatConversionChar>(tag_); }
  constexpr LengthMod as_length() const { return static_cast<LengthMod>(tag_ & 0x3F); }
  constexpr Flags as_flags() const { return static_cast<Flags>(tag_ & 0x1F); }

 private:
  uint8_t tag_;
};

struct ConvTagTable {
  uint8_t tags[256];
};

constexpr ConvTagTable MakeConvTagTable() {
  ConvTagTable t{};
  for (int i = 0; i < 256; ++i) t.tags[i] = 0xFF;
  for (int k = 0; k < 19; ++k) {
    t.tags[static_cast<uint8_t>(kConvChars[k])] = static_cast<uint8_t>(k);
  }
  t.tags[static_cast<uint8_t>('h')] = 0x80 | static_cast<uint8_t>(LengthMod::h);
  t.tags[static_cast<uint8_t>('l')] = 0x80 | static_cast<uint8_t>(LengthMod::l);
  t.tags[static_cast<uint8_t>('L')] = 0x80 | static_cast<uint8_t>(LengthMod::L);
  t.tags[static_cast<uint8_t>('j')] = 0x80 | static_cast<uint8_t>(LengthMod::j);
  t.tags[static_cast<uint8_t>('z')] = 0x80 | static_cast<uint8_t>(LengthMod::z);
  t.tags[static_cast<uint8_t>('t')] = 0x80 | static_cast<uint8_t>(LengthMod::t);
  t.tags[static_cast<uint8_t>('q')] = 0x80 | static_cast<uint8_t>(LengthMod::q);
  t.tags[static_cast<uint8_t>('-')] = 0xC0 | static_cast<uint8_t>(Flags::kLeft);
  t.tags[static_cast<uint8_t>('+')] = 0xC0 | static_cast<uint8_t>(Flags::kShowPos);
  t.tags[static_cast<uint8_t>(' ')] = 0xC0 | static_cast<uint8_t>(Flags::kSignCol);
  t.tags[static_cast<uint8_t>('#')] = 0xC0 | static_cast<uint8_t>(Flags::kAlt);
  t.tags[static_cast<uint8_t>('0')] = 0xC0 | static_cast<uint8_t>(Flags::kZero);
  return t;
}

struct ConvTagHolder {
  static constexpr ConvTagTable value = MakeConvTagTable();
};

constexpr ConvTag GetTagForChar(char c) {
  return ConvTag(ConvTagHolder::value.tags[static_cast<uint8_t>(c)]);
}

namespace parser_detail {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the number whose first digit is in *c, then the character after it
// into *c.  At most 9 digits, so values stay below 10^9.  Null at the end of
// the text or on a tenth digit.
constexpr const char* ReadNumber(const char* pos, const char* end, char* c, int* out) {
  int value = *c - '0';
  for (int digits = 1;; ++digits) {
    if (pos == end) return nullptr;
    *c = *pos++;
    if (!IsDigit(*c)) break;
    if (digits == 9) return nullptr;
    value = value * 10 + (*c - '0');
  }
  *out = value;
  return pos;
}

// Positional only: "N$" with N from 1 to 999999999; leaves the character
// after '$' unread.
constexpr const char* ReadPosition(const char* pos, const char* end, int* out) {
  if (pos == end) return nullptr;
  char c = *pos++;
  if (c < '1' || c > '9') return nullptr;
  pos = ReadNumber(pos, end, &c, out);
  if (pos == nullptr || c != '$') return nullptr;
  return pos;
}

// The argument of a '*' width or precision, stored as ~index: the next one,
// or with positional arguments the "N$" that follows.  Then reads the
// character after it into *c.  Null on error or at the end of the text.
template <bool is_positional>
constexpr const char* ReadStarArgument(const char* pos, const char* end, int* next_arg, char* c,
                                       int* out) {
  if (is_positional) {
    int p = 0;
    pos = ReadPosition(pos, end, &p);
    if (pos == nullptr) return nullptr;
    *out = ~p;
  } else {
    *out = ~++*next_arg;
  }
  if (pos == end) return nullptr;
  *c = *pos++;
  return pos;
}

}  // namespace parser_detail

// Parses one conversion from the text after its '%'.  Returns the position
// after it, or null on error.
template <bool is_positional>
constexpr const char* ConsumeConversion(const char* pos, const char* const end,
                                        UnboundConversion* conv, int* next_arg) {
  using parser_detail::IsDigit;
  using parser_detail::ReadNumber;
  using parser_detail::ReadPosition;
  using parser_detail::ReadStarArgument;
  const char* const original_pos = pos;
  char c = 0;
  if (is_positional) {
    pos = ReadPosition(pos, end, &conv->arg_position);
    if (pos == nullptr) return nullptr;
  }
  if (pos == end) return nullptr;
  c = *pos++;

  if (c < 'A') {
    while (c <= '0') {
      const ConvTag tag = GetTagForChar(c);
      if (!tag.is_flags()) break;
      conv->flags = conv->flags | tag.as_flags();
      if (pos == end) return nullptr;
      c = *pos++;
    }
    if (IsDigit(c)) {
      int number = 0;
      pos = ReadNumber(pos, end, &c, &number);
      if (pos == nullptr) return nullptr;
      if (!is_positional && c == '$') {
        // The whole conversion is positional: every one must be.
        if (*next_arg != 0) return nullptr;
        *next_arg = -1;
        *conv = UnboundConversion();
        return ConsumeConversion<true>(original_pos, end, conv, next_arg);
      }
      conv->flags = conv->flags | Flags::kNonBasic;
      conv->width = number;
    } else if (c == '*') {
      conv->flags = conv->flags | Flags::kNonBasic;
      pos = ReadStarArgument<is_positional>(pos, end, next_arg, &c, &conv->width);
      if (pos == nullptr) return nullptr;
    }
    if (c == '.') {
      conv->flags = conv->flags | Flags::kNonBasic;
      if (pos == end) return nullptr;
      c = *pos++;
      if (IsDigit(c)) {
        int number = 0;
        pos = ReadNumber(pos, end, &c, &number);
        if (pos == nullptr) return nullptr;
        conv->precision = number;
      } else if (c == '*') {
        pos = ReadStarArgument<is_positional>(pos, end, next_arg, &c, &conv->precision);
        if (pos == nullptr) return nullptr;
      } else {
        conv->precision = 0;
      }
    }
  }

  // %v takes no flags, width, precision or length.
  if (c == 'v' && conv->flags != Flags::kBasic) return nullptr;
  ConvTag tag = GetTagForChar(c);
  if (!tag.is_conv()) {
    if (!tag.is_length()) return nullptr;
    LengthMod length = tag.as_length();
    if (pos == end) return nullptr;
    c = *pos++;
    if ((length == LengthMod::h && c == 'h') || (length == LengthMod::l && c == 'l')) {
      length = length == LengthMod::h ? LengthMod::hh : LengthMod::ll;
      if (pos == end) return nullptr;
      c = *pos++;
    }
    tag = GetTagForChar(c);
    if (!tag.is_conv() || c == 'v') return nullptr;
    // The binder keeps the length modifier only on the general path.
    if (c == 'c' && length == LengthMod::l) {
      conv->flags = conv->flags | Flags::kNonBasic;
    }
    conv->length_mod = length;
  }
  conv->conv = tag.as_conv();
  if (!is_positional) conv->arg_position = ++*next_arg;
  return pos;
}

// Parses one conversion after a '%', in the mode that *next_arg records
// (>= 0 sequential, -1 positional).
constexpr const char* ConsumeUnboundConversion(const char* p, const char* end,
                                               UnboundConversion* conv, int* next_arg) {
  return *next_arg < 0 ? ConsumeConversion<true>(p, end, conv, next_arg)
                       : ConsumeConversion<false>(p, end, conv, next_arg);
}

// The same, out of line, for callers that do not want it inlined.
const char* ConsumeUnboundConversionNoInline(const char* p, const char* end,
                                             UnboundConversion* conv, int* next_arg);

namespace parser_detail {

constexpr const char* FindPercent(const char* p, const char* end) {
#if defined(__GNUC__) || defined(__clang__)
  // A call costs more than a short scan.
  if (!__builtin_is_constant_evaluated() && end - p > 32) {
    return static_cast<const char*>(std::memchr(p, '%', static_cast<size_t>(end - p)));
  }
#endif
  for (; p != end; ++p) {
    if (*p == '%') return p;
  }
  return nullptr;
}

}  // namespace parser_detail

// Hands the literal runs and conversions of src to the consumer in order;
// false on a malformed format or when the consumer returns false.
template <typename Consumer>
constexpr bool ParseFormatString(std::string_view src, Consumer& consumer) {
  int next_arg = 0;
  const char* p = src.data();
  const char* const end = p + src.size();
  while (p != end) {
    const char* percent = parser_detail::FindPercent(p, end);
    if (percent == nullptr) {
      return consumer.Append(std::string_view(p, static_cast<size_t>(end - p)));
    }
    if (percent != p && !consumer.Append(std::string_view(p, static_cast<size_t>(percent - p)))) {
      return false;
    }
    if (percent + 1 == end) return false;
    const char c = percent[1];
    const ConvTag tag = GetTagForChar(c);
    if (tag.is_conv()) {
      if (next_arg < 0) return false;  // positional mode
      UnboundConversion conv;
      conv.conv = tag.as_conv();
      conv.arg_position = ++next_arg;
      if (!consumer.ConvertOne(conv, std::string_view(percent + 1, 1))) {
        return false;
      }
      p = percent + 2;
    } else if (c == '%') {
      if (!consumer.Append("%")) return false;
      p = percent + 2;
    } else {
      UnboundConversion conv;
      const char* after = ConsumeUnboundConversion(percent + 1, end, &conv, &next_arg);
      if (after == nullptr) return false;
      if (!consumer.ConvertOne(
              conv, std::string_view(percent + 1, static_cast<size_t>(after - percent - 1)))) {
        return false;
      }
      p = after;
    }
  }
  return true;
}

template <typename Consumer>
constexpr bool ParseFormatString(std::string_view src, Consumer&& consumer) {
  return ParseFormatString(src, consumer);
}

// Checks each conversion against the sets of the arguments: the argument of
// the conversion must exist and accept it, and a width or precision argument
// must exist and accept '*'.  Records which arguments were used.  Shared by
// the compile-time checker and ParsedFormatBase.
class ArgCheckConsumer {
 public:
  constexpr ArgCheckConsumer(const FormatConversionCharSet* sets, size_t n, bool* used)
      : sets_(sets), n_(n), used_(used) {}

  constexpr bool Append(std::string_view) const { return true; }

  constexpr bool ConvertOne(const UnboundConversion& conv, std::string_view) {
    if (conv.width < -1 && !CheckArg(~conv.width, 1)) return false;
    if (conv.precision < -1 && !CheckArg(~conv.precision, 1)) return false;
    const uint64_t bit = FormatConversionCharToConvInt(conv.conv);
    return bit != 0 && CheckArg(conv.arg_position, bit);
  }

  // True when every argument was used.
  constexpr bool AllUsed() const {
    for (size_t i = 0; i < n_; ++i) {
      if (!used_[i]) return false;
    }
    return true;
  }

 private:
  constexpr bool CheckArg(int pos, uint64_t bits) {
    if (pos < 1 || static_cast<size_t>(pos) > n_) return false;
    if (!Contains(sets_[pos - 1], bits)) return false;
    used_[pos - 1] = true;
    return true;
  }

  const FormatConversionCharSet* sets_;
  size_t n_;
  bool* used_;
};

// A format parsed once and reused: its literal text and conversions, and
// whether it matches the argument sets it was checked against.
class ParsedFormatBase {
 public:
  explicit ParsedFormatBase(std::string_view format, bool allow_ignored,
                            std::initializer_list<FormatConversionCharSet> convs);

  ParsedFormatBase(const ParsedFormatBase& other) { *this = other; }
  ParsedFormatBase(ParsedFormatBase&& other) { *this = std::move(other); }
  ParsedFormatBase& operator=(const ParsedFormatBase& other);
  ParsedFormatBase& operator=(ParsedFormatBase&& other);

  bool has_error() const { return has_error_; }

  // Whether the parsed conversions fit arguments with the sets convs: each
  // argument a conversion names exists and accepts it (a width or precision
  // argument accepts '*'), and unless allow_ignored, every one is used.
  bool MatchesConversions(bool allow_ignored,
                          std::initializer_list<FormatConversionCharSet> convs) const;

  // Hands the stored literals and conversions to the consumer, as
  // ParseFormatString would.  A format that failed its check hands over
  // nothing, so that no output precedes the failure.
  template <typename Consumer>
  bool ProcessFormat(Consumer consumer) const {
    if (has_error_) return false;
    const char* const base = data_.get();
    std::string_view text(base, 0);
    for (const auto& item : items_) {
      const char* const end = text.data() + text.size();
      text = std::string_view(end, static_cast<size_t>((base + item.text_end) - end));
      if (item.is_conversion) {
        if (!consumer.ConvertOne(item.conv, text)) return false;
      } else {
        if (!consumer.Append(text)) return false;
      }
    }
    return true;
  }

 private:
  struct ConversionItem {
    bool is_conversion;
    size_t text_end;  // offset into data_
    UnboundConversion conv;
  };
  class ParsedFormatConsumer;

  bool has_error_ = false;
  size_t size_ = 0;
  std::unique_ptr<char[]> data_;
  std::vector<ConversionItem> items_;
};

}  // namespace str_format_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_STR_FORMAT_PARSER_H_
