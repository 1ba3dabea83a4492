// Demangling of Rust "v0" symbols (names that begin with "_R") into short
// readable paths for stack traces and crash reports.  Safe in signal
// handlers: no heap, no recursion, a fixed-size state on the stack and
// bounded work on any input.
//
//   char out[256];
//   if (zelk::debugging_internal::DemangleRustSymbolEncoding(
//           "_RNvMs_NtCs1234_7mycrate3fooNtB4_3Bar3baz", out, sizeof(out))) {
//     // out == "<mycrate::foo::Bar>::baz"
//   }
//
// The result keeps the path and drops details a stack trace does not need:
// generic argument lists print as "::<>", function types as "fn...", crate
// disambiguators and lifetimes are omitted, tuples show at most three
// elements, and constants print in hexadecimal ("[u8; 0x10]").  Closures and
// other compiler-made items print as "{closure#0}", "{shim:vtable#0}".
// Punycode identifiers are decoded into UTF-8.

#ifndef ZELK_DEBUGGING_INTERNAL_DEMANGLE_RUST_H_
#define ZELK_DEBUGGING_INTERNAL_DEMANGLE_RUST_H_

#include <cstddef>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

// Demangles the NUL-terminated `mangled` into out[0, out_size) and returns
// true when it is a well-formed v0 symbol whose demangling fits (with its
// NUL).  A NUL is written at out[0] first when out_size > 0; on false the
// buffer holds a NUL-terminated partial result.  A vendor suffix that begins
// with "." or "$" (".llvm.1234") is accepted and not printed.
bool DemangleRustSymbolEncoding(const char* mangled, char* out, size_t out_size);

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_INTERNAL_DEMANGLE_RUST_H_
