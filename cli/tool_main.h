// The start of main shared by zelk-tz and zelk-crc32c: the library's flags
// read the command line (with --help, --helpfull and --version), and usage
// errors end the program with status 2; diagnostics are LOG lines without
// the log prefix, so each reads "zelk-tz: <message>".
//
//   int main(int argc, char** argv) {
//     std::vector<std::string> args =
//         zelk_cli::StartTool(argc, argv, "zelk-tz", kUsage, "zelk_tz.cc");
//     ...
//     if (bad) return zelk_cli::UsageError("zelk-tz", "bad year '" + text + "'");
//   }

#ifndef ZELK_CLI_TOOL_MAIN_H_
#define ZELK_CLI_TOOL_MAIN_H_

#include <string>
#include <vector>

namespace zelk_cli {

// Parses the flags (exiting after help or version output, or with status 2
// after a usage error) and returns the positional arguments, without
// argv[0].  `usage` heads --help; the flags of `main_file` (a base name)
// are the ones --help lists.
std::vector<std::string> StartTool(int argc, char** argv, const char* program, const char* usage,
                                   const char* main_file);

// Logs "<program>: <message>" and a hint to --help; returns 2.
int UsageError(const char* program, const std::string& message);

// Whether the flag holds other than its default value.
bool FlagChanged(const char* name);

// Writes the lines to standard output and flushes it; false, after
// "<program>: standard output: <error>", when it cannot take them (for
// example when the reader of a pipe has gone).
bool PrintLines(const char* program, const std::vector<std::string>& lines);

}  // namespace zelk_cli

#endif  // ZELK_CLI_TOOL_MAIN_H_
