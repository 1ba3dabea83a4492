/*
 * Defines four flags, parses a made-up command line into them, and reads them back through the
 * typed and the reflection interfaces. The flags are global to the process, so the values set by
 * parsing and by SetFlag outlast the section, and the order of the steps decides what each print
 * shows.
 */
#include <iostream>
#include <string>
#include <vector>

#include "demo.h"
#include "zelk/flags/flag.h"
#include "zelk/flags/internal/usage.h"
#include "zelk/flags/parse.h"
#include "zelk/flags/reflection.h"
#include "zelk/strings/str_join.h"

// Counts the runs of demo_tags' callback: once when it is installed, then
// once per change.
static int demo_tags_updates = 0;

ZELK_FLAG(int, demo_port, 8080, "Port to listen on.");
ZELK_FLAG(std::string, demo_name, "world", "Whom to greet.");
ZELK_FLAG(bool, demo_verbose, false, "Say more.");
ZELK_FLAG(std::vector<std::string>, demo_tags, std::vector<std::string>{}, "Comma-separated tags.")
    .OnUpdate([] { ++demo_tags_updates; });

ZELK_DEMO(flags, "Command-line flags") {
  // A fixed command line, parsed as main() would parse argv.
  std::vector<std::string> command_line = {"zelk_demo",       "--demo_port=9090", "--demo_verbose",
                                           "--demo_tags=a,b", "input.txt",        "--",
                                           "--not-a-flag"};
  std::vector<char*> argv;
  // argv points into the strings of command_line, which must therefore neither be resized nor
  // destroyed while argv or positional is in use.
  for (std::string& a : command_line) argv.push_back(a.data());
  std::cout << "parsing: " << zelk::StrJoin(command_line, " ") << "\n";
  std::vector<char*> positional =
      zelk::ParseCommandLine(static_cast<int>(argv.size()), argv.data());

  std::cout << "demo_port    = " << zelk::GetFlag(FLAGS_demo_port) << "\n"
            << "demo_name    = " << zelk::GetFlag(FLAGS_demo_name) << " (default)\n"
            << "demo_verbose = " << std::boolalpha << zelk::GetFlag(FLAGS_demo_verbose) << "\n"
            << "demo_tags    = " << zelk::StrJoin(zelk::GetFlag(FLAGS_demo_tags), ",")
            << " (its callback has run " << demo_tags_updates << " times)\n"
            << "positional   =";
  // Entry 0 is the program name. "--" ends the flags, so "--not-a-flag" is printed as an ordinary
  // argument after "input.txt".
  for (size_t i = 1; i < positional.size(); ++i) std::cout << " " << positional[i];
  std::cout << "\n";

  // Changes the current value only; the default printed next is still "world".
  zelk::SetFlag(&FLAGS_demo_name, "zelk");
  const zelk::CommandLineFlag* flag = zelk::FindCommandLineFlag("demo_name");
  std::cout << "after SetFlag: --" << flag->Name() << " is " << flag->CurrentValue() << " (default "
            << flag->DefaultValue() << ")\n";

  std::cout << "help listing of this file's flags:\n";
  zelk::flags_internal::FlagsHelp(std::cout, "flags_demo",
                                  zelk::flags_internal::HelpFormat::kHelpText,
                                  "the zelk demonstration program");
}
