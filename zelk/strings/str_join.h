// Joining the elements of a range with a separator.
//
//   std::vector<std::string> v = {"a", "b", "c"};
//   std::string s = zelk::StrJoin(v, ", ");                    // "a, b, c"
//   zelk::StrJoin({1, 2, 3}, "-");                             // "1-2-3"
//   std::map<std::string, int> m = {{"x", 1}, {"y", 2}};
//   zelk::StrJoin(m, ",", zelk::PairFormatter("="));           // "x=1,y=2"
//   zelk::StrJoin(std::make_tuple(1, "two", 3.5), "/");        // "1/two/3.5"
//   zelk::StrJoin(v, "", [](std::string* out, const std::string& e) {
//     out->append(e).append(e);
//   });                                                        // "aabbcc"
//
// Text elements are copied into one allocation; other elements go through a
// formatter (by default AlphaNumFormatter(), which takes whatever StrCat
// takes; pairs default to "first=second", pointers to what they point to).

#ifndef ZELK_STRINGS_STR_JOIN_H_
#define ZELK_STRINGS_STR_JOIN_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/strings/internal/str_join_internal.h"

ZELK_NAMESPACE_BEGIN

inline strings_internal::AlphaNumFormatterImpl AlphaNumFormatter() { return {}; }
inline strings_internal::StreamFormatterImpl StreamFormatter() { return {}; }

template <typename FirstFormatter, typename SecondFormatter>
inline strings_internal::PairFormatterImpl<FirstFormatter, SecondFormatter> PairFormatter(
    FirstFormatter f1, std::string_view sep, SecondFormatter f2) {
  return {std::move(f1), sep, std::move(f2)};
}
inline strings_internal::PairFormatterImpl<strings_internal::AlphaNumFormatterImpl,
                                           strings_internal::AlphaNumFormatterImpl>
PairFormatter(std::string_view sep) {
  return PairFormatter(AlphaNumFormatter(), sep, AlphaNumFormatter());
}

template <typename Formatter>
strings_internal::DereferenceFormatterImpl<Formatter> DereferenceFormatter(Formatter&& f) {
  return strings_internal::DereferenceFormatterImpl<Formatter>(std::forward<Formatter>(f));
}
inline strings_internal::DereferenceFormatterImpl<strings_internal::AlphaNumFormatterImpl>
DereferenceFormatter() {
  return strings_internal::DereferenceFormatterImpl<strings_internal::AlphaNumFormatterImpl>(
      AlphaNumFormatter());
}

template <typename Iterator, typename Formatter>
[[nodiscard]] std::string StrJoin(Iterator start, Iterator end, std::string_view separator,
                                  Formatter&& fmt) {
  return strings_internal::JoinAlgorithm(start, end, separator, fmt);
}

template <typename Range, typename Formatter>
[[nodiscard]] std::string StrJoin(const Range& range, std::string_view separator, Formatter&& fmt) {
  return strings_internal::JoinRange(range, separator, fmt);
}

template <typename T, typename Formatter>
[[nodiscard]] std::string StrJoin(std::initializer_list<T> il, std::string_view separator,
                                  Formatter&& fmt) {
  return strings_internal::JoinRange(il, separator, fmt);
}

template <typename... T, typename Formatter>
[[nodiscard]] std::string StrJoin(const std::tuple<T...>& value, std::string_view separator,
                                  Formatter&& fmt) {
  return strings_internal::JoinAlgorithm(value, separator, fmt);
}

template <typename Iterator>
[[nodiscard]] std::string StrJoin(Iterator start, Iterator end, std::string_view separator) {
  return strings_internal::JoinRange(start, end, separator);
}

template <typename Range>
[[nodiscard]] std::string StrJoin(const Range& range, std::string_view separator) {
  return strings_internal::JoinRange(range, separator);
}

template <typename T>
[[nodiscard]] std::string StrJoin(std::initializer_list<T> il, std::string_view separator) {
  return strings_internal::JoinRange(il, separator);
}

template <typename... T>
[[nodiscard]] std::string StrJoin(const std::tuple<T...>& value, std::string_view separator) {
  return strings_internal::JoinAlgorithm(value, separator, AlphaNumFormatter());
}

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_STR_JOIN_H_
