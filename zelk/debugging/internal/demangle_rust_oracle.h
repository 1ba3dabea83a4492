// Comparison of DemangleRustSymbolEncoding with c++filt over a corpus file
// written by testdata/rust_corpus_gen.py: symbol TAB c++filt TAB short form
// ("-" when c++filt rejects the symbol).  Shared by the oracle tests.

#ifndef ZELK_DEBUGGING_INTERNAL_DEMANGLE_RUST_ORACLE_H_
#define ZELK_DEBUGGING_INTERNAL_DEMANGLE_RUST_ORACLE_H_

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/debugging/internal/demangle_rust.h"

namespace zelk_rust_oracle {

// Reads a corpus line by line, runs the demangler on each symbol and sorts the outcome into four
// cases by who accepts it, with a stricter count for identical text. Compare fills the tallies and
// sample mismatches, and Report prints them. Callers assert that same_text + both_reject equals
// symbols, so a symbol accepted by both sides with different text still breaks agreement.
struct Agreement {
  int symbols = 0;
  int both_accept = 0;
  int same_text = 0;
  int only_ours = 0;
  int only_cxxfilt = 0;
  int both_reject = 0;
  std::vector<std::string> differences;
};

inline Agreement Compare(const std::string& path) {
  Agreement a;
  std::ifstream in(path);
  // A failed open does not return here: the loop reads nothing and the tallies stay zero.
  EXPECT_TRUE(in.good()) << path;
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab1 = line.find('\t');
    // Without any tab, tab1 + 1 wraps to 0 and this search finds nothing either, so the check
    // below catches both cases.
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) {
      ADD_FAILURE() << "bad corpus line: " << line;
      continue;
    }
    const std::string symbol = line.substr(0, tab1);
    const std::string cxxfilt = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string expected = line.substr(tab2 + 1);
    std::vector<char> out(symbol.size() * 4 + 4096);
    const bool ok = zelk::debugging_internal::DemangleRustSymbolEncoding(symbol.c_str(), out.data(),
                                                                         out.size());
    ++a.symbols;
    const bool theirs = expected != "-";
    if (ok && theirs) {
      ++a.both_accept;
      // The text must also come out in a buffer of exactly its size.
      std::vector<char> exact(expected.size() + 1);
      // A mismatch in either buffer falls through to the differences, already counted in
      // both_accept. "mycrate::foo" gets 13 bytes, the last for its NUL.
      if (expected == out.data() &&
          zelk::debugging_internal::DemangleRustSymbolEncoding(symbol.c_str(), exact.data(),
                                                               exact.size()) &&
          expected == exact.data()) {
        ++a.same_text;
        continue;
      }
    } else if (ok) {
      ++a.only_ours;
    } else if (theirs) {
      ++a.only_cxxfilt;
    } else {
      ++a.both_reject;
      continue;
    }
    if (a.differences.size() < 20) {
      // "ours" comes from the large buffer, so it equals "expected" when only the exact-size call
      // failed.
      a.differences.push_back(symbol + "\n    c++filt: " + cxxfilt + "\n    expected: " + expected +
                              "\n    ours: " + (ok ? out.data() : "(rejected)"));
    }
  }
  return a;
}

inline void Report(const char* corpus, const Agreement& a) {
  // The percentage counts shared rejections as agreement: 90 same texts and 10 shared rejections
  // in 100 symbols print 100%.
  std::printf(
      "%s: %d symbols; both accept %d, same text %d (%.3f%%); only ours %d, "
      "only c++filt %d, both reject %d\n",
      corpus, a.symbols, a.both_accept, a.same_text,
      a.symbols == 0 ? 0.0 : 100.0 * (a.same_text + a.both_reject) / a.symbols, a.only_ours,
      a.only_cxxfilt, a.both_reject);
  for (const std::string& d : a.differences) std::printf("  %s\n", d.c_str());
}

}  // namespace zelk_rust_oracle

#endif  // ZELK_DEBUGGING_INTERNAL_DEMANGLE_RUST_ORACLE_H_
