// Splitting text into pieces at delimiters.
//
//   std::vector<std::string> v = zelk::StrSplit("a,b,,c", ',');   // a b "" c
//   std::vector<std::string_view> w =
//       zelk::StrSplit("a, b ,c", zelk::ByAnyChar(", "), zelk::SkipEmpty());
//   std::set<std::string> s = zelk::StrSplit(text, zelk::ByAsciiWhitespace(),
//                                            zelk::SkipWhitespace());
//   for (std::string_view piece : zelk::StrSplit(text, "=>")) ...
//   std::map<std::string, std::string> m = zelk::StrSplit("k1,v1,k2,v2", ',');
//
// StrSplit returns a lazy range of views into the text; it converts to any
// container whose elements can be made from a std::string_view (and to maps
// and pairs, taking the pieces two at a time).  A char or a string delimiter
// means ByChar or ByString; MaxSplits(delimiter, n) stops after n splits.
// Splitting a null view yields nothing; an empty text yields one empty piece.
//
// The views point into the text, so the text must outlive them; a temporary
// std::string passed as the text is moved into the splitter.

#ifndef ZELK_STRINGS_STR_SPLIT_H_
#define ZELK_STRINGS_STR_SPLIT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/strings/ascii.h"
#include "zelk/strings/internal/str_split_internal.h"

ZELK_NAMESPACE_BEGIN

// Each delimiter's Find(text, pos) returns the next delimiter at or after
// pos as a view into text, or the empty view at text's end when there is
// none.

// A whole string; an empty one splits between every character.
class ByString {
 public:
  explicit ByString(std::string_view delimiter);
  std::string_view Find(std::string_view text, size_t pos) const;

 private:
  std::string delimiter_;
};

class ByChar {
 public:
  explicit ByChar(char c) : c_(c) {}
  std::string_view Find(std::string_view text, size_t pos) const {
    const size_t found = text.find(c_, pos);
    if (found == std::string_view::npos) {
      return std::string_view(text.data() + text.size(), 0);
    }
    return std::string_view(text.data() + found, 1);
  }

 private:
  char c_;
};

// Any one character of a set; an empty set splits between every character.
class ByAnyChar {
 public:
  explicit ByAnyChar(std::string_view delimiters);
  std::string_view Find(std::string_view text, size_t pos) const;

 private:
  std::string delimiters_;
};

// Any ASCII whitespace character; pair it with SkipEmpty() to split at runs.
class ByAsciiWhitespace {
 public:
  std::string_view Find(std::string_view text, size_t pos) const;
};

// Chunks of length bytes (the last may be shorter).  length must be > 0.
class ByLength {
 public:
  explicit ByLength(ptrdiff_t length);
  std::string_view Find(std::string_view text, size_t pos) const;

 private:
  size_t length_;
};

// The delimiter for at most limit splits; the rest of the text is the last
// piece.
template <typename Delimiter>
inline strings_internal::MaxSplitsImpl<typename strings_internal::SelectDelimiter<Delimiter>::type>
MaxSplits(Delimiter delimiter, int limit) {
  using D = typename strings_internal::SelectDelimiter<Delimiter>::type;
  return strings_internal::MaxSplitsImpl<D>(D(delimiter), limit);
}

// Predicates choose which pieces to keep.
struct AllowEmpty {
  bool operator()(std::string_view) const { return true; }
};
struct SkipEmpty {
  bool operator()(std::string_view piece) const { return !piece.empty(); }
};
struct SkipWhitespace {
  bool operator()(std::string_view piece) const { return !StripAsciiWhitespace(piece).empty(); }
};

template <typename Delimiter>
strings_internal::Splitter<typename strings_internal::SelectDelimiter<Delimiter>::type, AllowEmpty,
                           std::string_view>
StrSplit(strings_internal::ConvertibleToStringView text, Delimiter d) {
  using D = typename strings_internal::SelectDelimiter<Delimiter>::type;
  return {text.value(), D(std::move(d)), AllowEmpty()};
}

template <typename Delimiter, typename StringType,
          std::enable_if_t<std::is_same<StringType, std::string>::value, int> = 0>
strings_internal::Splitter<typename strings_internal::SelectDelimiter<Delimiter>::type, AllowEmpty,
                           std::string>
StrSplit(StringType&& text, Delimiter d) {
  using D = typename strings_internal::SelectDelimiter<Delimiter>::type;
  return {std::move(text), D(std::move(d)), AllowEmpty()};
}

template <typename Delimiter, typename Predicate>
strings_internal::Splitter<typename strings_internal::SelectDelimiter<Delimiter>::type, Predicate,
                           std::string_view>
StrSplit(strings_internal::ConvertibleToStringView text, Delimiter d, Predicate p) {
  using D = typename strings_internal::SelectDelimiter<Delimiter>::type;
  return {text.value(), D(std::move(d)), std::move(p)};
}

template <typename Delimiter, typename Predicate, typename StringType,
          std::enable_if_t<std::is_same<StringType, std::string>::value, int> = 0>
strings_internal::Splitter<typename strings_internal::SelectDelimiter<Delimiter>::type, Predicate,
                           std::string>
StrSplit(StringType&& text, Delimiter d, Predicate p) {
  using D = typename strings_internal::SelectDelimiter<Delimiter>::type;
  return {std::move(text), D(std::move(d)), std::move(p)};
}

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_STR_SPLIT_H_
