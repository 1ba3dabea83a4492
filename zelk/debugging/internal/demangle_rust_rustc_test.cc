// Our demangler against c++filt over symbols made by the installed rustc:
// small crates compiled for the test, and the _R symbols of the toolchain's
// own shared libraries (a sample of 3000; all of them with
// ZELK_LONG_TESTS=1).  Skipped where rustc or c++filt is missing; the
// committed corpus in demangle_rust_oracle_test runs everywhere.

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/debugging/internal/demangle_rust_oracle.h"

namespace {

TEST(DemangleRustAgainstCxxfilt, SymbolsFromTheInstalledRustc) {
  const std::string corpus = "rust_symbols_generated.tsv";
  std::string command =
      "python3 " ZELK_SOURCE_DIR "/zelk/debugging/testdata/rust_corpus_gen.py " + corpus;
  if (!zelk_testing::LongTests()) command += " --sample 3000";
  command += " --seed " + std::to_string(zelk_testing::TestSeed());
  const int status = std::system(command.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "rustc or c++filt is not installed";
  }
  ASSERT_EQ(status, 0) << command;
  const zelk_rust_oracle::Agreement a = zelk_rust_oracle::Compare(corpus);
  zelk_rust_oracle::Report("rustc corpus", a);
  EXPECT_GT(a.symbols, 500);
  EXPECT_EQ(a.same_text + a.both_reject, a.symbols);
}

}  // namespace
