// The stored usage configuration (one heap copy, replaced member by member
// under its mutex) and the reporting of usage errors.

#include "zelk/flags/usage_config.h"

#include <iostream>
#include <string>
#include <string_view>

#include "zelk/base/attributes.h"
#include "zelk/flags/internal/program_name.h"
#include "zelk/synchronization/mutex.h"

extern "C" {
// A weak symbol gives way at link time to a program's own strong definition; without one, this
// empty body is what runs.
ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalReportFatalUsageError)(
    std::string_view) {}
}

ZELK_NAMESPACE_BEGIN
namespace flags_internal {

namespace {

// The program's own files: <program>.*, <program>-main.*, <program>_main.*.
bool ContainsHelpshortFlags(std::string_view filename) {
  // Both kinds of separator count on every platform, so "a\server_main.cc" gives the base name
  // "server_main.cc".
  const std::size_t last_sep = filename.find_last_of("/\\");
  const std::string_view base =
      last_sep == std::string_view::npos ? filename : filename.substr(last_sep + 1);
  const std::string program = ShortProgramInvocationName();
  // substr clamps its count, so a base name shorter than the program name just compares unequal.
  // Passing this test also proves that the substr below starts within base.
  if (base.substr(0, program.size()) != program) return false;
  const std::string_view rest = base.substr(program.size());
  // For the program "server", "server-main.cc" leaves "-main.cc" and matches, while "servers.cc"
  // leaves "s.cc" and "server" leaves nothing, so neither matches.
  return rest.substr(0, 1) == "." || rest.substr(0, 6) == "-main." || rest.substr(0, 6) == "_main.";
}

std::string VersionString() { return ShortProgramInvocationName() + "\n"; }

std::string NormalizeFilename(std::string_view filename) {
  const std::size_t first = filename.find_first_not_of("\\/");
  // A name that is empty or all separators has no character to keep, and substr(npos) would throw.
  if (first == std::string_view::npos) return std::string();
  return std::string(filename.substr(first));
}

ZELK_CONST_INIT Mutex custom_usage_config_guard;
FlagsUsageConfig* custom_usage_config ZELK_GUARDED_BY(custom_usage_config_guard) = nullptr;

// Calling an empty std::function throws, so each empty member gets a default here and callers need
// not test before calling. Members already set are left alone.
void FillDefaults(FlagsUsageConfig* config) {
  if (!config->is_helpshort_file) config->is_helpshort_file = &ContainsHelpshortFlags;
  if (!config->is_help_file) config->is_help_file = &ContainsHelpshortFlags;
  if (!config->is_helppackage_file) config->is_helppackage_file = &ContainsHelpshortFlags;
  if (!config->version_text) config->version_text = &VersionString;
  if (!config->filename_normalizer) config->filename_normalizer = &NormalizeFilename;
}

}  // namespace

FlagsUsageConfig GetUsageConfig() {
  MutexLock lock(&custom_usage_config_guard);
  // The copy is made while the lock is held, and the caller runs its callbacks after the lock is
  // released.
  if (custom_usage_config != nullptr) return *custom_usage_config;
  FlagsUsageConfig defaults;
  FillDefaults(&defaults);
  return defaults;
}

void ReportUsageError(std::string_view msg, bool is_fatal) {
  // The message goes out before the hook runs, so it is seen even if the hook ends the process.
  std::cerr << "ERROR: " << msg << std::endl;
  if (is_fatal) ZELK_INTERNAL_C_SYMBOL(ZelkInternalReportFatalUsageError)(msg);
}

}  // namespace flags_internal

void SetFlagsUsageConfig(FlagsUsageConfig usage_config) {
  // Filling in before the store means a member left empty goes back to its default, even if an
  // earlier call had customised it.
  flags_internal::FillDefaults(&usage_config);
  MutexLock lock(&flags_internal::custom_usage_config_guard);
  if (flags_internal::custom_usage_config == nullptr) {
    flags_internal::custom_usage_config = new FlagsUsageConfig(std::move(usage_config));
  } else {
    *flags_internal::custom_usage_config = std::move(usage_config);
  }
}

ZELK_NAMESPACE_END
