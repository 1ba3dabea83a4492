#include "cli/tool_main.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/flags/parse.h"
#include "zelk/flags/reflection.h"
#include "zelk/flags/usage.h"
#include "zelk/flags/usage_config.h"
#include "zelk/base/log_severity.h"
#include "zelk/log/globals.h"
#include "zelk/log/initialize.h"
#include "zelk/log/log.h"
#include "zelk/strings/match.h"

// Flag errors ("ERROR: ..." on standard error, from the flags library) are
// usage errors: status 2, as for the tools' own argument checks.
extern "C" void ZELK_INTERNAL_C_SYMBOL(ZelkInternalReportFatalUsageError)(std::string_view) {
  std::exit(2);
}

namespace zelk_cli {

std::vector<std::string> StartTool(int argc, char** argv, const char* program, const char* usage,
                                   const char* main_file) {
  // A closed pipe shows up as a write error with its message, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  zelk::EnableLogPrefix(false);
  zelk::FlagsUsageConfig config;
  const std::string file = main_file;
  const auto is_main_file = [file](std::string_view path) { return zelk::EndsWith(path, file); };
  config.is_help_file = is_main_file;
  config.is_helpshort_file = is_main_file;
  const std::string name = program;
  config.version_text = [name] {
    return name + " (zelk) " + std::to_string(ZELK_LTS_RELEASE_VERSION) + "\n";
  };
  zelk::SetFlagsUsageConfig(config);
  zelk::SetProgramUsageMessage(usage);
  const std::vector<char*> parsed = zelk::ParseCommandLine(argc, argv);
  // Every diagnostic (warnings of --check too) is for the user's eyes.
  zelk::InitializeLog();
  zelk::SetStderrThreshold(zelk::LogSeverityAtLeast::kInfo);
  return std::vector<std::string>(parsed.begin() + (parsed.empty() ? 0 : 1), parsed.end());
}

int UsageError(const char* program, const std::string& message) {
  LOG(ERROR) << program << ": " << message;
  LOG(ERROR) << "Try '" << program << " --help'.";
  return 2;
}

bool FlagChanged(const char* name) {
  const zelk::CommandLineFlag* flag = zelk::FindCommandLineFlag(name);
  return flag != nullptr && flag->CurrentValue() != flag->DefaultValue();
}

bool PrintLines(const char* program, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (std::fputs(line.c_str(), stdout) == EOF || std::fputc('\n', stdout) == EOF) break;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    LOG(ERROR) << program << ": standard output: " << std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace zelk_cli
