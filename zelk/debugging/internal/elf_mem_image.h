// ElfMemImage: the dynamic symbol table of an ELF image that is already
// mapped in memory, read in place (no copies, no heap).  Its main user is
// the vDSO, whose base address the kernel hands to every process.
//
//   debugging_internal::ElfMemImage image(vdso_base);
//   ElfMemImage::SymbolInfo info;
//   if (image.LookupSymbol("__vdso_getcpu", "LINUX_2.6", STT_FUNC, &info)) {
//     auto fn = reinterpret_cast<long (*)(unsigned*, void*, void*)>(info.address);
//   }
//   for (const ElfMemImage::SymbolInfo& s : image) ... s.name, s.version ...
//
// The image uses the ELF class and byte order of the running program.  A
// malformed image is absent (IsPresent() is false, no symbols): Init checks
// every table the symbol walk reads against the image's extent and
// alignment, so the accessors never read outside it.  The extent is the one
// given to Init(base, size), or, without a size, the span of the image's
// loadable segments.  Using a present image inconsistently (an index or an
// offset out of range) is a fatal raw check.
//
// Everything here is async-signal-safe.

#ifndef ZELK_DEBUGGING_INTERNAL_ELF_MEM_IMAGE_H_
#define ZELK_DEBUGGING_INTERNAL_ELF_MEM_IMAGE_H_

#include <elf.h>
#include <link.h>  // ElfW

#include <cstddef>
#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

// The address that stands for "no base known yet"; distinct from any image.
extern const int kInvalidBaseSentinel;

class ElfMemImage {
 public:
  static constexpr const void* kInvalidBase = &kInvalidBaseSentinel;

  struct SymbolInfo {
    const char* name = nullptr;
    const char* version = nullptr;  // "" when unversioned
    const void* address = nullptr;  // relocated
    const ElfW(Sym) * symbol = nullptr;
  };

  class SymbolIterator {
   public:
    const SymbolInfo& operator*() const { return info_; }
    const SymbolInfo* operator->() const { return &info_; }
    SymbolIterator& operator++() {
      Update(1);
      return *this;
    }
    bool operator==(const SymbolIterator& rhs) const {
      return image_ == rhs.image_ && index_ == rhs.index_;
    }
    bool operator!=(const SymbolIterator& rhs) const { return !(*this == rhs); }

   private:
    friend class ElfMemImage;
    SymbolIterator(const ElfMemImage* image, uint32_t index);
    void Update(uint32_t increment);

    const ElfMemImage* image_;
    uint32_t index_;
    SymbolInfo info_;
  };

  // base must not be kInvalidBase.  A null base gives an absent image.
  explicit ElfMemImage(const void* base);
  // The same, with the image known to occupy [base, base + size).
  ElfMemImage(const void* base, size_t size);

  void Init(const void* base);
  void Init(const void* base, size_t size);

  bool IsPresent() const { return ehdr_ != nullptr; }
  uint32_t GetNumSymbols() const { return num_syms_; }

  const ElfW(Phdr) * GetPhdr(int index) const;
  const ElfW(Sym) * GetDynsym(uint32_t index) const;
  const ElfW(Versym) * GetVersym(uint32_t index) const;
  // The version definition with vd_ndx == index, or null.
  const ElfW(Verdef) * GetVerdef(int index) const;
  const ElfW(Verdaux) * GetVerdefAux(const ElfW(Verdef) * verdef) const;
  const char* GetDynstr(ElfW(Word) offset) const;
  const char* GetVerstr(ElfW(Word) offset) const;
  // The symbol's run-time address: absolute and special section indices
  // keep their raw value.
  const void* GetSymAddr(const ElfW(Sym) * sym) const;

  SymbolIterator begin() const;
  SymbolIterator end() const;

  // The first symbol named `name` with exactly `version` ("" for none) and
  // ELF type `symbol_type` (STT_FUNC, ...).  info may be null.
  bool LookupSymbol(const char* name, const char* version, int symbol_type, SymbolInfo* info) const;

  // A symbol whose [address, address + size) holds `address`.  With info,
  // a global symbol is preferred: the scan goes on past weak and local ones
  // (the last of which is kept when no global one turns up).
  bool LookupSymbolByAddress(const void* address, SymbolInfo* info) const;

 private:
  void Reset();
  // Fills the fields from [base, base + limit); false when malformed.
  bool Parse(const char* base, size_t limit, bool limit_from_segments);
  bool Validate() const;

  const ElfW(Ehdr) * ehdr_;
  const ElfW(Sym) * dynsym_;
  const ElfW(Versym) * versym_;
  const ElfW(Verdef) * verdef_;
  const char* dynstr_;
  uint32_t num_syms_;
  size_t strsize_;
  size_t verdefnum_;
  ElfW(Addr) link_base_;  // all ones when there is none
};

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_INTERNAL_ELF_MEM_IMAGE_H_
