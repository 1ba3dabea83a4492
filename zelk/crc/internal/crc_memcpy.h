// Copying memory while computing the CRC32C of what is copied.
//
//   crc32c_t crc = CrcMemcpy::CrcAndCopy(dst, src, n, crc32c_t{0},
//                                        /*non_temporal=*/false);
//
// Engines work in 8192-byte chunks: each chunk is checksummed from the
// source and then copied, so that it is still in cache for the copy.  The
// non-temporal engines copy with streaming stores where the processor has
// them, for large copies whose destination will not be read soon.

#ifndef ZELK_CRC_INTERNAL_CRC_MEMCPY_H_
#define ZELK_CRC_INTERNAL_CRC_MEMCPY_H_

#include <cstddef>
#include <memory>

#include "zelk/base/config.h"
#include "zelk/crc/crc32c.h"

ZELK_NAMESPACE_BEGIN
namespace crc_internal {

class CrcMemcpyEngine {
 public:
  virtual ~CrcMemcpyEngine() = default;

  // Copies `length` bytes from src to dst (not overlapping) and returns the
  // checksum of those bytes extended from `initial_crc`.
  virtual crc32c_t Compute(void* __restrict dst, const void* __restrict src, size_t length,
                           crc32c_t initial_crc) const = 0;

 protected:
  CrcMemcpyEngine() = default;
  CrcMemcpyEngine(const CrcMemcpyEngine&) = delete;
  CrcMemcpyEngine& operator=(const CrcMemcpyEngine&) = delete;
};

class CrcMemcpy {
 public:
  // Copies with the process-wide engine chosen by `non_temporal`.
  static crc32c_t CrcAndCopy(void* __restrict dst, const void* __restrict src, size_t length,
                             crc32c_t initial_crc = crc32c_t{0}, bool non_temporal = false);

  // A new engine for tests, owned by the caller.  The portable engine serves
  // every (vector, integer) lane combination.
  static std::unique_ptr<CrcMemcpyEngine> GetTestEngine(int vector, int integer);

  struct ArchSpecificEngines {
    CrcMemcpyEngine* temporal;
    CrcMemcpyEngine* non_temporal;
  };

  // The engines for this processor; built once by CrcAndCopy, never freed.
  static ArchSpecificEngines GetArchSpecificEngines();
};

// Checksums with the CRC32C engine and copies with memcpy.
class FallbackCrcMemcpyEngine : public CrcMemcpyEngine {
 public:
  FallbackCrcMemcpyEngine() = default;
  crc32c_t Compute(void* __restrict dst, const void* __restrict src, size_t length,
                   crc32c_t initial_crc) const override;
};

// Copies with 16-byte streaming stores on x86_64, with memcpy elsewhere.
class CrcNonTemporalMemcpyEngine : public CrcMemcpyEngine {
 public:
  CrcNonTemporalMemcpyEngine() = default;
  crc32c_t Compute(void* __restrict dst, const void* __restrict src, size_t length,
                   crc32c_t initial_crc) const override;
};

// Copies with 32-byte streaming stores on x86_64 processors with AVX, as
// CrcNonTemporalMemcpyEngine does elsewhere.
class CrcNonTemporalMemcpyAVXEngine : public CrcMemcpyEngine {
 public:
  CrcNonTemporalMemcpyAVXEngine();
  crc32c_t Compute(void* __restrict dst, const void* __restrict src, size_t length,
                   crc32c_t initial_crc) const override;

 private:
  bool has_avx_;
};

}  // namespace crc_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CRC_INTERNAL_CRC_MEMCPY_H_
