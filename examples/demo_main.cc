// zelk_demo: shows each component of the library in a few lines of output.
//
//   zelk_demo                 run every section
//   zelk_demo NAME [ARGS...]  run one section, passing it ARGS
//   zelk_demo --list          list the sections
//
// Exits with 1 when a section reports a failure (a file it cannot read), 2
// for an unknown section name.

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "demo.h"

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
  if (argc > 1 && std::strcmp(argv[1], "--list") == 0) {
    for (const auto& s : sections) std::cout << s.name << "\t" << s.title << "\n";
    return 0;
  }
  zelk_demo::Args args(argv + std::min(argc, 2), argv + argc);
  bool ran = false;
  for (const auto& s : sections) {
    if (argc > 1 && s.name != argv[1]) continue;
    std::cout << "== " << s.title << " (" << s.name << ") ==\n";
    s.fn(argc > 1 ? args : zelk_demo::Args{});
    std::cout << "\n";
    ran = true;
  }
  if (!ran) {
    std::cerr << "unknown section: " << argv[1] << " (try --list)\n";
    return 2;
  }
  return zelk_demo::failed ? 1 : 0;
}
