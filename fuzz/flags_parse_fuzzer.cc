// Fuzzes command-line parsing.  The input is split at NUL bytes: the first
// piece becomes the contents of a flag file, the others argv[1..].  Whatever
// the input, a parse must finish without a crash and leave positional
// arguments that were arguments.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zelk/flags/flag.h"
#include "zelk/flags/internal/parse.h"
#include "zelk/flags/reflection.h"

ZELK_FLAG(bool, fb, false, "");
ZELK_FLAG(int, fi, 0, "");
ZELK_FLAG(double, fd, 0, "");
ZELK_FLAG(std::string, fs, "", "");
ZELK_FLAG(std::vector<std::string>, fv, std::vector<std::string>{}, "");
ZELK_RETIRED_FLAG(int, fr, 0, "");

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file_name = "/tmp/flags_parse_fuzzer." + std::to_string(getpid());
  if (size > 4096) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t nul = input.find('\0', start);
    pieces.push_back(input.substr(start, nul - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  if (pieces.size() > 64) return 0;

  FILE* f = std::fopen(file_name.c_str(), "w");
  if (f == nullptr) return 0;
  std::fwrite(pieces[0].data(), 1, pieces[0].size(), f);
  std::fclose(f);

  zelk::FlagSaver saver;
  // Even pieces' parity decides whether the file is read.
  if (pieces.size() % 2 == 0) {
    zelk::SetFlag(&FLAGS_flagfile, std::vector<std::string>{file_name});
  }
  std::vector<std::string> args = pieces;
  args[0] = "prog";
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::vector<char*> positional;
  std::vector<zelk::UnrecognizedFlag> unrecognized;
  zelk::flags_internal::ParseZelkanFlagsOnlyImpl(
      static_cast<int>(argv.size()), argv.data(), positional, unrecognized,
      zelk::flags_internal::UsageFlagsAction::kIgnoreHelp);
  for (char* p : positional) {
    bool found = false;
    for (char* a : argv) found |= (a == p);
    if (!found) std::abort();
  }
  if (!unrecognized.empty()) {
    (void)zelk::flags_internal::GetMisspellingHints(unrecognized[0].flag_name);
  }
  zelk::flags_internal::SetFlagsHelpMode(zelk::flags_internal::HelpMode::kHelpNone);
  return 0;
}
