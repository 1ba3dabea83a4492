// Base64 and hexadecimal decoding of arbitrary text: no crash or
// out-of-bounds access, failures leave the documented output, and decoded
// bytes encode and decode back to themselves.  The input is also encoded.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zelk/strings/escaping.h"

namespace {

void CheckDecoder(bool (*decode)(std::string_view, std::string*),
                  std::string (*encode)(std::string_view), std::string_view input) {
  std::string out = "previous";
  if (!decode(input, &out)) {
    if (!out.empty()) std::abort();
    return;
  }
  std::string again;
  if (!decode(encode(out), &again) || again != out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The decoders read the fuzzer's buffer of exactly `size` bytes, so a read
  // past the end is caught (a std::string would hide it behind its NUL).
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string input(raw);
  CheckDecoder(&zelk::Base64Unescape, &zelk::Base64Escape, raw);
  CheckDecoder(&zelk::WebSafeBase64Unescape, &zelk::WebSafeBase64Escape, raw);

  std::string decoded;
  if (!zelk::Base64Unescape(zelk::Base64Escape(input), &decoded) || decoded != input) std::abort();
  if (!zelk::WebSafeBase64Unescape(zelk::WebSafeBase64Escape(input), &decoded) ||
      decoded != input) {
    std::abort();
  }

  std::string bytes = "unchanged";
  if (zelk::HexStringToBytes(raw, &bytes)) {
    if (zelk::HexStringToBytes(zelk::BytesToHexString(bytes)) != bytes) std::abort();
  } else if (bytes != "unchanged") {
    std::abort();
  }
  if (zelk::HexStringToBytes(raw).size() != size / 2) std::abort();
  return 0;
}
