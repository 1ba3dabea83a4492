// The out-of-line half of the check failure texts: the message builder, the
// printers of characters and pointers, the compiled instances of
// MakeCheckOpString and the string checks.  Every failure text is a heap
// string handed to the leak checker's ignore list: it stays reachable only
// through the fatal message that ends the process.

#include "zelk/log/internal/check_op.h"

#include <cstring>

#include "zelk/base/leak_check.h"
#include "zelk/log/internal/nullguard.h"
#include "zelk/strings/match.h"
#include "zelk/strings/str_cat.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {
namespace {

// The string object is never deleted, which is what keeps the returned c_str() pointer valid after
// this function returns.
const char* NewLeakedString(std::string text) {
  std::string* s = IgnoreLeak(new std::string(std::move(text)));
  return s->c_str();
}

// The range runs from space (32) to tilde (126) in ASCII, without regard to locale.
bool IsPrintable(int code) { return code >= 32 && code <= 126; }

}  // namespace

// The builder is used in order: constructor, ForVar1, ForVar2, NewString. For 3 and 4 the stream
// grows from "x == y (" to "x == y (3", "x == y (3 vs. 4" and last "x == y (3 vs. 4)".
CheckOpMessageBuilder::CheckOpMessageBuilder(const char* exprtext) {
  stream_ << NullGuard<const char*>::Guard(exprtext) << " (";
}

std::ostream& CheckOpMessageBuilder::ForVar2() {
  stream_ << " vs. ";
  return stream_;
}

const char* CheckOpMessageBuilder::NewString() {
  stream_ << ")";
  return NewLeakedString(stream_.str());
}

void MakeCheckOpValueString(std::ostream& os, char v) {
  if (IsPrintable(static_cast<unsigned char>(v))) {
    os << "'" << v << "'";
  } else {
    // Widening to int makes the stream print the number; a newline gives "char value 10".
    os << "char value " << int{v};
  }
}

void MakeCheckOpValueString(std::ostream& os, signed char v) {
  // A negative value stays negative when widened, so it falls below 32 and prints as a number: -1
  // gives "signed char value -1".
  if (IsPrintable(v)) {
    os << "'" << static_cast<char>(v) << "'";
  } else {
    os << "signed char value " << int{v};
  }
}

void MakeCheckOpValueString(std::ostream& os, unsigned char v) {
  if (IsPrintable(v)) {
    os << "'" << static_cast<char>(v) << "'";
  } else {
    os << "unsigned char value " << int{v};
  }
}

void MakeCheckOpValueString(std::ostream& os, const void* p) {
  // How a stream prints a null void pointer varies between libraries, so null gets a fixed text.
  if (p == nullptr) {
    os << kCharNull.data();
  } else {
    os << p;
  }
}

void MakeCheckOpValueString(std::ostream& os, const char* v) {
  // Streaming a null character pointer is undefined behaviour; the guard substitutes a printable
  // text.
  os << NullGuard<const char*>::Guard(v);
}
void MakeCheckOpValueString(std::ostream& os, const signed char* v) {
  os << NullGuard<const signed char*>::Guard(v);
}
void MakeCheckOpValueString(std::ostream& os, const unsigned char* v) {
  os << NullGuard<const unsigned char*>::Guard(v);
}

void MakeCheckOpUnprintableString(std::ostream& os) { os << "UNPRINTABLE"; }

namespace detect_specialization {

void StringifySink::Append(std::string_view text) {
  // Writes by length, because a string_view need not end in a null character and may contain one.
  os_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void StringifySink::Append(size_t count, char ch) {
  for (; count > 0; --count) os_.put(ch);
}

}  // namespace detect_specialization

// These instances must match the extern template list in check_op.h. A type declared there but not
// defined here can leave callers with an unresolved symbol. Operands of two different printed
// types, such as a const char* and nullptr, are instantiated at the point of use instead.
#define ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(T) \
  template const char* MakeCheckOpString(T const&, T const&, const char*)
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(bool);
// Signed integers other than the character types widen to this type, so checks on int, short and
// long share one instance.
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(long long);
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(unsigned long long);
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(float);
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(double);
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(char);
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(unsigned char);
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(std::string);
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(std::string_view);
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(const char*);
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(const signed char*);
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(const unsigned char*);
ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING(const void*);
#undef ZELK_LOG_INTERNAL_DEFINE_CHECK_OP_STRING

namespace {

bool SameText(const char* s1, const char* s2, bool ignore_case) {
  // Identical pointers are settled first, which also covers two nulls. After the next line both
  // are non-null, as strcmp requires.
  if (s1 == s2) return true;
  if (s1 == nullptr || s2 == nullptr) return false;
  return ignore_case ? EqualsIgnoreCase(s1, s2) : std::strcmp(s1, s2) == 0;
}

// A null prints as nothing here, so "left" against null gives "a == b (left vs. )".
const char* StringCheckFailure(const char* s1, const char* s2, const char* exprtext) {
  return NewLeakedString(StrCat(exprtext != nullptr ? exprtext : "", " (", s1 != nullptr ? s1 : "",
                                " vs. ", s2 != nullptr ? s2 : "", ")"));
}

}  // namespace

// The macros in check_impl.h build this name by pasting Check, the function, the expected result
// and Impl, so renaming it breaks them. A null return means the check passed and ends the macro's
// loop before its body runs.
const char* CheckstrcmptrueImpl(const char* s1, const char* s2, const char* exprtext) {
  if (SameText(s1, s2, false)) return nullptr;
  return StringCheckFailure(s1, s2, exprtext);
}
const char* CheckstrcmpfalseImpl(const char* s1, const char* s2, const char* exprtext) {
  // The test is inverted, so two nulls, being equal, fail this check.
  if (!SameText(s1, s2, false)) return nullptr;
  return StringCheckFailure(s1, s2, exprtext);
}
const char* CheckstrcasecmptrueImpl(const char* s1, const char* s2, const char* exprtext) {
  // "ABC" and "abc" pass here but fail the case-sensitive form above.
  if (SameText(s1, s2, true)) return nullptr;
  return StringCheckFailure(s1, s2, exprtext);
}
const char* CheckstrcasecmpfalseImpl(const char* s1, const char* s2, const char* exprtext) {
  // "left" and "LEFT" count as equal, so they yield a failure text, which keeps the original
  // letter case.
  if (!SameText(s1, s2, true)) return nullptr;
  return StringCheckFailure(s1, s2, exprtext);
}

}  // namespace log_internal
ZELK_NAMESPACE_END
