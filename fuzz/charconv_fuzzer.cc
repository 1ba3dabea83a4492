// from_chars against the C library's strtod/strtof on arbitrary text: the
// same bits and the same consumed length, except where from_chars differs on
// purpose (no leading whitespace or '+', +-max instead of infinity on
// overflow).  Also exercises every format on the same text.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "zelk/strings/charconv.h"

namespace {

template <typename T>
bool SameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
void Check(const std::string& text, T expected, const char* end) {
  T value{};
  const zelk::from_chars_result r = zelk::from_chars(text.data(), text.data() + text.size(), value);
  const std::ptrdiff_t consumed = end - text.c_str();
  bool ok = r.ptr - text.data() == consumed;
  if (ok && std::isinf(expected) && !std::isinf(value)) {
    ok =
        r.ec == std::errc::result_out_of_range && std::fabs(value) == std::numeric_limits<T>::max();
  } else if (ok && !std::isnan(expected)) {
    ok = SameBits(value, expected);
  } else if (ok) {
    ok = std::isnan(value);
  }
  if (!ok) {
    std::fprintf(stderr, "from_chars differs from the C library on \"%s\"\n", text.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fuzzer's own buffer has exactly `size` bytes, so AddressSanitizer
  // catches a read past the end (a std::string copy would hide one behind
  // its terminating NUL).
  const char* const raw = reinterpret_cast<const char*>(data);
  for (zelk::chars_format fmt : {zelk::chars_format::general, zelk::chars_format::fixed,
                                 zelk::chars_format::scientific, zelk::chars_format::hex}) {
    double d = 0;
    float f = 0;
    const auto rd = zelk::from_chars(raw, raw + size, d, fmt);
    const auto rf = zelk::from_chars(raw, raw + size, f, fmt);
    if (rd.ptr < raw || rd.ptr > raw + size) std::abort();
    if (rf.ptr < raw || rf.ptr > raw + size) std::abort();
  }
  const std::string text(raw, size);
  // strtod reads up to a NUL and skips leading whitespace and '+'.
  if (size == 0 || std::memchr(data, '\0', size) != nullptr) return 0;
  const unsigned char first = data[0];
  const unsigned char second = size > 1 ? data[1] : 0;
  if (first == '+' || std::isspace(first) ||
      (first == '-' && (second == '+' || std::isspace(second)))) {
    return 0;
  }
  char* end = nullptr;
  Check<double>(text, std::strtod(text.c_str(), &end), end);
  // glibc's strtof misrounds some hexadecimal subnormals: decimal only.
  if (text.find_first_of("xX") == std::string::npos) {
    Check<float>(text, std::strtof(text.c_str(), &end), end);
  }
  return 0;
}
