// The glob matcher walks pattern and text once, left to right.  State: the
// unread rest of each, and `wildcard_pending`, set by a '*' and cleared when
// the next literal run has been placed at its first occurrence in the text.
// Invariant: the consumed part of the text matches the consumed part of the
// pattern, with a pending '*' free to absorb any text up to the next literal
// run.  A '?' consumes one character and leaves the mark alone ("*?" is the
// same as "?*").

#include "zelk/log/internal/fnmatch.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

bool FNMatch(std::string_view pattern, std::string_view text) {
  bool wildcard_pending = false;
  while (true) {
    if (pattern.empty()) return wildcard_pending || text.empty();
    if (text.empty()) {
      return pattern.find_first_not_of('*') == std::string_view::npos;
    }
    switch (pattern.front()) {
      case '*':
        pattern.remove_prefix(1);
        wildcard_pending = true;
        break;
      case '?':
        pattern.remove_prefix(1);
        text.remove_prefix(1);
        break;
      default:
        if (wildcard_pending) {
          std::string_view run = pattern.substr(0, pattern.find_first_of("*?"));
          const size_t at = text.find(run);
          if (at == std::string_view::npos) return false;
          pattern.remove_prefix(run.size());
          text.remove_prefix(at + run.size());
          wildcard_pending = false;
        } else {
          if (pattern.front() != text.front()) return false;
          pattern.remove_prefix(1);
          text.remove_prefix(1);
        }
        break;
    }
  }
}

}  // namespace log_internal
ZELK_NAMESPACE_END
