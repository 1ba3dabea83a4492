// Registration of the demonstration program's sections.
//
//   ZELK_DEMO(int128, "128-bit integers") {
//     std::cout << ...;      // a few lines of real output
//   }
//
// A section receives the arguments that follow its name on the command line
// (`zelk_demo crc32c FILE` passes FILE to the crc32c section).

#ifndef ZELK_EXAMPLES_DEMO_H_
#define ZELK_EXAMPLES_DEMO_H_

#include <string>
#include <vector>

namespace zelk_demo {

using Args = std::vector<std::string>;
using DemoFn = void (*)(const Args& args);

struct DemoRegistration {
  DemoRegistration(const char* name, const char* title, DemoFn fn);
};

// Called by a section that could not do what its arguments asked (a file that
// does not open): the other sections still run, and zelk_demo exits with
// status 1.
void ReportFailure();

}  // namespace zelk_demo

#define ZELK_DEMO(name, title)                                                         \
  static void ZelkDemo_##name(const ::zelk_demo::Args& args);                          \
  static ::zelk_demo::DemoRegistration zelk_demo_registration_##name(#name, title,     \
                                                                     ZelkDemo_##name); \
  static void ZelkDemo_##name([[maybe_unused]] const ::zelk_demo::Args& args)

#endif  // ZELK_EXAMPLES_DEMO_H_
