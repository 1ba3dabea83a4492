// Demangle against the GNU demanglers: c++filt and the runtime's
// __cxa_demangle.  Their full text is reduced to the short form Demangle
// prints (see demangle_test_util.h for what the short form leaves out, and
// why) and compared as text; acceptance is compared as well.
//
// Two corpora:
// - testdata/demangle_corpus.txt, committed: symbols with c++filt's text,
//   compared everywhere (also on ARM, where no c++filt runs).
// - every _Z symbol that `nm -D` lists in the system's libstdc++ and LLVM
//   libraries, demangled by c++filt at test time; skipped where the tools
//   or libraries are missing.  A sample runs by default, all of them with
//   ZELK_LONG_TESTS=1.

#include <cxxabi.h>
#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/debugging/internal/demangle.h"
#include "zelk/debugging/internal/demangle_test_util.h"

namespace {

using zelk::debugging_internal::Demangle;
using zelk_demangle_testing::ShortFormOf;

// Demangle returns false when the text does not fit, which the tests would count as a rejected
// symbol. The buffer is this large so that long names are judged on whether they parse.
constexpr size_t kBufferSize = 1 << 16;

bool Ours(const std::string& mangled, std::string* out) {
  // The buffer is reused by every call, so the result is copied into `out` before the next call
  // overwrites it.
  static std::vector<char> buf(kBufferSize);
  if (!Demangle(mangled.c_str(), buf.data(), buf.size())) return false;
  *out = buf.data();
  return true;
}

bool Cxa(const std::string& mangled, std::string* out) {
  int status = 0;
  // With a null buffer the runtime allocates the result with malloc and the caller must free it.
  // On failure the pointer is null, which free accepts, so one free serves both outcomes.
  char* d = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  const bool ok = status == 0 && d != nullptr;
  if (ok) *out = d;
  std::free(d);
  return ok;
}

// Output lines of a shell command.
std::vector<std::string> RunLines(const std::string& command) {
  // An empty result can mean no output, a failed popen or a failed command, since the exit status
  // from pclose is dropped.
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  std::string line;
  char chunk[4096];
  while (fgets(chunk, sizeof(chunk), pipe) != nullptr) {
    line += chunk;
    // fgets returns at most 4095 characters at a time, so a longer line arrives in pieces. They
    // are joined until one ends in a newline.
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  pclose(pipe);
  return lines;
}

bool HaveTool(const char* name) {
  // The name goes to the shell unquoted, so pass plain tool names only.
  return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

// c++filt's demangling of each symbol, in order ("" where it fails).
std::vector<std::string> CxxFilt(const std::vector<std::string>& symbols) {
  // This must be a writable array, because mkstemp replaces the XXXXXX in place.
  char path[] = "/tmp/zelk_demangle_oracle_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  {
    // The inner block closes the stream, and so flushes it, before c++filt reads the file.
    std::ofstream file(path);
    for (const std::string& s : symbols) file << s << "\n";
  }
  close(fd);
  std::vector<std::string> lines = RunLines(std::string("c++filt < ") + path);
  unlink(path);
  // Answers are matched to symbols by position alone, so a different line count makes the whole
  // output unusable.
  if (lines.size() != symbols.size()) return {};
  for (size_t i = 0; i < lines.size(); ++i) {
    // c++filt echoes a name it cannot demangle, so an unchanged line means rejection. The caller
    // relies on the empty string as that mark.
    if (lines[i] == symbols[i]) lines[i].clear();
  }
  return lines;
}

std::vector<std::string> SystemLibraries() {
  std::set<std::string> seen;
  std::vector<std::string> libs;
  for (const char* pattern :
       {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6", "/usr/lib/*-linux-gnu*/libstdc++.so.6",
        "/usr/lib/llvm-*/lib/libLLVM*.so*", "/usr/lib/x86_64-linux-gnu/libLLVM*.so*",
        "/usr/lib/llvm-*/lib/libclang-cpp.so*", "/usr/lib/llvm-*/lib/LLVMPolly.so"}) {
    glob_t g;
    if (glob(pattern, 0, nullptr, &g) == 0) {
      for (size_t i = 0; i < g.gl_pathc; ++i) {
        char* real = realpath(g.gl_pathv[i], nullptr);
        // Patterns overlap and libraries are often symlinked, so resolved paths are compared. On
        // x86-64, for instance, the first two patterns can both find the same libstdc++.so.6,
        // which is listed once.
        if (real != nullptr && seen.insert(real).second) libs.push_back(real);
        std::free(real);
      }
    }
    globfree(&g);
  }
  return libs;
}

// Why our text differs from the reduced full text, for the report.
std::string DifferenceKind(const std::string& mangled, const std::string& ours) {
  // This test comes first, so a type symbol whose text contains "?" is filed here and not under
  // the next kind.
  if (ours.find('?') != std::string::npos) {
    return "a back-reference or template parameter in a printed name prints \"?\"";
  }
  if (mangled.compare(0, 4, "_ZTI") == 0 || mangled.compare(0, 4, "_ZTS") == 0 ||
      mangled.compare(0, 4, "_ZTV") == 0 || mangled.compare(0, 4, "_ZTC") == 0) {
    return "a type outside a conversion prints without its pointers, qualifiers or lists";
  }
  // Report compares against this exact string to print more examples of unexplained differences,
  // so change both together.
  return "other";
}

// Running comparison with one oracle. Each symbol raises `total` and exactly one of the four
// acceptance counters; `same_text` counts a subset of `both_accept`.
struct Tally {
  size_t total = 0;
  size_t both_accept = 0;
  size_t both_reject = 0;
  size_t only_ours = 0;
  size_t only_theirs = 0;
  size_t same_text = 0;
  std::map<std::string, std::vector<std::string>> differences;

  void Add(const std::string& mangled, bool ours_ok, const std::string& ours, bool theirs_ok,
           const std::string& theirs) {
    ++total;
    if (ours_ok && theirs_ok) {
      ++both_accept;
      // Only the oracle's text is reduced, since ours is already in short form.
      const std::string expected = ShortFormOf(theirs);
      if (expected == ours) {
        ++same_text;
      } else {
        differences[DifferenceKind(mangled, ours)].push_back(mangled + "\n      ours:   " + ours +
                                                             "\n      theirs: " + expected);
      }
    } else if (ours_ok) {
      ++only_ours;
      differences["accepted by us only"].push_back(mangled + " -> " + ours);
    } else if (theirs_ok) {
      ++only_theirs;
      differences["accepted by the oracle only"].push_back(mangled + " -> " + theirs);
    } else {
      ++both_reject;
    }
  }

  double AcceptanceAgreement() const {
    // Symbols that both sides reject count as agreement. With no symbols the ratio is 1.0, which
    // avoids dividing by zero.
    return total == 0 ? 1.0 : double(both_accept + both_reject) / double(total);
  }
  double TextAgreement() const {
    // The base is the symbols both sides accept, so an acceptance mismatch does not lower this
    // figure as well.
    return both_accept == 0 ? 1.0 : double(same_text) / double(both_accept);
  }

  void Report(const std::string& title) const {
    std::cout << title << ": " << total << " symbols; acceptance agrees on "
              << (both_accept + both_reject) << " (" << 100.0 * AcceptanceAgreement()
              << "%); of the " << both_accept << " both accept, text agrees on " << same_text
              << " (" << 100.0 * TextAgreement() << "%)\n";
    for (const auto& [kind, examples] : differences) {
      std::cout << "  " << examples.size() << " x " << kind << "\n";
      for (size_t i = 0; i < examples.size() && i < (kind == "other" ? 40 : 3); ++i) {
        std::cout << "    " << examples[i] << "\n";
      }
    }
  }
};

struct CorpusEntry {
  std::string mangled;
  std::string full;        // c++filt's text; empty when c++filt rejects it
  std::string short_form;  // our text where it differs on purpose
  bool has_short_form = false;
};

std::vector<CorpusEntry> ReadCorpus() {
  std::vector<CorpusEntry> entries;
  // If the file cannot be opened the loop reads nothing, and the size check in CommittedCorpus
  // fails on the empty result.
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/zelk/debugging/testdata/demangle_corpus.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    CorpusEntry e;
    std::istringstream fields(line);
    std::getline(fields, e.mangled, '\t');
    std::getline(fields, e.full, '\t');
    // This succeeds only when something follows the second tab, so a line with two fields keeps
    // the flag false and is checked against the reduced full text.
    if (std::getline(fields, e.short_form, '\t')) e.has_short_form = true;
    entries.push_back(e);
  }
  return entries;
}

// The committed corpus: every symbol agrees in acceptance, and in text
// except where the file states our short form and the reason (on the
// comment line above it).
TEST(DemangleOracleTest, CommittedCorpus) {
  const std::vector<CorpusEntry> corpus = ReadCorpus();
  // Without a minimum size, a missing or truncated corpus would pass with little or nothing
  // compared.
  ASSERT_GE(corpus.size(), 200u);
  for (const CorpusEntry& e : corpus) {
    std::string ours;
    const bool ok = Ours(e.mangled, &ours);
    if (e.full.empty()) {
      EXPECT_FALSE(ok) << e.mangled << " -> " << ours;
      continue;
    }
    ASSERT_TRUE(ok) << e.mangled;
    EXPECT_EQ(ours, e.has_short_form ? e.short_form : ShortFormOf(e.full)) << e.mangled;
    std::string cxa;
    // The runtime may reject a symbol that c++filt accepts, so it is consulted only when it
    // succeeds. Reducing both texts ignores differences that the short form drops anyway.
    if (Cxa(e.mangled, &cxa)) {
      EXPECT_EQ(ShortFormOf(cxa), ShortFormOf(e.full)) << e.mangled;
    }
  }
}

TEST(DemangleOracleTest, SystemLibraries) {
  if (!HaveTool("nm") || !HaveTool("c++filt")) GTEST_SKIP() << "nm or c++filt missing";
  const std::vector<std::string> libs = SystemLibraries();
  if (libs.empty()) GTEST_SKIP() << "no libstdc++ or LLVM libraries found";

  // The set drops symbols that several libraries share and sorts the rest, so the same libraries
  // always give the same sample.
  std::set<std::string> unique;
  for (const std::string& lib : libs) {
    // Without this flag nm can append "@" and a version to a name, which is not part of the
    // mangling.
    for (const std::string& line :
         RunLines("nm -D --without-symbol-versions '" + lib + "' 2>/dev/null")) {
      // The name is the last field whether or not an address precedes it: both "0000000000001130 T
      // _Z3foov" and "U _Z3foov" yield "_Z3foov".
      const size_t space = line.rfind(' ');
      const std::string name = space == std::string::npos ? line : line.substr(space + 1);
      if (name.compare(0, 2, "_Z") == 0) unique.insert(name);
    }
  }
  std::vector<std::string> symbols(unique.begin(), unique.end());
  if (symbols.empty()) GTEST_SKIP() << "no _Z symbols";
  const size_t wanted = static_cast<size_t>(zelk_testing::SweepCount(6000, 1LL << 40));
  if (symbols.size() > wanted) {
    std::vector<std::string> sample;
    // Rounding the stride up keeps the sample within `wanted` and spreads it over the whole sorted
    // list. With 20000 symbols and 6000 wanted the stride is 4, giving 5000; with 6001 it is 2,
    // giving 3001.
    const size_t stride = symbols.size() / wanted + 1;
    for (size_t i = 0; i < symbols.size(); i += stride) sample.push_back(symbols[i]);
    symbols.swap(sample);
  }

  const std::vector<std::string> filt = CxxFilt(symbols);
  // This must stop the test, because the loop below indexes `filt` by symbol. CxxFilt's empty
  // result on failure also ends here, as `symbols` is not empty.
  ASSERT_EQ(filt.size(), symbols.size()) << "c++filt did not answer line by line";

  Tally vs_filt, vs_cxa;
  for (size_t i = 0; i < symbols.size(); ++i) {
    std::string ours, cxa;
    const bool ours_ok = Ours(symbols[i], &ours);
    vs_filt.Add(symbols[i], ours_ok, ours, !filt[i].empty(), filt[i]);
    const bool cxa_ok = Cxa(symbols[i], &cxa);
    vs_cxa.Add(symbols[i], ours_ok, ours, cxa_ok, cxa);
  }
  std::cout << "libraries:";
  for (const std::string& lib : libs) std::cout << " " << lib;
  std::cout << "\n";
  // The reports come before the checks, so the figures and examples are printed even when a
  // threshold fails.
  vs_filt.Report("against c++filt");
  vs_cxa.Report("against __cxa_demangle");
  // Among 6000 symbols, 5 acceptance mismatches give about 0.9992 and pass, while 7 give about
  // 0.9988 and fail.
  EXPECT_GE(vs_filt.AcceptanceAgreement(), 0.999);
  EXPECT_GE(vs_filt.TextAgreement(), 0.98);
  EXPECT_GE(vs_cxa.AcceptanceAgreement(), 0.999);
  EXPECT_GE(vs_cxa.TextAgreement(), 0.98);
}

}  // namespace
