// Help output: the listing of flags (text wrapped at 80 columns, grouped by
// package and file, or an XML preamble), the help and version switches that
// the command-line parser recognises, and the exit that follows them.
//
//   flags_internal::DeduceUsageFlags("helpon", "server");  // records the request
//   HelpMode mode = flags_internal::HandleUsageFlags(std::cout, usage);
//   flags_internal::MaybeExit(mode);   // exits unless nothing was asked

#ifndef ZELK_FLAGS_INTERNAL_USAGE_H_
#define ZELK_FLAGS_INTERNAL_USAGE_H_

#include <ostream>
#include <string>
#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace flags_internal {

enum class HelpMode {
  kHelpNone = 0,
  kHelpImportant = 1,
  kHelpShort = 2,
  kHelpFull = 3,
  kHelpPackage = 4,
  kHelpMatch = 5,
  kHelpVersion = 6,
  kHelpOnlyCheckArgs = 7,
};

enum class HelpFormat {
  kHelpText = 0,
  kHelpXml = 1,
};

// Lists the flags whose normalised file name contains filter (all of them
// when it is empty).
void FlagsHelp(std::ostream& out, std::string_view filter, HelpFormat format,
               std::string_view program_usage_message);

// Writes what the recorded help mode asks for; returns the mode.
HelpMode HandleUsageFlags(std::ostream& out, std::string_view program_usage_message);

HelpMode GetFlagsHelpMode();
void SetFlagsHelpMode(HelpMode mode);
HelpFormat GetFlagsHelpFormat();
void SetFlagsHelpFormat(HelpFormat format);
std::string GetFlagsHelpMatchSubstr();
void SetFlagsHelpMatchSubstr(std::string_view substr);

// Records the request when name is a help or version switch (help, helpfull,
// helpshort, helppackage, helpmatch, helpon, version, only_check_args);
// false for any other name.
bool DeduceUsageFlags(std::string_view name, std::string_view value);

// Returns for kHelpNone; exits with status 0 after --version or
// --only_check_args, with status 1 after any help listing.
void MaybeExit(HelpMode mode);

}  // namespace flags_internal
ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_INTERNAL_USAGE_H_
