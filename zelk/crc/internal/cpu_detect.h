// Processor detection for choosing a CRC32C engine.
//
//   if (crc_internal::SupportsArmCRC32PMULL()) { ... }
//
// Builds that leave hardware CRC off (the default) report the unknown
// processor and no CRC instructions, so nothing selects a hardware path.

#ifndef ZELK_CRC_INTERNAL_CPU_DETECT_H_
#define ZELK_CRC_INTERNAL_CPU_DETECT_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace crc_internal {

enum class CpuType {
  kUnknown = 0,
  kIntel,  // any x86_64 processor from Intel
  kAmd,    // any x86_64 processor from AMD
};

CpuType GetCpuType();

// True on ARM processors with the CRC32 and 64-bit polynomial multiply
// instructions.
bool SupportsArmCRC32PMULL();

}  // namespace crc_internal
ZELK_NAMESPACE_END

#endif  // ZELK_CRC_INTERNAL_CPU_DETECT_H_
