// Our demangler against c++filt over a committed corpus of v0 symbols
// (testdata/rust_symbols.tsv, made with testdata/rust_corpus_gen.py from
// rustc 1.95 and binutils 2.40), so the comparison runs without rustc.

#include "gtest/gtest.h"
#include "zelk/debugging/internal/demangle_rust_oracle.h"

namespace {

TEST(DemangleRustAgainstCxxfilt, CommittedCorpus) {
  const zelk_rust_oracle::Agreement a =
      zelk_rust_oracle::Compare(ZELK_SOURCE_DIR "/zelk/debugging/testdata/rust_symbols.tsv");
  zelk_rust_oracle::Report("committed corpus", a);
  EXPECT_GE(a.symbols, 300);
  EXPECT_EQ(a.same_text + a.both_reject, a.symbols);
}

}  // namespace
