// StrReplaceAll: every substitution applied in one left-to-right pass over the text.

#include "zelk/strings/str_replace.h"

#include <limits>

#include "zelk/strings/str_cat.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

int ApplySubstitutions(std::string_view s, std::vector<ViableSubstitution>* subs_ptr,
                       std::string* result_ptr) {
  std::vector<ViableSubstitution>& subs = *subs_ptr;
  int substitutions = 0;
  size_t pos = 0;
  while (!subs.empty()) {
    ViableSubstitution& sub = subs.back();
    if (sub.offset >= pos) {
      StrAppend(result_ptr, s.substr(pos, sub.offset - pos), sub.replacement);
      pos = sub.offset + sub.old.size();
      // The count saturates: a target of more than INT_MAX matches is
      // possible where size_t is wider than int.
      if (substitutions < std::numeric_limits<int>::max()) ++substitutions;
    }
    sub.offset = s.find(sub.old, pos);
    if (sub.offset == std::string_view::npos) {
      subs.pop_back();
    } else {
      size_t index = subs.size();
      while (--index && subs[index - 1].OccursBefore(subs[index])) {
        std::swap(subs[index], subs[index - 1]);
      }
    }
  }
  result_ptr->append(s.data() + pos, s.size() - pos);
  return substitutions;
}

}  // namespace strings_internal

std::string StrReplaceAll(std::string_view s, StrReplacement replacements) {
  return StrReplaceAll<StrReplacement>(s, replacements);
}

int StrReplaceAll(StrReplacement replacements, std::string* target) {
  return StrReplaceAll<StrReplacement>(replacements, target);
}

ZELK_NAMESPACE_END
