// The vocabulary of the format engine: conversion characters and their sets,
// flags, length modifiers, the bound conversion spec and the buffered sink
// that every conversion writes into.  User types reach these through the
// public wrappers in zelk/strings/str_format.h (FormatConversionSpec,
// FormatSink, FormatConvertResult).

#ifndef ZELK_STRINGS_INTERNAL_STR_FORMAT_EXTENSION_H_
#define ZELK_STRINGS_INTERNAL_STR_FORMAT_EXTENSION_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

// The conversion characters, in the order of their stored values.
enum class FormatConversionChar : uint8_t {
  c,
  s,
  d,
  i,
  o,
  u,
  x,
  X,
  f,
  F,
  e,
  E,
  g,
  G,
  a,
  A,
  n,
  p,
  v
};

namespace str_format_internal {

// The stored value of "no conversion" (the as-int query of an argument).
inline constexpr FormatConversionChar kConvNone = static_cast<FormatConversionChar>(19);

inline constexpr char kConvChars[] = "csdiouxXfFeEgGaAnpv";

constexpr char FormatConversionCharToChar(FormatConversionChar c) {
  return static_cast<uint8_t>(c) < 19 ? kConvChars[static_cast<uint8_t>(c)] : '\0';
}

constexpr bool FormatConversionCharIsUpper(FormatConversionChar c) {
  return c == FormatConversionChar::X || c == FormatConversionChar::F ||
         c == FormatConversionChar::E || c == FormatConversionChar::G ||
         c == FormatConversionChar::A;
}

constexpr bool FormatConversionCharIsFloat(FormatConversionChar c) {
  return c >= FormatConversionChar::f && c <= FormatConversionChar::A;
}

enum class Flags : uint8_t {
  kBasic = 0,
  kLeft = 0x01,
  kShowPos = 0x02,
  kSignCol = 0x04,
  kAlt = 0x08,
  kZero = 0x10,
  // Set whenever a width, a precision or "lc" is present, so that the
  // conversion takes the general path.
  kNonBasic = 0x20,
};

constexpr Flags operator|(Flags a, Flags b) {
  return static_cast<Flags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool FlagsContains(Flags haystack, Flags needle) {
  return (static_cast<uint8_t>(haystack) & static_cast<uint8_t>(needle)) ==
         static_cast<uint8_t>(needle);
}

// "-", "+", " ", "#", "0" for the flags that are set, in that order.
std::string FlagsToString(Flags v);

enum class LengthMod : uint8_t { h, hh, l, ll, L, j, z, t, q, none };

// "h", "hh", "l", "ll", "L", "j", "z", "t", "q", or "" for none.
std::string_view LengthModToString(LengthMod v);

}  // namespace str_format_internal

// A set of conversion characters: the character with stored value k is bit
// k + 1; bit 0 (kStar) marks an argument usable as a width or precision.
enum class FormatConversionCharSet : uint64_t {
  c = uint64_t{1} << 1,
  s = uint64_t{1} << 2,
  d = uint64_t{1} << 3,
  i = uint64_t{1} << 4,
  o = uint64_t{1} << 5,
  u = uint64_t{1} << 6,
  x = uint64_t{1} << 7,
  X = uint64_t{1} << 8,
  f = uint64_t{1} << 9,
  F = uint64_t{1} << 10,
  e = uint64_t{1} << 11,
  E = uint64_t{1} << 12,
  g = uint64_t{1} << 13,
  G = uint64_t{1} << 14,
  a = uint64_t{1} << 15,
  A = uint64_t{1} << 16,
  n = uint64_t{1} << 17,
  p = uint64_t{1} << 18,
  v = uint64_t{1} << 19,
  kStar = 1,
  kIntegral = d | i | u | o | x | X,
  kFloating = a | e | f | g | A | E | F | G,
  kNumeric = kIntegral | kFloating,
  kString = s,
  kPointer = p,
};

constexpr FormatConversionCharSet operator|(FormatConversionCharSet a, FormatConversionCharSet b) {
  return static_cast<FormatConversionCharSet>(static_cast<uint64_t>(a) | static_cast<uint64_t>(b));
}

namespace str_format_internal {

// The bit of a conversion character: 0 for any other character, 1 for '*'.
constexpr uint64_t FormatConversionCharToConvInt(char conv) {
  if (conv == '*') return 1;
  for (int k = 0; k < 19; ++k) {
    if (kConvChars[k] == conv) return uint64_t{1} << (k + 1);
  }
  return 0;
}

constexpr uint64_t FormatConversionCharToConvInt(FormatConversionChar conv) {
  return static_cast<uint8_t>(conv) < 19 ? uint64_t{1} << (static_cast<uint8_t>(conv) + 1) : 0;
}

constexpr FormatConversionCharSet FormatConversionCharToConvValue(char conv) {
  return static_cast<FormatConversionCharSet>(FormatConversionCharToConvInt(conv));
}

constexpr bool Contains(FormatConversionCharSet set, uint64_t bits) {
  return (static_cast<uint64_t>(set) & bits) == bits;
}
constexpr bool Contains(FormatConversionCharSet set, FormatConversionCharSet other) {
  return Contains(set, static_cast<uint64_t>(other));
}
constexpr bool Contains(FormatConversionCharSet set, FormatConversionChar c) {
  return static_cast<uint8_t>(c) < 19 && Contains(set, FormatConversionCharToConvInt(c));
}

// The bound conversion spec handed to converters.
class FormatConversionSpecImpl {
 public:
  FormatConversionChar conversion_char() const { return conv_; }
  Flags flags() const { return flags_; }
  LengthMod length_mod() const { return length_mod_; }
  // -1 when not given.
  int width() const { return width_; }
  int precision() const { return precision_; }

  // A '%' directly followed by the conversion character.
  bool is_basic() const { return flags_ == Flags::kBasic; }
  bool has_left_flag() const { return FlagsContains(flags_, Flags::kLeft); }
  bool has_show_pos_flag() const { return FlagsContains(flags_, Flags::kShowPos); }
  bool has_sign_col_flag() const { return FlagsContains(flags_, Flags::kSignCol); }
  bool has_alt_flag() const { return FlagsContains(flags_, Flags::kAlt); }
  bool has_zero_flag() const { return FlagsContains(flags_, Flags::kZero); }

  void set_conversion_char(FormatConversionChar c) { conv_ = c; }
  void set_flags(Flags f) { flags_ = f; }
  void set_length_mod(LengthMod l) { length_mod_ = l; }
  void set_width(int w) { width_ = w; }
  void set_precision(int p) { precision_ = p; }

 private:
  FormatConversionChar conv_ = kConvNone;
  Flags flags_ = Flags::kBasic;
  LengthMod length_mod_ = LengthMod::none;
  int width_ = -1;
  int precision_ = -1;
};

// The flush hooks of the standard destinations.  Any other destination type
// T becomes a raw sink by providing ZelkFormatFlush(T*, std::string_view),
// found by argument-dependent lookup.
inline void ZelkFormatFlush(std::string* out, std::string_view s) {
  out->append(s.data(), s.size());
}
inline void ZelkFormatFlush(std::ostream* out, std::string_view s) {
  out->write(s.data(), static_cast<std::streamsize>(s.size()));
}

template <typename T, typename = void>
struct HasZelkFormatFlush : std::false_type {};
template <typename T>
struct HasZelkFormatFlush<
    T, std::void_t<decltype(ZelkFormatFlush(std::declval<T*>(), std::string_view()))>>
    : std::true_type {};

// An untyped destination: a pointer and its flush function.
class FormatRawSinkImpl {
 public:
  template <typename T,
            typename = std::enable_if_t<HasZelkFormatFlush<T>::value>>
  FormatRawSinkImpl(T* raw)  // implicit
      : sink_(raw), write_(&Flush<T>) {}
  // No destination.
  explicit FormatRawSinkImpl(std::nullptr_t) : sink_(nullptr), write_(nullptr) {}

  void Write(std::string_view s) { write_(sink_, s); }
  bool is_null() const { return write_ == nullptr; }

 private:
  template <typename T>
  static void Flush(void* r, std::string_view s) {
    ZelkFormatFlush(static_cast<T*>(r), s);
  }

  void* sink_;
  void (*write_)(void*, std::string_view);
};

// The buffered sink of one formatting call.  Output collects in a 1 KiB
// buffer; pieces that do not fit bypass it.  The destructor flushes.
//
// A sink over a caller's fixed buffer (SNPrintF) writes straight into it
// instead, keeps counting once it is full, and drops what does not fit.
//
// The count is 64 bits wide whatever size_t is, so totals past 4 GiB stay
// exact.  A sink given a limit (the room left in a std::string) stops
// handing bytes to its destination once the count passes it, and says so
// in exceeded_limit(): the caller then fails the call instead of letting
// the destination throw.
class FormatSinkImpl {
 public:
  explicit FormatSinkImpl(FormatRawSinkImpl raw, uint64_t limit = ~uint64_t{0})
      : raw_(raw), limit_(limit), begin_(buf_), pos_(buf_), end_(buf_ + sizeof(buf_)) {}
  // Writes into [begin, end) and nowhere else.
  FormatSinkImpl(char* begin, char* end) : raw_(nullptr), begin_(begin), pos_(begin), end_(end) {}
  ~FormatSinkImpl() { Flush(); }
  FormatSinkImpl(const FormatSinkImpl&) = delete;
  FormatSinkImpl& operator=(const FormatSinkImpl&) = delete;

  void Flush() {
    if (raw_.is_null()) return;  // the bytes are already in place
    if (exceeded_limit()) {
      pos_ = begin_;
      return;
    }
    raw_.Write(std::string_view(begin_, static_cast<size_t>(pos_ - begin_)));
    pos_ = begin_;
  }

  void Append(size_t n, char c) {
    if (n == 0) return;
    size_ += n;
    if (n < Avail()) {
      std::memset(pos_, c, n);
      pos_ += n;
      return;
    }
    AppendSlow(n, c);
  }

  void Append(std::string_view v) {
    const size_t n = v.size();
    if (n == 0) return;
    size_ += n;
    if (n < Avail()) {
      // A caller's buffer may also be an argument (SNPrintF(buf, n,
      // "%s...", buf)): the bytes may overlap.
      std::memmove(pos_, v.data(), n);
      pos_ += n;
      return;
    }
    AppendSlow(v);
  }

  // Cuts v to precision bytes (when precision >= 0) and pads it with spaces
  // to width, on the right when left is set.
  bool PutPaddedString(std::string_view v, int width, int precision, bool left);

  // The number of bytes appended so far.
  uint64_t size() const { return size_; }
  // More bytes were appended than the destination can hold.
  bool exceeded_limit() const { return size_ > limit_; }
  // For a sink over a fixed buffer: the end of what it holds.
  char* pos() const { return pos_; }
  // The bytes not yet flushed; Discard() drops them.
  std::string_view buffered() const {
    return std::string_view(begin_, static_cast<size_t>(pos_ - begin_));
  }
  void Discard() { pos_ = begin_; }

 private:
  size_t Avail() const { return static_cast<size_t>(end_ - pos_); }

  // The pieces that do not fit the free space (size_ already counts them).
  void AppendSlow(size_t n, char c) {
    const size_t room = Avail();
    const size_t first = n < room ? n : room;
    if (first > 0) std::memset(pos_, c, first);
    pos_ += first;
    n -= first;
    if (n == 0 || raw_.is_null()) return;
    Flush();
    if (exceeded_limit()) return;
    // Fill the buffer once and hand it out as often as needed.
    std::memset(buf_, c, n < sizeof(buf_) ? n : sizeof(buf_));
    while (n > sizeof(buf_)) {
      raw_.Write(std::string_view(buf_, sizeof(buf_)));
      n -= sizeof(buf_);
    }
    pos_ = buf_ + n;
  }
  void AppendSlow(std::string_view v) {
    if (raw_.is_null()) {
      const size_t n = v.size() < Avail() ? v.size() : Avail();
      if (n > 0) std::memmove(pos_, v.data(), n);
      pos_ += n;
      return;
    }
    Flush();
    if (!exceeded_limit()) raw_.Write(v);
  }

  FormatRawSinkImpl raw_;
  uint64_t size_ = 0;
  uint64_t limit_;
  char* begin_;
  char* pos_;
  char* end_;
  char buf_[1024];
};

// The result type of a converter: the set of conversions the argument type
// accepts travels in the type, the success of one conversion in value.
template <FormatConversionCharSet C>
struct ArgConvertResult {
  bool value;
};

struct ExtensionAccess;

}  // namespace str_format_internal

// The conversion spec a user type's ZelkFormatConvert receives.
class FormatConversionSpec {
 public:
  FormatConversionChar conversion_char() const { return impl_.conversion_char(); }
  // True for a '%' followed directly by the conversion character.
  bool is_basic() const { return impl_.is_basic(); }
  bool has_left_flag() const { return impl_.has_left_flag(); }
  bool has_show_pos_flag() const { return impl_.has_show_pos_flag(); }
  bool has_sign_col_flag() const { return impl_.has_sign_col_flag(); }
  bool has_alt_flag() const { return impl_.has_alt_flag(); }
  bool has_zero_flag() const { return impl_.has_zero_flag(); }
  // -1 when not given.
  int width() const { return impl_.width(); }
  int precision() const { return impl_.precision(); }

 private:
  friend struct str_format_internal::ExtensionAccess;
  explicit FormatConversionSpec(str_format_internal::FormatConversionSpecImpl impl) : impl_(impl) {}
  str_format_internal::FormatConversionSpecImpl impl_;
};

// The output a user type's ZelkFormatConvert (or ZelkStringify) writes to.
class FormatSink {
 public:
  void Append(size_t count, char ch) { sink_->Append(count, ch); }
  void Append(std::string_view v) { sink_->Append(v); }
  // Cuts v to precision bytes (when precision >= 0) and pads it with spaces
  // to width, on the right when left is set.
  bool PutPaddedString(std::string_view v, int width, int precision, bool left) {
    return sink_->PutPaddedString(v, width, precision, left);
  }

  // Lets ZelkStringify-style code call ZelkFormatFlush on the sink.
  friend void ZelkFormatFlush(FormatSink* sink, std::string_view v) { sink->Append(v); }

 private:
  friend struct str_format_internal::ExtensionAccess;
  explicit FormatSink(str_format_internal::FormatSinkImpl* s) : sink_(s) {}
  str_format_internal::FormatSinkImpl* sink_;
};

// The result type of ZelkFormatConvert: C is the set of conversions the
// type accepts, checked against the format before the call.
template <FormatConversionCharSet C>
using FormatConvertResult = str_format_internal::ArgConvertResult<C>;

namespace str_format_internal {

struct ExtensionAccess {
  static FormatConversionSpec MakeSpec(const FormatConversionSpecImpl& impl) {
    return FormatConversionSpec(impl);
  }
  static FormatSink MakeSink(FormatSinkImpl* sink) { return FormatSink(sink); }
};

}  // namespace str_format_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_STR_FORMAT_EXTENSION_H_
