// Glob matching for verbose-logging patterns (the --vmodule list).
//
//   FNMatch("foo*", "foobar")     // true
//   FNMatch("*/net/*", "a/net/b") // true: '*' also matches '/'
//
// '*' matches any run of characters (including '/'), '?' any one character;
// every other byte matches itself.  The match is one left-to-right pass with
// no backtracking: after a '*', the literal run that follows is matched at
// its first occurrence in the text.  That is exact for the patterns vmodule
// lists hold (literal prefixes, runs between '*'s, a trailing '*'), but a
// pattern whose last literal run also occurs earlier in the text does not
// match: "*a" does not match "aa".  Allocates nothing.

#ifndef ZELK_LOG_INTERNAL_FNMATCH_H_
#define ZELK_LOG_INTERNAL_FNMATCH_H_

#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

bool FNMatch(std::string_view pattern, std::string_view text);

}  // namespace log_internal
ZELK_NAMESPACE_END

#endif  // ZELK_LOG_INTERNAL_FNMATCH_H_
