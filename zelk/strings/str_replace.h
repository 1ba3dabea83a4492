// Replacing several substrings in one left-to-right pass.
//
//   std::string s = zelk::StrReplaceAll("$who bought $count $thing",
//                                       {{"$who", "Bob"}, {"$count", "5"},
//                                        {"$thing", "apples"}});
//   int n = zelk::StrReplaceAll({{"&", "&amp;"}, {"<", "&lt;"}}, &html);
//
// At each position the longest matching old string wins; replaced text is
// never searched again, and empty old strings are ignored.  The mapping may
// also be any range of pairs of string-like values (a std::map, a vector of
// pairs).

#ifndef ZELK_STRINGS_STR_REPLACE_H_
#define ZELK_STRINGS_STR_REPLACE_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

// One pending replacement and where its next occurrence starts.
struct ViableSubstitution {
  std::string_view old;
  std::string_view replacement;
  size_t offset;

  ViableSubstitution(std::string_view old_str, std::string_view replacement_str, size_t offset_val)
      : old(old_str), replacement(replacement_str), offset(offset_val) {}

  // Earlier, or at the same place and longer.
  bool OccursBefore(const ViableSubstitution& y) const {
    if (offset != y.offset) return offset < y.offset;
    return old.size() > y.old.size();
  }
};

// The replacements that occur in s, sorted so that the last one comes first.
template <typename StrToStrMapping>
std::vector<ViableSubstitution> FindSubstitutions(std::string_view s,
                                                  const StrToStrMapping& replacements) {
  std::vector<ViableSubstitution> subs;
  subs.reserve(replacements.size());
  for (const auto& rep : replacements) {
    const std::string_view old(rep.first);
    if (old.empty()) continue;
    const size_t pos = s.find(old);
    if (pos == std::string_view::npos) continue;
    subs.emplace_back(old, std::string_view(rep.second), pos);
    // Insertion sort from the back: the vector is short, and the element
    // that comes first stays at the end where it is cheap to take.
    size_t index = subs.size();
    while (--index && subs[index - 1].OccursBefore(subs[index])) {
      std::swap(subs[index], subs[index - 1]);
    }
  }
  return subs;
}

// Appends s with the substitutions applied to *result; returns their count.
int ApplySubstitutions(std::string_view s, std::vector<ViableSubstitution>* subs_ptr,
                       std::string* result_ptr);

}  // namespace strings_internal

using StrReplacement = std::initializer_list<std::pair<std::string_view, std::string_view>>;

[[nodiscard]] std::string StrReplaceAll(std::string_view s, StrReplacement replacements);

template <typename StrToStrMapping>
[[nodiscard]] std::string StrReplaceAll(std::string_view s, const StrToStrMapping& replacements) {
  auto subs = strings_internal::FindSubstitutions(s, replacements);
  std::string result;
  result.reserve(s.size());
  strings_internal::ApplySubstitutions(s, &subs, &result);
  return result;
}

// In place; returns the number of replacements (at most INT_MAX).  *target
// is left untouched when nothing matched.
int StrReplaceAll(StrReplacement replacements, std::string* target);

template <typename StrToStrMapping>
int StrReplaceAll(const StrToStrMapping& replacements, std::string* target) {
  auto subs = strings_internal::FindSubstitutions(*target, replacements);
  if (subs.empty()) return 0;
  std::string result;
  result.reserve(target->size());
  const int substitutions = strings_internal::ApplySubstitutions(*target, &subs, &result);
  target->swap(result);
  return substitutions;
}

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_STR_REPLACE_H_
