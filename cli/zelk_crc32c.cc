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
// The options are the library's flags (--help lists them, --helpfull all
// flags); diagnostics go through LOG.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/crc32c_tool.h"
#include "cli/tool_main.h"
#include "zelk/flags/flag.h"
#include "zelk/log/log.h"

ZELK_FLAG(std::string, check, "",
          "Verify the checksums listed in this file (- for standard input)");
ZELK_FLAG(bool, combine, false,
          "Print the checksum of the files' concatenation, from the per-file checksums");

namespace {

constexpr char kUsage[] =
    "CRC32C checksums.\n"
    "usage: zelk-crc32c [--combine] [FILE...]\n"
    "       zelk-crc32c --check LIST\n"
    "Prints the CRC32C of each FILE (none, or -: standard input) as\n"
    "\"<8 hex digits>  <name>\".  Exit status: 0 on success, 1 when a file cannot\n"
    "be read or a check fails, 2 on a usage error.";

constexpr uint64_t kProgressThreshold = uint64_t{256} << 20;

int UsageError(const std::string& message) { return zelk_cli::UsageError("zelk-crc32c", message); }

// Writes a line to standard output; false (after a message) when it cannot.
bool PrintLine(const std::string& line) { return zelk_cli::PrintLines("zelk-crc32c", {line}); }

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
  LOG(ERROR) << "zelk-crc32c: " << error;
  return false;
}

int Check(const std::string& list) {
  std::FILE* in = list == "-" ? stdin : std::fopen(list.c_str(), "r");
  if (in == nullptr) {
    LOG(ERROR) << "zelk-crc32c: " << list << ": " << std::strerror(errno);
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
      LOG(ERROR) << "zelk-crc32c: " << list << ":" << line_number << ": malformed check line";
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
    LOG(ERROR) << "zelk-crc32c: " << list << ": " << std::strerror(read_errno);
    return 1;
  }
  if (mismatched > 0) {
    LOG(WARNING) << "zelk-crc32c: WARNING: " << mismatched << " computed checksum"
                 << (mismatched == 1 ? "" : "s") << " did NOT match";
  }
  if (unreadable > 0) {
    LOG(WARNING) << "zelk-crc32c: WARNING: " << unreadable << " listed file"
                 << (unreadable == 1 ? "" : "s") << " could not be read";
  }
  if (checked == 0) {
    LOG(ERROR) << "zelk-crc32c: " << list << ": no properly formatted checksum lines found";
    return 1;
  }
  return mismatched + unreadable + malformed == 0 ? 0 : 1;
}

int Run(const std::vector<std::string>& positional) {
  const bool combine = zelk::GetFlag(FLAGS_combine);
  if (zelk_cli::FlagChanged("check")) {
    if (combine) return UsageError("--check and --combine exclude each other");
    if (!positional.empty()) {
      return UsageError("--check takes its list only; extra argument '" + positional[0] + "'");
    }
    const std::string list = zelk::GetFlag(FLAGS_check);
    if (list.empty()) return UsageError("--check needs a LIST");
    return Check(list);
  }
  std::vector<std::string> files = positional;
  if (files.empty()) files.push_back("-");

  bool all_read = true;
  zelk::crc32c_t combined{0};
  for (const std::string& name : files) {
    zelk_cli::StreamSum sum;
    if (!Sum(name, &sum)) {
      all_read = false;
      continue;
    }
    if (combine) {
      combined = zelk_cli::Concat(combined, sum.crc, sum.length);
    } else if (!PrintLine(zelk_cli::SumLine(sum.crc, name))) {
      return 1;
    }
  }
  if (combine) {
    if (!all_read) return 1;  // a checksum of part of the data would mislead
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(static_cast<uint32_t>(combined)));
    if (!PrintLine(hex)) return 1;
  }
  return all_read ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return Run(zelk_cli::StartTool(argc, argv, "zelk-crc32c", kUsage, "zelk_crc32c.cc"));
}
