/*
 * Exercises the comparison checks, which return null when the comparison holds and a C string
 * describing the failure otherwise. Most of the work is table-driven: a row pairs a call with the
 * text it must produce, or with its expected verdicts, and a loop compares the two. The small
 * types ahead of the tests stand for different ways an operand can reach the message. The closing
 * tests drive the message builder by hand and pass bit-fields as operands. The tests share these
 * types but no mutable state.
 */
#include "zelk/log/internal/check_op.h"

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace {

namespace li = zelk::log_internal;

// Printed through its own operator<<. The equality operator is needed as well, since the check has
// to compare the operands before it has anything to print.
struct Streamed {
  int v;
  bool operator==(const Streamed& o) const { return v == o.v; }
};
std::ostream& operator<<(std::ostream& os, const Streamed& s) {
  return os << "Streamed{" << s.v << "}";
}

// Has no operator<<, so its text can only come from the ZelkStringify hook.
struct Stringified {
  int v;
  bool operator==(const Stringified& o) const { return v == o.v; }
  template <typename Sink>
  friend void ZelkStringify(Sink& sink, const Stringified& s) {
    sink.Append("S");
    // The value sets the number of '!' characters, so 3 gives "S!!!" and the two operands stay
    // distinguishable. Keep v non-negative: the cast would turn -1 into an enormous count.
    sink.Append(static_cast<size_t>(s.v), '!');
  }
};

// Comparable but with neither operator<< nor ZelkStringify. A check on it must still compile and
// print a placeholder for both sides.
struct Opaque {
  int v;
  bool operator==(const Opaque& o) const { return v == o.v; }
};

// A scoped enum has no implicit conversion to int, so printing 7 requires going through the
// underlying type.
enum class Scoped : int { kSeven = 7 };
enum Plain { kPlainThree = 3 };
// The underlying type is a character type, which a stream would show as a letter. The table
// expects the number 65, not 'A'.
enum class Small : unsigned char { kSixtyFive = 65 };

// Maps a null result to "<passed>", because building a std::string from a null pointer is
// undefined. A row can then expect success and failure alike as plain text.
std::string Eq(const char* got) { return got == nullptr ? "<passed>" : got; }

TEST(CheckOp, OperandsPrintByKind) {
  const char* text = "text";
  // A writable array, so that it decays to char* and covers that type separately from const char*.
  char chars[] = "abc";
  int value = 5;
  int* null_int = nullptr;
  const char* null_text = nullptr;
  struct Case {
    std::string got, want;
  };
  // The checks run while this array is being initialised. Rows that want a message use EQ on
  // unequal operands or NE on equal ones; the Scoped EQ row holds and so yields "<passed>".
  const Case cases[] = {
      {Eq(li::Check_EQImpl(3, 4, "x == y")), "x == y (3 vs. 4)"},
      {Eq(li::Check_EQImpl('a', '\n', "a == b")), "a == b ('a' vs. char value 10)"},
      {Eq(li::Check_EQImpl(' ', '~', "e")), "e (' ' vs. '~')"},
      {Eq(li::Check_EQImpl('\x7f', '\x1f', "e")), "e (char value 127 vs. char value 31)"},
      {Eq(li::Check_EQImpl(static_cast<signed char>(-5), static_cast<signed char>('q'), "e")),
       "e (signed char value -5 vs. 'q')"},
      {Eq(li::Check_EQImpl(static_cast<unsigned char>(200), static_cast<unsigned char>('z'), "e")),
       "e (unsigned char value 200 vs. 'z')"},
      {Eq(li::Check_EQImpl(true, false, "e")), "e (1 vs. 0)"},
      {Eq(li::Check_EQImpl(LLONG_MIN, 0LL, "e")), "e (-9223372036854775808 vs. 0)"},
      {Eq(li::Check_EQImpl(ULLONG_MAX, 1ULL, "e")), "e (18446744073709551615 vs. 1)"},
      {Eq(li::Check_EQImpl(static_cast<short>(-2), static_cast<short>(9), "e")), "e (-2 vs. 9)"},
      {Eq(li::Check_EQImpl(4000000000UL, 1UL, "e")), "e (4000000000 vs. 1)"},
      {Eq(li::Check_EQImpl(1.5, 2.25, "e")), "e (1.5 vs. 2.25)"},
      {Eq(li::Check_EQImpl(0.1f, 3.0f, "e")), "e (0.1 vs. 3)"},
      {Eq(li::Check_EQImpl(std::string("ab"), std::string("cd"), "e")), "e (ab vs. cd)"},
      {Eq(li::Check_EQImpl(std::string_view("ab"), std::string_view("c"), "e")), "e (ab vs. c)"},
      {Eq(li::Check_EQImpl(null_text, text, "e")), "e ((null) vs. text)"},
      {Eq(li::Check_EQImpl(static_cast<char*>(nullptr), chars, "e")), "e ((null) vs. abc)"},
      {Eq(li::Check_EQImpl(static_cast<const unsigned char*>(nullptr),
                           reinterpret_cast<const unsigned char*>(text), "e")),
       "e ((null) vs. text)"},
      {Eq(li::Check_NEImpl(null_int, nullptr, "e")), "e ((null) vs. (null))"},
      {Eq(li::Check_EQImpl(nullptr, &value, "e")),
       "e ((null) vs. " + (std::ostringstream() << &value).str() + ")"},
      {Eq(li::Check_EQImpl(Scoped::kSeven, Scoped::kSeven, "e")), "<passed>"},
      {Eq(li::Check_NEImpl(Scoped::kSeven, Scoped::kSeven, "e")), "e (7 vs. 7)"},
      {Eq(li::Check_NEImpl(Small::kSixtyFive, Small::kSixtyFive, "e")), "e (65 vs. 65)"},
      {Eq(li::Check_NEImpl(kPlainThree, kPlainThree, "e")), "e (3 vs. 3)"},
      {Eq(li::Check_EQImpl(Streamed{1}, Streamed{2}, "e")), "e (Streamed{1} vs. Streamed{2})"},
      {Eq(li::Check_EQImpl(Stringified{1}, Stringified{3}, "e")), "e (S! vs. S!!!)"},
      {Eq(li::Check_EQImpl(Opaque{1}, Opaque{2}, "e")), "e (UNPRINTABLE vs. UNPRINTABLE)"},
      // Mixed operand types each print in their own way.
      {Eq(li::Check_EQImpl(65, 'B', "e")), "e (65 vs. 'B')"},
      {Eq(li::Check_EQImpl(std::string("s"), "t", "e")), "e (s vs. t)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CheckOp, ComparisonsPassAndFail) {
  // For (1, 2), (2, 2), (3, 2): which comparisons hold.
  struct Case {
    // A single pointer type fits all six templates once they are instantiated for int, which lets
    // one loop drive every operator.
    const char* (*impl)(const int&, const int&, const char*);
    bool less, equal, greater;
  };
  const Case cases[] = {
      {li::Check_EQImpl<int, int>, false, true, false},
      {li::Check_NEImpl<int, int>, true, false, true},
      {li::Check_LTImpl<int, int>, true, false, false},
      {li::Check_LEImpl<int, int>, true, true, false},
      {li::Check_GTImpl<int, int>, false, false, true},
      {li::Check_GEImpl<int, int>, false, true, true},
  };
  for (const Case& c : cases) {
    // Indexed by a - 1: with the right operand fixed at 2, a = 1 is the less case, 2 the equal
    // case and 3 the greater case. For LE the row reads true, true, false, so only a = 3 must
    // fail, with "a op b (3 vs. 2)".
    const bool expected[] = {c.less, c.equal, c.greater};
    for (int a = 1; a <= 3; ++a) {
      const char* failure = c.impl(a, 2, "a op b");
      EXPECT_EQ(failure == nullptr, expected[a - 1]) << a;
      // The text exists only on failure; a null pointer must not reach the std::string
      // constructor.
      if (failure != nullptr) {
        EXPECT_EQ(std::string(failure), "a op b (" + std::to_string(a) + " vs. 2)");
      }
    }
  }
}

// Null operands are legal here: null equals null but differs from every string, even the empty
// one. In the message a null shows as nothing, giving "E (a vs. )", unlike the "(null)" that
// Check_EQImpl prints.
TEST(CheckOp, StringChecks) {
  struct Case {
    const char* (*impl)(const char*, const char*, const char*);
    const char* s1;
    const char* s2;
    const char* failure;  // null: passes
  };
  // Passing one pointer twice covers identical addresses as well as equal contents.
  const char* same = "same";
  const Case cases[] = {
      {li::CheckstrcmptrueImpl, nullptr, nullptr, nullptr},
      {li::CheckstrcmptrueImpl, same, same, nullptr},
      {li::CheckstrcmptrueImpl, "abc", "abc", nullptr},
      {li::CheckstrcmptrueImpl, "a", nullptr, "E (a vs. )"},
      {li::CheckstrcmptrueImpl, nullptr, "b", "E ( vs. b)"},
      {li::CheckstrcmptrueImpl, "ABC", "abc", "E (ABC vs. abc)"},
      {li::CheckstrcmpfalseImpl, "a", "b", nullptr},
      {li::CheckstrcmpfalseImpl, "a", nullptr, nullptr},
      {li::CheckstrcmpfalseImpl, nullptr, nullptr, "E ( vs. )"},
      {li::CheckstrcmpfalseImpl, "x", "x", "E (x vs. x)"},
      {li::CheckstrcasecmptrueImpl, "ABC", "abc", nullptr},
      {li::CheckstrcasecmptrueImpl, nullptr, nullptr, nullptr},
      {li::CheckstrcasecmptrueImpl, "ABC", "abd", "E (ABC vs. abd)"},
      {li::CheckstrcasecmptrueImpl, "\xc4", "\xe4", "E (\xc4 vs. \xe4)"},  // ASCII only
      {li::CheckstrcasecmpfalseImpl, "ABC", "abd", nullptr},
      {li::CheckstrcasecmpfalseImpl, "", nullptr, nullptr},
      {li::CheckstrcasecmpfalseImpl, "Ab", "aB", "E (Ab vs. aB)"},
  };
  for (const Case& c : cases) {
    const char* got = c.impl(c.s1, c.s2, "E");
    if (c.failure == nullptr) {
      // The streamed pointer is evaluated only if the expectation fails, when it is known to be
      // non-null.
      EXPECT_EQ(got, nullptr) << got;
    } else {
      ASSERT_NE(got, nullptr) << c.failure;
      EXPECT_STREQ(got, c.failure);
    }
  }
}

TEST(CheckOp, BuilderAndUnprintable) {
  // Operands are written left then right, and the string is taken last. The parentheses and " vs.
  // " come from the builder, as the test streams only "x" and "y".
  li::CheckOpMessageBuilder builder("lhs < rhs");
  builder.ForVar1() << "x";
  builder.ForVar2() << "y";
  EXPECT_STREQ(builder.NewString(), "lhs < rhs (x vs. y)");
  std::ostringstream os;
  li::MakeCheckOpUnprintableString(os);
  EXPECT_EQ(os.str(), "UNPRINTABLE");
}

TEST(CheckOp, BitFieldsAreReferenceable) {
  // A non-const reference cannot bind to a bit-field, hence the GetReferenceableValue wrapper.
  // Both values fit their widths: four signed bits hold -8 to 7, five hold -16 to 15.
  struct Bits {
    int a : 4;
    int b : 5;
  } bits{5, -3};
  EXPECT_STREQ(li::Check_EQImpl(li::GetReferenceableValue(bits.a),
                                li::GetReferenceableValue(bits.b), "a == b"),
               "a == b (5 vs. -3)");
}

}  // namespace
