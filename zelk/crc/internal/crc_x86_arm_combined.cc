// Accelerated CRC32C engines for x86_64: the SSE4.2 crc32 instruction, over
// three interleaved streams joined by carry-less multiplication.
//
// crc32 has a latency of three cycles and a throughput of one, so three
// independent streams keep it busy.  A block of 3 * L bytes is checksummed as
// three streams A, B, C of L bytes each (B and C from a zero register), and
// the registers are joined as A * x^(16 L) + B * x^(8 L) + C modulo the
// polynomial.  Zero extension and its inverse stay with the table engine.
//
// Hardware engines are offered for selection only when the build turns
// hardware CRC on; tests reach them through
// NewCRC32AcceleratedX86ARMCombinedAll() in every x86_64 build.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/base/internal/unaligned_access.h"
#include "zelk/crc/internal/crc_internal.h"

#if defined(ZELK_ARCH_X86_64) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZELK_INTERNAL_CRC_X86 1
#define ZELK_INTERNAL_CRC_TARGET __attribute__((target("sse4.2,pclmul")))
#endif

ZELK_NAMESPACE_BEGIN
namespace crc_internal {

#if defined(ZELK_INTERNAL_CRC_X86)
namespace {

inline uint64_t Load64(const uint8_t* p) { return base_internal::UnalignedLoadLittleEndian64(p); }

// Stream lengths of the large and small blocks.
constexpr size_t kLargeStream = 2048;
constexpr size_t kSmallStream = 128;

class CRC32AcceleratedX86 final : public CRC32 {
 public:
  explicit CRC32AcceleratedX86(int streams) : streams_(streams) {}

  void InitTables() override {
    CRC32::InitTables();
    large_ = ShiftConstants(kLargeStream);
    small_ = ShiftConstants(kSmallStream);
  }

  void Extend(uint32_t* crc, const void* bytes, size_t length) const override {
    *crc = ExtendImpl(*crc, static_cast<const uint8_t*>(bytes), length);
  }

 private:
  // Multipliers that move a register L and 2 L bytes on.
  struct Shift {
    uint32_t one_stream;
    uint32_t two_streams;
  };

  // clmul(a, k) holds a * k * x as a 64-bit reflected value (bit i of the
  // product weighs x^(62 - i), bit i of a 64-bit message x^(63 - i)), and
  // crc32 of a 64-bit message from zero multiplies it by x^32: a * k * x^33
  // results.  So k is x^(8 n - 33) = x^7 * x^(8 (n - 5)), built with the
  // table engine.
  Shift ShiftConstants(size_t stream_length) const {
    constexpr uint32_t kX7 = 0x80000000u >> 7;
    Shift s;
    s.one_stream = kX7;
    ExtendByZeroes(&s.one_stream, stream_length - 5);
    s.two_streams = kX7;
    ExtendByZeroes(&s.two_streams, 2 * stream_length - 5);
    return s;
  }

  ZELK_INTERNAL_CRC_TARGET static uint32_t MultiplyAndReduce(uint32_t a, uint32_t k) {
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(a)),
                                                 _mm_cvtsi32_si128(static_cast<int>(k)), 0x00);
    return static_cast<uint32_t>(
        _mm_crc32_u64(0, static_cast<uint64_t>(_mm_cvtsi128_si64(product))));
  }

  ZELK_INTERNAL_CRC_TARGET static uint32_t OneStream(uint32_t crc, const uint8_t* p, size_t n) {
    uint64_t c = crc;
    for (; n >= 8; n -= 8, p += 8) c = _mm_crc32_u64(c, Load64(p));
    uint32_t l = static_cast<uint32_t>(c);
    if (n >= 4) {
      uint32_t w;
      std::memcpy(&w, p, 4);
      l = _mm_crc32_u32(l, w);
      p += 4;
      n -= 4;
    }
    for (; n != 0; --n) l = _mm_crc32_u8(l, *p++);
    return l;
  }

  // Consumes whole blocks of three streams of `stream` bytes.
  ZELK_INTERNAL_CRC_TARGET static uint32_t ThreeStreams(uint32_t crc, const uint8_t** p, size_t* n,
                                                        size_t stream, const Shift& shift) {
    const uint8_t* q = *p;
    size_t left = *n;
    uint64_t a = crc;
    while (left >= 3 * stream) {
      uint64_t b = 0, c = 0;
      for (size_t i = 0; i < stream; i += 8) {
        a = _mm_crc32_u64(a, Load64(q + i));
        b = _mm_crc32_u64(b, Load64(q + stream + i));
        c = _mm_crc32_u64(c, Load64(q + 2 * stream + i));
      }
      a = MultiplyAndReduce(static_cast<uint32_t>(a), shift.two_streams) ^
          MultiplyAndReduce(static_cast<uint32_t>(b), shift.one_stream) ^ c;
      q += 3 * stream;
      left -= 3 * stream;
    }
    *p = q;
    *n = left;
    return static_cast<uint32_t>(a);
  }

  uint32_t ExtendImpl(uint32_t crc, const uint8_t* p, size_t n) const {
    if (streams_ == 3) {
      crc = ThreeStreams(crc, &p, &n, kLargeStream, large_);
      crc = ThreeStreams(crc, &p, &n, kSmallStream, small_);
    }
    return OneStream(crc, p, n);
  }

  const int streams_;
  Shift large_ = {};
  Shift small_ = {};
};

bool HasSse42() { return __builtin_cpu_supports("sse4.2"); }
bool HasPclmul() { return __builtin_cpu_supports("pclmul"); }

CRCImpl* NewEngine(int streams) {
  auto* engine = new CRC32AcceleratedX86(streams);
  engine->InitTables();
  return engine;
}

}  // namespace

CRCImpl* TryNewCRC32AcceleratedX86ARMCombined() {
#if ZELK_OPTION_HARDWARE_CRC32C
  if (HasSse42()) return NewEngine(HasPclmul() ? 3 : 1);
#endif
  return nullptr;
}

std::vector<std::unique_ptr<CRCImpl>> NewCRC32AcceleratedX86ARMCombinedAll() {
  std::vector<std::unique_ptr<CRCImpl>> engines;
  if (HasSse42()) {
    engines.emplace_back(NewEngine(1));
    if (HasPclmul()) engines.emplace_back(NewEngine(3));
  }
  return engines;
}

#else  // no accelerated engine for this processor

CRCImpl* TryNewCRC32AcceleratedX86ARMCombined() { return nullptr; }

std::vector<std::unique_ptr<CRCImpl>> NewCRC32AcceleratedX86ARMCombinedAll() { return {}; }

#endif

}  // namespace crc_internal
ZELK_NAMESPACE_END
