// Integer, character, string and pointer conversions of type-erased arguments.

#include "zelk/strings/internal/str_format/arg.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "zelk/base/internal/digit_tables.h"
#include "zelk/numeric/int128.h"
#include "zelk/strings/internal/str_format/digits.h"
#include "zelk/strings/internal/str_format/float_conversion.h"
#include "zelk/strings/internal/utf8.h"
#include "zelk/strings/numbers.h"

// Formats one argument at a time into a sink according to its conversion spec. The
// FormatConvertImpl overloads choose a route by argument type: integers go to ConvertIntArg, text
// to the narrow or wide string helpers, and floating-point values to ConvertFloatImpl.
// ConvertIntArg first makes digits in an IntDigits stack buffer, and PutIntLayout then adds sign,
// prefix, zeros and spaces; pointers share that last step. A false result means that the
// conversion does not suit the argument or that its text cannot be encoded.
ZELK_NAMESPACE_BEGIN
namespace str_format_internal {
namespace {

using Conv = FormatConversionChar;

// std::make_unsigned does not cover the library's own 128-bit types, so they are mapped by hand.
template <typename T>
struct MakeUnsignedEx : std::make_unsigned<T> {};
template <>
struct MakeUnsignedEx<int128> {
  using type = uint128;
};
template <>
struct MakeUnsignedEx<uint128> {
  using type = uint128;
};
template <>
struct MakeUnsignedEx<bool> {
  using type = unsigned char;
};

template <typename T>
constexpr bool IsSigned() {
  // The 128-bit types are answered by name, so the result does not depend on what std::is_signed
  // says of them.
  if constexpr (std::is_same<T, int128>::value) return true;
  if constexpr (std::is_same<T, uint128>::value) return false;
  return std::is_signed<T>::value;
}

// The digits of an unsigned magnitude (at most 128 bits), built from the end
// of a stack buffer.
class IntDigits {
 public:
  // Decimal digits are written from the front of the buffer, unlike octal and hex, because the
  // helper returns the end of what it wrote.
  void PrintDecimal(uint64_t v) {
    char* end = numbers_internal::FastIntToBuffer(v, storage_);
    start_ = storage_;
    size_ = static_cast<size_t>(end - storage_);
  }
  void PrintDecimal(uint128 v) {
    char* end = Uint128ToDecimal(v, storage_);
    start_ = storage_;
    size_ = static_cast<size_t>(end - storage_);
  }
  template <typename U>
  void PrintOctal(U v) {
    // Digits come out lowest first, so they are stored backwards from the end. The loop body runs
    // at least once, which gives "0" for zero.
    char* p = storage_ + sizeof(storage_);
    do {
      *--p = static_cast<char>('0' + static_cast<int>(Low(v) & 7));
      v >>= 3;
    } while (v != 0);
    Finish(p);
  }
  template <typename U>
  void PrintHex(U v, bool upper) {
    const char* digits = upper ? base_internal::kHexDigitsUpper : base_internal::kHexDigitsLower;
    char* p = storage_ + sizeof(storage_);
    do {
      *--p = digits[Low(v) & 15];
      v >>= 4;
    } while (v != 0);
    Finish(p);
  }
  // The view points into this object, so it must be used while the object lives and before another
  // Print call overwrites the digits.
  std::string_view view() const { return std::string_view(start_, size_); }

 private:
  static uint64_t Low(uint64_t v) { return v; }
  static uint64_t Low(uint128 v) { return Uint128Low64(v); }
  void Finish(char* p) {
    start_ = p;
    size_ = static_cast<size_t>(storage_ + sizeof(storage_) - p);
  }

  // 43 octal digits for 128 bits.
  char storage_[48];
  char* start_ = storage_;
  size_t size_ = 0;
};

// The general integer layout: left spaces, sign, base indicator, zeros,
// digits, right spaces.
void PutIntLayout(std::string_view digits, bool is_zero, char sign, std::string_view indicator,
                  const FormatConversionSpecImpl& conv, FormatSinkImpl* sink) {
  // Zero is laid out as no digits at all, and the default precision of 1 then supplies the single
  // '0'. An explicit precision of 0 therefore prints no digit, and dropping the indicator makes
  // %#x of zero print "0", not "0x0".
  if (is_zero) digits = std::string_view();
  if (is_zero) indicator = std::string_view();
  size_t precision = conv.precision() < 0 ? 1 : static_cast<size_t>(conv.precision());
  // The leading 0 of alternate octal is made by raising the precision: 8 has digits "10", so
  // precision becomes 3 and the result is "010". If the precision already adds a zero, no extra
  // one appears.
  if (conv.conversion_char() == Conv::o && conv.has_alt_flag() && precision < digits.size() + 1) {
    precision = digits.size() + 1;
  }
  size_t zeros = precision > digits.size() ? precision - digits.size() : 0;
  const size_t len = digits.size() + (sign != 0 ? 1 : 0) + indicator.size() + zeros;
  size_t fill = conv.width() > 0 && static_cast<size_t>(conv.width()) > len
                    ? static_cast<size_t>(conv.width()) - len
                    : 0;
  const bool left = conv.has_left_flag();
  // The zero flag counts only without a precision and without left alignment. For -42 in width 6,
  // len is 3 and the fill of 3 becomes zeros placed after the sign, giving "-00042".
  if (conv.precision() < 0 && conv.has_zero_flag() && !left) {
    zeros += fill;
    fill = 0;
  }
  if (!left) sink->Append(fill, ' ');
  if (sign != 0) sink->Append(1, sign);
  sink->Append(indicator);
  sink->Append(zeros, '0');
  sink->Append(digits);
  if (left) sink->Append(fill, ' ');
}

// One wide character as UTF-8; false for what does not make a complete
// character on its own.
bool ConvertWideChar(wchar_t wc, const FormatConversionSpecImpl& conv, FormatSinkImpl* sink) {
  char buf[strings_internal::kMaxEncodedUTF8Size];
  strings_internal::ShiftState state;
  const size_t n = strings_internal::WideToUtf8(wc, buf, state);
  // A lone high surrogate is refused here: it would wait for a partner, and a single character
  // argument has none to follow.
  if (n == static_cast<size_t>(-1) || state.saw_high_surrogate) return false;
  return sink->PutPaddedString(std::string_view(buf, n), conv.width(), -1, conv.has_left_flag());
}

bool ConvertCharArg(char c, const FormatConversionSpecImpl& conv, FormatSinkImpl* sink) {
  // The short path ignores width and flags, so it depends on is_basic() being true only when none
  // of them matters.
  if (conv.is_basic()) {
    sink->Append(1, c);
    return true;
  }
  return sink->PutPaddedString(std::string_view(&c, 1), conv.width(), -1, conv.has_left_flag());
}

bool ConvertStringArg(std::string_view v, const FormatConversionSpecImpl& conv,
                      FormatSinkImpl* sink) {
  if (conv.is_basic()) {
    sink->Append(v);
    return true;
  }
  return sink->PutPaddedString(v, conv.width(), conv.precision(), conv.has_left_flag());
}

// Wide text as UTF-8.  Surrogate pairs combine; an unpaired surrogate or a
// value beyond 0x10FFFF fails.  A precision keeps the longest run of whole
// characters that fits in that many bytes, and what lies beyond it is never
// looked at, as in C.
bool ConvertWideString(std::wstring_view v, const FormatConversionSpecImpl& conv,
                       FormatSinkImpl* sink) {
  // No precision becomes the largest size_t, so one limit comparison serves both cases.
  const size_t limit =
      conv.precision() >= 0 ? static_cast<size_t>(conv.precision()) : static_cast<size_t>(-1);
  // Each character takes at least one byte, so no more than limit of them
  // can be printed.
  if (v.size() > limit) v = v.substr(0, limit);
  constexpr size_t kStackBytes = 256;
  char stack_buf[kStackBytes];
  std::unique_ptr<char[]> heap_buf;
  // Room for the longest encoding of every element lets the loop write before it checks the
  // precision. A character that then proves too long is simply not counted in len.
  const size_t need = v.size() * strings_internal::kMaxEncodedUTF8Size;
  char* buf = stack_buf;
  if (need > kStackBytes) {
    heap_buf.reset(new char[need]);
    buf = heap_buf.get();
  }
  strings_internal::ShiftState state;
  size_t len = 0;
  for (size_t i = 0; i < v.size() && len < limit; ++i) {
    const uint32_t u = static_cast<uint32_t>(v[i]);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A pair makes one four-byte character; one that cannot fit ends the
      // text before its partner is even looked at.
      if (limit - len < 4) break;
      // Both halves are checked before either is written, so a broken pair fails before anything
      // reaches the sink.
      if (i + 1 == v.size()) return false;
      const uint32_t next = static_cast<uint32_t>(v[i + 1]);
      if (next < 0xDC00 || next > 0xDFFF) return false;
      len += strings_internal::WideToUtf8(v[i], buf + len, state);
      len += strings_internal::WideToUtf8(v[++i], buf + len, state);
      continue;
    }
    const size_t n = strings_internal::WideToUtf8(v[i], buf + len, state);
    if (n == static_cast<size_t>(-1)) return false;  // a lone low surrogate
    // Stops at the first character that does not fit, without splitting it: a two-byte and then a
    // three-byte character under precision 4 print only the first two bytes.
    if (n > limit - len) break;
    len += n;
  }
  const std::string_view text(buf, len);
  if (conv.is_basic()) {
    sink->Append(text);
    return true;
  }
  // The precision was already applied above, so -1 is passed and only the width remains.
  return sink->PutPaddedString(text, conv.width(), -1, conv.has_left_flag());
}

}  // namespace

// Formats any integer type. Character and floating conversions leave from inside the switch; the
// others fill digits and perhaps sign there, then share the layout code at the end.
template <typename T>
bool ConvertIntArg(T v, FormatConversionSpecImpl conv, FormatSinkImpl* sink) {
  using U = typename MakeUnsignedEx<T>::type;
  using Wide = std::conditional_t<(sizeof(U) > 8), uint128, uint64_t>;
  const Conv c = conv.conversion_char();
  IntDigits digits;
  char sign = 0;
  // Made unsigned at its own width before being widened, so a 32-bit int of -1 prints in hex as
  // ffffffff and not as sixteen f digits.
  const U bits = static_cast<U>(v);
  switch (c) {
    case Conv::c:
      if (std::is_same<T, wchar_t>::value || conv.length_mod() == LengthMod::l) {
        return ConvertWideChar(static_cast<wchar_t>(v), conv, sink);
      }
      // Only the low byte is kept: an int of 321 prints as 'A', since 321 - 256 = 65.
      return ConvertCharArg(static_cast<char>(v), conv, sink);
    case Conv::d:
    case Conv::i:
    case Conv::v: {
      Wide magnitude = static_cast<Wide>(bits);
      if constexpr (IsSigned<T>()) {
        if (v < 0) {
          sign = '-';
          // Negating in unsigned arithmetic avoids overflow on the most negative value. The cast
          // back to U undoes integer promotion: a signed char of -128 has bits 0x80, the
          // subtraction gives -128 as an int, and the cast makes it 128.
          magnitude = static_cast<Wide>(static_cast<U>(U(0) - bits));
        }
      }
      if (sign == 0) {
        if (conv.has_show_pos_flag()) {
          sign = '+';
        } else if (conv.has_sign_col_flag()) {
          sign = ' ';
        }
      }
      digits.PrintDecimal(magnitude);
      break;
    }
    case Conv::u:
      digits.PrintDecimal(static_cast<Wide>(bits));
      break;
    case Conv::o:
      digits.PrintOctal(static_cast<Wide>(bits));
      break;
    case Conv::x:
    case Conv::X:
      digits.PrintHex(static_cast<Wide>(bits), c == Conv::X);
      break;
    case Conv::f:
    case Conv::F:
    case Conv::e:
    case Conv::E:
    case Conv::g:
    case Conv::G:
    case Conv::a:
    case Conv::A:
      // An integer that double cannot hold exactly is rounded here: 2^53 + 1 prints as 2^53.
      return ConvertFloatImpl(static_cast<double>(v), conv, sink);
    default:
      return false;
  }
  if (conv.is_basic()) {
    // Only the minus sign needs writing on this path, since '+' and ' ' come from flags.
    if (sign == '-') sink->Append(1, '-');
    sink->Append(digits.view());
    return true;
  }
  const bool is_zero = bits == U(0);
  std::string_view indicator;
  if (conv.has_alt_flag() && (c == Conv::x || c == Conv::X)) {
    indicator = c == Conv::X ? "0X" : "0x";
  }
  PutIntLayout(digits.view(), is_zero, sign, indicator, conv, sink);
  return true;
}

// The template body is visible only in this source file, so each type that callers elsewhere use
// must be instantiated here or the program will not link.
#define ZELK_INTERNAL_INSTANTIATE(T) \
  template bool ConvertIntArg<T>(T, FormatConversionSpecImpl, FormatSinkImpl*)
ZELK_INTERNAL_INSTANTIATE(char);
ZELK_INTERNAL_INSTANTIATE(wchar_t);
ZELK_INTERNAL_INSTANTIATE(signed char);
ZELK_INTERNAL_INSTANTIATE(unsigned char);
ZELK_INTERNAL_INSTANTIATE(short);
ZELK_INTERNAL_INSTANTIATE(unsigned short);
ZELK_INTERNAL_INSTANTIATE(int);
ZELK_INTERNAL_INSTANTIATE(unsigned int);
ZELK_INTERNAL_INSTANTIATE(long);
ZELK_INTERNAL_INSTANTIATE(unsigned long);
ZELK_INTERNAL_INSTANTIATE(long long);
ZELK_INTERNAL_INSTANTIATE(unsigned long long);
ZELK_INTERNAL_INSTANTIATE(int128);
ZELK_INTERNAL_INSTANTIATE(uint128);
#undef ZELK_INTERNAL_INSTANTIATE

bool ConvertStreamed(void (*print)(std::ostream&, const void*), const void* value,
                     FormatConversionSpecImpl conv, FormatSinkImpl* sink) {
  // The value is printed into a temporary string first, so a failed stream sends nothing to the
  // sink, and width and precision apply to the finished text.
  std::ostringstream os;
  print(os, value);
  if (!os) return false;
  return ConvertStringArg(os.str(), conv, sink);
}

bool ConvertBoolArg(bool v, FormatSinkImpl* sink) {
  sink->Append(v ? "true" : "false");
  return true;
}

ArgConvertResult<arg_sets::kInt> FormatConvertImpl(bool v, FormatConversionSpecImpl conv,
                                                   FormatSinkImpl* sink) {
  // Only the v conversion prints a word, and it ignores width and flags. The other conversions see
  // an int of 1 or 0, so d prints "1" for true.
  if (conv.conversion_char() == Conv::v) return {ConvertBoolArg(v, sink)};
  return {ConvertIntArg<int>(v ? 1 : 0, conv, sink)};
}

ArgConvertResult<arg_sets::kFloat> FormatConvertImpl(float v, FormatConversionSpecImpl conv,
                                                     FormatSinkImpl* sink) {
  return {ConvertFloatImpl(v, conv, sink)};
}
ArgConvertResult<arg_sets::kFloat> FormatConvertImpl(double v, FormatConversionSpecImpl conv,
                                                     FormatSinkImpl* sink) {
  return {ConvertFloatImpl(v, conv, sink)};
}
ArgConvertResult<arg_sets::kFloat> FormatConvertImpl(long double v, FormatConversionSpecImpl conv,
                                                     FormatSinkImpl* sink) {
  return {ConvertFloatImpl(v, conv, sink)};
}

ArgConvertResult<arg_sets::kCString> FormatConvertImpl(const char* v, FormatConversionSpecImpl conv,
                                                       FormatSinkImpl* sink) {
  if (conv.conversion_char() == Conv::p) {
    return {FormatConvertImpl(VoidPtr(v), conv, sink).value};
  }
  // A null pointer is formatted as empty text, still padded to the width. With a precision,
  // strnlen reads no more than that many bytes, so the array needs no terminator within them.
  size_t len = 0;
  if (v != nullptr) {
    len = conv.precision() < 0 ? std::strlen(v) : strnlen(v, static_cast<size_t>(conv.precision()));
  }
  return {ConvertStringArg(std::string_view(v == nullptr ? "" : v, len), conv, sink)};
}
ArgConvertResult<arg_sets::kString> FormatConvertImpl(std::string_view v,
                                                      FormatConversionSpecImpl conv,
                                                      FormatSinkImpl* sink) {
  return {ConvertStringArg(v, conv, sink)};
}
ArgConvertResult<arg_sets::kString> FormatConvertImpl(const std::string& v,
                                                      FormatConversionSpecImpl conv,
                                                      FormatSinkImpl* sink) {
  return {ConvertStringArg(v, conv, sink)};
}

ArgConvertResult<arg_sets::kCString> FormatConvertImpl(const wchar_t* v,
                                                       FormatConversionSpecImpl conv,
                                                       FormatSinkImpl* sink) {
  if (conv.conversion_char() == Conv::p) {
    return {FormatConvertImpl(VoidPtr(v), conv, sink).value};
  }
  if (v == nullptr) return {ConvertWideString(std::wstring_view(), conv, sink)};
  // With a precision the array need not be terminated: look no further
  // than the characters that could be printed.
  const size_t n =
      conv.precision() < 0 ? std::wcslen(v) : wcsnlen(v, static_cast<size_t>(conv.precision()));
  return {ConvertWideString(std::wstring_view(v, n), conv, sink)};
}
ArgConvertResult<arg_sets::kString> FormatConvertImpl(std::wstring_view v,
                                                      FormatConversionSpecImpl conv,
                                                      FormatSinkImpl* sink) {
  return {ConvertWideString(v, conv, sink)};
}
ArgConvertResult<arg_sets::kString> FormatConvertImpl(const std::wstring& v,
                                                      FormatConversionSpecImpl conv,
                                                      FormatSinkImpl* sink) {
  return {ConvertWideString(v, conv, sink)};
}

ArgConvertResult<arg_sets::kPointer> FormatConvertImpl(VoidPtr v, FormatConversionSpecImpl conv,
                                                       FormatSinkImpl* sink) {
  if (conv.conversion_char() != Conv::p) return {false};
  // Null is written as a fixed word without padding, whatever the width.
  if (v.value == 0) {
    sink->Append("(nil)");
    return {true};
  }
  IntDigits digits;
  digits.PrintHex(static_cast<uint64_t>(v.value), false);
  // is_zero is false because null has already returned, so the "0x" prefix is kept. The zero sign
  // means that no sign character is written.
  PutIntLayout(digits.view(), false, 0, "0x", conv, sink);
  return {true};
}

}  // namespace str_format_internal
ZELK_NAMESPACE_END
