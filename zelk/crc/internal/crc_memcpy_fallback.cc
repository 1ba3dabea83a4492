// The portable copy engine and the selection of the process-wide engines.

#include <cstring>
#include <memory>

#include "zelk/base/config.h"
#include "zelk/crc/crc32c.h"
#include "zelk/crc/internal/crc_memcpy.h"
#include "zelk/crc/internal/crc_memcpy_chunked.h"

ZELK_NAMESPACE_BEGIN
namespace crc_internal {
namespace {

// Compilers expand a memcpy whose length they know to be bounded (here by
// the chunk size) into `rep movs`, which takes tens of cycles to start; the C
// library's memcpy is faster at every length.  Hiding the bound keeps the
// call.
inline void LibraryMemcpy(char* out, const char* in, size_t n) {
  __asm__("" : "+r"(n));
  std::memcpy(out, in, n);
}

}  // namespace

crc32c_t FallbackCrcMemcpyEngine::Compute(void* __restrict dst, const void* __restrict src,
                                          size_t length, crc32c_t initial_crc) const {
  return ChunkedCrcAndCopy(dst, src, length, initial_crc, LibraryMemcpy);
}

crc32c_t CrcMemcpy::CrcAndCopy(void* __restrict dst, const void* __restrict src, size_t length,
                               crc32c_t initial_crc, bool non_temporal) {
  static const ArchSpecificEngines engines = GetArchSpecificEngines();
  const CrcMemcpyEngine* engine = non_temporal ? engines.non_temporal : engines.temporal;
  return engine->Compute(dst, src, length, initial_crc);
}

CrcMemcpy::ArchSpecificEngines CrcMemcpy::GetArchSpecificEngines() {
#if ZELK_OPTION_HARDWARE_CRC32C && defined(ZELK_ARCH_X86_64)
  return {new FallbackCrcMemcpyEngine(), new CrcNonTemporalMemcpyAVXEngine()};
#else
  return {new FallbackCrcMemcpyEngine(), new FallbackCrcMemcpyEngine()};
#endif
}

std::unique_ptr<CrcMemcpyEngine> CrcMemcpy::GetTestEngine(int /*vector*/, int /*integer*/) {
  return std::make_unique<FallbackCrcMemcpyEngine>();
}

}  // namespace crc_internal
ZELK_NAMESPACE_END
