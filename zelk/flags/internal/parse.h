// The command-line parser's internal interface, for tests and for callers
// that choose what happens to help switches and unknown names.
//
//   std::vector<char*> args = flags_internal::ParseCommandLineImpl(
//       argc, argv, UsageFlagsAction::kIgnoreHelp,
//       OnUndefinedFlag::kIgnoreUnknown, std::cerr);

#ifndef ZELK_FLAGS_INTERNAL_PARSE_H_
#define ZELK_FLAGS_INTERNAL_PARSE_H_

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/flags/declare.h"
#include "zelk/flags/internal/usage.h"
#include "zelk/flags/parse.h"

// The library's own flags: lists of files and of names.
ZELK_DECLARE_FLAG(std::vector<std::string>, flagfile);
ZELK_DECLARE_FLAG(std::vector<std::string>, fromenv);
ZELK_DECLARE_FLAG(std::vector<std::string>, tryfromenv);
ZELK_DECLARE_FLAG(std::vector<std::string>, undefok);

ZELK_NAMESPACE_BEGIN
namespace flags_internal {

enum class UsageFlagsAction { kHandleHelp = 0, kIgnoreHelp = 1 };
enum class OnUndefinedFlag {
  kIgnoreUnknown = 0,
  kReportUnknown = 1,
  kAbortOnUnknown = 2,
};

std::vector<char*> ParseCommandLineImpl(int argc, char* argv[], UsageFlagsAction usage_flag_action,
                                        OnUndefinedFlag undef_flag_action,
                                        std::ostream& error_help_output);

// The parse itself: returns the help mode asked for (kHelpFull after an
// error) and fills the positional and unknown arguments.
HelpMode ParseZelkanFlagsOnlyImpl(int argc, char* argv[], std::vector<char*>& positional_args,
                                  std::vector<UnrecognizedFlag>& unrecognized_flags,
                                  UsageFlagsAction usage_flag_action);

// Reports each name as a usage error (fatal or not), with suggestions for
// names given as arguments.
void ReportUnrecognizedFlags(const std::vector<UnrecognizedFlag>& unrecognized_flags,
                             bool do_fatal);

// Whether the last parse set the flag of this name.  Fatal before any parse.
bool WasPresentOnCommandLine(std::string_view flag_name);

// Flag names (and undefok entries) nearest to a misspelt name.
std::vector<std::string> GetMisspellingHints(std::string_view flag);

}  // namespace flags_internal
ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_INTERNAL_PARSE_H_
