// The failure texts of the comparison and string checks.
//
//   if (const char* failure = log_internal::Check_EQImpl(x, y, "x == y")) {
//     // failure: "x == y (3 vs. 4)"; the CHECK_EQ macro hands it to a fatal
//     // log message, which prints "Check failed: x == y (3 vs. 4) ".
//   }
//
// Operands print by kind: characters in single quotes when printable (else
// "char value 10"), bool as 1 or 0, null pointers as "(null)", character
// pointers as their text, other pointers as the stream prints them, types
// with ZelkStringify or operator<< through those, enumerations without
// either as their number, anything else as "UNPRINTABLE".  The texts are
// heap strings that are never freed: the caller keeps them until the
// process dies.

#ifndef ZELK_LOG_INTERNAL_CHECK_OP_H_
#define ZELK_LOG_INTERNAL_CHECK_OP_H_

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

// Builds "<expression> (<first> vs. <second>)".
class CheckOpMessageBuilder {
 public:
  // Writes the expression text and " (".
  explicit CheckOpMessageBuilder(const char* exprtext);
  CheckOpMessageBuilder(const CheckOpMessageBuilder&) = delete;
  CheckOpMessageBuilder& operator=(const CheckOpMessageBuilder&) = delete;

  std::ostream& ForVar1() { return stream_; }
  // Writes " vs. ".
  std::ostream& ForVar2();
  // Writes ")" and returns the text, which is never freed.
  const char* NewString();

 private:
  std::ostringstream stream_;
};

void MakeCheckOpValueString(std::ostream& os, char v);
void MakeCheckOpValueString(std::ostream& os, signed char v);
void MakeCheckOpValueString(std::ostream& os, unsigned char v);
void MakeCheckOpValueString(std::ostream& os, const void* p);
void MakeCheckOpValueString(std::ostream& os, const char* v);
void MakeCheckOpValueString(std::ostream& os, const signed char* v);
void MakeCheckOpValueString(std::ostream& os, const unsigned char* v);
// For values without a text form.
void MakeCheckOpUnprintableString(std::ostream& os);

namespace detect_specialization {

// Lets a type's ZelkStringify write straight into the stream.
class StringifySink {
 public:
  explicit StringifySink(std::ostream& os) : os_(os) {}
  void Append(std::string_view text);
  void Append(size_t count, char ch);
  friend void ZelkFormatFlush(StringifySink* sink, std::string_view text) { sink->Append(text); }

 private:
  std::ostream& os_;
};

template <typename T, typename = void>
struct HasStringify : std::false_type {};
template <typename T>
struct HasStringify<T, std::enable_if_t<std::is_void<decltype(ZelkStringify(
                           std::declval<StringifySink&>(), std::declval<const T&>()))>::value>>
    : std::true_type {};

template <typename T, typename = void>
struct IsStreamable : std::false_type {};
template <typename T>
struct IsStreamable<
    T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {};

}  // namespace detect_specialization

// Every other type.
template <typename T>
void MakeCheckOpValueString(std::ostream& os, const T& v) {
  if constexpr (detect_specialization::HasStringify<T>::value) {
    detect_specialization::StringifySink sink(os);
    ZelkStringify(sink, v);
  } else if constexpr (detect_specialization::IsStreamable<T>::value) {
    os << v;
  } else if constexpr (std::is_enum<T>::value) {
    os << +static_cast<std::underlying_type_t<T>>(v);
  } else {
    MakeCheckOpUnprintableString(os);
  }
}

// The form an operand is printed from.  Integers widen to (unsigned) long
// long, so that few instances of MakeCheckOpString exist; character types
// and bool keep their type; character pointers stay (their text is
// printed), other object pointers and nullptr become const void*; anything
// else is passed by reference.
template <typename T>
struct IsCharType : std::integral_constant<bool, std::is_same<T, char>::value ||
                                                     std::is_same<T, signed char>::value ||
                                                     std::is_same<T, unsigned char>::value> {};

template <typename T, std::enable_if_t<std::is_integral<T>::value, int> = 0>
constexpr auto CheckOpValue(T v) {
  if constexpr (std::is_same<T, bool>::value || IsCharType<T>::value) {
    return v;
  } else if constexpr (std::is_signed<T>::value) {
    return static_cast<long long>(v);
  } else {
    return static_cast<unsigned long long>(v);
  }
}
inline const char* CheckOpValue(const char* v) { return v; }
inline const signed char* CheckOpValue(const signed char* v) { return v; }
inline const unsigned char* CheckOpValue(const unsigned char* v) { return v; }
template <typename T, std::enable_if_t<!IsCharType<std::remove_cv_t<T>>::value, int> = 0>
const void* CheckOpValue(T* v) {
  return static_cast<const void*>(v);
}
inline const void* CheckOpValue(std::nullptr_t) { return nullptr; }
template <typename T,
          std::enable_if_t<!std::is_integral<T>::value && !std::is_pointer<T>::value &&
                               !std::is_array<T>::value && !std::is_null_pointer<T>::value,
                           int> = 0>
constexpr const T& CheckOpValue(const T& v) {
  return v;
}

template <typename T1, typename T2>
ZELK_ATTRIBUTE_NOINLINE const char* MakeCheckOpString(const T1& v1, const T2& v2,
                                                      const char* exprtext) {
  CheckOpMessageBuilder builder(exprtext);
  MakeCheckOpValueString(builder.ForVar1(), v1);
  MakeCheckOpValueString(builder.ForVar2(), v2);
  return builder.NewString();
}

// Compiled once, in the library.
#define ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(T) \
  extern template const char* MakeCheckOpString(T const&, T const&, const char*)
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(bool);
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(long long);
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(unsigned long long);
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(float);
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(double);
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(char);
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(unsigned char);
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(std::string);
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(std::string_view);
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(const char*);
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(const signed char*);
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(const unsigned char*);
ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING(const void*);
#undef ZELK_LOG_INTERNAL_DECLARE_CHECK_OP_STRING

// Check_EQImpl(v1, v2, exprtext) and its siblings: null when `v1 op v2`
// holds, else the failure text.  The comparison is on the operands as
// given; only the printing uses CheckOpValue.
#define ZELK_LOG_INTERNAL_CHECK_OP_IMPL(name, op)                                   \
  template <typename T1, typename T2>                                               \
  inline const char* name##Impl(const T1& v1, const T2& v2, const char* exprtext) { \
    if (ZELK_PREDICT_TRUE(v1 op v2)) return nullptr;                                \
    return MakeCheckOpString(CheckOpValue(v1), CheckOpValue(v2), exprtext);         \
  }
ZELK_LOG_INTERNAL_CHECK_OP_IMPL(Check_EQ, ==)
ZELK_LOG_INTERNAL_CHECK_OP_IMPL(Check_NE, !=)
ZELK_LOG_INTERNAL_CHECK_OP_IMPL(Check_LE, <=)
ZELK_LOG_INTERNAL_CHECK_OP_IMPL(Check_LT, <)
ZELK_LOG_INTERNAL_CHECK_OP_IMPL(Check_GE, >=)
ZELK_LOG_INTERNAL_CHECK_OP_IMPL(Check_GT, >)
#undef ZELK_LOG_INTERNAL_CHECK_OP_IMPL

// The string checks: null when they pass, else
// "<expression> (<s1> vs. <s2>)" with a null pointer printing nothing.
// Two identical pointers (two nulls too) are equal; a null and a non-null
// pointer differ.  The case-blind forms fold ASCII letters only.
const char* CheckstrcmptrueImpl(const char* s1, const char* s2, const char* exprtext);
const char* CheckstrcmpfalseImpl(const char* s1, const char* s2, const char* exprtext);
const char* CheckstrcasecmptrueImpl(const char* s1, const char* s2, const char* exprtext);
const char* CheckstrcasecmpfalseImpl(const char* s1, const char* s2, const char* exprtext);

// Lets bit-fields and constants without a definition be passed by
// reference: built-in integers are copied.
template <typename T>
constexpr const T& GetReferenceableValue(const T& v) {
  return v;
}
#define ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(T) \
  constexpr T GetReferenceableValue(T v) { return v; }
ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(bool)
ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(char)
ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(signed char)
ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(unsigned char)
ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(short)
ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(unsigned short)
ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(int)
ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(unsigned int)
ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(long)
ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(unsigned long)
ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(long long)
ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE(unsigned long long)
#undef ZELK_LOG_INTERNAL_REFERENCEABLE_BY_VALUE

}  // namespace log_internal
ZELK_NAMESPACE_END

#endif  // ZELK_LOG_INTERNAL_CHECK_OP_H_
