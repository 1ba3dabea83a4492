// The sink that a user type's ZelkStringify writes into, so the type can be
// passed to StrCat, StrAppend, Substitute and StrJoin:
//
//   struct Point {
//     int x, y;
//     template <typename Sink>
//     friend void ZelkStringify(Sink& sink, const Point& p) {
//       sink.Append(zelk::StrCat("(", p.x, ", ", p.y, ")"));
//     }
//   };
//   std::string s = zelk::StrCat("at ", Point{1, 2});   // "at (1, 2)"

#ifndef ZELK_STRINGS_INTERNAL_STRINGIFY_SINK_H_
#define ZELK_STRINGS_INTERNAL_STRINGIFY_SINK_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

class StringifySink {
 public:
  void Append(size_t count, char ch);
  void Append(std::string_view text);

  // The flush hook of the formatting library's sinks.
  friend void ZelkFormatFlush(StringifySink* sink, std::string_view text) { sink->Append(text); }

  const std::string& str() const { return buffer_; }
  std::string& str() { return buffer_; }

 private:
  std::string buffer_;
};

// True when ZelkStringify(StringifySink&, const T&) is found by lookup.
template <typename T, typename = void>
struct HasZelkStringify : std::false_type {};
template <typename T>
struct HasZelkStringify<T, std::enable_if_t<std::is_void<decltype(ZelkStringify(
                               std::declval<StringifySink&>(), std::declval<const T&>()))>::value>>
    : std::true_type {};

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_STRINGIFY_SINK_H_
