// FlagsUsageConfig: how help output treats the program's files and what the
// version text is.  Set once near the start of main, before flags are parsed.
//
//   zelk::FlagsUsageConfig config;
//   config.version_text = [] { return std::string("mytool 1.2\n"); };
//   config.is_helpshort_file = [](std::string_view file) {
//     return zelk::EndsWith(file, "mytool/main.cc");
//   };
//   zelk::SetFlagsUsageConfig(config);
//
// Empty members keep their defaults: a file belongs to the program when its
// base name is the program name followed by ".", "-main." or "_main."; the
// version text is the program name and a newline; file names lose their
// leading separators.

#ifndef ZELK_FLAGS_USAGE_CONFIG_H_
#define ZELK_FLAGS_USAGE_CONFIG_H_

#include <functional>
#include <string>
#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

using FlagKindFilter = std::function<bool(std::string_view)>;

struct FlagsUsageConfig {
  // Files whose flags --helpshort lists.
  FlagKindFilter is_helpshort_file;
  // Files whose flags --help lists.
  FlagKindFilter is_help_file;
  // Files whose flags --helppackage lists.
  FlagKindFilter is_helppackage_file;
  // The text of --version.
  std::function<std::string()> version_text;
  // Turns a definition file name into the form help output shows.
  std::function<std::string(std::string_view)> filename_normalizer;
};

// Replaces the members of the stored configuration (empty members take their
// defaults).  May be called any number of times.
void SetFlagsUsageConfig(FlagsUsageConfig usage_config);

namespace flags_internal {

// A copy of the configuration in force, with every member set.
FlagsUsageConfig GetUsageConfig();

// Writes "ERROR: " and the message to standard error.  When is_fatal, also
// calls the replaceable ZelkInternalReportFatalUsageError hook (by default it
// does nothing: the caller decides whether to exit).
void ReportUsageError(std::string_view msg, bool is_fatal);

}  // namespace flags_internal

ZELK_NAMESPACE_END

extern "C" {
// Called with the message of every fatal usage error.  A program may define
// this function to take over (to exit with its own status, say).
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalReportFatalUsageError)(std::string_view msg);
}

#endif  // ZELK_FLAGS_USAGE_CONFIG_H_
