// Processor vendor and ARM CRC instruction detection.

#include "zelk/crc/internal/cpu_detect.h"

#include <cstring>

#include "zelk/base/config.h"

#if ZELK_OPTION_HARDWARE_CRC32C && defined(ZELK_ARCH_X86_64)
#include <cpuid.h>
#endif
#if ZELK_OPTION_HARDWARE_CRC32C && (defined(ZELK_ARCH_ARM) || defined(ZELK_ARCH_AARCH64)) && \
    defined(__linux__)
#include <sys/auxv.h>
// Defined only for ARM Linux builds with hardware CRC on; without it the ARM query below is a
// constant false.
#define ZELK_INTERNAL_CRC_HAVE_AUXV 1
#endif

ZELK_NAMESPACE_BEGIN
namespace crc_internal {

CpuType GetCpuType() {
#if ZELK_OPTION_HARDWARE_CRC32C && defined(ZELK_ARCH_X86_64)
  unsigned int max_leaf, ebx, ecx, edx;
  // Leaf 0 returns the vendor name in three registers. A zero result means the leaf is unavailable
  // and the registers hold nothing usable.
  if (__get_cpuid(0, &max_leaf, &ebx, &ecx, &edx) == 0) return CpuType::kUnknown;
  char vendor[12];
  // The name is spread over EBX, EDX, ECX in that order: "Genu", "ineI", "ntel". It has no
  // terminator, hence memcmp over 12 bytes.
  std::memcpy(vendor, &ebx, 4);
  std::memcpy(vendor + 4, &edx, 4);
  std::memcpy(vendor + 8, &ecx, 4);
  if (std::memcmp(vendor, "GenuineIntel", 12) == 0) return CpuType::kIntel;
  if (std::memcmp(vendor, "AuthenticAMD", 12) == 0) return CpuType::kAmd;
#endif
  // Reached for other vendors and in builds without the x86-64 probe.
  return CpuType::kUnknown;
}

bool SupportsArmCRC32PMULL() {
#if defined(ZELK_INTERNAL_CRC_HAVE_AUXV) && defined(ZELK_ARCH_AARCH64)
  // HWCAP_PMULL and HWCAP_CRC32 of the arm64 kernel ABI.
  const unsigned long hwcap = getauxval(AT_HWCAP);
  // Both bits are required: 0x90 passes, 0x80 alone does not.
  return (hwcap & (1ul << 4)) != 0 && (hwcap & (1ul << 7)) != 0;
#elif defined(ZELK_INTERNAL_CRC_HAVE_AUXV)
  // HWCAP2_PMULL and HWCAP2_CRC32 of the 32-bit ARM kernel ABI.
  const unsigned long hwcap2 = getauxval(AT_HWCAP2);
  return (hwcap2 & (1ul << 1)) != 0 && (hwcap2 & (1ul << 4)) != 0;
#else
  return false;
#endif
}

}  // namespace crc_internal
ZELK_NAMESPACE_END
