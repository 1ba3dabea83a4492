#include "zelk/debugging/internal/demangle_rust.h"

#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

using zelk::debugging_internal::DemangleRustSymbolEncoding;

// Demangles into a buffer of exactly out_size bytes and checks that nothing
// is written past it and that the result is NUL-terminated either way.
bool Demangle(const std::string& mangled, size_t out_size, std::string* text) {
  std::vector<char> out(out_size + 1, '\x7f');  // one guard byte
  const bool ok = DemangleRustSymbolEncoding(mangled.c_str(), out.data(), out_size);
  EXPECT_EQ(out[out_size], '\x7f') << "wrote past the buffer";
  if (out_size == 0) return ok;
  std::string result;
  size_t k = 0;
  while (k < out_size && out[k] != '\0') ++k;
  EXPECT_LT(k, out_size) << "not NUL-terminated";
  *text = std::string(out.data(), k);
  return ok;
}

std::string Demangled(const std::string& mangled) {
  std::string text;
  return Demangle(mangled, 4096, &text) ? text : "<failed: " + text + ">";
}

// Base-62 as the v0 grammar writes back-reference offsets: "_" is 0, and
// n > 0 is (n - 1) in digits followed by "_".
std::string Base62(int n) {
  if (n == 0) return "_";
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string digits;
  for (int v = n - 1;; v /= 62) {
    digits.insert(digits.begin(), kDigits[v % 62]);
    if (v < 62) break;
  }
  return digits + "_";
}

TEST(DemangleRust, PrintsPathsAndTheirDecorations) {
  const struct {
    const char* mangled;
    const char* demangled;
  } cases[] = {
      {"_RNvCs123_7mycrate3foo", "mycrate::foo"},
      {"_RNvC7mycrate3foo", "mycrate::foo"},
      {"_RNCNvC7mycrate3foo0", "mycrate::foo::{closure#0}"},
      {"_RNCNvC7mycrate3foos_0", "mycrate::foo::{closure#1}"},
      {"_RNCNvC7mycrate3foos0_0", "mycrate::foo::{closure#2}"},
      {"_RNSNvC7mycrate3foo6vtable", "mycrate::foo::{shim:vtable#0}"},
      {"_RNXNvC7mycrate3foo3bar", "mycrate::foo::{X:bar#0}"},
      {"_RINvC7mycrate3fooiE", "mycrate::foo::<>"},
      {"_RINvC7mycrate3fooKj1_KpLs_E", "mycrate::foo::<>"},
      {"_RMC7mycrateTlE", "<(i32,)>"},
      {"_RMC7mycrateTllE", "<(i32, i32)>"},
      {"_RMC7mycrateTlllE", "<(i32, i32, i32)>"},
      {"_RMC7mycrateTllllE", "<(i32, i32, i32, ...)>"},
      {"_RMC7mycrateTE", "<()>"},
      {"_RMC7mycrateu", "<()>"},
      {"_RNvMs_NtCs1234_7mycrate3fooNtB4_3Bar3baz", "<mycrate::foo::Bar>::baz"},
      {"_RNvXs0_C7mycrateNtB5_3FooNtNtC4core3fmt5Debug3fmt",
       "<mycrate::Foo as core::fmt::Debug>::fmt"},
      {"_RNvYNtC7mycrate3FooNtC4core5Clone5clone", "<mycrate::Foo as core::Clone>::clone"},
      {"_RNvNtC7mycrate3foou8gdel_5qa",
       "mycrate::foo::g\xC3\xB6"
       "del"},
      {"_RNvC7mycrateu3tda", "mycrate::\xC3\xBC"},
      {"_RNvC7mycrate5caf\xC3\xA9", "mycrate::caf\xC3\xA9"},  // raw UTF-8
      {"_RNvC7mycrate2__x", "mycrate::_x"},
      {"_RNvC7mycrate3foo.llvm.1234", "mycrate::foo"},
      {"_RNvC7mycrate3foo$LT$", "mycrate::foo"},
      {"_RNvC7mycrate3fooCs5_3std", "mycrate::foo"},        // instantiating crate
      {"_RNvCsZZZZZZZZZZZZ_7mycrate3foo", "mycrate::foo"},  // huge, not printed
      // Every type form.
      {"_RMC7mycrateAhj10_", "<[u8; 0x10]>"},
      {"_RMC7mycrateAhj0_", "<[u8; 0x0]>"},
      {"_RMC7mycrateAlp", "<[i32; _]>"},
      {"_RMC7mycrateSh", "<[u8]>"},
      {"_RMC7mycrateRe", "<&str>"},
      {"_RMC7mycrateRL0_e", "<&str>"},
      {"_RMC7mycrateQh", "<&mut u8>"},
      {"_RMC7mycrateQL_h", "<&mut u8>"},
      {"_RMC7mycratePh", "<*const u8>"},
      {"_RMC7mycrateOh", "<*mut u8>"},
      {"_RMC7mycrateFlEl", "<fn...>"},
      {"_RMC7mycrateFG_UKCRL0_hEu", "<fn...>"},
      {"_RMC7mycrateFK6sysv64Ez", "<fn...>"},
      {"_RMC7mycrateDNtC4core5DebugEL_", "<dyn core::Debug>"},
      {"_RMC7mycrateDEL_", "<dyn >"},
      {"_RMC7mycrateDG_NtC4core5DebugNtC4core4SendEL_", "<dyn core::Debug + core::Send>"},
      {"_RMC7mycrateDNtC4core8Iteratorp4ItemhEL_", "<dyn core::Iterator<>>"},
      {"_RMC7mycrateDINtC4core2FnTlEEp6OutputhEL_", "<dyn core::Fn::<><>>"},
      {"_RMC7mycrateAAhj2_j3_", "<[[u8; 0x2]; 0x3]>"},
      {"_RMC7mycrateAhjn1f_", "<[u8; -0x1f]>"},
      {"_RMC7mycrateTabcdefhijlmnopstuvxyzE", "<(i8, bool, char, ...)>"},
      {"_RMC7mycratez", "<!>"},
      // Back-references to a path, a type and a constant.
      {"_RNvNtC7mycrate3foo3barB2_", "mycrate::foo::bar"},
      {"_RMC7mycrateTNtB0_3FooBa_E", "<(mycrate::Foo, mycrate::Foo)>"},
      {"_RMC7mycrateTAhj4_AhBc_E", "<([u8; 0x4], [u8; 0x4])>"},
      // Generic arguments are skipped, with their back-references.
      {"_RINvC7mycrate3fooB2_B2_E", "mycrate::foo::<>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mangled);
    EXPECT_EQ(Demangled(c.mangled), c.demangled);
  }
}

TEST(DemangleRust, RejectsMalformedSymbols) {
  const char* const cases[] = {
      "",
      "_",
      "_R",
      "_Z3foov",
      "RNvC7mycrate3foo",
      "_RNvC7mycrate3fooX",           // trailing text
      "_RNvC7mycrate3foo_",           // trailing text
      "_RNvC7mycrate4foo",            // byte count beyond the end
      "_RNvC7mycrate2147483646foo",   // a huge byte count
      "_RNvC7mycrate99999999999foo",  // a byte count beyond INT_MAX
      "_RNvC7mycrate3f-o",            // not an identifier byte
      "_RNvC7mycrateu3a-b",           // not a Punycode byte
      "_RNvC7mycrateu2ib9b",          // count too small for the Punycode
      "_RNvC7mycrateu4ib9b",          // U+D800
      "_RNvC7mycrateu5en32g",         // above U+10FFFF
      "_RNvC7mycrateu10x69888769a",   // digit * w would wrap in 32 bits
      "_RN1C7mycrate3foo",            // not a namespace letter
      "_RMC7mycrateg",                // g, k, q, r and w are no basic types
      "_RMC7mycratek",
      "_RMC7mycrateq",
      "_RMC7mycrater",
      "_RMC7mycratew",
      "_RMC7mycrateTl",                // unterminated tuple
      "_RMC7mycrateAhj10",             // constant data without "_"
      "_RMC7mycrateAhjg_",             // not a hexadecimal digit
      "_RMC7mycrateAhjA_",             // upper-case hexadecimal
      "_RMC7mycrateDNtC4core5DebugE",  // dyn without its lifetime
      "_RINvC7mycrate3fooi",           // unterminated generic arguments
      "_RNvB1_3bar",                   // a back-reference at itself
      "_RNvB2_3bar",                   // a back-reference after itself
      "_RNvBZZZZZZZZ_3bar",            // an offset beyond INT_MAX
      "_RNvB_3bar",                    // a loop: the target holds the reference
      "_RNvC7mycrate999999foo",        // a byte count beyond the end
      "_RC",
      "_R0NvC7mycrate3foo",  // encoding versions are not accepted
  };
  for (const char* mangled : cases) {
    SCOPED_TRACE(mangled);
    std::string text;
    EXPECT_FALSE(Demangle(mangled, 4096, &text)) << "gave " << text;
  }
}

TEST(DemangleRust, TooLargeDisambiguatorPrintsQuestionMark) {
  EXPECT_EQ(Demangled("_RNCNvC7mycrate3foosZZZZZZZZZZZZ_0"), "mycrate::foo::{closure#?}");
}

TEST(DemangleRust, OutputMustHoldTheTextAndItsNul) {
  const std::string mangled = "_RNvC7mycrate3foo";  // "mycrate::foo", 12 bytes
  std::string text;
  EXPECT_FALSE(Demangle(mangled, 0, &text));
  EXPECT_TRUE(Demangle(mangled, 13, &text));
  EXPECT_EQ(text, "mycrate::foo");
  for (size_t size = 1; size < 13; ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(Demangle(mangled, size, &text));
  }
  // The same for a Punycode identifier decoded straight into the output.
  EXPECT_TRUE(Demangle("_RNvC7mycrateu8gdel_5qa", 16, &text));
  EXPECT_FALSE(Demangle("_RNvC7mycrateu8gdel_5qa", 15, &text));
  // What is not printed needs no room, Punycode included.
  EXPECT_TRUE(Demangle("_RINvC7mycrate3fooNvB2_u8gdel_5qaE", 17, &text));
  EXPECT_EQ(text, "mycrate::foo::<>");
  EXPECT_FALSE(Demangle("_RINvC7mycrate3fooNvB2_u4ib9bE", 4096, &text));
}

// 256 pending calls are allowed; the top level holds one of them.
TEST(DemangleRust, LimitsNestingTo256PendingCalls) {
  auto nested = [](int n) {
    std::string s = "_R";
    for (int k = 0; k < n; ++k) s += "Nv";
    s += "C1a";
    for (int k = 0; k < n; ++k) s += "1b";
    return s;
  };
  std::string expected = "a";
  for (int k = 0; k < 255; ++k) expected += "::b";
  EXPECT_EQ(Demangled(nested(255)), expected);
  std::string text;
  EXPECT_FALSE(Demangle(nested(256), 8192, &text));
  EXPECT_FALSE(Demangle(nested(100000), 8192, &text));
}

TEST(DemangleRust, LimitsOpenNamespacesTo64) {
  auto closures = [](int n) {
    std::string s = "_R";
    for (int k = 0; k < n; ++k) s += "NC";
    s += "C1a";
    for (int k = 0; k < n; ++k) s += "0";
    return s;
  };
  std::string expected = "a";
  for (int k = 0; k < 64; ++k) expected += "::{closure#0}";
  EXPECT_EQ(Demangled(closures(64)), expected);
  std::string text;
  EXPECT_FALSE(Demangle(closures(65), 8192, &text));
}

// A chain of back-references, each pointing at the previous one: the last
// of n nests n deep.  Printed as nested pairs (a, (a, (a, ...))).
std::string BackrefChain(int n, std::string* expected) {
  std::string s = "_RMC1a";
  std::vector<size_t> starts;
  *expected = "<";
  for (int k = 0; k <= n; ++k) {
    s += "T";
    starts.push_back(s.size());
    if (k == 0) {
      s += "NvC1a1x";
    } else {
      s += "B" + Base62(static_cast<int>(starts[k - 1]) - 2);
    }
    *expected += "(a::x, ";
  }
  expected->resize(expected->size() - 2);
  for (int k = 0; k <= n; ++k) {
    s += "E";
    *expected += k == 0 ? ",)" : ")";
  }
  *expected += ">";
  return s;
}

TEST(DemangleRust, LimitsNestedBackReferencesTo16) {
  std::string expected;
  const std::string sixteen = BackrefChain(16, &expected);
  EXPECT_EQ(Demangled(sixteen), expected);
  std::string text;
  EXPECT_FALSE(Demangle(BackrefChain(17, &expected), 8192, &text));
}

// A tuple of a path whose unprinted argument list holds `lifetimes`
// lifetimes (2 bytes each) and two references to it, which re-read the list.
std::string ReparsedList(int lifetimes) {
  return "_RMC1aTINvC1a1b" + [&] {
    std::string list;
    for (int k = 0; k < lifetimes; ++k) list += "L_";
    return list;
  }() + "EB4_B4_E";
}

TEST(DemangleRust, LimitsInputReReadThroughBackReferencesTo1MiB) {
  // 2 * 2 * 250000 bytes (and the path) fit in 1 MiB; 2 * 2 * 270000 do not.
  EXPECT_EQ(Demangled(ReparsedList(250000)), "<(a::b::<>, a::b::<>, a::b::<>)>");
  std::string text;
  EXPECT_FALSE(Demangle(ReparsedList(270000), 4096, &text));
}

TEST(DemangleRust, LimitsWorkTo131071Resumptions) {
  // Each tuple element beyond the third is one silent call.
  auto tuple = [](int n) { return "_RMC1aT" + std::string(n, 'u') + "E"; };
  EXPECT_EQ(Demangled(tuple(131000)), "<((), (), (), ...)>");
  std::string text;
  EXPECT_FALSE(Demangle(tuple(131100), 4096, &text));
  EXPECT_FALSE(Demangle(tuple(1 << 20), 4096, &text));
}

// From a signal handler on a small alternate stack: the state is a few
// hundred bytes and the Punycode scratch space about 1 KiB.
char signal_out[256];
bool signal_ok[3];
std::string* signal_hostile;

void DemangleInHandler(int) {
  signal_ok[0] =
      DemangleRustSymbolEncoding("_RNvNtC7mycrate3foou8gdel_5qa", signal_out, sizeof(signal_out));
  char scratch[64];
  signal_ok[1] = DemangleRustSymbolEncoding("_RINvC1a1bNvB2_u8gdel_5qaE", scratch, sizeof(scratch));
  signal_ok[2] = DemangleRustSymbolEncoding(signal_hostile->c_str(), scratch, sizeof(scratch));
}

TEST(DemangleRust, WorksInASignalHandlerOnASmallStack) {
  std::string hostile = "_R";
  for (int k = 0; k < 300; ++k) hostile += "Nv";
  hostile += "C1a";
  signal_hostile = &hostile;
  static char stack[32 * 1024];
  stack_t alt{}, old_alt{};
  alt.ss_sp = stack;
  alt.ss_size = sizeof(stack);
  ASSERT_EQ(sigaltstack(&alt, &old_alt), 0);
  struct sigaction action {
  }, old_action{};
  action.sa_handler = DemangleInHandler;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old_action), 0);
  raise(SIGUSR1);
  sigaction(SIGUSR1, &old_action, nullptr);
  sigaltstack(&old_alt, nullptr);
  EXPECT_TRUE(signal_ok[0]);
  EXPECT_STREQ(signal_out,
               "mycrate::foo::g\xC3\xB6"
               "del");
  EXPECT_TRUE(signal_ok[1]);
  EXPECT_FALSE(signal_ok[2]);
}

}  // namespace
