// Fuzzes flag value parsing: whatever parses must unparse to text that
// parses back to the same value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/flags/marshalling.h"

namespace {

// NaN compares unequal to itself, so for floating-point types two NaNs count as the same value;
// without that, text that parses to NaN would abort on a correct round trip. Since 0.0 == -0.0, a
// lost sign of zero is not reported.
template <typename T>
bool Same(const T& a, const T& b) {
  if constexpr (std::is_floating_point<T>::value) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
  } else {
    return a == b;
  }
}

template <typename T>
void RoundTrip(std::string_view text) {
  T value{};
  std::string err;
  // Text that does not parse for T ends the check here; only accepted values must survive
  // unparsing and a second parse.
  if (!zelk::ParseFlag(text, &value, &err)) return;
  const std::string again = zelk::UnparseFlag(value);
  T back{};
  if (!zelk::ParseFlag(again, &back, &err) || !Same(value, back)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The input carries no type selector, so each type below parses the same bytes, which have no
  // terminating NUL.
  RoundTrip<bool>(text);
  RoundTrip<short>(text);
  RoundTrip<unsigned short>(text);
  RoundTrip<int>(text);
  RoundTrip<unsigned int>(text);
  RoundTrip<long>(text);
  RoundTrip<unsigned long>(text);
  RoundTrip<long long>(text);
  RoundTrip<unsigned long long>(text);
  RoundTrip<zelk::int128>(text);
  RoundTrip<zelk::uint128>(text);
  RoundTrip<float>(text);
  RoundTrip<double>(text);
  RoundTrip<std::string>(text);
  RoundTrip<std::vector<std::string>>(text);
  RoundTrip<zelk::LogSeverity>(text);
  return 0;
}
