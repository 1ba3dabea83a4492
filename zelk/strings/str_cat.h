// Concatenation of mixed arguments into a new string or onto an existing one.
//
//   std::string s = zelk::StrCat("id=", 42, " ratio=", 0.25, " ", name);
//   zelk::StrAppend(&s, ", hex=", zelk::Hex(255, zelk::kZeroPad4));  // "00ff"
//   zelk::StrAppend(&s, zelk::Dec(-5, zelk::kZeroPad4));            // "-005"
//
// Each argument is an AlphaNum: a view of a string, or of the text of a
// number formatted on the stack (integers in decimal, floating point with six
// significant digits as "%g" writes them, a char as itself).  The final size
// is computed first and the result is allocated once.  Any argument may refer
// to the destination of StrAppend itself (StrAppend(&s, s) doubles s).
//
// A user type becomes an argument by defining ZelkStringify (see
// zelk/strings/internal/stringify_sink.h).

#ifndef ZELK_STRINGS_STR_CAT_H_
#define ZELK_STRINGS_STR_CAT_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "zelk/base/config.h"
#include "zelk/numeric/int128.h"
#include "zelk/strings/internal/stringify_sink.h"
#include "zelk/strings/numbers.h"

ZELK_NAMESPACE_BEGIN

// Minimum widths of Hex and Dec: kZeroPadN pads with '0' to N characters,
// kSpacePadN with spaces.
enum PadSpec : uint8_t {
  kNoPad = 1,
  kZeroPad2,
  kZeroPad3,
  kZeroPad4,
  kZeroPad5,
  kZeroPad6,
  kZeroPad7,
  kZeroPad8,
  kZeroPad9,
  kZeroPad10,
  kZeroPad11,
  kZeroPad12,
  kZeroPad13,
  kZeroPad14,
  kZeroPad15,
  kZeroPad16,
  kZeroPad17,
  kZeroPad18,
  kZeroPad19,
  kZeroPad20,
  kSpacePad2 = kZeroPad2 + 64,
  kSpacePad3,
  kSpacePad4,
  kSpacePad5,
  kSpacePad6,
  kSpacePad7,
  kSpacePad8,
  kSpacePad9,
  kSpacePad10,
  kSpacePad11,
  kSpacePad12,
  kSpacePad13,
  kSpacePad14,
  kSpacePad15,
  kSpacePad16,
  kSpacePad17,
  kSpacePad18,
  kSpacePad19,
  kSpacePad20,
};

namespace strings_internal {
constexpr uint8_t PadWidth(PadSpec spec) {
  return spec == kNoPad       ? 1
         : spec >= kSpacePad2 ? static_cast<uint8_t>(spec - kSpacePad2 + 2)
                              : static_cast<uint8_t>(spec - kZeroPad2 + 2);
}
constexpr char PadFill(PadSpec spec) { return spec >= kSpacePad2 ? ' ' : '0'; }
}  // namespace strings_internal

// An integer in lower-case hexadecimal, at least `width` characters wide.
// Signed values are taken as their unsigned bit pattern of the same width;
// pointers as their address.  Widths beyond the formatting scratch (32) are
// cut to it.
struct Hex {
  uint64_t value;
  uint8_t width;
  char fill;

  template <typename Int, typename = std::enable_if_t<std::is_integral<Int>::value>>
  explicit Hex(Int v, PadSpec spec = kNoPad)
      : Hex(static_cast<uint64_t>(static_cast<std::make_unsigned_t<Int>>(v)),
            strings_internal::PadWidth(spec), strings_internal::PadFill(spec)) {}
  template <typename Pointee>
  explicit Hex(Pointee* v, PadSpec spec = kNoPad)
      : Hex(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v)), strings_internal::PadWidth(spec),
            strings_internal::PadFill(spec)) {}
  constexpr Hex(uint64_t v, uint8_t w, char f) : value(v), width(w), fill(f) {}
};

// An integer in decimal, at least `width` characters wide.  With fill '0' a
// minus sign comes before the zeros ("-005"), with any other fill after it
// ("  -5").
struct Dec {
  uint64_t value;  // the magnitude
  uint8_t width;
  char fill;
  bool neg;

  template <typename Int, typename = std::enable_if_t<std::is_integral<Int>::value>>
  explicit Dec(Int v, PadSpec spec = kNoPad)
      : Dec(Magnitude(v), strings_internal::PadWidth(spec), strings_internal::PadFill(spec),
            IsNegative(v)) {}
  constexpr Dec(uint64_t magnitude, uint8_t w, char f, bool negative)
      : value(magnitude), width(w), fill(f), neg(negative) {}

 private:
  template <typename Int>
  static constexpr bool IsNegative(Int v) {
    if constexpr (std::is_signed<Int>::value) {
      return v < 0;
    } else {
      return false;
    }
  }
  template <typename Int>
  static constexpr uint64_t Magnitude(Int v) {
    const uint64_t bits = static_cast<uint64_t>(v);
    return IsNegative(v) ? 0 - bits : bits;
  }
};

namespace strings_internal {

// Scratch for the text of a 128-bit integer (up to 40 characters), which
// does not fit AlphaNum's own.  A default argument, so it lives until the end
// of the full expression.
struct WideIntScratch {
  char digits[48];
};

// Writes the text of hex or dec so that it ends at end (which must have
// kFastToBufferSize bytes before it); returns its start.
char* FormatHexBackward(const Hex& hex, char* end);
char* FormatDecBackward(const Dec& dec, char* end);
// The same for 128-bit values; end needs 40 bytes before it.
char* FormatUint128Backward(uint128 v, bool negative, char* end);

}  // namespace strings_internal

class AlphaNum {
 public:
  // Integers of every width; bool as 0 or 1.
  AlphaNum(int x) : piece_(digits_, End(numbers_internal::FastIntToBuffer(x, digits_))) {}
  AlphaNum(unsigned int x) : piece_(digits_, End(numbers_internal::FastIntToBuffer(x, digits_))) {}
  AlphaNum(long x) : piece_(digits_, End(numbers_internal::FastIntToBuffer(x, digits_))) {}
  AlphaNum(unsigned long x) : piece_(digits_, End(numbers_internal::FastIntToBuffer(x, digits_))) {}
  AlphaNum(long long x) : piece_(digits_, End(numbers_internal::FastIntToBuffer(x, digits_))) {}
  AlphaNum(unsigned long long x)
      : piece_(digits_, End(numbers_internal::FastIntToBuffer(x, digits_))) {}
  AlphaNum(uint128 x, strings_internal::WideIntScratch&& scratch = {})
      : piece_(Wide(x, false, scratch)) {}
  AlphaNum(int128 x, strings_internal::WideIntScratch&& scratch = {})
      : piece_(Wide(x < 0 ? -uint128(x) : uint128(x), x < 0, scratch)) {}

  // A character stands for itself.
  AlphaNum(char c) : piece_(digits_, 1) { digits_[0] = c; }

  // Six significant digits, as "%g".
  AlphaNum(float f) : piece_(digits_, numbers_internal::SixDigitsToBuffer(f, digits_)) {}
  AlphaNum(double f) : piece_(digits_, numbers_internal::SixDigitsToBuffer(f, digits_)) {}
  AlphaNum(long double f)
      : piece_(digits_, numbers_internal::SixDigitsToBuffer(static_cast<double>(f), digits_)) {}

  AlphaNum(Hex hex);
  AlphaNum(Dec dec);

  // Text, referenced without copying.  A null C string is empty.
  AlphaNum(const char* c_str)
      : piece_(c_str == nullptr ? std::string_view() : std::string_view(c_str)) {}
  AlphaNum(std::string_view text) : piece_(text) {}
  template <typename Allocator>
  AlphaNum(const std::basic_string<char, std::char_traits<char>, Allocator>& str)
      : piece_(str.data(), str.size()) {}

  // A type with ZelkStringify.
  template <typename T, typename = std::enable_if_t<strings_internal::HasZelkStringify<T>::value>>
  AlphaNum(const T& v, strings_internal::StringifySink&& sink = {}) : piece_() {
    ZelkStringify(sink, v);
    piece_ = sink.str();
  }

  // Enumerations without ZelkStringify, as their underlying integer.
  template <typename T,
            std::enable_if_t<
                std::is_enum<T>::value && !strings_internal::HasZelkStringify<T>::value, int> = 0>
  AlphaNum(T e) : AlphaNum(static_cast<std::underlying_type_t<T>>(e)) {}

  AlphaNum(const AlphaNum&) = delete;
  AlphaNum& operator=(const AlphaNum&) = delete;

  std::string_view::size_type size() const { return piece_.size(); }
  const char* data() const { return piece_.data(); }
  std::string_view Piece() const { return piece_; }

 protected:
  // For arguments that format into the same scratch (substitute's pointers).
  std::string_view piece_;
  char digits_[numbers_internal::kFastToBufferSize];

 private:
  size_t End(const char* end) const { return static_cast<size_t>(end - digits_); }
  static std::string_view Wide(uint128 magnitude, bool negative,
                               strings_internal::WideIntScratch& scratch) {
    char* end = scratch.digits + sizeof(scratch.digits);
    const char* begin = strings_internal::FormatUint128Backward(magnitude, negative, end);
    return std::string_view(begin, static_cast<size_t>(end - begin));
  }
};

namespace strings_internal {

// The bodies of StrCat and StrAppend for five or more pieces.
std::string CatPieces(std::initializer_list<std::string_view> pieces);
void AppendPieces(std::string* dest, std::initializer_list<std::string_view> pieces);

}  // namespace strings_internal

[[nodiscard]] inline std::string StrCat() { return std::string(); }
[[nodiscard]] inline std::string StrCat(const AlphaNum& a) {
  return std::string(a.data(), a.size());
}
[[nodiscard]] std::string StrCat(const AlphaNum& a, const AlphaNum& b);
[[nodiscard]] std::string StrCat(const AlphaNum& a, const AlphaNum& b, const AlphaNum& c);
[[nodiscard]] std::string StrCat(const AlphaNum& a, const AlphaNum& b, const AlphaNum& c,
                                 const AlphaNum& d);

template <typename... AV>
[[nodiscard]] inline std::string StrCat(const AlphaNum& a, const AlphaNum& b, const AlphaNum& c,
                                        const AlphaNum& d, const AlphaNum& e, const AV&... args) {
  return strings_internal::CatPieces({a.Piece(), b.Piece(), c.Piece(), d.Piece(), e.Piece(),
                                      static_cast<const AlphaNum&>(args).Piece()...});
}

inline void StrAppend(std::string*) {}
void StrAppend(std::string* dest, const AlphaNum& a);
void StrAppend(std::string* dest, const AlphaNum& a, const AlphaNum& b);
void StrAppend(std::string* dest, const AlphaNum& a, const AlphaNum& b, const AlphaNum& c);
void StrAppend(std::string* dest, const AlphaNum& a, const AlphaNum& b, const AlphaNum& c,
               const AlphaNum& d);

template <typename... AV>
inline void StrAppend(std::string* dest, const AlphaNum& a, const AlphaNum& b, const AlphaNum& c,
                      const AlphaNum& d, const AlphaNum& e, const AV&... args) {
  strings_internal::AppendPieces(dest, {a.Piece(), b.Piece(), c.Piece(), d.Piece(), e.Piece(),
                                        static_cast<const AlphaNum&>(args).Piece()...});
}

// The six-significant-digit text of d ("%g"), as a string.
[[nodiscard]] inline std::string SixDigits(double d) {
  char buffer[numbers_internal::kSixDigitsToBufferSize];
  return std::string(buffer, numbers_internal::SixDigitsToBuffer(d, buffer));
}

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_STR_CAT_H_
