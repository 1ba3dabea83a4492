// Demangle on arbitrary bytes.  The first byte picks the output size
// (0-255); the rest is the symbol, copied into a buffer of exactly its
// length plus the NUL, and the output buffer is exactly the size passed, so
// AddressSanitizer catches a read past the input or a write past the
// output.  A success must be a NUL-terminated text that fits (non-empty for
// C++), and must be
// the same text that a large buffer gives; a success in a large buffer
// must also succeed in any buffer it fits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zelk/debugging/internal/demangle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t out_size = data[0];
  std::unique_ptr<char[]> mangled(new char[size]);
  std::memcpy(mangled.get(), data + 1, size - 1);
  mangled[size - 1] = '\0';

  std::unique_ptr<char[]> out(new char[out_size == 0 ? 1 : out_size]);
  const bool ok = zelk::debugging_internal::Demangle(mangled.get(),
                                                     out_size == 0 ? nullptr : out.get(), out_size);

  constexpr size_t kLarge = 1 << 16;
  std::unique_ptr<char[]> large(new char[kLarge]);
  const bool large_ok = zelk::debugging_internal::Demangle(mangled.get(), large.get(), kLarge);

  if (ok) {
    const size_t n = strnlen(out.get(), out_size);
    if (n >= out_size) std::abort();
    // An empty C++ result is a failure; the Rust grammar allows empty names.
    const bool rust = mangled[0] == '_' && mangled[1] == 'R';
    if (n == 0 && !rust) std::abort();
    if (!large_ok || std::strcmp(out.get(), large.get()) != 0) std::abort();
  } else if (large_ok && std::strlen(large.get()) + 1 <= out_size) {
    std::abort();
  }
  return 0;
}
