// Symbolize: the name of the function that holds an address.
//
//   zelk::InitializeSymbolizer(argv[0]);     // once, early in main()
//   char name[256];
//   if (zelk::Symbolize(pc, name, sizeof(name))) ... name ...
//
// This build's symbolizer finds no names: Symbolize() always returns false,
// and stack dumps print "(unknown)" in place of a symbol.  The interface is
// kept so that programs and dumps need not change where a symbolizer exists.

#ifndef ZELK_DEBUGGING_SYMBOLIZE_H_
#define ZELK_DEBUGGING_SYMBOLIZE_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

// Does nothing in this build.
void InitializeSymbolizer(const char* argv0);

// Writes the symbol of pc (NUL-terminated, cut to out_size) into out and
// returns true, or returns false when no name is known: always, here.
// Async-signal-safe.
bool Symbolize(const void* pc, char* out, int out_size);

ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_SYMBOLIZE_H_
