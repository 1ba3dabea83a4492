// The chunk loop shared by the copy engines: checksum a chunk from the
// source, then copy it while it is still in cache.

#ifndef ZELK_CRC_INTERNAL_CRC_MEMCPY_CHUNKED_H_
#define ZELK_CRC_INTERNAL_CRC_MEMCPY_CHUNKED_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/crc/crc32c.h"

ZELK_NAMESPACE_BEGIN
namespace crc_internal {

inline constexpr size_t kCrcMemcpyChunkSize = 8192;

// copy(dst, src, n) copies n bytes.
template <typename CopyFn>
crc32c_t ChunkedCrcAndCopy(void* __restrict dst, const void* __restrict src, size_t length,
                           crc32c_t crc, CopyFn copy) {
  auto* out = static_cast<char*>(dst);
  const auto* in = static_cast<const char*>(src);
  while (length != 0) {
    const size_t chunk = length < kCrcMemcpyChunkSize ? length : kCrcMemcpyChunkSize;
    crc = ExtendCrc32cInternal(crc, std::string_view(in, chunk));
    copy(out, in, chunk);
    out += chunk;
    in += chunk;
    length -= chunk;
  }
  return crc;
}

}  // namespace crc_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CRC_INTERNAL_CRC_MEMCPY_CHUNKED_H_
