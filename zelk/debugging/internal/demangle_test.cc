#include "zelk/debugging/internal/demangle.h"

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_TEST_HAS_ASAN 1
#endif
#endif
#ifndef ZELK_TEST_HAS_ASAN
#define ZELK_TEST_HAS_ASAN 0
#endif

namespace {

using zelk::debugging_internal::Demangle;
using zelk::debugging_internal::DemangleString;

// The demangling of `mangled` into a generous buffer, or "<fail>".
std::string Short(const char* mangled, size_t size = 1024) {
  std::vector<char> buf(size, '\x7f');
  if (!Demangle(mangled, buf.data(), buf.size())) return "<fail>";
  return std::string(buf.data());
}

struct Case {
  const char* mangled;
  const char* expected;  // "<fail>" when Demangle must return false
};

TEST(DemangleTest, Names) {
  const Case kCases[] = {
      {"_Z3foov", "foo()"},
      {"_Z3foo", "foo"},
      {"_ZN3foo3barEv", "foo::bar()"},
      {"_ZN3FooC1Ev", "Foo::Foo()"},
      {"_ZN3FooC2ERKS_", "Foo::Foo()"},
      {"_ZN3FooD0Ev", "Foo::~Foo()"},
      {"_ZN3FooIiEC1Ev", "Foo<>::Foo()"},
      {"_ZN3FooB5cxx11C1Ev", "Foo[abi:cxx11]::Foo()"},
      {"_Z3fooIiEvT_", "foo<>()"},
      {"_ZNKSt6vectorIiE4sizeEv", "std::vector<>::size()"},
      {"_ZN12_GLOBAL__N_13fooEv", "(anonymous namespace)::foo()"},
      {"_ZSt4cout", "std::cout"},
      {"_ZNSt8ios_base4InitC1Ev", "std::ios_base::Init::Init()"},
      {"_ZNSsC1Ev", "std::basic_string<>::basic_string()"},
      {"_ZNKSs4sizeEv", "std::basic_string<>::size()"},
      {"_ZNSaIcED2Ev", "std::allocator<>::~allocator()"},
      {"_ZSt3maxIiERKT_S2_S2_", "std::max<>()"},
      {"_ZN1AIiE1fIcEEvT_", "A<>::f<>()"},
      {"_ZNK1A1fEv", "A::f()"},
      {"_ZNO1A1fEv", "A::f()"},
      {"_ZNH1A1fES_", "A::f()"},
      {"_ZN1A1fB3fooEv", "A::f[abi:foo]()"},
      {"_ZN1ADC1a1bEE", "A::[a, b]"},
      {"_ZN1AF1fEv", "A::friend f()"},
      {"_ZN5Outer5InnerUt_E", "Outer::Inner::{unnamed type#1}"},
      {"_ZN5OuterUt3_E", "Outer::{unnamed type#5}"},
      {"_ZN1XUlvE0_clEv", "X::{lambda()#2}::operator()()"},
      {"_ZNK1X1aMUlvE_clEv", "X::a::{lambda()#1}::operator()()"},
      {"_ZN1X1aMEv", "<fail>"},  // "M" without its closure type
      {"_ZN1AUlTyT_E_clIiEEDaS0_", "A::{lambda()#1}::operator()<>()"},
      {"_ZN3FooL3barEv", "Foo::bar()"},
      {"_ZL3barv", "bar()"},
      {"_ZL3barv_0", "<fail>"},
      {"_ZN3FooB5cxx11E", "Foo[abi:cxx11]"},
      {"_Z1fDB8_", "f()"},
      {"_ZTIDB8_", "_BitInt(8)"},
      {"_ZTIDU16_", "unsigned _BitInt(16)"},
      {"_ZTIDF32_", "_Float32"},
      {"_ZTIDF64x", "_Float64x"},
      {"_ZTIDF16b", "std::bfloat16_t"},
      {"_ZTIPKc", "char"},
      {"_ZTIu5__vecIiE", "__vec<>"},
      {"_Z1fIJidEEvDpT_", "f<>()"},
      {"_Z1fIJEEvv", "f<>()"},
      {"_Z1fILi4EEvv", "f<>()"},
      {"_Z1fIXadL_Z1gvEEEvv", "f<>()"},
      {"_Z1fIXplLi1ELi2EEEvv", "f<>()"},
      {"_Z1fDv4_f", "f()"},
      {"_Z1fM1AFvvE", "f()"},
      {"_Z1fA10_i", "f()"},
      {"_Z1fPFvvEPDoFvvE", "f()"},
      {"_Z1fIiEDTcl1gfp_EET_", "f<>()"},
      {"_Z1fIiEvT_Q1CIS0_E", "f<>()"},
      {"_ZN1AIiE1fEvQ1CIT_E", "A<>::f()"},
      {"_Z1fU3fooi", "f()"},
      {"_ZN1AcviEv", "A::operator int()"},
      {"_ZN1AcvPKcEv", "A::operator char const*()"},
      {"_ZN1AcvRVKiEv", "A::operator int const volatile&()"},
      {"_ZN1AcvOiEv", "A::operator int&&()"},
      {"_Zli2_xPKc", "operator\"\" _x()"},
      {"_ZN1AltES_", "A::operator<()"},
      {"_Z1fIiEbN1AltIT_EEv", "f<>()"},
      {"_ZN1AltIiEEbv", "A::operator< <>()"},
      {"_ZN1AlsIiEEvv", "A::operator<< <>()"},
      {"_ZN1AssES_", "A::operator<=>()"},
      {"_ZN1AawEv", "A::operator co_await()"},
      {"_ZN1AdlEPv", "A::operator delete()"},
      {"_ZN1AclEv", "A::operator()()"},
      {"_ZN1AixEi", "A::operator[]()"},
      {"_ZN1Av23fooEv", "A::operator foo()"},
      {"_ZZ3foovE3bar", "foo()::bar"},
      {"_ZZ3foovE3bar_0", "foo()::bar"},
      {"_ZZ3foovE3bar__12_", "foo()::bar"},
      {"_ZZ3foovEs", "foo()"},
      {"_ZZ3foovEs_1", "foo()"},
      {"_ZZ3foovENKUlvE_clEv", "foo()::{lambda()#1}::operator()()"},
      {"_ZZ1fiEd_NKUlvE_clEv", "f()::{default arg#1}::{lambda()#1}::operator()()"},
      {"_ZZ1fiEd0_NKUlvE_clEv", "f()::{default arg#2}::{lambda()#1}::operator()()"},
      {"_ZZZ1fvENKUlvE_clEvE1x", "f()::{lambda()#1}::operator()()::x"},
      {"_ZZN1A1fEvE1x", "A::f()::x"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Short(c.mangled), c.expected) << c.mangled;
  }
}

TEST(DemangleTest, SpecialNames) {
  const Case kCases[] = {
      {"_ZTW3foo", "thread-local wrapper routine for foo"},
      {"_ZTHN3foo3barE", "thread-local initialization routine for foo::bar"},
      {"_ZTV3Foo", "Foo"},
      {"_ZTTN1A1BE", "A::B"},
      {"_ZTIN1A1BE", "A::B"},
      {"_ZTSi", "int"},
      {"_ZTCSd0_Si", "std::iostream"},
      {"_ZThn8_N3Foo3barEv", "Foo::bar()"},
      {"_ZTv0_n24_N3Foo3barEv", "Foo::bar()"},
      {"_ZTch0_h4_N3Foo3barEv", "Foo::bar()"},
      {"_ZGVZ3foovE1x", "foo()::x"},
      {"_ZGR3foo_", "reference temporary for foo"},
      {"_ZGR3foo0_", "reference temporary for foo"},
      {"_ZGR3foo", "reference temporary for foo"},
      {"_ZGR3foo0", "<fail>"},
      {"_ZGAN3foo3barEv", "foo::bar()"},
      {"_ZGTtNKSt11logic_error4whatEv", "transaction clone for std::logic_error::what()"},
      {"_ZTAXtl1AEE", "template parameter object"},
      {"_ZTAXtl1ALi1EEE", "template parameter object"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Short(c.mangled), c.expected) << c.mangled;
  }
}

TEST(DemangleTest, Suffixes) {
  const Case kCases[] = {
      {"_Z3foov.cold", "foo()"},        {"_Z3foov.constprop.0", "foo()"},
      {"_Z3foov.isra.0.cold", "foo()"}, {"_Z3foov@@VER_1", "foo()@@VER_1"},
      {"_Z3foov@VER_1", "foo()@VER_1"}, {"_Z3foovX", "<fail>"},
      {"_Z3foov ", "<fail>"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Short(c.mangled), c.expected) << c.mangled;
  }
}

TEST(DemangleTest, RejectsWhatIsNotAnItaniumSymbol) {
  for (const char* mangled :
       {"",         "_",       "_Z",   "foo",       "main",          "_Zv",     "Z3foov",
        "__Z3foov", "_Z3foo3", "_ZNE", "_ZN3fooEE", "_ZN3fooE3bar3", "_Z0foov", "_ZT",
        "_ZTV",     "_ZSt",    "_ZS_", "_ZC1Ev",    "_ZD1Ev",        "_ZTA",    "_ZNK"}) {
    EXPECT_EQ(Short(mangled), "<fail>") << mangled;
  }
  char buf[16];
  EXPECT_FALSE(Demangle(nullptr, buf, sizeof(buf)));
}

// Lengths are accumulated in 64 bits and refused above INT_MAX: truncating
// 4294967299 to int gave 3, read "foo" and printed it, and 4294967293 gave
// -3, a length that walked backwards.  Negative lengths fail too.
TEST(DemangleTest, NumbersAboveIntMaxFail) {
  for (const char* mangled :
       {"_Z4294967299foo", "_Z4294967296foo", "_Z4294967293foo", "_Zn3foov", "_ZN3foon3barEv",
        "_Z2147483648foo", "_Z18446744073709551619foo", "_Z99999999999999999999999999foo",
        "_ZN3FooUt4294967297_E", "_ZZ1fvEd4294967295_1x", "_ZTIDB4294967304_"}) {
    EXPECT_EQ(Short(mangled), "<fail>") << mangled;
  }
  // INT_MAX itself is a length like any other: too long for this input.
  EXPECT_EQ(Short("_Z2147483647foo"), "<fail>");
}

// number + 2 in "{unnamed type#N}" is computed without overflow.
TEST(DemangleTest, SequenceNumbersNearIntMax) {
  EXPECT_EQ(Short("_ZN3FooUt2147483647_E"), "Foo::{unnamed type#2147483649}");
  EXPECT_EQ(Short("_ZN3FooUlvE2147483647_E"), "Foo::{lambda()#2147483649}");
  EXPECT_EQ(Short("_ZZ1fvEd2147483647_1x"), "f()::{default arg#2147483649}::x");
}

// A length that reaches past the end of the input fails without reading
// beyond the NUL; the buffer here has no slack after it.
TEST(DemangleTest, SourceNameStopsAtTheEndOfInput) {
  for (const char* text : {"_Z4foo", "_Z5foov", "_ZN3foo10barE", "_Z3fo"}) {
    const size_t n = std::strlen(text) + 1;
    std::vector<char> exact(text, text + n);
    EXPECT_EQ(Short(exact.data()), "<fail>") << text;
  }
  // A NUL inside the claimed length ends the input.
  const char embedded[] = "_Z5ab\0cdv";
  EXPECT_EQ(Short(embedded), "<fail>");
}

// Every output size from 0 to one past the result: the result succeeds
// only when it fits with its NUL, and nothing is written past out_size.
TEST(DemangleTest, OutputBufferSizes) {
  // _ZN3foo3barE: a name that ends the output needs no room for the "::"
  // that is written after each component and taken back when none follows.
  for (const char* mangled :
       {"_ZN3foo3barEv", "_ZN3foo3barE", "_ZN3FooD0Ev", "_ZNSt6vectorIiE3xyzE", "_ZN1AltIiEEbv",
        "_ZZ3foovENKUlvE_clEv", "_Z3foov@@VER_1", "_ZN1AcvPKcEv", "_ZZ1fiEd0_NKUlvE_clEv"}) {
    const std::string full = Short(mangled);
    ASSERT_NE(full, "<fail>") << mangled;
    for (size_t size = 0; size <= full.size() + 1; ++size) {
      std::vector<char> buf(size + 8, '\x7f');
      const bool ok = Demangle(mangled, buf.data(), size);
      EXPECT_EQ(ok, size >= full.size() + 1) << mangled << " size " << size;
      if (ok) {
        EXPECT_EQ(std::string(buf.data()), full);
      }
      for (size_t i = size; i < buf.size(); ++i) {
        ASSERT_EQ(buf[i], '\x7f') << mangled << " size " << size << " wrote at " << i;
      }
      // Exactly `size` bytes, so AddressSanitizer sees any access past them
      // (a read of the last character after an overflow, for one).
      std::unique_ptr<char[]> exact(new char[size == 0 ? 1 : size]);
      EXPECT_EQ(Demangle(mangled, size == 0 ? nullptr : exact.get(), size), ok);
    }
  }
  EXPECT_FALSE(Demangle("_Z3foov", nullptr, 0));
}

// Hostile inputs: deep nesting fails at 257 levels, and a parse that needs
// more than 2^17 steps stops.
TEST(DemangleTest, ComplexityLimits) {
  auto nested_pointers = [](int levels) {
    return "_Z1f" + std::string(static_cast<size_t>(levels), 'P') + "i";
  };
  EXPECT_EQ(Short(nested_pointers(200).c_str()), "f()");
  EXPECT_EQ(Short(nested_pointers(257).c_str()), "<fail>");
  EXPECT_EQ(Short(nested_pointers(100000).c_str()), "<fail>");

  std::string nested_args = "_Z1f";
  for (int i = 0; i < 300; ++i) nested_args += "1AI";
  nested_args += "i";
  for (int i = 0; i < 300; ++i) nested_args += "E";
  EXPECT_EQ(Short(nested_args.c_str()), "<fail>");

  // Many small parameters: linear, but more than 2^17 steps in total.
  std::string many = "_Z1f";
  for (int i = 0; i < 100000; ++i) many += "N1a1bE";
  EXPECT_EQ(Short(many.c_str(), 1 << 20), "<fail>");
  std::string fewer = "_Z1f";
  for (int i = 0; i < 1000; ++i) fewer += "N1a1bE";
  EXPECT_EQ(Short(fewer.c_str()), "f()");

  // Once known to backtrack exponentially: qualifiers commit to a type.
  EXPECT_EQ(Short("_Z4aoeuIrMvvE"), "aoeu<>");
  std::string qualifiers = "_Z4aoeuI";
  for (int i = 0; i < 40; ++i) qualifiers += "rMv";
  qualifiers += "vE";
  EXPECT_EQ(Short(qualifiers.c_str()), "aoeu<>");
}

// The deepest inputs, demangled in a signal handler on an alternate stack:
// the stack they use is bounded by the depth limit.  The stack is filled
// with a pattern first; what is left of it afterwards is what was not used.
const char* g_handler_input = nullptr;
bool g_handler_result = false;

void DemangleInHandler(int) {
  char buf[256];
  g_handler_result = Demangle(g_handler_input, buf, sizeof(buf));
}

TEST(DemangleTest, StackUseInASignalHandlerIsBounded) {
  std::string template_args = "_Z1f";
  for (int i = 0; i < 300; ++i) template_args += "1AI";
  template_args += "i" + std::string(300, 'E');
  std::string nested_names = "_Z1f";
  for (int i = 0; i < 300; ++i) nested_names += "N1AIL_Z";
  const std::string inputs[] = {"_Z1f" + std::string(254, 'P') + "i",
                                "_Z1f" + std::string(100000, 'P') + "i", template_args,
                                nested_names, "_Z1f" + std::string(300, 'A') + "i"};

  constexpr size_t kStackSize = 1 << 20;
  constexpr char kPattern = 0x5a;
  std::vector<char> stack(kStackSize);
  stack_t alt = {};
  alt.ss_sp = stack.data();
  alt.ss_size = stack.size();
  stack_t old_alt;
  ASSERT_EQ(sigaltstack(&alt, &old_alt), 0);
  struct sigaction action = {};
  action.sa_handler = DemangleInHandler;
  action.sa_flags = SA_ONSTACK;
  struct sigaction old_action;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old_action), 0);

  size_t max_used = 0;
  for (const std::string& input : inputs) {
    std::memset(stack.data(), kPattern, stack.size());
    g_handler_input = input.c_str();
    raise(SIGUSR1);
    size_t untouched = 0;
    while (untouched < stack.size() && stack[untouched] == kPattern) ++untouched;
    max_used = std::max(max_used, stack.size() - untouched);
  }
  sigaction(SIGUSR1, &old_action, nullptr);
  sigaltstack(&old_alt, nullptr);

  std::cout << "largest stack use of Demangle in a signal handler: " << max_used << " bytes\n";
  // AddressSanitizer's frames are several times larger; optimized builds
  // stay far below a typical 64 KiB signal stack.
#if !defined(__SANITIZE_ADDRESS__) && !ZELK_TEST_HAS_ASAN && defined(__OPTIMIZE__)
  EXPECT_LT(max_used, size_t{64 * 1024});
#endif
}

TEST(DemangleTest, RustSymbolsGoToTheRustDemangler) {
  EXPECT_EQ(Short("_RNvCs123_7mycrate3foo"), "mycrate::foo");
  EXPECT_EQ(Short("_RINvC7mycrate3fooiE"), "mycrate::foo::<>");
  EXPECT_EQ(Short("_RNvC7mycrate3foo", 8), "<fail>");
  EXPECT_EQ(Short("_R"), "<fail>");
}

TEST(DemangleTest, DemangleStringIsTheFullDemangling) {
  EXPECT_EQ(DemangleString("_ZN3foo3barEi"), "foo::bar(int)");
  EXPECT_EQ(DemangleString("_ZNKSt6vectorIiSaIiEE4sizeEv"),
            "std::vector<int, std::allocator<int> >::size() const");
  EXPECT_EQ(DemangleString("not_mangled"), "not_mangled");
  EXPECT_EQ(DemangleString("_Z4294967299foo"), "_Z4294967299foo");
  EXPECT_EQ(DemangleString(""), "");
}

}  // namespace
