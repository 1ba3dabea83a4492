// A small command-line reader shared by the zelk-tz and zelk-crc32c tools:
// options of the forms --name=value, --name value (for options that take a
// value) and --name, short aliases, "--" to end the options, and everything
// else positional, in order.
//
//   zelk_cli::ArgSpec spec = {{"from", true}, {"check", true}, {"combine", false}};
//   zelk_cli::Args args;
//   std::string error;
//   if (!zelk_cli::ReadArgs(argc, argv, spec, &args, &error)) { usage error }
//   if (args.Has("combine")) ...
//
// The tools keep their options here until they move to the library's flags
// (ZELK_FLAG and ParseCommandLine); the option names stay the same.

#ifndef ZELK_CLI_TOOL_ARGS_H_
#define ZELK_CLI_TOOL_ARGS_H_

#include <map>
#include <string>
#include <vector>

namespace zelk_cli {

struct OptionSpec {
  std::string name;        // long name, without "--"
  bool takes_value;
  char short_name = '\0';  // '-c' style alias, or none
};
using ArgSpec = std::vector<OptionSpec>;

struct Args {
  std::map<std::string, std::string> options;  // name -> value ("" for switches)
  std::vector<std::string> positional;

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::string Get(const std::string& name, const std::string& fallback = "") const {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  }
};

// Reads argv[1..argc-1].  A lone "-" is positional (standard input).  On an
// unknown option, a missing value or a value given to a switch, returns false
// with a one-line message naming the argument.
bool ReadArgs(int argc, const char* const* argv, const ArgSpec& spec, Args* args,
              std::string* error);

// A whole decimal integer in [min, max], optionally signed; nothing else.
bool ParseInteger(const std::string& text, long long min, long long max, long long* value);

}  // namespace zelk_cli

#endif  // ZELK_CLI_TOOL_ARGS_H_
