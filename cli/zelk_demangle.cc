// zelk-demangle: replaces mangled C++ (Itanium "_Z...") and Rust (v0
// "_R...") symbols in text with their demangled names, like c++filt.
//
//   zelk-demangle < crash.log          # every symbol in the text
//   zelk-demangle _ZN3foo3barEv        # symbols given as arguments
//   zelk-demangle --full < crash.log   # C++ with parameter and argument lists
//
// By default it prints the short names that zelk's stack traces show
// (parameter lists as "()", template arguments as "<>"); --full prints the
// runtime's complete demangling for C++ symbols.  A symbol is a run of
// letters, digits, '_', '.' and '$' that begins with "_Z" or "_R"; text that
// does not demangle is copied unchanged.

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zelk/debugging/internal/demangle.h"

namespace {

bool IsSymbolChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '$';
}

class Demangler {
 public:
  explicit Demangler(bool full) : full_(full), buf_(1 << 16) {}

  // The demangled form of `token`, or `token` itself.
  std::string Replace(const std::string& token) {
    if (token.size() < 3 || token[0] != '_' || (token[1] != 'Z' && token[1] != 'R')) return token;
    if (full_ && token[1] == 'Z') {
      std::string full = zelk::debugging_internal::DemangleString(token.c_str());
      if (full != token) return full;
    }
    if (zelk::debugging_internal::Demangle(token.c_str(), buf_.data(), buf_.size())) {
      return buf_.data();
    }
    return token;
  }

  // `line` with every symbol in it replaced.
  std::string ReplaceIn(const std::string& line) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
      if (!IsSymbolChar(line[i])) {
        out += line[i++];
        continue;
      }
      size_t j = i;
      while (j < line.size() && IsSymbolChar(line[j])) ++j;
      out += Replace(line.substr(i, j - i));
      i = j;
    }
    return out;
  }

 private:
  bool full_;
  std::vector<char> buf_;
};

void Usage(FILE* to) {
  std::fputs(
      "usage: zelk-demangle [--full] [symbol...]\n"
      "Replaces mangled C++ and Rust symbols in standard input (or the symbols\n"
      "given as arguments) with their demangled names.\n"
      "  -f, --full  print C++ names in full, with parameter and template argument lists\n"
      "  -h, --help  print this help\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  bool full = false;
  std::vector<std::string> symbols;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_done && (arg == "-f" || arg == "--full")) {
      full = true;
    } else if (!options_done && (arg == "-h" || arg == "--help")) {
      Usage(stdout);
      return 0;
    } else if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "zelk-demangle: unknown option %s\n", arg.c_str());
      Usage(stderr);
      return 2;
    } else {
      symbols.push_back(arg);
    }
  }

  Demangler demangler(full);
  if (!symbols.empty()) {
    for (const std::string& s : symbols) std::printf("%s\n", demangler.Replace(s).c_str());
    return 0;
  }

  char* raw = nullptr;
  size_t capacity = 0;
  ssize_t n;
  while ((n = getline(&raw, &capacity, stdin)) > 0) {
    const std::string out = demangler.ReplaceIn(std::string(raw, static_cast<size_t>(n)));
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  std::free(raw);
  return 0;
}
