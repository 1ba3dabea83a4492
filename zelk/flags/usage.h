// The program's usage message, shown at the top of --help output.
//
//   int main(int argc, char** argv) {
//     zelk::SetProgramUsageMessage("Converts files.  Usage: convert IN OUT");
//     ...
//   }

#ifndef ZELK_FLAGS_USAGE_H_
#define ZELK_FLAGS_USAGE_H_

#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

// Sets the usage message; a second call is fatal.
void SetProgramUsageMessage(std::string_view new_usage_message);

// The usage message, or a warning text when none was set.  The view stays
// valid for the life of the process.
std::string_view ProgramUsageMessage();

ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_USAGE_H_
