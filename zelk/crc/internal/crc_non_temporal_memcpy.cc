// Copy engines with streaming (non-temporal) stores, which bypass the cache
// for destinations that will not be read soon.

#include <cstdint>
#include <cstring>

#include "zelk/base/config.h"
#include "zelk/crc/crc32c.h"
#include "zelk/crc/internal/crc_memcpy.h"
#include "zelk/crc/internal/crc_memcpy_chunked.h"

#if defined(ZELK_ARCH_X86_64)
#include <immintrin.h>
#endif

// Two engines that copy memory and yield its CRC32C, differing only in the block width of the copy
// routine they pass to ChunkedCrcAndCopy. On x86-64 both routines instantiate StreamingCopy, with
// 16-byte or 32-byte blocks; elsewhere they are plain memcpy.
ZELK_NAMESPACE_BEGIN
namespace crc_internal {
namespace {

#if defined(ZELK_ARCH_X86_64)

// Copies the unaligned head with memcpy, streams whole `Width`-byte blocks to
// the aligned destination, and copies the tail with memcpy.
template <size_t Width, typename StreamBlock>
void StreamingCopy(char* out, const char* in, size_t n, StreamBlock stream) {
  // Besides sparing short copies the setup, this guarantees that n exceeds head, which is at most
  // Width - 1, so the subtraction below cannot wrap.
  if (n < 4 * Width) {
    std::memcpy(out, in, n);
    return;
  }
  // Streaming stores fault on a misaligned destination. With Width 16 and an address ending in
  // 0x5, head is 11; the outer mask turns 16 into 0 when out is already aligned.
  const size_t head = (Width - (reinterpret_cast<uintptr_t>(out) & (Width - 1))) & (Width - 1);
  std::memcpy(out, in, head);
  out += head;
  in += head;
  n -= head;
  for (; n >= Width; n -= Width, out += Width, in += Width) stream(out, in);
  // Streaming stores are weakly ordered; without the fence, another thread could see a later flag
  // store before the copied data.
  _mm_sfence();
  std::memcpy(out, in, n);
}

void StreamingCopySse2(char* out, const char* in, size_t n) {
  StreamingCopy<16>(out, in, n, [](char* o, const char* i) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(o),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(i)));
  });
}

__attribute__((target("avx"))) void StreamingCopyAvx(char* out, const char* in, size_t n) {
  StreamingCopy<32>(
      out, in, n, [](char* o, const char* i) __attribute__((target("avx"))) {
        // Only the source may be unaligned here, hence loadu.
        _mm256_stream_si256(reinterpret_cast<__m256i*>(o),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i)));
      });
}

bool ProcessorHasAvx() { return __builtin_cpu_supports("avx"); }

#else

void StreamingCopySse2(char* out, const char* in, size_t n) { std::memcpy(out, in, n); }
void StreamingCopyAvx(char* out, const char* in, size_t n) { std::memcpy(out, in, n); }
bool ProcessorHasAvx() { return false; }

#endif

}  // namespace

crc32c_t CrcNonTemporalMemcpyEngine::Compute(void* __restrict dst, const void* __restrict src,
                                             size_t length, crc32c_t initial_crc) const {
  return ChunkedCrcAndCopy(dst, src, length, initial_crc, StreamingCopySse2);
}

// Probes the processor once, so Compute only tests a flag.
CrcNonTemporalMemcpyAVXEngine::CrcNonTemporalMemcpyAVXEngine() : has_avx_(ProcessorHasAvx()) {}

crc32c_t CrcNonTemporalMemcpyAVXEngine::Compute(void* __restrict dst, const void* __restrict src,
                                                size_t length, crc32c_t initial_crc) const {
  // AVX instructions would trap on a processor lacking them.
  return ChunkedCrcAndCopy(dst, src, length, initial_crc,
                           has_avx_ ? StreamingCopyAvx : StreamingCopySse2);
}

}  // namespace crc_internal
ZELK_NAMESPACE_END
