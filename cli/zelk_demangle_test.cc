// zelk-demangle over text that embeds symbols of the committed corpus
// (zelk/debugging/testdata/demangle_corpus.txt, with c++filt's text for
// each): every symbol is replaced by its short name (the corpus's c++filt
// text reduced to the short form), or in --full mode by a text that reduces
// to the same; the text around the symbols is kept.  Where c++filt is
// installed, the same input also goes through c++filt and the two outputs
// are compared line by line.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/debugging/internal/demangle_test_util.h"

namespace {

using zelk_demangle_testing::ShortFormOf;

struct Entry {
  std::string mangled;
  std::string full;
  std::string short_form;
  bool deliberate = false;  // our short form differs from the reduction on purpose
};

std::vector<Entry> Corpus() {
  std::vector<Entry> entries;
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/zelk/debugging/testdata/demangle_corpus.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    Entry e;
    std::istringstream fields(line);
    std::getline(fields, e.mangled, '\t');
    std::getline(fields, e.full, '\t');
    e.deliberate = static_cast<bool>(std::getline(fields, e.short_form, '\t'));
    if (!e.deliberate) e.short_form = ShortFormOf(e.full);
    if (!e.full.empty()) entries.push_back(e);
  }
  return entries;
}

// Output lines of `command` run over the lines `input`.
std::vector<std::string> RunTool(const std::string& command,
                                 const std::vector<std::string>& input) {
  char path[] = "/tmp/zelk_demangle_tool_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  {
    std::ofstream file(path);
    for (const std::string& line : input) file << line << "\n";
  }
  close(fd);
  std::vector<std::string> lines;
  FILE* pipe = popen((command + " < " + path).c_str(), "r");
  if (pipe != nullptr) {
    std::string line;
    int c;
    while ((c = std::fgetc(pipe)) != EOF) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    pclose(pipe);
  }
  unlink(path);
  return lines;
}

std::string Frame(int i, const std::string& symbol) {
  return "  #" + std::to_string(i) + " 0x" + std::to_string(4096 + i) + " in " + symbol +
         " (libexample.so+0x10) [" + symbol + "]";
}

TEST(ZelkDemangleToolTest, ReplacesSymbolsInText) {
  const std::vector<Entry> corpus = Corpus();
  ASSERT_GE(corpus.size(), 100u);
  std::vector<std::string> input;
  for (size_t i = 0; i < corpus.size(); ++i) input.push_back(Frame(int(i), corpus[i].mangled));
  input.push_back("no symbols here: _Zfoo, _R, _Z4294967299foo, __Z3foov.");
  input.push_back("rust: _RNvCs123_7mycrate3foo and _RINvC7mycrate3fooiE");

  const std::vector<std::string> ours = RunTool(ZELK_DEMANGLE_TOOL, input);
  ASSERT_EQ(ours.size(), input.size());
  for (size_t i = 0; i < corpus.size(); ++i) {
    EXPECT_EQ(ours[i], Frame(int(i), corpus[i].short_form)) << corpus[i].mangled;
  }
  EXPECT_EQ(ours[corpus.size()], input[corpus.size()]);
  EXPECT_EQ(ours[corpus.size() + 1], "rust: mycrate::foo and mycrate::foo::<>");

  const std::vector<std::string> full = RunTool(std::string(ZELK_DEMANGLE_TOOL) + " --full", input);
  ASSERT_EQ(full.size(), input.size());
  for (size_t i = 0; i < corpus.size(); ++i) {
    // The full text carries the frame's punctuation too; reduce the symbol
    // part only, which sits between " in " and " (lib".
    const std::string& line = full[i];
    const size_t begin = line.find(" in ") + 4;
    const size_t end = line.find(" (libexample.so");
    ASSERT_NE(end, std::string::npos) << line;
    EXPECT_EQ(ShortFormOf(line.substr(begin, end - begin)), ShortFormOf(corpus[i].full))
        << corpus[i].mangled;
  }
  EXPECT_EQ(full[corpus.size() + 1], "rust: mycrate::foo and mycrate::foo::<>");

  if (std::system("command -v c++filt > /dev/null 2>&1") != 0) return;
  const std::vector<std::string> filt = RunTool("c++filt", input);
  ASSERT_EQ(filt.size(), input.size());
  for (size_t i = 0; i < corpus.size(); ++i) {
    if (corpus[i].deliberate) continue;
    const std::string& line = filt[i];
    const size_t begin = line.find(" in ") + 4;
    const size_t end = line.find(" (libexample.so");
    ASSERT_NE(end, std::string::npos) << line;
    EXPECT_EQ(Frame(int(i), ShortFormOf(line.substr(begin, end - begin))), ours[i])
        << corpus[i].mangled;
  }
}

TEST(ZelkDemangleToolTest, SymbolsAsArguments) {
  const std::vector<std::string> out =
      RunTool(std::string(ZELK_DEMANGLE_TOOL) + " _ZN3foo3barEv not_a_symbol _ZTW3foo", {});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "foo::bar()");
  EXPECT_EQ(out[1], "not_a_symbol");
  EXPECT_EQ(out[2], "thread-local wrapper routine for foo");
  const std::vector<std::string> full =
      RunTool(std::string(ZELK_DEMANGLE_TOOL) + " -f _ZN3foo3barEi", {});
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0], "foo::bar(int)");
}

}  // namespace
