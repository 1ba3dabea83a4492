// Symbol demangling for stack traces and crash reports.
//
//   char buf[256];
//   if (debugging_internal::Demangle("_ZN3foo3barEv", buf, sizeof(buf))) {
//     // buf holds "foo::bar()"
//   }
//
// `Demangle` turns a C++ symbol mangled by the Itanium C++ ABI ("_Z...") into
// a short readable name: namespaces, classes and the function's own name are
// printed in full, but function parameter lists print as "()" and template
// argument lists as "<>" (std::vector<int>::size() const is
// "std::vector<>::size()").  Symbols mangled by Rust's v0 scheme ("_R...") are
// handed to the Rust demangler.  It is safe to call from a signal handler: it
// allocates nothing, writes only into `out`, and gives up on inputs that
// nest deeper than 256 levels or need more than 2^17 parse steps.
//
// `DemangleString` is the full demangling of the language runtime
// (`__cxa_demangle`), or the input itself when that fails.  It allocates and
// is not for signal handlers.

#ifndef ZELK_DEBUGGING_INTERNAL_DEMANGLE_H_
#define ZELK_DEBUGGING_INTERNAL_DEMANGLE_H_

#include <cstddef>
#include <string>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

// Writes the short demangling of `mangled` (NUL-terminated) into
// out[0, out_size) with a terminating NUL.  Returns false when `mangled` is
// not a symbol this demangler understands, when the result (with its NUL)
// does not fit, or when the input is too complex; `out` then holds
// unspecified text.  Never writes beyond out[out_size - 1].
bool Demangle(const char* mangled, char* out, size_t out_size);

// The full demangling by the runtime's `__cxa_demangle`, or `mangled` itself
// when the runtime cannot demangle it.
std::string DemangleString(const char* mangled);

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_INTERNAL_DEMANGLE_H_
