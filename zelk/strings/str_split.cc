// The delimiters of StrSplit: ByString, ByAnyChar, ByLength and their Find steps.

#include "zelk/strings/str_split.h"

#include <cstring>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/strings/internal/memutil.h"

ZELK_NAMESPACE_BEGIN

namespace {

// The "no delimiter" result. Its address marks it, not its zero size, since an empty view earlier
// in the text is a real cut of zero width.
inline std::string_view EndOf(std::string_view text) {
  return std::string_view(text.data() + text.size(), 0);
}

// An empty delimiter separates every character: the empty view one past
// pos, or at pos for an empty text.
inline std::string_view EmptyDelimiterAfter(std::string_view text, size_t pos) {
  // Stepping one further would leave an empty text.
  if (text.empty()) return std::string_view(text.data() + pos, 0);
  // For "abc" the cuts fall at 1, 2 and 3; the one at 3 equals EndOf, so "c" becomes the last
  // piece.
  return std::string_view(text.data() + pos + 1, 0);
}

inline std::string_view FindByte(std::string_view text, size_t pos, char c) {
  // Keeps the length given to memchr from wrapping below zero.
  if (pos >= text.size()) return EndOf(text);
  const void* found = std::memchr(text.data() + pos, c, text.size() - pos);
  if (found == nullptr) return EndOf(text);
  return std::string_view(static_cast<const char*>(found), 1);
}

}  // namespace

// The delimiter is copied, so the caller's string may go away before the splitting is done.
ByString::ByString(std::string_view delimiter) : delimiter_(delimiter) {}

std::string_view ByString::Find(std::string_view text, size_t pos) const {
  if (delimiter_.size() == 1) return FindByte(text, pos, delimiter_[0]);
  if (delimiter_.empty()) return EmptyDelimiterAfter(text, pos);
  // pos equal to the size is fine and searches zero bytes; beyond it the subtraction would wrap.
  if (pos > text.size()) return EndOf(text);
  const char* found = strings_internal::memmatch(text.data() + pos, text.size() - pos,
                                                 delimiter_.data(), delimiter_.size());
  if (found == nullptr) return EndOf(text);
  return std::string_view(found, delimiter_.size());
}

ByAnyChar::ByAnyChar(std::string_view delimiters) : delimiters_(delimiters) {}

namespace {

// The first byte at or after pos that is in the set.
std::string_view FindAnyOf(std::string_view text, size_t pos, std::string_view set) {
  if (set.size() == 1) return FindByte(text, pos, set[0]);
  // When both set and text are empty, the loop below never runs and the result is EndOf.
  if (set.empty() && !text.empty()) return EmptyDelimiterAfter(text, pos);
  bool member[256] = {};
  // Where char is signed, a byte such as 0xff would be a negative index without the cast.
  for (char c : set) member[static_cast<unsigned char>(c)] = true;
  for (size_t i = pos; i < text.size(); ++i) {
    if (member[static_cast<unsigned char>(text[i])]) {
      return std::string_view(text.data() + i, 1);
    }
  }
  return EndOf(text);
}

}  // namespace

std::string_view ByAnyChar::Find(std::string_view text, size_t pos) const {
  return FindAnyOf(text, pos, delimiters_);
}

std::string_view ByAsciiWhitespace::Find(std::string_view text, size_t pos) const {
  for (size_t i = pos; i < text.size(); ++i) {
    if (ascii_isspace(static_cast<unsigned char>(text[i]))) {
      return std::string_view(text.data() + i, 1);
    }
  }
  return EndOf(text);
}

// A negative length becomes a huge size_t here, so the check tests the signed parameter rather
// than the member.
ByLength::ByLength(ptrdiff_t length) : length_(static_cast<size_t>(length)) {
  ZELK_RAW_CHECK(length > 0, "");
}

std::string_view ByLength::Find(std::string_view text, size_t pos) const {
  const size_t p = pos < text.size() ? pos : text.size();
  // A remainder of exactly length_ is the last chunk: "abcd" by 2 stops at pos 2 with "cd" and
  // adds no empty piece, while "abcde" is cut once more at 4.
  if (text.size() - p <= length_) return EndOf(text);
  return std::string_view(text.data() + p + length_, 0);
}

ZELK_NAMESPACE_END
