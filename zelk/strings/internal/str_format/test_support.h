// Helpers shared by the formatter's tests.
//
//   EXPECT_EQ(zelk_testing::Untyped("%5d", 42), "   42");
//
// Untyped() formats through the run-time (unchecked) entry point, so a test
// sees what the engine alone decides for a format string; a rejected format
// comes back as "<fail>".

#ifndef ZELK_STRINGS_INTERNAL_STR_FORMAT_TEST_SUPPORT_H_
#define ZELK_STRINGS_INTERNAL_STR_FORMAT_TEST_SUPPORT_H_

#include <string>
#include <string_view>

#include "zelk/strings/str_format.h"

namespace zelk_testing {

template <typename... Args>
std::string Untyped(std::string_view format, const Args&... args) {
  std::string out;
  if (!zelk::FormatUntyped(&out, zelk::UntypedFormatSpec(format), {zelk::FormatArg(args)...})) {
    return "<fail>";
  }
  return out;
}

}  // namespace zelk_testing

#endif  // ZELK_STRINGS_INTERNAL_STR_FORMAT_TEST_SUPPORT_H_
