// ParseDuration on arbitrary bytes: no crash, untouched output on failure,
// and whatever parses formats to text that parses back to the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zelk/time/duration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zelk::Duration sentinel = zelk::Seconds(424242) + zelk::Nanoseconds(7);
  zelk::Duration d = sentinel;
  if (!zelk::ParseDuration(text, &d)) {
    if (d != sentinel) std::abort();
    return 0;
  }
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
