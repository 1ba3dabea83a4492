// Our demangler against c++filt on damaged symbols: the committed corpus
// with one byte cut, changed, inserted or removed (5000 symbols; 100000 with
// ZELK_LONG_TESTS=1).  Where both accept, the texts must agree.  Acceptance
// differs by design, and the counts are printed:
//   - a back-reference inside a part that is not printed (generic
//     arguments, impl paths, the instantiating crate) is checked to point
//     backwards but its target is not parsed, so damage there goes unseen;
//     c++filt prints everything and parses every target;
//   - every back-reference must point strictly backwards, printed or not;
//     c++filt follows forward references and does not check the ones it
//     skips;
//   - an identifier that is not valid Punycode fails the parse; c++filt
//     prints it as an empty name and goes on.
// Symbols on which c++filt itself dies (back-reference loops make it grow
// without bound) are counted apart.
// An empty identifier in a lower-case namespace prints as "::" and nothing;
// c++filt drops the "::", so that is removed from our text before comparing.
// Skipped where c++filt or python3 is missing.

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/debugging/internal/demangle_rust.h"

namespace {

using zelk::debugging_internal::DemangleRustSymbolEncoding;

std::vector<std::string> CorpusSymbols() {
  std::ifstream in(ZELK_SOURCE_DIR "/zelk/debugging/testdata/rust_symbols.tsv");
  std::vector<std::string> symbols;
  std::string line;
  while (std::getline(in, line)) {
    const std::string symbol = line.substr(0, line.find('\t'));
    bool ascii = true;
    for (char c : symbol) ascii = ascii && (static_cast<unsigned char>(c) < 0x80);
    if (ascii) symbols.push_back(symbol);
  }
  return symbols;
}

std::string Mutate(const std::string& s, std::mt19937& rng) {
  static const char kBytes[] = "_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const size_t at = 2 + rng() % (s.size() - 1);  // keep "_R"
  const char byte = kBytes[rng() % (sizeof(kBytes) - 1)];
  switch (rng() % 4) {
    case 0:
      return s.substr(0, at);
    case 1:
      return s.substr(0, at) + byte + (at < s.size() ? s.substr(at + 1) : "");
    case 2:
      return s.substr(0, at) + byte + s.substr(at);
    default:
      return s.substr(0, at) + (at < s.size() ? s.substr(at + 1) : "");
  }
}

// "a::" and "a::::b" (empty names) as c++filt prints them: "a", "a::b".
std::string WithoutEmptyNames(const std::string& text) {
  std::string out;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text.compare(k, 2, "::") == 0) {
      const size_t next = k + 2;
      const bool empty = next == text.size() || text.compare(next, 2, "::") == 0 ||
                         std::string(">,)] ").find(text[next]) != std::string::npos;
      if (empty) {
        ++k;
        continue;
      }
    }
    out += text[k];
  }
  return out;
}

TEST(DemangleRustAgainstCxxfilt, DamagedSymbols) {
  const std::vector<std::string> corpus = CorpusSymbols();
  ASSERT_FALSE(corpus.empty());
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  const long long count = zelk_testing::SweepCount(5000, 100000);
  {
    std::ofstream out("rust_mutations.txt");
    for (long long k = 0; k < count; ++k) out << Mutate(corpus[rng() % corpus.size()], rng) << "\n";
  }
  const std::string command = "python3 " ZELK_SOURCE_DIR
                              "/zelk/debugging/testdata/rust_corpus_gen.py "
                              "rust_mutations.tsv --symbols rust_mutations.txt";
  const int status = std::system(command.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no c++filt";
  ASSERT_EQ(status, 0) << command;

  std::ifstream in("rust_mutations.tsv");
  std::string line;
  int rows = 0, both = 0, same = 0, only_ours = 0, only_cxxfilt = 0, unreadable = 0;
  std::vector<std::string> examples;
  static char out[1 << 16];
  while (std::getline(in, line)) {
    ++rows;
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.rfind('\t');
    const std::string symbol = line.substr(0, tab1);
    const std::string expected = line.substr(tab2 + 1);
    if (expected == "?") {
      ++unreadable;
      continue;
    }
    const bool ours = DemangleRustSymbolEncoding(symbol.c_str(), out, sizeof(out));
    const bool theirs = expected != "-";
    if (ours && theirs) {
      ++both;
      if (WithoutEmptyNames(out) == expected) {
        ++same;
      } else {
        ADD_FAILURE() << symbol << "\n  c++filt: " << line.substr(tab1 + 1, tab2 - tab1 - 1)
                      << "\n  expected: " << expected << "\n  ours: " << out;
      }
    } else if (ours || theirs) {
      ++(ours ? only_ours : only_cxxfilt);
      if (examples.size() < 6) {
        examples.push_back((ours ? "only ours: " : "only c++filt: ") + symbol);
      }
    }
  }
  EXPECT_EQ(rows, count);
  std::printf(
      "damaged symbols: %d; both accept %d, same text %d; only ours %d, "
      "only c++filt %d; acceptance agrees on %.2f%%; c++filt died or unreadable %d\n",
      rows, both, same, only_ours, only_cxxfilt,
      rows == 0 ? 0.0 : 100.0 * (rows - only_ours - only_cxxfilt) / rows, unreadable);
  for (const std::string& e : examples) std::printf("  %s\n", e.c_str());
}

}  // namespace
