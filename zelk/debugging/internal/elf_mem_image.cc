// Reading the dynamic symbols of a mapped ELF image.
//
//   base ─► ELF header ─ e_phoff ─► program headers
//             PT_LOAD (first)  p_vaddr = link_base_
//             PT_DYNAMIC ─► DT_HASH | DT_GNU_HASH, DT_SYMTAB, DT_STRTAB,
//                           DT_VERSYM, DT_VERDEF, DT_VERDEFNUM, DT_STRSZ
//
// Addresses inside the image are link-time virtual addresses; the byte of
// vaddr v sits at base + (v - link_base_).  Parse() turns every table
// address into an offset below the image's extent and checks that the
// table, at its entry alignment, fits; the symbol count comes from the
// SysV hash (nchain) or the GNU hash (end of the last bucket's chain).
// Validate() then checks what the walk over symbols and versions reads:
// every name offset is inside the string table, which ends in a NUL; every
// version definition and its first auxiliary entry are inside the image;
// every defined symbol lies above link_base_.  A present image therefore
// satisfies the raw checks of the accessors for every symbol it has.

#include "zelk/debugging/internal/elf_mem_image.h"

#include <cstring>

#include "zelk/base/internal/endian.h"
#include "zelk/base/internal/raw_logging.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

const int kInvalidBaseSentinel = 0;

namespace {

#if defined(__LP64__)
constexpr unsigned char kNativeClass = ELFCLASS64;
#else
constexpr unsigned char kNativeClass = ELFCLASS32;
#endif
constexpr unsigned char kNativeData = base_internal::kIsLittleEndian ? ELFDATA2LSB : ELFDATA2MSB;

constexpr ElfW(Addr) kNoLinkBase = ~static_cast<ElfW(Addr)>(0);
// The version index in a version-symbol entry; the top bit marks hidden.
constexpr ElfW(Versym) kVersymVersionMask = 0x7fff;

// The extent [0, limit) of an image, in offsets from its base.
struct Extent {
  const char* base;
  uint64_t limit;

  // Whether count entries of `size` bytes fit at offset, aligned to align.
  bool Holds(uint64_t offset, uint64_t count, uint64_t size, uint64_t align) const {
    if (offset > limit || offset % align != 0) return false;
    if (size != 0 && count > (limit - offset) / size) return false;
    return true;
  }
  template <typename T>
  const T* At(uint64_t offset) const {
    return reinterpret_cast<const T*>(base + offset);
  }
};

bool IsDefined(const ElfW(Sym) * sym) { return sym->st_shndx != SHN_UNDEF; }
bool HasRawAddress(const ElfW(Sym) * sym) {
  return sym->st_shndx == SHN_UNDEF || sym->st_shndx >= SHN_LORESERVE;
}

}  // namespace

ElfMemImage::ElfMemImage(const void* base) { Init(base); }
ElfMemImage::ElfMemImage(const void* base, size_t size) { Init(base, size); }

void ElfMemImage::Reset() {
  ehdr_ = nullptr;
  dynsym_ = nullptr;
  versym_ = nullptr;
  verdef_ = nullptr;
  dynstr_ = nullptr;
  num_syms_ = 0;
  strsize_ = 0;
  verdefnum_ = 0;
  link_base_ = kNoLinkBase;
}

void ElfMemImage::Init(const void* base) {
  ZELK_RAW_CHECK(base != kInvalidBase, "bad pointer");
  Reset();
  if (base == nullptr) return;
  if (!Parse(static_cast<const char*>(base), SIZE_MAX, true)) Reset();
}

void ElfMemImage::Init(const void* base, size_t size) {
  ZELK_RAW_CHECK(base != kInvalidBase, "bad pointer");
  Reset();
  if (base == nullptr) return;
  if (!Parse(static_cast<const char*>(base), size, false)) Reset();
}

bool ElfMemImage::Parse(const char* base, size_t size, bool limit_from_segments) {
  Extent image{base, size};
  if (!image.Holds(0, 1, sizeof(ElfW(Ehdr)), 1)) return false;
  const auto* ehdr = image.At<ElfW(Ehdr)>(0);
  if (std::memcmp(ehdr->e_ident, ELFMAG, SELFMAG) != 0 || ehdr->e_ident[EI_CLASS] != kNativeClass ||
      ehdr->e_ident[EI_DATA] != kNativeData || ehdr->e_phentsize != sizeof(ElfW(Phdr)) ||
      !image.Holds(ehdr->e_phoff, ehdr->e_phnum, sizeof(ElfW(Phdr)), alignof(ElfW(Phdr)))) {
    return false;
  }
  const auto* phdrs = image.At<ElfW(Phdr)>(ehdr->e_phoff);

  ElfW(Addr) link_base = kNoLinkBase;
  const ElfW(Phdr)* dynamic = nullptr;
  uint64_t segments_end = 0;
  for (int i = 0; i < ehdr->e_phnum; ++i) {
    const ElfW(Phdr)& phdr = phdrs[i];
    if (phdr.p_type == PT_LOAD) {
      if (link_base == kNoLinkBase) link_base = phdr.p_vaddr;
      if (phdr.p_vaddr < link_base) return false;
      const uint64_t start = phdr.p_vaddr - link_base;
      if (phdr.p_memsz > UINT64_MAX - start) return false;
      if (start + phdr.p_memsz > segments_end) {
        segments_end = start + phdr.p_memsz;
      }
    } else if (phdr.p_type == PT_DYNAMIC && dynamic == nullptr) {
      dynamic = &phdr;
    }
  }
  if (link_base == kNoLinkBase || dynamic == nullptr) return false;
  if (limit_from_segments) {
    // The headers were read before the extent was known; they must lie in
    // the image too.
    if (segments_end < ehdr->e_phoff + uint64_t{ehdr->e_phnum} * sizeof(ElfW(Phdr))) {
      return false;
    }
    image.limit = segments_end;
  }

  // A link-time address as an offset into the image.
  const auto offset_of = [&](uint64_t vaddr, uint64_t* offset) {
    if (vaddr < link_base || vaddr - link_base > image.limit) return false;
    *offset = vaddr - link_base;
    return true;
  };

  uint64_t dyn_offset;
  if (!offset_of(dynamic->p_vaddr, &dyn_offset)) return false;
  const uint64_t dyn_count = dynamic->p_memsz / sizeof(ElfW(Dyn));
  if (!image.Holds(dyn_offset, dyn_count, sizeof(ElfW(Dyn)), alignof(ElfW(Dyn)))) {
    return false;
  }
  const auto* dyn = image.At<ElfW(Dyn)>(dyn_offset);

  // The entries the reader needs; where a tag repeats, the last one counts.
  struct DynamicEntry {
    decltype(ElfW(Dyn)::d_tag) tag;
    uint64_t value;
    bool present;
  };
  DynamicEntry hash{DT_HASH, 0, false}, gnu_hash{DT_GNU_HASH, 0, false},
      symtab{DT_SYMTAB, 0, false}, strtab{DT_STRTAB, 0, false}, versym{DT_VERSYM, 0, false},
      verdef{DT_VERDEF, 0, false}, verdefnum{DT_VERDEFNUM, 0, false}, strsz{DT_STRSZ, 0, false};
  DynamicEntry* const wanted[] = {&hash,   &gnu_hash, &symtab,    &strtab,
                                  &versym, &verdef,   &verdefnum, &strsz};
  for (uint64_t i = 0; i < dyn_count && dyn[i].d_tag != DT_NULL; ++i) {
    for (DynamicEntry* entry : wanted) {
      if (entry->tag == dyn[i].d_tag) {
        entry->value = dyn[i].d_un.d_val;
        entry->present = true;
      }
    }
  }
  if (!(hash.present || gnu_hash.present) || !symtab.present || !strtab.present ||
      !versym.present || !verdef.present || !verdefnum.present || !strsz.present) {
    return false;
  }

  uint64_t num_syms = 0;
  uint64_t offset;
  if (hash.present) {
    // nbucket, nchain, buckets..., chains...; one chain entry per symbol.
    if (!offset_of(hash.value, &offset) || !image.Holds(offset, 2, 4, 4)) {
      return false;
    }
    num_syms = image.At<uint32_t>(offset)[1];
  } else {
    // nbuckets, symoffset, bloom_size, bloom_shift, bloom words (native
    // word size), buckets, then one chain word per hashed symbol whose low
    // bit ends a bucket's run.
    if (!offset_of(gnu_hash.value, &offset) || !image.Holds(offset, 4, 4, alignof(ElfW(Addr)))) {
      return false;
    }
    const uint32_t* header = image.At<uint32_t>(offset);
    const uint64_t nbuckets = header[0], symoffset = header[1], bloom_size = header[2];
    const uint64_t buckets_offset = offset + 16;
    if (!image.Holds(buckets_offset, bloom_size, sizeof(ElfW(Addr)), 4)) {
      return false;
    }
    const uint64_t bucket_words = buckets_offset + bloom_size * sizeof(ElfW(Addr));
    if (!image.Holds(bucket_words, nbuckets, 4, 4)) return false;
    const uint32_t* buckets = image.At<uint32_t>(bucket_words);
    const uint64_t chain_offset = bucket_words + nbuckets * 4;
    uint64_t last = 0;
    for (uint64_t b = nbuckets; b > 0; --b) {
      if (buckets[b - 1] != 0) {
        last = buckets[b - 1];
        break;
      }
    }
    if (last != 0) {
      if (last < symoffset) return false;
      for (uint64_t index = last;; ++index) {
        const uint64_t entry = chain_offset + (index - symoffset) * 4;
        if (!image.Holds(entry, 1, 4, 4)) return false;
        if (*image.At<uint32_t>(entry) & 1) {
          num_syms = index + 1;
          break;
        }
      }
    }
  }
  if (num_syms > UINT32_MAX) return false;

  uint64_t symtab_offset, versym_offset, strtab_offset, verdef_offset;
  if (!offset_of(symtab.value, &symtab_offset) ||
      !image.Holds(symtab_offset, num_syms, sizeof(ElfW(Sym)), alignof(ElfW(Sym))) ||
      !offset_of(versym.value, &versym_offset) ||
      !image.Holds(versym_offset, num_syms, sizeof(ElfW(Versym)), alignof(ElfW(Versym))) ||
      !offset_of(strtab.value, &strtab_offset) || !image.Holds(strtab_offset, strsz.value, 1, 1) ||
      !offset_of(verdef.value, &verdef_offset) ||
      !image.Holds(verdef_offset, 0, 1, alignof(ElfW(Verdef))) || strsz.value > SIZE_MAX ||
      verdefnum.value > SIZE_MAX) {
    return false;
  }

  ehdr_ = ehdr;
  link_base_ = link_base;
  num_syms_ = static_cast<uint32_t>(num_syms);
  dynsym_ = image.At<ElfW(Sym)>(symtab_offset);
  versym_ = image.At<ElfW(Versym)>(versym_offset);
  dynstr_ = image.At<char>(strtab_offset);
  strsize_ = static_cast<size_t>(strsz.value);
  verdef_ = image.At<ElfW(Verdef)>(verdef_offset);
  verdefnum_ = static_cast<size_t>(verdefnum.value);

  // The version definitions, walked as GetVerdef walks them.
  uint64_t at = verdef_offset;
  for (size_t k = 0; k < verdefnum_; ++k) {
    if (!image.Holds(at, 1, sizeof(ElfW(Verdef)), alignof(ElfW(Verdef)))) {
      return false;
    }
    const auto* vd = image.At<ElfW(Verdef)>(at);
    if (vd->vd_cnt != 1 && vd->vd_cnt != 2) return false;
    const uint64_t aux = at + vd->vd_aux;
    if (!image.Holds(aux, 1, sizeof(ElfW(Verdaux)), alignof(ElfW(Verdaux))) ||
        image.At<ElfW(Verdaux)>(aux)->vda_name >= strsize_) {
      return false;
    }
    if (vd->vd_next == 0) break;
    at += vd->vd_next;
  }
  return Validate();
}

bool ElfMemImage::Validate() const {
  if (num_syms_ == 0) return true;
  if (strsize_ == 0 || dynstr_[strsize_ - 1] != '\0') return false;
  for (uint32_t i = 0; i < num_syms_; ++i) {
    const ElfW(Sym)* sym = &dynsym_[i];
    if (sym->st_name >= strsize_) return false;
    if (!HasRawAddress(sym) && !(link_base_ < sym->st_value)) return false;
  }
  return true;
}

const ElfW(Phdr) * ElfMemImage::GetPhdr(int index) const {
  ZELK_RAW_CHECK(index >= 0 && index < ehdr_->e_phnum, "index out of range");
  return reinterpret_cast<const ElfW(Phdr)*>(reinterpret_cast<const char*>(ehdr_) +
                                             ehdr_->e_phoff) +
         index;
}

const ElfW(Sym) * ElfMemImage::GetDynsym(uint32_t index) const {
  ZELK_RAW_CHECK(index < num_syms_, "index out of range");
  return dynsym_ + index;
}

const ElfW(Versym) * ElfMemImage::GetVersym(uint32_t index) const {
  ZELK_RAW_CHECK(index < num_syms_, "index out of range");
  return versym_ + index;
}

const ElfW(Verdef) * ElfMemImage::GetVerdef(int index) const {
  ZELK_RAW_CHECK(0 <= index && static_cast<size_t>(index) <= verdefnum_, "index out of range");
  const ElfW(Verdef)* vd = verdef_;
  // Only the first verdefnum_ records are known to lie in the image; a
  // vd_next of 0 ends the chain early.
  for (size_t k = 1; k <= verdefnum_; ++k) {
    if (vd->vd_ndx >= index) return vd->vd_ndx == index ? vd : nullptr;
    if (vd->vd_next == 0 || k == verdefnum_) break;
    vd = reinterpret_cast<const ElfW(Verdef)*>(reinterpret_cast<const char*>(vd) + vd->vd_next);
  }
  return nullptr;
}

const ElfW(Verdaux) * ElfMemImage::GetVerdefAux(const ElfW(Verdef) * verdef) const {
  return reinterpret_cast<const ElfW(Verdaux)*>(reinterpret_cast<const char*>(verdef) +
                                                verdef->vd_aux);
}

const char* ElfMemImage::GetDynstr(ElfW(Word) offset) const {
  ZELK_RAW_CHECK(offset < strsize_, "offset out of range");
  return dynstr_ + offset;
}

const char* ElfMemImage::GetVerstr(ElfW(Word) offset) const { return GetDynstr(offset); }

const void* ElfMemImage::GetSymAddr(const ElfW(Sym) * sym) const {
  if (HasRawAddress(sym)) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(sym->st_value));
  }
  ZELK_RAW_CHECK(link_base_ < sym->st_value, "symbol out of range");
  // Unsigned arithmetic: the address need not lie inside the image.
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(ehdr_) +
                                       static_cast<uintptr_t>(sym->st_value - link_base_));
}

ElfMemImage::SymbolIterator::SymbolIterator(const ElfMemImage* image, uint32_t index)
    : image_(image), index_(index) {}

void ElfMemImage::SymbolIterator::Update(uint32_t increment) {
  const ElfMemImage* image = image_;
  ZELK_RAW_CHECK(image->IsPresent() || increment == 0, "iterating an absent image");
  if (!image->IsPresent()) return;
  const uint32_t count = image->GetNumSymbols();
  index_ = increment > count - index_ ? count : index_ + increment;
  if (index_ >= count) {
    index_ = count;
    info_ = SymbolInfo();
    return;
  }
  const ElfW(Sym)* sym = image->GetDynsym(index_);
  const char* version = "";
  if (IsDefined(sym)) {
    // Index 0 (local) has no definition, and an index may name none.
    const int version_index = *image->GetVersym(index_) & kVersymVersionMask;
    if (version_index != 0 && static_cast<size_t>(version_index) <= image->verdefnum_) {
      const ElfW(Verdef)* version_definition = image->GetVerdef(version_index);
      if (version_definition != nullptr) {
        ZELK_RAW_CHECK(version_definition->vd_cnt == 1 || version_definition->vd_cnt == 2,
                       "wrong number of entries");
        version = image->GetVerstr(image->GetVerdefAux(version_definition)->vda_name);
      }
    }
  }
  info_.name = image->GetDynstr(sym->st_name);
  info_.version = version;
  info_.address = image->GetSymAddr(sym);
  info_.symbol = sym;
}

ElfMemImage::SymbolIterator ElfMemImage::begin() const {
  SymbolIterator it(this, 0);
  it.Update(0);
  return it;
}

ElfMemImage::SymbolIterator ElfMemImage::end() const {
  return SymbolIterator(this, GetNumSymbols());
}

bool ElfMemImage::LookupSymbol(const char* name, const char* version, int symbol_type,
                               SymbolInfo* info) const {
  for (const SymbolInfo& candidate : *this) {
    if (std::strcmp(candidate.name, name) == 0 && std::strcmp(candidate.version, version) == 0 &&
        ELF32_ST_TYPE(candidate.symbol->st_info) == symbol_type) {
      if (info != nullptr) *info = candidate;
      return true;
    }
  }
  return false;
}

bool ElfMemImage::LookupSymbolByAddress(const void* address, SymbolInfo* info) const {
  bool found = false;
  const uintptr_t pc = reinterpret_cast<uintptr_t>(address);
  for (const SymbolInfo& candidate : *this) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(candidate.address);
    if (pc < start || pc - start >= candidate.symbol->st_size) continue;
    if (info == nullptr) return true;
    *info = candidate;
    if (ELF32_ST_BIND(candidate.symbol->st_info) == STB_GLOBAL) return true;
    found = true;  // weak or local: a global one may still come
  }
  return found;
}

}  // namespace debugging_internal
ZELK_NAMESPACE_END
