/*
 * Sorts a command line into options and positional arguments by a table of known options, and
 * checks decimal integers strictly. ReadArgs makes one pass and stops at the first error, so what
 * it had stored by then stays in *args.
 */
#include "cli/tool_args.h"

#include <cerrno>
#include <cstdlib>

namespace zelk_cli {

namespace {

const OptionSpec* FindLong(const ArgSpec& spec, const std::string& name) {
  for (const OptionSpec& o : spec) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

const OptionSpec* FindShort(const ArgSpec& spec, char c) {
  for (const OptionSpec& o : spec) {
    if (o.short_name != '\0' && o.short_name == c) return &o;
  }
  return nullptr;
}

}  // namespace

bool ReadArgs(int argc, const char* const* argv, const ArgSpec& spec, Args* args,
              std::string* error) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" and an empty string are positional too, being shorter than two characters.
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      args->positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    const OptionSpec* option;
    std::string value;
    bool has_value = false;
    if (arg[1] == '-') {
      const size_t eq = arg.find('=');
      // For "--from=UTC" eq is 6, so four characters from position 2 give "from".
      option = FindLong(spec, arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        has_value = true;
      }
    } else {
      option = arg.size() == 2 ? FindShort(spec, arg[1]) : nullptr;
    }
    if (option == nullptr) {
      *error = "unknown option '" + arg + "'";
      return false;
    }
    if (!option->takes_value && has_value) {
      *error = "option '--" + option->name + "' takes no value: '" + arg + "'";
      return false;
    }
    if (option->takes_value && !has_value) {
      if (i + 1 >= argc) {
        *error = "option '" + arg + "' needs a value";
        return false;
      }
      // The next word is taken as it stands, even if it starts with '-'.
      value = argv[++i];
    }
    // Stored under the long name even for a short alias; a repeated option keeps its last value.
    args->options[option->name] = value;
  }
  return true;
}

bool ParseInteger(const std::string& text, long long min, long long max, long long* value) {
  if (text.empty()) return false;
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return false;
  // strtoll alone would skip leading spaces and stop quietly at trailing text.
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
  }
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would look
  // like a failure.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || v < min || v > max) return false;
  *value = v;
  return true;
}

}  // namespace zelk_cli
