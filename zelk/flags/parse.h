// Command-line parsing: turns argv into flag values and positional
// arguments.
//
//   int main(int argc, char** argv) {
//     zelk::SetProgramUsageMessage("Usage: tool [flags] FILE...");
//     std::vector<char*> args = zelk::ParseCommandLine(argc, argv);
//     // args[0] is argv[0]; the rest are the positional arguments.
//   }
//
// Syntax: --name=value, --name value, -name (one dash is the same as two),
// --bool_flag and --nobool_flag, "--" ends the flags, "-" is positional.
// --flagfile=a,b reads further arguments from files (one per line, '#'
// comments); --fromenv=x,y and --tryfromenv=x,y take values from FLAGS_x,
// FLAGS_y in the environment; --undefok=x,y tolerates undefined x, y.  A
// misspelt name gets suggestions.  --help, --helpfull, --helpshort,
// --helppackage, --helpon=file, --helpmatch=text and --version print help or
// the version and exit.
//
// In this library's target configuration its own flags (flagfile, fromenv,
// tryfromenv, undefok) have no names: the program sets them with SetFlag
// before parsing (zelk/flags/internal/parse.h declares them).
//
// Errors are reported as "ERROR: ..." lines on standard error, and the
// program exits with status 1 after all of them are shown.

#ifndef ZELK_FLAGS_PARSE_H_
#define ZELK_FLAGS_PARSE_H_

#include <string>
#include <string_view>
#include <vector>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

// A name on the command line that no flag has.
struct UnrecognizedFlag {
  enum Source { kFromArguments = 0, kFromFlagFile = 1 };

  explicit UnrecognizedFlag(Source s, std::string_view f) : source(s), flag_name(f) {}

  friend bool operator==(const UnrecognizedFlag& lhs, const UnrecognizedFlag& rhs) {
    return lhs.source == rhs.source && lhs.flag_name == rhs.flag_name;
  }

  Source source;
  std::string flag_name;
};

// Parses the flags, handles the help switches (exiting after them) and
// stops the program with status 1 after any error or unknown flag.  Returns
// argv[0] and the positional arguments.
std::vector<char*> ParseCommandLine(int argc, char* argv[]);

// Parses the flags and handles the help switches, but only returns unknown
// names (the caller may report them with ReportUnrecognizedFlags).
void ParseZelkanFlagsOnly(int argc, char* argv[], std::vector<char*>& positional_args,
                          std::vector<UnrecognizedFlag>& unrecognized_flags);

// Reports each name as a fatal usage error, with suggestions for names given
// as arguments.
void ReportUnrecognizedFlags(const std::vector<UnrecognizedFlag>& unrecognized_flags);

ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_PARSE_H_
