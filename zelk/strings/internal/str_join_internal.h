// The machinery behind StrJoin: formatters and the join loops.  Use
// zelk/strings/str_join.h.

#ifndef ZELK_STRINGS_INTERNAL_STR_JOIN_INTERNAL_H_
#define ZELK_STRINGS_INTERNAL_STR_JOIN_INTERNAL_H_

#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/strings/internal/resize_uninitialized.h"
#include "zelk/strings/str_cat.h"

// Builds one string from the elements of a range or tuple, with a separator between neighbours.
// JoinRange obtains the iterators and, when no formatter is given, looks one up in
// DefaultFormatter by the iterator's value type. JoinAlgorithm then picks a route at compile time:
// NoFormatter leads to JoinStrings, which copies the text directly, while other formatters are
// called in a loop. Tuples have their own JoinAlgorithm overload, unrolled by JoinTupleLoop. A
// formatter must only append, because the string it receives already holds the result so far.
ZELK_NAMESPACE_BEGIN
namespace strings_internal {

// Formatters append the text of one element: void(std::string*, const T&).

// Anything AlphaNum accepts.
struct AlphaNumFormatterImpl {
  template <typename T>
  void operator()(std::string* out, const T& t) const {
    // NoFormatter inherits this operator, so text inside a pair, tuple or pointer can still be
    // appended by a call.
    StrAppend(out, AlphaNum(t));
  }
};

// Elements that are text already.
struct NoFormatter : AlphaNumFormatterImpl {};

// Anything with operator<<.
class StreamFormatterImpl {
 public:
  template <typename T>
  void operator()(std::string* out, const T& t) const {
    // A fresh stream per element keeps flags such as std::hex, set while printing one element,
    // from carrying over to the next.
    std::ostringstream os;
    os << t;
    out->append(os.str());
  }
};

template <typename F1, typename F2>
class PairFormatterImpl {
 public:
  PairFormatterImpl(F1 f1, std::string_view sep, F2 f2)
      : f1_(std::move(f1)), sep_(sep), f2_(std::move(f2)) {}

  template <typename T>
  void operator()(std::string* out, const T& p) const {
    f1_(out, p.first);
    out->append(sep_);
    f2_(out, p.second);
  }

 private:
  F1 f1_;
  // An owned copy, so the formatter does not depend on the lifetime of the characters passed to
  // its constructor.
  std::string sep_;
  F2 f2_;
};

// Formats what a pointer (or smart pointer) points to.
template <typename Formatter>
class DereferenceFormatterImpl {
 public:
  DereferenceFormatterImpl() = default;
  explicit DereferenceFormatterImpl(Formatter f) : f_(std::move(f)) {}

  template <typename T>
  void operator()(std::string* out, const T& t) const {
    // The pointer must not be null, since it is dereferenced without a test.
    f_(out, *t);
  }

 private:
  Formatter f_;
};

// The formatter StrJoin picks when none is given.
template <typename T, typename = void>
struct DefaultFormatter {
  using Type = AlphaNumFormatterImpl;
};
// The full specializations for C strings outrank the T* one below, which would dereference the
// pointer and format a single char.
template <>
struct DefaultFormatter<const char*> {
  using Type = NoFormatter;
};
template <>
struct DefaultFormatter<char*> {
  using Type = NoFormatter;
};
template <>
struct DefaultFormatter<std::string> {
  using Type = NoFormatter;
};
template <>
struct DefaultFormatter<std::string_view> {
  using Type = NoFormatter;
};
// Recurses on the pointee type: int** gets two nested dereferences around AlphaNumFormatterImpl.
template <typename T>
struct DefaultFormatter<T*> {
  using Type = DereferenceFormatterImpl<typename DefaultFormatter<T>::Type>;
};
template <typename T>
struct DefaultFormatter<std::unique_ptr<T>> : public DefaultFormatter<T*> {};

// Map elements are pairs with a const key; remove_cv_t lets such a key still match the
// specializations above. The pair {"a", 1} becomes "a=1".
template <typename A, typename B>
struct DefaultFormatter<std::pair<A, B>> {
  struct Type : PairFormatterImpl<typename DefaultFormatter<std::remove_cv_t<A>>::Type,
                                  typename DefaultFormatter<std::remove_cv_t<B>>::Type> {
    // JoinRange and enclosing pairs create formatters without arguments, so the "=" has to be
    // supplied by a default constructor.
    Type()
        : PairFormatterImpl<typename DefaultFormatter<std::remove_cv_t<A>>::Type,
                            typename DefaultFormatter<std::remove_cv_t<B>>::Type>({}, "=", {}) {}
  };
};

// The text of one element; a null C string is empty, as in StrCat.
inline std::string_view JoinPiece(std::string_view s) { return s; }
inline std::string_view JoinPiece(const char* s) {
  return s == nullptr ? std::string_view() : std::string_view(s);
}

// Ends the process when a joined size wraps around.
void CheckJoinedSize(bool overflowed, size_t result_size);

// Text elements over forward iterators: the size first, then one copy.
template <typename Iterator>
std::string JoinStrings(Iterator start, Iterator end, std::string_view s,
                        std::forward_iterator_tag) {
  std::string result;
  if (start == end) return result;
  bool overflowed = false;
  size_t result_size = JoinPiece(*start).size();
  for (Iterator it = std::next(start); it != end; ++it) {
    // The flag accumulates because a wrapped sum can look small and later additions may not wrap
    // again. For "a" and "bc" joined with ", " the size grows 1, 3, 5.
    overflowed |= __builtin_add_overflow(result_size, s.size(), &result_size);
    overflowed |= __builtin_add_overflow(result_size, JoinPiece(*it).size(), &result_size);
  }
  // Must precede the resize: a wrapped size would give a buffer shorter than what the loop below
  // writes.
  CheckJoinedSize(overflowed, result_size);
  if (result_size == 0) return result;
  // The copies below fill exactly result_size bytes, so both passes must see the same elements.
  STLStringResizeUninitialized(&result, result_size);
  char* out = &result[0];
  const std::string_view first = JoinPiece(*start);
  // An empty piece may have a null data(), which memcpy does not allow even for zero bytes.
  if (!first.empty()) std::memcpy(out, first.data(), first.size());
  out += first.size();
  for (Iterator it = std::next(start); it != end; ++it) {
    if (!s.empty()) std::memcpy(out, s.data(), s.size());
    out += s.size();
    const std::string_view piece = JoinPiece(*it);
    if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  }
  return result;
}

// Text elements over input iterators: one pass.
template <typename Iterator>
std::string JoinStrings(Iterator start, Iterator end, std::string_view s, std::input_iterator_tag) {
  std::string result;
  // Empty for the first element and set to s after it, so no separator leads or trails.
  std::string_view sep;
  for (Iterator it = start; it != end; ++it) {
    result.append(sep.data(), sep.size());
    const std::string_view piece = JoinPiece(*it);
    result.append(piece.data(), piece.size());
    sep = s;
  }
  return result;
}

// Joins [start, end) with separator s, each element through the formatter;
// text elements (NoFormatter) are copied without one.
template <typename Iterator, typename Formatter>
std::string JoinAlgorithm(Iterator start, Iterator end, std::string_view s, Formatter&& f) {
  // The branch is settled at compile time because JoinStrings would not compile for elements that
  // are not text. Iterators stronger than forward use the two-pass version; plain input iterators
  // can be read only once and use the other.
  if constexpr (std::is_same<std::decay_t<Formatter>, NoFormatter>::value) {
    using Category = typename std::iterator_traits<Iterator>::iterator_category;
    using Tag = std::conditional_t<std::is_convertible<Category, std::forward_iterator_tag>::value,
                                   std::forward_iterator_tag, std::input_iterator_tag>;
    return JoinStrings(start, end, s, Tag());
  } else {
    std::string result;
    std::string_view sep;
    for (Iterator it = start; it != end; ++it) {
      result.append(sep.data(), sep.size());
      f(&result, *it);
      sep = s;
    }
    return result;
  }
}

// Handles element I, then instantiates itself for I + 1; a separator is written before each
// element but the first.
template <size_t I, size_t N>
struct JoinTupleLoop {
  template <typename Tup, typename Formatter>
  void operator()(std::string* out, const Tup& tup, std::string_view sep, Formatter&& fmt) {
    if (I > 0) out->append(sep.data(), sep.size());
    fmt(out, std::get<I>(tup));
    JoinTupleLoop<I + 1, N>()(out, tup, sep, fmt);
  }
};
template <size_t N>
struct JoinTupleLoop<N, N> {
  template <typename Tup, typename Formatter>
  void operator()(std::string*, const Tup&, std::string_view, Formatter&&) {}
};

template <typename... T, typename Formatter>
std::string JoinAlgorithm(const std::tuple<T...>& tup, std::string_view sep, Formatter&& fmt) {
  std::string result;
  JoinTupleLoop<0, sizeof...(T)>()(&result, tup, sep, fmt);
  return result;
}

template <typename Iterator>
std::string JoinRange(Iterator first, Iterator last, std::string_view separator) {
  using ValueType = typename std::iterator_traits<Iterator>::value_type;
  // Chosen by value type, so a vector of std::string gets NoFormatter and takes the direct copy.
  typename DefaultFormatter<ValueType>::Type formatter;
  return JoinAlgorithm(first, last, separator, formatter);
}

template <typename Range, typename Formatter>
std::string JoinRange(const Range& range, std::string_view separator, Formatter&& formatter) {
  using std::begin;
  using std::end;
  // The unqualified calls also find begin and end overloads declared in the range's own namespace.
  return JoinAlgorithm(begin(range), end(range), separator, formatter);
}

template <typename Range>
std::string JoinRange(const Range& range, std::string_view separator) {
  using std::begin;
  using std::end;
  return JoinRange(begin(range), end(range), separator);
}

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_STR_JOIN_INTERNAL_H_
