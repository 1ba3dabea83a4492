// The machinery behind StrSplit: delimiter selection, the lazy splitter, its
// iterator and the conversions to containers.  Use zelk/strings/str_split.h.

#ifndef ZELK_STRINGS_INTERNAL_STR_SPLIT_INTERNAL_H_
#define ZELK_STRINGS_INTERNAL_STR_SPLIT_INTERNAL_H_

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

class ByChar;
class ByString;

namespace strings_internal {

// The text argument of StrSplit: anything a std::string_view can be made
// from.  A null C string is a null view.
class ConvertibleToStringView {
 public:
  ConvertibleToStringView(const char* s)
      : value_(s == nullptr ? std::string_view() : std::string_view(s)) {}
  ConvertibleToStringView(char* s) : ConvertibleToStringView(static_cast<const char*>(s)) {}
  ConvertibleToStringView(std::string_view s) : value_(s) {}
  ConvertibleToStringView(const std::string& s) : value_(s) {}

  std::string_view value() const { return value_; }

 private:
  std::string_view value_;
};

// char -> ByChar; strings -> ByString; a delimiter object stays as it is.
template <typename Delimiter>
struct SelectDelimiter {
  using type = Delimiter;
};
template <>
struct SelectDelimiter<char> {
  using type = ByChar;
};
template <>
struct SelectDelimiter<char*> {
  using type = ByString;
};
template <>
struct SelectDelimiter<const char*> {
  using type = ByString;
};
template <>
struct SelectDelimiter<std::string_view> {
  using type = ByString;
};
template <>
struct SelectDelimiter<std::string> {
  using type = ByString;
};

template <typename Delimiter>
class MaxSplitsImpl {
 public:
  MaxSplitsImpl(Delimiter delimiter, int limit)
      : delimiter_(std::move(delimiter)), limit_(limit), count_(0) {}
  std::string_view Find(std::string_view text, size_t pos) {
    if (count_++ == limit_) return std::string_view(text.data() + text.size(), 0);
    return delimiter_.Find(text, pos);
  }

 private:
  Delimiter delimiter_;
  int limit_;
  int count_;
};

// One step of a split at pos: the piece up to the next delimiter, and pos
// moved past that delimiter.  Returns whether this was the last piece (the
// delimiter was not found).
template <typename Delimiter>
inline bool SplitStep(std::string_view text, Delimiter& delimiter, size_t* pos,
                      std::string_view* piece) {
  const std::string_view d = delimiter.Find(text, *pos);
  const char* const begin = text.data() + *pos;
  *piece = std::string_view(begin, static_cast<size_t>(d.data() - begin));
  *pos += piece->size() + d.size();
  return d.data() == text.data() + text.size();
}

// Walks the pieces of a splitter.  Holds its own copy of the delimiter (which
// may count, as MaxSplits does) and of the predicate.
template <typename Splitter>
class SplitIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = std::string_view;
  using difference_type = ptrdiff_t;
  using pointer = const value_type*;
  using reference = const value_type&;

  enum State { kInitState, kLastState, kEndState };

  SplitIterator(State state, const Splitter* splitter)
      : pos_(0),
        state_(state),
        splitter_(splitter),
        delimiter_(splitter->delimiter()),
        predicate_(splitter->predicate()) {
    if (splitter_->text().data() == nullptr) {
      state_ = kEndState;
      pos_ = splitter_->text().size();
      return;
    }
    if (state_ == kEndState) {
      pos_ = splitter_->text().size();
    } else {
      ++(*this);
    }
  }

  bool at_end() const { return state_ == kEndState; }

  reference operator*() const { return curr_; }
  pointer operator->() const { return &curr_; }

  SplitIterator& operator++() {
    do {
      if (state_ == kLastState) {
        state_ = kEndState;
        return *this;
      }
      if (SplitStep(splitter_->text(), delimiter_, &pos_, &curr_)) {
        state_ = kLastState;
      }
    } while (!predicate_(curr_));
    return *this;
  }

  SplitIterator operator++(int) {
    SplitIterator old(*this);
    ++(*this);
    return old;
  }

  friend bool operator==(const SplitIterator& a, const SplitIterator& b) {
    return a.state_ == b.state_ && a.pos_ == b.pos_;
  }
  friend bool operator!=(const SplitIterator& a, const SplitIterator& b) { return !(a == b); }

 private:
  size_t pos_;
  State state_;
  std::string_view curr_;
  const Splitter* splitter_;
  typename Splitter::DelimiterType delimiter_;
  typename Splitter::PredicateType predicate_;
};

template <typename T, typename = void>
struct HasMappedType : std::false_type {};
template <typename T>
struct HasMappedType<T, std::void_t<typename T::mapped_type>> : std::true_type {};

template <typename T, typename = void>
struct HasValueType : std::false_type {};
template <typename T>
struct HasValueType<T, std::void_t<typename T::value_type>> : std::true_type {};

template <typename T, typename = void>
struct HasConstIterator : std::false_type {};
template <typename T>
struct HasConstIterator<T, std::void_t<typename T::const_iterator>> : std::true_type {};

template <typename T, typename = void>
struct HasPushBack : std::false_type {};
template <typename T>
struct HasPushBack<
    T, std::void_t<decltype(std::declval<T&>().push_back(std::declval<typename T::value_type>()))>>
    : std::true_type {};

// Containers a splitter converts to: they have value_type and const_iterator,
// and their elements (or keys and values) can be made from a view.  Strings
// and views themselves are not among them.
template <typename C, bool = HasValueType<C>::value&& HasConstIterator<C>::value>
struct IsSplitContainer : std::false_type {};
template <typename C>
struct IsSplitContainer<C, true>
    : std::integral_constant<
          bool, !std::is_convertible<C, std::string_view>::value &&
                    !std::is_convertible<std::string_view, C>::value &&
                    (std::is_constructible<typename C::value_type, std::string_view>::value ||
                     HasMappedType<C>::value)> {};

// The lazy result of StrSplit.
template <typename Delimiter, typename Predicate, typename StringType>
class Splitter {
 public:
  using DelimiterType = Delimiter;
  using PredicateType = Predicate;
  using const_iterator = SplitIterator<Splitter>;
  using value_type = std::string_view;

  Splitter(StringType input_text, Delimiter d, Predicate p)
      : text_(std::move(input_text)), delimiter_(std::move(d)), predicate_(std::move(p)) {}

  std::string_view text() const { return text_; }
  const Delimiter& delimiter() const { return delimiter_; }
  const Predicate& predicate() const { return predicate_; }

  const_iterator begin() const { return {const_iterator::kInitState, this}; }
  const_iterator end() const { return {const_iterator::kEndState, this}; }

  // Calls f with each piece the predicate keeps: the iterator's walk, with
  // its state in locals for the container conversions.
  template <typename F>
  void ForEachPiece(F&& f) const {
    const std::string_view text = text_;
    if (text.data() == nullptr) return;
    Delimiter delimiter = delimiter_;
    Predicate predicate = predicate_;
    size_t pos = 0;
    bool last = false;
    while (!last) {
      std::string_view piece;
      last = SplitStep(text, delimiter, &pos, &piece);
      if (predicate(piece)) f(piece);
    }
  }

  template <typename Container, std::enable_if_t<IsSplitContainer<Container>::value, int> = 0>
  operator Container() const {
    Container result;
    if constexpr (HasMappedType<Container>::value) {
      // Pieces pair up as key, value; a key without a value maps to "".
      using Key = typename Container::key_type;
      using Mapped = typename Container::mapped_type;
      std::string_view key;
      bool have_key = false;
      ForEachPiece([&](std::string_view piece) {
        if (!have_key) {
          key = piece;
          have_key = true;
          return;
        }
        result.insert(result.end(), typename Container::value_type(Key(key), Mapped(piece)));
        have_key = false;
      });
      if (have_key) {
        result.insert(result.end(), typename Container::value_type(Key(key), Mapped()));
      }
    } else {
      using T = typename Container::value_type;
      ForEachPiece([&result](std::string_view piece) {
        if constexpr (HasPushBack<Container>::value) {
          result.push_back(T(piece));
        } else {
          result.insert(T(piece));
        }
      });
    }
    return result;
  }

  // The first two pieces; missing ones are empty.
  template <typename First, typename Second>
  operator std::pair<First, Second>() const {
    std::string_view first, second;
    auto it = begin();
    if (!it.at_end()) {
      first = *it;
      if (!(++it).at_end()) second = *it;
    }
    return {First(first), Second(second)};
  }

 private:
  StringType text_;
  Delimiter delimiter_;
  Predicate predicate_;
};

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_STR_SPLIT_INTERNAL_H_
