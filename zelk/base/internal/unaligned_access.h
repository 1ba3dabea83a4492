// Loads and stores of fixed-width integers at any byte address, in host
// order or as little-endian bytes.  They go through memcpy, which compilers
// turn into one plain load or store, so that reading a word out of a byte
// buffer is neither undefined behaviour nor slow.
//
//   uint64_t word = base_internal::UnalignedLoadLittleEndian64(bytes + i);

#ifndef ZELK_BASE_INTERNAL_UNALIGNED_ACCESS_H_
#define ZELK_BASE_INTERNAL_UNALIGNED_ACCESS_H_

#include <cstdint>
#include <cstring>

#include "zelk/base/config.h"
#include "zelk/base/internal/endian.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

inline uint16_t UnalignedLoad16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline uint32_t UnalignedLoad32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline uint64_t UnalignedLoad64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void UnalignedStore16(void* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void UnalignedStore32(void* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
inline void UnalignedStore64(void* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// The bytes at p read as a little-endian number, whatever the host order.
inline uint16_t UnalignedLoadLittleEndian16(const void* p) {
  return little_endian::ToHost16(UnalignedLoad16(p));
}
inline uint32_t UnalignedLoadLittleEndian32(const void* p) {
  return little_endian::ToHost32(UnalignedLoad32(p));
}
inline uint64_t UnalignedLoadLittleEndian64(const void* p) {
  return little_endian::ToHost64(UnalignedLoad64(p));
}

// v stored as little-endian bytes at p.
inline void UnalignedStoreLittleEndian64(void* p, uint64_t v) {
  UnalignedStore64(p, little_endian::FromHost64(v));
}

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_UNALIGNED_ACCESS_H_
