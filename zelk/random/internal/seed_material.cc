// Seed material from /dev/urandom, the seed-mixing hash and the salt.
//
// The mixing hash keeps one running 32-bit constant for the whole call:
// each sequence word is combined with the constant (which is multiplied on
// every use) and folded into each seed word in turn, so every seed word
// depends on every sequence word and on their order.

#include "zelk/random/internal/seed_material.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "zelk/base/internal/errno_saver.h"
#include "zelk/base/internal/raw_logging.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {

bool ReadSeedMaterialFromOSEntropy(Span<uint32_t> values) {
  if (values.data() == nullptr) return false;
  if (values.empty()) return true;
  const base_internal::ErrnoSaver errno_saver;
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ZELK_RAW_LOG(ERROR, "Failed to open /dev/urandom.");
    return false;
  }
  auto* buffer = reinterpret_cast<unsigned char*>(values.data());
  size_t remaining = values.size() * sizeof(uint32_t);
  while (remaining > 0) {
    const ssize_t n = read(fd, buffer, remaining);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return false;
    }
    buffer += n;
    remaining -= static_cast<size_t>(n);
  }
  close(fd);
  return true;
}

void MixIntoSeedMaterial(Span<const uint32_t> sequence, Span<uint32_t> seed_material) {
  constexpr uint32_t kInitVal = 0x43B0D7E5;
  constexpr uint32_t kHashMul = 0x931E8875;
  constexpr uint32_t kMixMulL = 0xCA01F9DD;
  constexpr uint32_t kMixMulR = 0x4973F715;
  constexpr int kShiftSize = 16;

  uint32_t hash_const = kInitVal;
  for (const uint32_t seq_val : sequence) {
    for (uint32_t& elem : seed_material) {
      uint32_t h = seq_val ^ hash_const;
      hash_const *= kHashMul;
      h *= hash_const;
      h ^= h >> kShiftSize;
      uint32_t e = kMixMulL * elem - kMixMulR * h;
      e ^= e >> kShiftSize;
      elem = e;
    }
  }
}

std::optional<uint32_t> GetSaltMaterial() {
  static const std::optional<uint32_t> salt = []() -> std::optional<uint32_t> {
    uint32_t value = 0;
    if (ReadSeedMaterialFromOSEntropy(MakeSpan(&value, 1))) return value;
    return std::nullopt;
  }();
  return salt;
}

}  // namespace random_internal
ZELK_NAMESPACE_END
