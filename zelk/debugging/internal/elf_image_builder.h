// Test helper: lays out a small ELF shared-object image in memory, with file
// offsets equal to virtual addresses less the link base, so that the same
// bytes serve as a mapped image for ElfMemImage and as a file for readelf.
//
//   ElfImageSpec spec;
//   spec.symbols = {{"foo", 2, 0x100, 16}};
//   BuiltElfImage image = BuildElfImage(spec);
//   ElfMemImage elf(image.data(), image.size());
//
// The layout: ELF header, program headers (PT_LOAD over everything,
// PT_DYNAMIC), string table, symbol table, version symbols, version
// definitions, SysV hash, GNU hash, dynamic section, then section headers
// (so readelf can name the tables).  Offsets of each part are returned for
// tests that corrupt one field.

#ifndef ZELK_DEBUGGING_INTERNAL_ELF_IMAGE_BUILDER_H_
#define ZELK_DEBUGGING_INTERNAL_ELF_IMAGE_BUILDER_H_

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zelk_testing {

// Builds ELF images for tests from a plain description of symbols and versions, and reads the same
// symbols back through readelf for comparison. BuildElfImage appends one table after another to a
// byte buffer, recording where each lands, and fills in the ELF and program headers last, once
// those offsets are known. The returned image owns its bytes, and its offsets and typed accessors
// let a test alter a field in place. WriteFile can then save the bytes, after which ReadelfDynSyms
// parses what readelf prints for that path.
struct ElfTestSymbol {
  std::string name;
  uint16_t versym = 2;  // index into spec.versions, plus one; 0 is local
  uint64_t value = 0;   // link-time address
  uint64_t size = 0;
  unsigned char type = STT_FUNC;
  unsigned char bind = STB_GLOBAL;
  uint16_t shndx = 1;  // SHN_UNDEF (0) for an undefined symbol
};

struct ElfImageSpec {
  std::vector<ElfTestSymbol> symbols;
  // Version definitions; the first is the base version (the soname).
  std::vector<std::string> versions = {"libtest.so.1", "TEST_1.0", "TEST_2.0"};
  // Turning off one of these three flags leaves the table's bytes in the image, but drops its
  // dynamic entries and gives its section a neutral type.
  bool sysv_hash = true;
  bool gnu_hash = true;
  bool version_tables = true;
  // Also decides the order of the symbols when gnu_hash is on; 0 is treated as 1.
  uint32_t gnu_buckets = 3;
  ElfW(Addr) link_base = 0;
};

struct BuiltElfImage {
  // Words rather than chars, so that the structs At() returns are suitably aligned. Pointers from
  // data() and At() last only as long as this vector's buffer.
  std::vector<uint64_t> storage;  // 8-byte aligned bytes
  size_t length = 0;
  // Offsets from the start of the image, not link-time addresses; they are set even for tables
  // whose flag is off.
  size_t dynstr = 0, dynsym = 0, versym = 0, verdef = 0, hash = 0, gnu_hash = 0, dynamic = 0,
         shdrs = 0;
  size_t strsz = 0;
  // Can differ from the order in the spec, because the GNU hash regroups the symbols.
  std::vector<std::string> symbol_order;  // dynsym order, index 0 is ""

  char* data() { return reinterpret_cast<char*>(storage.data()); }
  const char* data() const { return reinterpret_cast<const char*>(storage.data()); }
  size_t size() const { return length; }
  template <typename T>
  T* At(size_t offset) {
    return reinterpret_cast<T*>(data() + offset);
  }
  // The dynamic entry with this tag, or null.
  ElfW(Dyn) * Dynamic(ElfW(Sxword) tag) {
    // Only DT_NULL stops the walk, so a test that overwrites the terminator must not call this
    // afterwards.
    for (auto* d = At<ElfW(Dyn)>(dynamic); d->d_tag != DT_NULL; ++d) {
      if (d->d_tag == tag) return d;
    }
    return nullptr;
  }
  std::vector<char> Bytes() const { return std::vector<char>(data(), data() + length); }
};

// The SysV ABI hash: each step shifts in four bits, folds the top four back into bits 4 to 7 and
// clears them, so the result stays below 2^28. For "ab", 0x61 becomes 0x610 + 0x62 = 0x672.
inline uint32_t ElfSysvHash(const std::string& name) {
  uint32_t h = 0;
  for (unsigned char c : name) {
    h = (h << 4) + c;
    const uint32_t g = h & 0xf0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

// Multiplies by 33 and adds each byte, wrapping at 32 bits. An empty name gives 5381, and "a"
// gives 5381 * 33 + 97 = 177670.
inline uint32_t ElfGnuHash(const std::string& name) {
  uint32_t h = 5381;
  for (unsigned char c : name) h = h * 33 + c;
  return h;
}

inline BuiltElfImage BuildElfImage(const ElfImageSpec& spec) {
  BuiltElfImage out;
  std::vector<ElfTestSymbol> symbols = spec.symbols;
  // The bucket count is a divisor below, so it must not be zero.
  const uint32_t nb = spec.gnu_buckets == 0 ? 1 : spec.gnu_buckets;
  if (spec.gnu_hash) {
    // The GNU hash wants symbols grouped by bucket.
    std::stable_sort(symbols.begin(), symbols.end(),
                     [nb](const ElfTestSymbol& a, const ElfTestSymbol& b) {
                       // With 3 buckets, "a", "b" and "c" fall in buckets 1, 2 and 0, so they are
                       // stored as c, a, b. The stable sort keeps the spec's order within a
                       // bucket.
                       return ElfGnuHash(a.name) % nb < ElfGnuHash(b.name) % nb;
                     });
  }
  // One more than the spec's symbols, for the null symbol at index 0. From here on, dynsym entry i
  // is symbols[i - 1].
  const size_t nsyms = symbols.size() + 1;

  std::vector<char> bytes;
  auto align = [&](size_t a) {
    while (bytes.size() % a != 0) bytes.push_back(0);
  };
  // Returns the offset at which the data landed. Growing the vector may move its buffer, so the
  // code keeps offsets and not pointers.
  auto put = [&](const void* p, size_t n) {
    const size_t at = bytes.size();
    bytes.insert(bytes.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
    return at;
  };
  auto vaddr = [&](size_t offset) { return spec.link_base + offset; };

  // Reserves room for the headers, which are copied in at the end. In a 64-bit image this is 64 +
  // 2 * 56 = 176 bytes, so the string table starts at offset 176.
  bytes.resize(sizeof(ElfW(Ehdr)) + 2 * sizeof(ElfW(Phdr)));

  // String table: names of symbols, versions and sections.
  std::string strtab(1, '\0');
  // The table starts with a NUL, so offset 0 is the empty name. If "foo" is added first it gets
  // offset 1, and the next string gets 5.
  auto add_string = [&](const std::string& s) {
    const size_t at = strtab.size();
    strtab += s;
    strtab.push_back('\0');
    return static_cast<ElfW(Word)>(at);
  };
  // Every string must be added before strtab is copied into the image below; a later one would be
  // missing from it.
  std::vector<ElfW(Word)> sym_names, version_names;
  for (const auto& s : symbols) sym_names.push_back(add_string(s.name));
  for (const auto& v : spec.versions) version_names.push_back(add_string(v));
  const char* kSectionNames[] = {".dynstr", ".dynsym",   ".gnu.version", ".gnu.version_d",
                                 ".hash",   ".gnu.hash", ".dynamic"};
  std::vector<ElfW(Word)> section_names;
  for (const char* n : kSectionNames) section_names.push_back(add_string(n));
  align(8);
  out.dynstr = put(strtab.data(), strtab.size());
  out.strsz = strtab.size();

  align(8);
  out.dynsym = bytes.size();
  {
    ElfW(Sym) null_sym;
    std::memset(&null_sym, 0, sizeof(null_sym));
    put(&null_sym, sizeof(null_sym));
    out.symbol_order.push_back("");
    for (size_t i = 0; i < symbols.size(); ++i) {
      ElfW(Sym) sym;
      std::memset(&sym, 0, sizeof(sym));
      sym.st_name = sym_names[i];
      sym.st_value = static_cast<ElfW(Addr)>(symbols[i].value);
      sym.st_size = static_cast<decltype(sym.st_size)>(symbols[i].size);
      // Binding in the high four bits, type in the low four: a global function is (1 << 4) | 2 =
      // 0x12.
      sym.st_info = static_cast<unsigned char>((symbols[i].bind << 4) | symbols[i].type);
      sym.st_shndx = symbols[i].shndx;
      put(&sym, sizeof(sym));
      out.symbol_order.push_back(symbols[i].name);
    }
  }

  align(8);
  out.versym = bytes.size();
  {
    // This table runs parallel to dynsym, so the null symbol needs an entry too.
    const ElfW(Versym) zero = 0;
    put(&zero, sizeof(zero));
    for (const auto& s : symbols) put(&s.versym, sizeof(s.versym));
  }

  align(8);
  out.verdef = bytes.size();
  for (size_t v = 0; v < spec.versions.size(); ++v) {
    ElfW(Verdef) vd;
    std::memset(&vd, 0, sizeof(vd));
    vd.vd_version = VER_DEF_CURRENT;
    vd.vd_flags = v == 0 ? VER_FLG_BASE : 0;
    // Numbered from 1, which is why a symbol's versym of 2 selects versions[1], "TEST_1.0" by
    // default.
    vd.vd_ndx = static_cast<ElfW(Half)>(v + 1);
    vd.vd_cnt = 1;
    vd.vd_hash = ElfSysvHash(spec.versions[v]);
    vd.vd_aux = sizeof(ElfW(Verdef));
    // A distance from this record, not an image offset: 20 bytes of Verdef plus 8 of Verdaux make
    // 28. Zero ends the list.
    vd.vd_next = v + 1 < spec.versions.size() ? sizeof(ElfW(Verdef)) + sizeof(ElfW(Verdaux)) : 0;
    put(&vd, sizeof(vd));
    ElfW(Verdaux) aux;
    std::memset(&aux, 0, sizeof(aux));
    aux.vda_name = version_names[v];
    put(&aux, sizeof(aux));
  }

  align(8);
  out.hash = bytes.size();
  {
    const uint32_t nbucket = 3;
    // Holds the two counts, the bucket heads, then one chain link per symbol. Readers such as
    // ElfMemImage take the symbol count from the second word, so it must include the null symbol.
    std::vector<uint32_t> words(2 + nbucket + nsyms, 0);
    words[0] = nbucket;
    words[1] = static_cast<uint32_t>(nsyms);
    for (size_t i = 1; i < nsyms; ++i) {
      // Prepend to the bucket's chain.
      const uint32_t b = ElfSysvHash(symbols[i - 1].name) % nbucket;
      // The old head must be saved before it is replaced. If symbols 1 and 2 share a bucket, the
      // head ends as 2, chain[2] is 1 and chain[1] is 0, which ends the chain.
      words[2 + nbucket + i] = words[2 + b];
      words[2 + b] = static_cast<uint32_t>(i);
    }
    put(words.data(), words.size() * 4);
  }

  align(8);
  out.gnu_hash = bytes.size();
  {
    // Bucket count, index of the first hashed symbol (1, past the null symbol), number of bloom
    // words, and bloom shift. The shift has no effect here because all the bloom bits are set.
    const uint32_t header[4] = {nb, 1, 1, 6};
    put(header, sizeof(header));
    const ElfW(Addr) bloom = ~static_cast<ElfW(Addr)>(0);  // everything may match
    put(&bloom, sizeof(bloom));
    std::vector<uint32_t> buckets(nb, 0), chain(nsyms - 1, 0);
    for (size_t i = 1; i < nsyms; ++i) {
      const uint32_t h = ElfGnuHash(symbols[i - 1].name);
      // A bucket holds the index of its first symbol, and 0 means empty. This relies on the sort
      // above having put each bucket's symbols side by side.
      if (buckets[h % nb] == 0) buckets[h % nb] = static_cast<uint32_t>(i);
      // symbols[i] is the symbol after dynsym entry i; the first test keeps that index in range.
      const bool last = i + 1 == nsyms || ElfGnuHash(symbols[i].name) % nb != h % nb;
      // The low bit of the hash is given up to mark the end of a bucket's run.
      chain[i - 1] = (h & ~1u) | (last ? 1u : 0u);
    }
    put(buckets.data(), buckets.size() * 4);
    if (!chain.empty()) put(chain.data(), chain.size() * 4);
  }

  align(8);
  out.dynamic = bytes.size();
  std::vector<ElfW(Dyn)> dyn;
  auto add_dyn = [&](ElfW(Sxword) tag, uint64_t value) {
    ElfW(Dyn) d;
    std::memset(&d, 0, sizeof(d));
    d.d_tag = tag;
    d.d_un.d_val = static_cast<decltype(d.d_un.d_val)>(value);
    dyn.push_back(d);
  };
  if (spec.sysv_hash) add_dyn(DT_HASH, vaddr(out.hash));
  if (spec.gnu_hash) add_dyn(DT_GNU_HASH, vaddr(out.gnu_hash));
  add_dyn(DT_STRTAB, vaddr(out.dynstr));
  add_dyn(DT_SYMTAB, vaddr(out.dynsym));
  add_dyn(DT_STRSZ, out.strsz);
  add_dyn(DT_SYMENT, sizeof(ElfW(Sym)));
  if (spec.version_tables) {
    add_dyn(DT_VERSYM, vaddr(out.versym));
    add_dyn(DT_VERDEF, vaddr(out.verdef));
    add_dyn(DT_VERDEFNUM, spec.versions.size());
  }
  // Must come last: readers, Dynamic() among them, stop here.
  add_dyn(DT_NULL, 0);
  put(dyn.data(), dyn.size() * sizeof(ElfW(Dyn)));
  // Taken before the section headers are added, so PT_LOAD leaves them out; they serve only
  // readers of the file.
  const size_t loaded_end = bytes.size();

  // Section headers: null, then the tables in the order of kSectionNames.
  align(8);
  out.shdrs = bytes.size();
  {
    std::vector<ElfW(Shdr)> sh(8);
    std::memset(sh.data(), 0, sh.size() * sizeof(ElfW(Shdr)));
    auto set = [&](int i, ElfW(Word) type, size_t offset, size_t size, ElfW(Word) link,
                   ElfW(Word) info, size_t entsize, size_t addralign) {
      // Section 0 is the null one, so section i takes name i - 1. The calls below must keep to the
      // order of kSectionNames.
      sh[i].sh_name = section_names[i - 1];
      sh[i].sh_type = type;
      sh[i].sh_flags = SHF_ALLOC;
      sh[i].sh_addr = vaddr(offset);
      sh[i].sh_offset = offset;
      sh[i].sh_size = size;
      // The index of the section this one refers to: 1 is .dynstr and 2 is .dynsym.
      sh[i].sh_link = link;
      sh[i].sh_info = info;
      sh[i].sh_entsize = entsize;
      sh[i].sh_addralign = addralign;
    };
    set(1, SHT_STRTAB, out.dynstr, out.strsz, 0, 0, 0, 1);
    set(2, SHT_DYNSYM, out.dynsym, nsyms * sizeof(ElfW(Sym)), 1, 1, sizeof(ElfW(Sym)), 8);
    set(3, SHT_GNU_versym, out.versym, nsyms * 2, 2, 0, 2, 2);
    set(4, SHT_GNU_verdef, out.verdef,
        spec.versions.size() * (sizeof(ElfW(Verdef)) + sizeof(ElfW(Verdaux))), 1,
        static_cast<ElfW(Word)>(spec.versions.size()), 0, 4);
    set(5, SHT_HASH, out.hash, out.gnu_hash - out.hash, 2, 0, 4, 8);
    set(6, SHT_GNU_HASH, out.gnu_hash, out.dynamic - out.gnu_hash, 2, 0, 0, 8);
    set(7, SHT_DYNAMIC, out.dynamic, dyn.size() * sizeof(ElfW(Dyn)), 1, 0, sizeof(ElfW(Dyn)), 8);
    // The sections are retyped rather than removed, so the indices used in sh_link and e_shstrndx
    // stay valid.
    if (!spec.sysv_hash) sh[5].sh_type = SHT_PROGBITS;
    if (!spec.gnu_hash) sh[6].sh_type = SHT_PROGBITS;
    if (!spec.version_tables) sh[3].sh_type = sh[4].sh_type = SHT_PROGBITS;
    put(sh.data(), sh.size() * sizeof(ElfW(Shdr)));
  }

  ElfW(Ehdr) ehdr;
  std::memset(&ehdr, 0, sizeof(ehdr));
  std::memcpy(ehdr.e_ident, ELFMAG, SELFMAG);
#if defined(__LP64__)
  ehdr.e_ident[EI_CLASS] = ELFCLASS64;
#else
  ehdr.e_ident[EI_CLASS] = ELFCLASS32;
#endif
  ehdr.e_ident[EI_DATA] = ELFDATA2LSB;
  ehdr.e_ident[EI_VERSION] = EV_CURRENT;
  ehdr.e_type = ET_DYN;
#if defined(__x86_64__)
  ehdr.e_machine = EM_X86_64;
#elif defined(__aarch64__)
  ehdr.e_machine = EM_AARCH64;
#elif defined(__arm__)
  ehdr.e_machine = EM_ARM;
#elif defined(__i386__)
  ehdr.e_machine = EM_386;
#endif
  ehdr.e_version = EV_CURRENT;
  ehdr.e_phoff = sizeof(ElfW(Ehdr));
  ehdr.e_shoff = out.shdrs;
  ehdr.e_ehsize = sizeof(ElfW(Ehdr));
  ehdr.e_phentsize = sizeof(ElfW(Phdr));
  // Must match the space reserved at the start, or the program headers would run into the string
  // table.
  ehdr.e_phnum = 2;
  ehdr.e_shentsize = sizeof(ElfW(Shdr));
  ehdr.e_shnum = 8;
  // The section names were added to .dynstr, so it doubles as the section name table.
  ehdr.e_shstrndx = 1;
  std::memcpy(bytes.data(), &ehdr, sizeof(ehdr));

  ElfW(Phdr) ph[2];
  std::memset(ph, 0, sizeof(ph));
  ph[0].p_type = PT_LOAD;
  ph[0].p_flags = PF_R;
  // p_offset stays 0, so the segment also covers the headers, and link_base corresponds to the
  // first byte of the image.
  ph[0].p_vaddr = ph[0].p_paddr = spec.link_base;
  ph[0].p_filesz = ph[0].p_memsz = loaded_end;
  ph[0].p_align = 8;
  ph[1].p_type = PT_DYNAMIC;
  ph[1].p_flags = PF_R;
  ph[1].p_offset = out.dynamic;
  ph[1].p_vaddr = ph[1].p_paddr = vaddr(out.dynamic);
  ph[1].p_filesz = ph[1].p_memsz = dyn.size() * sizeof(ElfW(Dyn));
  ph[1].p_align = 8;
  std::memcpy(bytes.data() + sizeof(ElfW(Ehdr)), ph, sizeof(ph));

  out.length = bytes.size();
  out.storage.assign((bytes.size() + 7) / 8, 0);
  std::memcpy(out.storage.data(), bytes.data(), bytes.size());
  return out;
}

// One line of `readelf --dyn-syms -W`: the symbol, its version ("" when
// none is shown) and its fields as readelf prints them.
struct ReadelfSymbol {
  // The section index is kept as text, since readelf prints words such as UND or ABS as well as
  // numbers.
  std::string name, version, type, bind, ndx;
  uint64_t value = 0, size = 0;
};

// Runs readelf on path; false when readelf cannot be run.
inline bool ReadelfDynSyms(const std::string& path, std::vector<ReadelfSymbol>* out) {
  // The quotes allow spaces in the path, and readelf's own error messages are discarded.
  const std::string command = "readelf --dyn-syms -W '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char line[1024];
  bool table = false;
  while (fgets(line, sizeof(line), pipe) != nullptr) {
    // Rows before this heading belong to other output and are skipped.
    if (std::strstr(line, "Symbol table '.dynsym'") != nullptr) {
      table = true;
      continue;
    }
    if (!table) continue;
    unsigned long long value, size;
    // The name starts out empty because a row may have none. Each width in the scan is one less
    // than its array, leaving room for the NUL.
    char type[32], bind[32], vis[32], ndx[32], name[512] = "";
    int num;
    const int fields = std::sscanf(line, " %d: %llx %llu %31s %31s %31s %31s %511s", &num, &value,
                                   &size, type, bind, vis, ndx, name);
    // Column titles fail at the first number. Seven fields are enough, so the unnamed null symbol
    // is kept as a row.
    if (fields < 7) continue;
    ReadelfSymbol sym;
    sym.value = value;
    sym.size = size;
    sym.type = type;
    sym.bind = bind;
    sym.ndx = ndx;
    std::string full = name;
    const size_t at = full.find('@');
    sym.name = full.substr(0, at);
    if (at != std::string::npos) {
      size_t v = at + 1;
      if (v < full.size() && full[v] == '@') ++v;
      sym.version = full.substr(v);
      // Newer readelf may add " (2)" after a version; sscanf stops at spaces.
    }
    out->push_back(sym);
  }
  // pclose comes first so that it runs in every case. A false result can still leave rows appended
  // to out.
  return pclose(pipe) == 0 && table;
}

inline bool WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  // The file is closed even after a short write, and a failed close counts as failure because
  // buffered data may be written only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace zelk_testing

#endif  // ZELK_DEBUGGING_INTERNAL_ELF_IMAGE_BUILDER_H_
