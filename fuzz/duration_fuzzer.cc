// ParseDuration on arbitrary bytes against an exact parser written here with
// 128-bit tick sums: the same texts accepted, the same values, the output
// untouched on failure; and whatever parses formats to text that parses
// back to the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "zelk/time/duration.h"

namespace {

using i128 = __int128;

constexpr i128 kTicksPerSecond = 4000000000;
constexpr i128 kMaxTicks =
    static_cast<i128>(std::numeric_limits<int64_t>::max()) * kTicksPerSecond +
    (kTicksPerSecond - 1);
constexpr i128 kMinTicks = static_cast<i128>(std::numeric_limits<int64_t>::min()) * kTicksPerSecond;
constexpr i128 kPositiveInfinity = kMaxTicks + 1;
constexpr i128 kNegativeInfinity = kMinTicks - 1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of text in ticks, kPositiveInfinity / kNegativeInfinity beyond
// the range; false when the text is not a duration.
bool ExactParse(std::string_view text, i128* ticks) {
  if (text.empty()) return false;
  const bool negative = text[0] == '-';
  if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  if (text == "0") {
    *ticks = 0;
    return true;
  }
  if (text == "inf") {
    *ticks = negative ? kNegativeInfinity : kPositiveInfinity;
    return true;
  }
  i128 sum = 0;  // magnitude, sticky once beyond the range
  while (!text.empty()) {
    size_t i = 0;
    i128 int_part = 0;
    while (i < text.size() && IsDigit(text[i])) {
      int_part = int_part * 10 + (text[i] - '0');
      if (int_part > std::numeric_limits<int64_t>::max()) return false;
      ++i;
    }
    bool digits = i > 0;
    i128 frac = 0;
    i128 scale = 1;
    if (i < text.size() && text[i] == '.') {
      for (++i; i < text.size() && IsDigit(text[i]); ++i) {
        digits = true;
        if (scale < static_cast<i128>(1000000000000000000)) {  // 18 digits count
          frac = frac * 10 + (text[i] - '0');
          scale *= 10;
        }
      }
    }
    if (!digits) return false;
    text.remove_prefix(i);
    i128 unit = 0;
    size_t unit_length = 2;
    const std::string_view two = text.substr(0, 2);
    if (two == "ns") {
      unit = 4;
    } else if (two == "us") {
      unit = 4000;
    } else if (two == "ms") {
      unit = 4000000;
    } else if (!text.empty()) {
      unit_length = 1;
      if (text[0] == 'h') unit = 3600 * kTicksPerSecond;
      if (text[0] == 'm') unit = 60 * kTicksPerSecond;
      if (text[0] == 's') unit = kTicksPerSecond;
    }
    if (unit == 0) return false;
    text.remove_prefix(unit_length);
    // Each term's fraction truncates to whole ticks on its own.
    if (sum <= kMaxTicks + 1) sum += int_part * unit + frac * unit / scale;
  }
  if (negative) {
    *ticks = sum > -kMinTicks ? kNegativeInfinity : -sum;
  } else {
    *ticks = sum > kMaxTicks ? kPositiveInfinity : sum;
  }
  return true;
}

i128 Ticks(zelk::Duration d) {
  if (zelk::time_internal::IsInfiniteDuration(d)) {
    return d < zelk::ZeroDuration() ? kNegativeInfinity : kPositiveInfinity;
  }
  return static_cast<i128>(zelk::time_internal::GetRepHi(d)) * kTicksPerSecond +
         zelk::time_internal::GetRepLo(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zelk::Duration sentinel = zelk::Seconds(424242) + zelk::Nanoseconds(7);
  zelk::Duration d = sentinel;
  i128 want = 0;
  const bool ok = zelk::ParseDuration(text, &d);
  if (ok != ExactParse(text, &want)) std::abort();
  if (!ok) {
    if (d != sentinel) std::abort();
    return 0;
  }
  if (Ticks(d) != want) std::abort();
  const std::string formatted = zelk::FormatDuration(d);
  zelk::Duration back;
  if (!zelk::ParseDuration(formatted, &back) || back != d) std::abort();
  // Arithmetic on whatever came out must stay defined (UBSan watches).
  zelk::Duration rem;
  (void)zelk::IDivDuration(d, zelk::Milliseconds(7) + zelk::Nanoseconds(1), &rem);
  (void)(d * 1e300);
  (void)(d / -3);
  (void)zelk::ToTimespec(d);
  return 0;
}
