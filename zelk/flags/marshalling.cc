// Parsing and unparsing of the built-in flag types.
//
// Integers accept decimal, or hexadecimal when the text (after a sign)
// starts with "0x"; each type is read at its own width, and short types
// through int with a range check.  Floating-point values print with the
// fewest of two precisions (6/9 digits for float, 15/17 for double) that
// read back exactly.

#include "zelk/flags/marshalling.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zelk/strings/ascii.h"
#include "zelk/strings/match.h"
#include "zelk/strings/numbers.h"
#include "zelk/strings/str_cat.h"
#include "zelk/strings/str_format.h"
#include "zelk/strings/str_join.h"
#include "zelk/strings/str_split.h"

ZELK_NAMESPACE_BEGIN
namespace flags_internal {

namespace {

// Looks past one sign for 0x or 0X: "-0x10" gives 16, while "010" gives 10, so a leading zero does
// not mean octal. The size test comes first in the condition and keeps the indexing in bounds for
// texts such as "0" or "-".
int NumericBase(std::string_view text) {
  if (text.empty()) return 0;
  const std::size_t num_start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  const bool hex = text.size() >= num_start + 2 && text[num_start] == '0' &&
                   (text[num_start + 1] == 'x' || text[num_start + 1] == 'X');
  return hex ? 16 : 10;
}

// Shared by the integer types from int upwards. The text is trimmed, its base is chosen by
// NumericBase, and the conversion goes into a local, so *dst keeps its old value when the text is
// refused.
template <typename IntType>
bool ParseFlagImpl(std::string_view text, IntType* dst) {
  text = StripAsciiWhitespace(text);
  if (text.empty()) return false;
  IntType value;
  if (!numbers_internal::safe_strtoi_base(text, &value, NumericBase(text))) {
    return false;
  }
  *dst = value;
  return true;
}

// 16-bit types: read as int, then required to fit.
template <typename Short>
bool ParseShort(std::string_view text, Short* dst) {
  using Wide = typename std::conditional<std::is_signed<Short>::value, int, unsigned int>::type;
  // The wide type holds values that Short cannot, so they can be refused instead of wrapped:
  // "70000" reads as 70000, exceeds 32767 and fails. Unsigned types need no lower check, because
  // Wide is then unsigned too.
  Wide value;
  if (!ParseFlagImpl(text, &value)) return false;
  if constexpr (std::is_signed<Short>::value) {
    if (value < std::numeric_limits<Short>::min()) return false;
  }
  if (value > std::numeric_limits<Short>::max()) return false;
  *dst = static_cast<Short>(value);
  return true;
}

template <typename T>
std::string UnparseFloatingPointVal(T v) {
  constexpr int kShort = std::is_same<T, float>::value ? 6 : 15;
  constexpr int kExact = std::is_same<T, float>::value ? 9 : 17;
  std::string digits = StrFormat("%.*g", kShort, v);
  // NaN compares unequal to itself, so the round-trip test below could not succeed for it.
  if (std::isnan(v) || std::isinf(v)) return digits;
  T roundtrip;
  bool ok;
  // The two readers take different pointer types, so the branch for the other type must be
  // discarded at compile time.
  if constexpr (std::is_same<T, float>::value) {
    ok = SimpleAtof(digits, &roundtrip);
  } else {
    ok = SimpleAtod(digits, &roundtrip);
  }
  // A failed read also leads to the longer form. The largest double, for example, rounds up beyond
  // the range at 15 digits.
  if (ok && roundtrip == v) return digits;
  return StrFormat("%.*g", kExact, v);
}

}  // namespace

// Matches whole words after trimming, so "yess" and the empty text fail. A refused text leaves
// *dst alone and sets no error text.
bool ZelkParseFlag(std::string_view text, bool* dst, std::string*) {
  static const char* const kTrue[] = {"1", "t", "true", "y", "yes"};
  static const char* const kFalse[] = {"0", "f", "false", "n", "no"};
  text = StripAsciiWhitespace(text);
  for (const char* word : kTrue) {
    if (EqualsIgnoreCase(text, word)) {
      *dst = true;
      return true;
    }
  }
  for (const char* word : kFalse) {
    if (EqualsIgnoreCase(text, word)) {
      *dst = false;
      return true;
    }
  }
  return false;
}

bool ZelkParseFlag(std::string_view text, short* dst, std::string*) {
  return ParseShort(text, dst);
}
bool ZelkParseFlag(std::string_view text, unsigned short* dst, std::string*) {
  return ParseShort(text, dst);
}
bool ZelkParseFlag(std::string_view text, int* dst, std::string*) {
  return ParseFlagImpl(text, dst);
}
bool ZelkParseFlag(std::string_view text, unsigned int* dst, std::string*) {
  return ParseFlagImpl(text, dst);
}
bool ZelkParseFlag(std::string_view text, long* dst, std::string*) {
  return ParseFlagImpl(text, dst);
}
bool ZelkParseFlag(std::string_view text, unsigned long* dst, std::string*) {
  return ParseFlagImpl(text, dst);
}
bool ZelkParseFlag(std::string_view text, long long* dst, std::string*) {
  return ParseFlagImpl(text, dst);
}
bool ZelkParseFlag(std::string_view text, unsigned long long* dst, std::string*) {
  return ParseFlagImpl(text, dst);
}
bool ZelkParseFlag(std::string_view text, int128* dst, std::string*) {
  return ParseFlagImpl(text, dst);
}
bool ZelkParseFlag(std::string_view text, uint128* dst, std::string*) {
  return ParseFlagImpl(text, dst);
}
bool ZelkParseFlag(std::string_view text, float* dst, std::string*) {
  return SimpleAtof(text, dst);
}
bool ZelkParseFlag(std::string_view text, double* dst, std::string*) {
  return SimpleAtod(text, dst);
}
// Takes the text as it is: surrounding spaces belong to the value, and an empty text is valid.
bool ZelkParseFlag(std::string_view text, std::string* dst, std::string*) {
  dst->assign(text.data(), text.size());
  return true;
}
bool ZelkParseFlag(std::string_view text, std::vector<std::string>* dst, std::string*) {
  // An empty text means a list without elements. Otherwise empty pieces are kept, so "a,,b" gives
  // three elements, and pieces are not trimmed.
  if (text.empty()) {
    dst->clear();
    return true;
  }
  *dst = std::vector<std::string>(StrSplit(text, ',', AllowEmpty()));
  return true;
}

std::string Unparse(bool v) { return v ? "true" : "false"; }
// Integers print in decimal whatever form they were read in: a flag given as 0x1F prints as 31.
std::string Unparse(short v) { return StrCat(v); }
std::string Unparse(unsigned short v) { return StrCat(v); }
std::string Unparse(int v) { return StrCat(v); }
std::string Unparse(unsigned int v) { return StrCat(v); }
std::string Unparse(long v) { return StrCat(v); }
std::string Unparse(unsigned long v) { return StrCat(v); }
std::string Unparse(long long v) { return StrCat(v); }
std::string Unparse(unsigned long long v) { return StrCat(v); }
std::string Unparse(int128 v) { return StrCat(v); }
std::string Unparse(uint128 v) { return StrCat(v); }
std::string Unparse(float v) { return UnparseFloatingPointVal(v); }
std::string Unparse(double v) { return UnparseFloatingPointVal(v); }
std::string Unparse(std::string_view v) { return std::string(v); }
std::string Unparse(const std::vector<std::string>& v) { return StrJoin(v, ","); }

}  // namespace flags_internal

bool ZelkParseFlag(std::string_view text, LogSeverity* dst, std::string* err) {
  text = StripAsciiWhitespace(text);
  if (text.empty()) {
    *err = "no value provided";
    return false;
  }
  // Compared before the leading k is removed, since "logdebugfatal" would no longer match.
  if (EqualsIgnoreCase(text, "dfatal") || EqualsIgnoreCase(text, "klogdebugfatal")) {
    *dst = LogSeverity::kError;  // DFATAL outside debug builds
    return true;
  }
  // Lets kWarning and WARNING meet the same name below. The text is not empty here, so front() is
  // valid; a lone "k" becomes empty and ends in the last error.
  if (text.front() == 'k' || text.front() == 'K') text.remove_prefix(1);
  for (LogSeverity severity : LogSeverities()) {
    if (EqualsIgnoreCase(text, LogSeverityName(severity))) {
      *dst = severity;
      return true;
    }
  }
  int number;
  // The qualification is needed: the int overload lives in flags_internal, and neither plain
  // lookup from here nor the argument types would find it.
  if (flags_internal::ZelkParseFlag(text, &number, err)) {
    *dst = static_cast<LogSeverity>(number);
    return true;
  }
  *err = "only integers, zelk::LogSeverity enumerators, and DFATAL are accepted";
  return false;
}

std::string ZelkUnparseFlag(LogSeverity v) {
  // A severity that normalising would change has no name of its own and prints as its number, for
  // example 7 as "7", which the parser accepts again.
  if (v == NormalizeLogSeverity(v)) return LogSeverityName(v);
  return flags_internal::Unparse(static_cast<int>(v));
}

ZELK_NAMESPACE_END
