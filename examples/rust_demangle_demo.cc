/*
 * Demangles each symbol into a fixed buffer and prints the text or a note that it was rejected,
 * then decodes one Punycode string directly. The samples include malformed input, so some
 * rejections are part of the normal output.
 */
#include <iostream>
#include <string>

#include "demo.h"
#include "zelk/debugging/internal/decode_rust_punycode.h"
#include "zelk/debugging/internal/demangle_rust.h"

// Symbols given on the command line are demangled instead of the samples.
ZELK_DEMO(rust_demangle, "Rust v0 symbol demangling and Punycode") {
  const zelk_demo::Args samples = {
      "_RNvCs123_7mycrate3foo",
      "_RNCNvC7mycrate3foo0",
      "_RNvMs_NtCs1234_7mycrate3fooNtB4_3Bar3baz",
      "_RNvXs_CshD6gnWe3ZSh_2t1INtB4_3FoodENtB4_5Shape4area",
      "_RINvCshD6gnWe3ZSh_2t110every_typeQAmj8_EB2_",
      "_RNvNtCshD6gnWe3ZSh_2t1u9gre_6ka8iu6ma_hia",
      "_RMC7mycrateTabcdefhijE",
      "_RNvC7mycrate3foo.llvm.1234",
      "_RNvC7mycrateu10x69888769a",  // Punycode whose delta overflows
      "_RNvB_3bar",                  // a back-reference loop
  };
  char out[256];
  // Both choices are const lvalues of the same type, so the loop refers to one of them without
  // copying.
  for (const std::string& symbol : args.empty() ? samples : args) {
    // out is reused for every symbol and read only when the call succeeds.
    const bool ok =
        zelk::debugging_internal::DemangleRustSymbolEncoding(symbol.c_str(), out, sizeof(out));
    std::cout << "  " << symbol << "\n    -> " << (ok ? out : "(not a valid v0 symbol)") << "\n";
  }
  const std::string punycode = "wgv71a119e";
  char text[64];
  // Input and output are both given as begin and end pointers; text is printed as a C string.
  if (zelk::debugging_internal::DecodeRustPunycode(
          {punycode.data(), punycode.data() + punycode.size(), text, text + sizeof(text)})) {
    std::cout << "DecodeRustPunycode(\"" << punycode << "\") = " << text << "\n";
  }
}
