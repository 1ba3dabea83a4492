// The Rust demangler and its Punycode decoder on arbitrary bytes: no crash,
// no read past the input, no write past an output buffer of exactly the
// result's size, and the same answer whatever the buffer size.  The input is
// tried as it is and after "_R", so mutations need not rediscover the
// prefix.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zelk/debugging/internal/decode_rust_punycode.h"
#include "zelk/debugging/internal/demangle_rust.h"

namespace {

using zelk::debugging_internal::DecodeRustPunycode;
using zelk::debugging_internal::DemangleRustSymbolEncoding;

// Heap copies of exactly the needed size, so AddressSanitizer catches any
// access beyond them.
void CheckDemangle(const std::string& symbol) {
  char* const mangled = static_cast<char*>(std::malloc(symbol.size() + 1));
  std::memcpy(mangled, symbol.c_str(), symbol.size() + 1);

  static char big[1 << 16];
  const bool ok = DemangleRustSymbolEncoding(mangled, big, sizeof(big));
  const size_t length = std::strlen(big);
  if (length >= sizeof(big)) std::abort();
  if (ok) {
    char* const exact = static_cast<char*>(std::malloc(length + 1));
    if (!DemangleRustSymbolEncoding(mangled, exact, length + 1) || std::strcmp(exact, big) != 0) {
      std::abort();
    }
    // One byte short must fail, leaving a terminated prefix.
    if (length > 0 && DemangleRustSymbolEncoding(mangled, exact, length)) std::abort();
    if (length > 0 && std::strlen(exact) >= length) std::abort();
    std::free(exact);
  }
  if (DemangleRustSymbolEncoding(mangled, nullptr, 0)) std::abort();
  std::free(mangled);
}

void CheckPunycode(const uint8_t* data, size_t size) {
  char* const in = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (size > 0) std::memcpy(in, data, size);
  static char big[256 * 4 + 1];
  char* const end = DecodeRustPunycode({in, in + size, big, big + sizeof(big)});
  if (end != nullptr) {
    const size_t length = static_cast<size_t>(end - big);
    if (*end != '\0' || std::strlen(big) > length) std::abort();
    char* const exact = static_cast<char*>(std::malloc(length + 1));
    char* const exact_end = DecodeRustPunycode({in, in + size, exact, exact + length + 1});
    if (exact_end != exact + length || std::memcmp(exact, big, length + 1) != 0) std::abort();
    if (DecodeRustPunycode({in, in + size, exact, exact + length}) != nullptr) std::abort();
    std::free(exact);
  }
  std::free(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  // Symbols end at their first NUL.
  const std::string symbol = raw.substr(0, raw.find('\0'));
  CheckDemangle(symbol);
  if (symbol.compare(0, 2, "_R") != 0) CheckDemangle("_R" + symbol);
  if (size <= 4096) CheckPunycode(data, size);
  return 0;
}
