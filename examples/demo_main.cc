// zelk_demo: shows each component of the library in a few lines of output.
//
//   zelk_demo                   run every section
//   zelk_demo NAME [ARGS...]    run one section, passing it ARGS
//   zelk_demo --list            list the sections
//   zelk_demo --help            the program's flags
//   zelk_demo -- NAME -x ...    pass arguments that look like flags
//
// Exits with 1 when a section reports a failure (a file it cannot read), 2
// for an unknown section name.

#include <algorithm>
#include <string_view>
#include <iostream>
#include <string>
#include <vector>

#include "demo.h"
#include "zelk/flags/flag.h"
#include "zelk/flags/parse.h"
#include "zelk/flags/usage.h"
#include "zelk/flags/usage_config.h"
#include "zelk/log/initialize.h"
#include "zelk/log/log.h"
#include "zelk/strings/match.h"

ZELK_FLAG(bool, list, false, "List the sections and exit.");

namespace zelk_demo {
namespace {

struct Section {
  std::string name;
  std::string title;
  DemoFn fn;
};

std::vector<Section>& Sections() {
  static auto* sections = new std::vector<Section>;
  return *sections;
}

bool failed = false;

}  // namespace

void ReportFailure() { failed = true; }

DemoRegistration::DemoRegistration(const char* name, const char* title, DemoFn fn) {
  Sections().push_back({name, title, fn});
}

}  // namespace zelk_demo

int main(int argc, char** argv) {
  auto& sections = zelk_demo::Sections();
  std::sort(sections.begin(), sections.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });

  // --help lists the flags defined in the demonstration's own files.
  zelk::FlagsUsageConfig config;
  config.is_help_file = [](std::string_view file) { return zelk::StrContains(file, "examples/"); };
  config.is_helpshort_file = config.is_help_file;
  zelk::SetFlagsUsageConfig(config);
  zelk::SetProgramUsageMessage(
      "Shows each component of zelk.  Usage: zelk_demo [--list] [NAME [ARGS...]]");
  const std::vector<char*> positional = zelk::ParseCommandLine(argc, argv);
  zelk::InitializeLog();  // diagnostics go to standard error through LOG

  if (zelk::GetFlag(FLAGS_list)) {
    for (const auto& s : sections) std::cout << s.name << "\t" << s.title << "\n";
    return 0;
  }
  const bool one = positional.size() > 1;
  const zelk_demo::Args args(positional.begin() + (one ? 2 : 1), positional.end());
  bool ran = false;
  for (const auto& s : sections) {
    if (one && s.name != positional[1]) continue;
    std::cout << "== " << s.title << " (" << s.name << ") ==\n";
    s.fn(one ? args : zelk_demo::Args{});
    std::cout << "\n";
    ran = true;
  }
  if (!ran) {
    LOG(ERROR) << "unknown section: " << positional[1] << " (try --list)";
    return 2;
  }
  return zelk_demo::failed ? 1 : 0;
}
