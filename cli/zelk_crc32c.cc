// zelk-crc32c: CRC32C checksums of files, in the habits of sha256sum.
//
//   zelk-crc32c a.bin b.bin > sums       # "<8 hex>  <name>" per file
//   cat a.bin | zelk-crc32c              # standard input, named "-"
//   zelk-crc32c --check sums             # "a.bin: OK" / "b.bin: FAILED"
//   zelk-crc32c --combine a.bin b.bin    # the checksum of a.bin then b.bin,
//                                        # from the two files' checksums
//
// Exit status: 0 on success, 1 when a file cannot be read or a check fails,
// 2 on a usage error.  Files over 256 MiB show a progress line on standard
// error when it is a terminal.
//
// The options are read by the tools' own small reader (cli/tool_args.h);
// they move to the library's flags (ZELK_FLAG, ParseCommandLine, --helpfull)
// once those are available, and the diagnostics below to LOG.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/crc32c_tool.h"
#include "cli/tool_args.h"
#include "zelk/base/config.h"

namespace {

constexpr char kUsage[] =
    "usage: zelk-crc32c [--combine] [FILE...]\n"
    "       zelk-crc32c --check LIST\n"
    "Prints the CRC32C of each FILE (none, or -: standard input) as\n"
    "\"<8 hex digits>  <name>\".\n"
    "  -c, --check LIST  verify the checksums listed in LIST (- for standard input)\n"
    "  --combine         print the checksum of the files' concatenation, computed\n"
    "                    from the per-file checksums\n"
    "  -h, --help        print this help;  --version  print the version\n";

constexpr uint64_t kProgressThreshold = uint64_t{256} << 20;

int UsageError(const std::string& message) {
  std::fprintf(stderr, "zelk-crc32c: %s\n", message.c_str());
  std::fprintf(stderr, "Try 'zelk-crc32c --help'.\n");
  return 2;
}

// Writes a line to standard output; false (after a message) when it cannot,
// for example when the reader of a pipe has gone.
bool PrintLine(const std::string& line) {
  if (std::fputs(line.c_str(), stdout) != EOF && std::fputc('\n', stdout) != EOF &&
      std::fflush(stdout) == 0) {
    return true;
  }
  std::fprintf(stderr, "zelk-crc32c: standard output: %s\n", std::strerror(errno));
  return false;
}

// A progress line on standard error for big files, when it is a terminal.
zelk_cli::ProgressFn ProgressFor(const std::string& name, uint64_t size) {
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  if (!terminal || size <= kProgressThreshold) return nullptr;
  return [name, size, shown = uint64_t{0}](uint64_t done) mutable {
    if (done - shown < (uint64_t{32} << 20) && done < size) return;
    shown = done;
    std::fprintf(stderr, "\r%s\033[K", zelk_cli::ProgressText(name, done, size).c_str());
    if (done >= size) std::fputs("\r\033[K", stderr);
  };
}

bool Sum(const std::string& name, zelk_cli::StreamSum* sum) {
  std::string error;
  if (zelk_cli::ChecksumPath(
          name, [&](uint64_t size) { return ProgressFor(name, size); }, sum, &error)) {
    return true;
  }
  std::fprintf(stderr, "zelk-crc32c: %s\n", error.c_str());
  return false;
}

int Check(const std::string& list) {
  std::FILE* in = list == "-" ? stdin : std::fopen(list.c_str(), "r");
  if (in == nullptr) {
    std::fprintf(stderr, "zelk-crc32c: %s: %s\n", list.c_str(), std::strerror(errno));
    return 1;
  }
  int mismatched = 0, unreadable = 0, malformed = 0, checked = 0;
  bool output_ok = true;
  std::string line;
  long line_number = 0;
  int read_errno = 0;
  int c = 0;
  while (output_ok && c != EOF) {
    line.clear();
    while ((c = std::fgetc(in)) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF && std::ferror(in)) read_errno = errno;
    if (c == EOF && line.empty()) break;
    ++line_number;
    zelk::crc32c_t expected;
    std::string name;
    if (!zelk_cli::ParseSumLine(line, &expected, &name)) {
      std::fprintf(stderr, "zelk-crc32c: %s:%ld: malformed check line\n", list.c_str(),
                   line_number);
      ++malformed;
      continue;
    }
    ++checked;
    zelk_cli::StreamSum sum;
    if (!Sum(name, &sum)) {
      ++unreadable;
      output_ok = PrintLine(name + ": FAILED open or read");
    } else if (sum.crc != expected) {
      ++mismatched;
      output_ok = PrintLine(name + ": FAILED");
    } else {
      output_ok = PrintLine(name + ": OK");
    }
  }
  if (in != stdin) std::fclose(in);
  if (!output_ok) return 1;
  if (read_errno != 0) {
    std::fprintf(stderr, "zelk-crc32c: %s: %s\n", list.c_str(), std::strerror(read_errno));
    return 1;
  }
  if (mismatched > 0) {
    std::fprintf(stderr, "zelk-crc32c: WARNING: %d computed checksum%s did NOT match\n",
                 mismatched, mismatched == 1 ? "" : "s");
  }
  if (unreadable > 0) {
    std::fprintf(stderr, "zelk-crc32c: WARNING: %d listed file%s could not be read\n",
                 unreadable, unreadable == 1 ? "" : "s");
  }
  if (checked == 0) {
    std::fprintf(stderr, "zelk-crc32c: %s: no properly formatted checksum lines found\n",
                 list.c_str());
    return 1;
  }
  return mismatched + unreadable + malformed == 0 ? 0 : 1;
}

int Run(int argc, char** argv) {
  const zelk_cli::ArgSpec spec = {{"check", true, 'c'},
                                  {"combine", false},
                                  {"help", false, 'h'},
                                  {"version", false}};
  zelk_cli::Args args;
  std::string error;
  if (!zelk_cli::ReadArgs(argc, argv, spec, &args, &error)) return UsageError(error);
  if (args.Has("help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.Has("version")) {
    std::printf("zelk-crc32c (zelk) %d\n", ZELK_LTS_RELEASE_VERSION);
    return 0;
  }
  if (args.Has("check")) {
    if (args.Has("combine")) return UsageError("--check and --combine exclude each other");
    if (!args.positional.empty()) {
      return UsageError("--check takes its list only; extra argument '" + args.positional[0] +
                        "'");
    }
    return Check(args.Get("check"));
  }
  std::vector<std::string> files = args.positional;
  if (files.empty()) files.push_back("-");

  bool all_read = true;
  zelk::crc32c_t combined{0};
  for (const std::string& name : files) {
    zelk_cli::StreamSum sum;
    if (!Sum(name, &sum)) {
      all_read = false;
      continue;
    }
    if (args.Has("combine")) {
      combined = zelk_cli::Concat(combined, sum.crc, sum.length);
    } else if (!PrintLine(zelk_cli::SumLine(sum.crc, name))) {
      return 1;
    }
  }
  if (args.Has("combine")) {
    if (!all_read) return 1;  // a checksum of part of the data would mislead
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(static_cast<uint32_t>(combined)));
    if (!PrintLine(hex)) return 1;
  }
  return all_read ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe shows up as a write error with its message, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  return Run(argc, argv);
}
