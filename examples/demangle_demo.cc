/*
 * Runs each symbol through both demanglers, the one that fills a caller's buffer and the one that
 * returns a string, and prints the results side by side. A last check probes the smallest buffer
 * that works.
 */
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "demo.h"
#include "zelk/debugging/internal/demangle.h"

ZELK_DEMO(demangle, "C++ symbol demangling: the signal-safe short form and the full text") {
  using zelk::debugging_internal::Demangle;
  using zelk::debugging_internal::DemangleString;
  // The length in the last sample, 4294967299, is 2^32 + 3, so a 32-bit count that wrapped would
  // take it for the 3 of "foo".
  const std::string default_symbols[] = {
      "_ZNKSt6vectorIiSaIiEE4sizeEv",
      "_ZN4llvm5APInt14tcMultiplyPartEPmPKmmmjb",
      "_ZZ3foovENKUlvE_clEv",
      "_ZN12_GLOBAL__N_17Session5startERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE.cold",
      "_ZTW10thread_log",
      "_Z4294967299foo",
  };
  std::vector<std::string> symbols(args.begin(), args.end());
  if (symbols.empty()) symbols.assign(std::begin(default_symbols), std::end(default_symbols));
  char buf[256];
  for (const std::string& s : symbols) {
    std::cout << s << "\n";
    if (Demangle(s.c_str(), buf, sizeof(buf))) {
      std::cout << "  Demangle:       " << buf << "\n";
    } else {
      std::cout << "  Demangle:       (not a symbol Demangle accepts)\n";
    }
    std::cout << "  DemangleString: " << DemangleString(s.c_str()) << "\n";
  }
  // The short form needs only a small fixed buffer; one byte too few fails.
  const char* sym = "_ZN3foo3barEv";  // "foo::bar()" is 10 characters
  // The 11th byte holds the terminating null. Both calls may share buf because only their results
  // are printed.
  std::cout << "Demangle(\"" << sym << "\") with 11 bytes: " << std::boolalpha
            << Demangle(sym, buf, 11) << ", with 10 bytes: " << Demangle(sym, buf, 10) << "\n";
  std::cout << "Filter text with the zelk-demangle tool: zelk-demangle < crash.log\n";
}
