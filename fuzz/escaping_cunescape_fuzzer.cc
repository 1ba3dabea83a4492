// CUnescape on arbitrary text: no crash or out-of-bounds access, in-place
// decoding agrees with decoding into another string, and whatever decodes
// survives every escaping form and back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zelk/strings/escaping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Decoded straight from the fuzzer's buffer of exactly `size` bytes, so a
  // read past the end is caught (a std::string would hide it behind its NUL).
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string input(raw);
  std::string out;
  std::string error;
  const bool ok = zelk::CUnescape(raw, &out, &error);
  if (!ok && error.empty()) std::abort();
  if (out.size() > input.size()) std::abort();

  std::string in_place = input;
  const bool ok_in_place = zelk::CUnescape(in_place, &in_place);
  if (ok_in_place != ok || in_place != out) std::abort();

  if (ok) {
    for (auto escape :
         {&zelk::CEscape, &zelk::CHexEscape, &zelk::Utf8SafeCEscape, &zelk::Utf8SafeCHexEscape}) {
      std::string back;
      if (!zelk::CUnescape(escape(out), &back, nullptr) || back != out) std::abort();
    }
  }
  return 0;
}
