// ElfMemImage over arbitrary bytes, in a buffer of exactly their size (so
// AddressSanitizer sees any read past it).  Properties of a present image:
// every symbol the walk yields is found again by name, version and type,
// and by its address when it has a size; the reader without a size, whose
// extent comes from the loadable segments, yields the same symbols when
// those segments lie inside the bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zelk/debugging/internal/elf_mem_image.h"

using zelk::debugging_internal::ElfMemImage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  const ElfMemImage image(bytes.get(), size);
  if (!image.IsPresent()) {
    if (image.begin() != image.end()) std::abort();
    return 0;
  }
  uint32_t count = 0;
  for (const ElfMemImage::SymbolInfo& info : image) {
    ++count;
    if (std::strlen(info.name) >= size || std::strlen(info.version) >= size) {
      std::abort();
    }
    ElfMemImage::SymbolInfo found;
    if (!image.LookupSymbol(info.name, info.version, ELF32_ST_TYPE(info.symbol->st_info), &found) ||
        std::strcmp(found.name, info.name) != 0) {
      std::abort();
    }
    if (info.symbol->st_size > 0 && !image.LookupSymbolByAddress(info.address, nullptr)) {
      std::abort();
    }
  }
  if (count != image.GetNumSymbols()) std::abort();

  const auto* ehdr = reinterpret_cast<const ElfW(Ehdr)*>(bytes.get());
  uint64_t first_load = UINT64_MAX, segments_end = 0;
  for (int i = 0; i < ehdr->e_phnum; ++i) {
    const ElfW(Phdr)* phdr = image.GetPhdr(i);
    if (phdr->p_type != PT_LOAD) continue;
    if (first_load == UINT64_MAX) first_load = phdr->p_vaddr;
    if (phdr->p_vaddr < first_load) return 0;
    const uint64_t end = phdr->p_vaddr - first_load + phdr->p_memsz;
    if (end < phdr->p_memsz) return 0;  // wrapped
    if (end > segments_end) segments_end = end;
  }
  if (segments_end > size) return 0;
  const ElfMemImage unbounded(bytes.get());
  if (unbounded.IsPresent()) {
    auto a = image.begin();
    auto b = unbounded.begin();
    for (; a != image.end() && b != unbounded.end(); ++a, ++b) {
      if (std::strcmp(a->name, b->name) != 0 || a->address != b->address) {
        std::abort();
      }
    }
  }
  return 0;
}
