// Text-to-integer parsing of every width and base, SimpleAtob, and the
// number-to-text functions on the bytes of the input.  A parsed value must
// print and parse back to itself.  A failed parse must store the type's
// minimum or maximum (overflow), or else exactly the partial value: what the
// longest proper prefix of the text that parses gives, or 0 when none does.
// A failed SimpleAtob must leave its output alone.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "zelk/strings/numbers.h"
#include "zelk/strings/str_cat.h"

namespace {

// Partial values are checked on shorter texts only: the prefix search is
// quadratic in the length.
constexpr size_t kMaxPartialCheckLength = 128;

template <typename T>
void CheckFailedValue(std::string_view text, int base, T value) {
  if (value == std::numeric_limits<T>::min() || value == std::numeric_limits<T>::max()) return;
  if (text.size() > kMaxPartialCheckLength) return;
  T expected = T(0);
  for (size_t n = text.size(); n-- > 0;) {
    T prefix_value;
    if (zelk::numbers_internal::safe_strtoi_base(text.substr(0, n), &prefix_value, base)) {
      expected = prefix_value;
      break;
    }
  }
  if (!(value == expected)) std::abort();
}

template <typename T>
void CheckRoundTrip(std::string_view text, int base) {
  T value = T(1);
  if (!zelk::numbers_internal::safe_strtoi_base(text, &value, base)) {
    CheckFailedValue(text, base, value);
    return;
  }
  const std::string printed = zelk::StrCat(value);
  T again;
  if (!zelk::SimpleAtoi(printed, &again) || !(again == value)) std::abort();
}

template <typename T>
void CheckAllBases(std::string_view text) {
  for (int base : {0, 2, 8, 10, 16, 36, 1, 37}) CheckRoundTrip<T>(text, base);
}

// SimpleAtoi's inline route and the full parser agree on every text.
template <typename T>
void CheckSimpleAtoi(std::string_view text) {
  T fast = T(1), full = T(1);
  const bool fast_ok = zelk::SimpleAtoi(text, &fast);
  const bool full_ok = zelk::numbers_internal::safe_strtoi_base(text, &full, 10);
  if (fast_ok != full_ok || !(fast == full)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckAllBases<int8_t>(text);
  CheckAllBases<uint8_t>(text);
  CheckAllBases<int16_t>(text);
  CheckAllBases<uint16_t>(text);
  CheckAllBases<int32_t>(text);
  CheckAllBases<uint32_t>(text);
  CheckAllBases<int64_t>(text);
  CheckAllBases<uint64_t>(text);
  CheckAllBases<zelk::int128>(text);
  CheckAllBases<zelk::uint128>(text);
  CheckSimpleAtoi<signed char>(text);
  CheckSimpleAtoi<unsigned short>(text);
  CheckSimpleAtoi<int>(text);
  CheckSimpleAtoi<unsigned>(text);
  CheckSimpleAtoi<long long>(text);
  CheckSimpleAtoi<unsigned long long>(text);

  for (const bool preset : {false, true}) {
    bool b = preset;
    if (!zelk::SimpleAtob(text, &b) && b != preset) std::abort();
  }

  // The input's bytes as numbers.
  if (size >= 8) {
    double d;
    std::memcpy(&d, data, sizeof(d));
    char ours[zelk::numbers_internal::kSixDigitsToBufferSize];
    const size_t n = zelk::numbers_internal::SixDigitsToBuffer(d, ours);
    if (n >= sizeof(ours) || ours[n] != '\0') std::abort();
    if (d == d) {  // printf spells NaN with a sign
      char theirs[64];
      std::snprintf(theirs, sizeof(theirs), "%g", d);
      if (std::strcmp(ours, theirs) != 0) std::abort();
    }
    uint64_t bits;
    std::memcpy(&bits, data, sizeof(bits));
    const std::string hex = zelk::StrCat(zelk::Hex(bits, static_cast<zelk::PadSpec>(data[0] % 40)),
                                         zelk::Dec(static_cast<int64_t>(bits)));
    if (hex.empty()) std::abort();
  }
  return 0;
}
