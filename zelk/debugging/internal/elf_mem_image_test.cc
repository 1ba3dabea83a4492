/*
 * Builds small ELF images in memory from a symbol list, optionally damages their bytes, and checks
 * what ElfMemImage reports about them. A spec goes through BuildElfImage into a buffer that
 * ElfMemImage reads in place, so the buffer has to outlive the image object and the names and
 * symbols obtained from it. The well-formed cases compare every symbol with a table written by
 * hand or with the output of readelf. The damaged ones expect an absent image, or just that
 * walking and searching it ends normally. MixedSpec and kMixedExpected describe the same symbols
 * and have to be changed together.
 */
#include "zelk/debugging/internal/elf_mem_image.h"

#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/debugging/internal/elf_image_builder.h"

namespace {

using zelk::debugging_internal::ElfMemImage;
using zelk_testing::BuildElfImage;
using zelk_testing::BuiltElfImage;
using zelk_testing::ElfImageSpec;
using zelk_testing::ElfTestSymbol;

// Symbols of every kind the walk distinguishes.
ElfImageSpec MixedSpec() {
  ElfImageSpec spec;
  // Symbol values are link-time addresses; the run-time address is the value less link_base plus
  // the buffer's address. alpha at 0x1100 is thus expected 0x1100 - 0x1000 = 0x100 bytes into the
  // buffer. A zero link base would not show a forgotten subtraction.
  spec.link_base = 0x1000;
  // After the name come the version index, value and size, then type, binding and section index
  // where the defaults do not fit. Index 2 reads back as TEST_1.0 and index 3 as TEST_2.0. The top
  // bit of a version index only marks the symbol hidden, so 2 | 0x8000 still selects definition 2.
  spec.symbols = {
      {"alpha", 2, 0x1100, 16},
      {"beta", 3, 0x1200, 32, STT_OBJECT},
      {"gamma", 2 | 0x8000, 0x1300, 8},   // hidden, still TEST_1.0
      {"local_one", 0, 0x1400, 8},        // version index 0: none
      {"no_such_version", 9, 0x1500, 8},  // index beyond the table
      {"undefined", 2, 0, 0, STT_FUNC, STB_GLOBAL, SHN_UNDEF},
      {"absolute", 2, 0x42, 0, STT_OBJECT, STB_GLOBAL, SHN_ABS},
      {"weak_alpha", 2, 0x1100, 16, STT_FUNC, STB_WEAK},
  };
  return spec;
}

// What the walk should report for one symbol. raw decides whether offset is compared as it stands
// or after the image base is added.
struct Expected {
  const char* version;
  uintptr_t offset;  // address less the image base, or raw when absolute
  bool raw;
};
// Keyed by name, so the names in MixedSpec must stay distinct. The empty name is the null symbol
// at index 0, which makes nine entries for the eight symbols given. The undefined symbol is
// expected without a version although its version index is 2.
const std::map<std::string, Expected> kMixedExpected = {
    {"", {"", 0, true}},
    {"alpha", {"TEST_1.0", 0x100, false}},
    {"beta", {"TEST_2.0", 0x200, false}},
    {"gamma", {"TEST_1.0", 0x300, false}},
    {"local_one", {"", 0x400, false}},
    {"no_such_version", {"", 0x500, false}},
    {"undefined", {"", 0, true}},
    {"absolute", {"TEST_1.0", 0x42, true}},
    {"weak_alpha", {"TEST_1.0", 0x100, false}},
};

// Symbols are matched by name, not by position, because the hash layout can change their order in
// the table. A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectMixedSymbols(const ElfMemImage& image, const char* base) {
  ASSERT_TRUE(image.IsPresent());
  EXPECT_EQ(image.GetNumSymbols(), kMixedExpected.size());
  size_t seen = 0;
  for (const ElfMemImage::SymbolInfo& info : image) {
    ++seen;
    auto it = kMixedExpected.find(info.name);
    // Stops here on an unknown name, since the lines below dereference the iterator.
    ASSERT_NE(it, kMixedExpected.end()) << info.name;
    EXPECT_STREQ(info.version, it->second.version) << info.name;
    // For alpha this is base + 0x100; for the absolute symbol it is plain 0x42 wherever the buffer
    // lies.
    const uintptr_t want =
        it->second.raw ? it->second.offset : reinterpret_cast<uintptr_t>(base) + it->second.offset;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info.address), want) << info.name;
  }
  // GetNumSymbols and the iterator are checked separately, so a walk that ends early fails even
  // when the count is right.
  EXPECT_EQ(seen, kMixedExpected.size());
}

// A null base is a valid argument that gives an empty image: iteration ends at once and both
// lookups return false instead of failing a check.
TEST(ElfMemImage, AbsentImage) {
  ElfMemImage image(nullptr);
  EXPECT_FALSE(image.IsPresent());
  EXPECT_EQ(image.GetNumSymbols(), 0u);
  EXPECT_TRUE(image.begin() == image.end());
  EXPECT_FALSE(image.LookupSymbol("alpha", "", STT_FUNC, nullptr));
  ElfMemImage::SymbolInfo info;
  EXPECT_FALSE(image.LookupSymbolByAddress(&info, &info));
}

// The three hash layouts, read in place and with the extent taken from the
// loadable segment.
TEST(ElfMemImage, ReadsSymbolsAndVersionsUnderEachHashLayout) {
  struct Case {
    const char* name;
    bool sysv, gnu;
  };
  for (const Case& c :
       {Case{"SysV only", true, false}, Case{"GNU only", false, true}, Case{"both", true, true}}) {
    SCOPED_TRACE(c.name);
    ElfImageSpec spec = MixedSpec();
    spec.sysv_hash = c.sysv;
    spec.gnu_hash = c.gnu;
    BuiltElfImage built = BuildElfImage(spec);
    // The same bytes are read twice, first with the extent passed in and then with the extent
    // worked out from the loadable segment; both must give the same symbols.
    ExpectMixedSymbols(ElfMemImage(built.data(), built.size()), built.data());
    ExpectMixedSymbols(ElfMemImage(built.data()), built.data());
  }
}

TEST(ElfMemImage, GnuHashBucketsEmptyAndFull) {
  // One bucket puts all symbols in a single chain, while 64 buckets for at most 40 symbols leave
  // some buckets empty in every round.
  for (uint32_t buckets : {1u, 2u, 7u, 64u}) {
    for (size_t count : {0u, 1u, 5u, 40u}) {
      SCOPED_TRACE(std::to_string(buckets) + " buckets, " + std::to_string(count) + " symbols");
      ElfImageSpec spec;
      // Without the SysV table, whose nchain gives the symbol count directly, the count has to
      // come from the GNU buckets and chains, as that table stores no total.
      spec.sysv_hash = false;
      spec.gnu_buckets = buckets;
      for (size_t i = 0; i < count; ++i) {
        spec.symbols.push_back({"sym" + std::to_string(i), 2, 0x100 + i, 1});
      }
      BuiltElfImage built = BuildElfImage(spec);
      ElfMemImage image(built.data(), built.size());
      ASSERT_TRUE(image.IsPresent());
      // With every bucket empty the count is 0: only the null symbol exists.
      EXPECT_EQ(image.GetNumSymbols(), count == 0 ? 0 : count + 1);
      for (size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(
            image.LookupSymbol(("sym" + std::to_string(i)).c_str(), "TEST_1.0", STT_FUNC, nullptr));
      }
    }
  }
}

TEST(ElfMemImage, LookupSymbolMatchesNameVersionAndType) {
  BuiltElfImage built = BuildElfImage(MixedSpec());
  ElfMemImage image(built.data(), built.size());
  ElfMemImage::SymbolInfo info;
  ASSERT_TRUE(image.LookupSymbol("beta", "TEST_2.0", STT_OBJECT, &info));
  EXPECT_STREQ(info.name, "beta");
  // beta has value 0x1200 and the link base is 0x1000, hence 0x200.
  EXPECT_EQ(info.address, built.data() + 0x200);
  EXPECT_EQ(info.symbol->st_size, 32u);
  // The next three lookups each change one of version, type and name from the successful one
  // above. "bet" is a prefix of a real name and must not match.
  EXPECT_FALSE(image.LookupSymbol("beta", "TEST_1.0", STT_OBJECT, nullptr));
  EXPECT_FALSE(image.LookupSymbol("beta", "TEST_2.0", STT_FUNC, nullptr));
  EXPECT_FALSE(image.LookupSymbol("bet", "TEST_2.0", STT_OBJECT, nullptr));
  EXPECT_TRUE(image.LookupSymbol("local_one", "", STT_FUNC, nullptr));
  // A version index with no definition reads as unversioned, the same as index 0.
  EXPECT_TRUE(image.LookupSymbol("no_such_version", "", STT_FUNC, nullptr));
}

TEST(ElfMemImage, LookupSymbolByAddressPrefersGlobal) {
  ElfImageSpec spec;
  spec.sysv_hash = false;
  spec.gnu_buckets = 1;  // keeps the symbols in the order given
  // The weak symbol comes first over the same range as the global one, so the preference only
  // shows if the scan goes on after its first match.
  spec.symbols = {
      {"weak_first", 2, 0x100, 16, STT_FUNC, STB_WEAK},
      {"global_second", 2, 0x100, 16, STT_FUNC, STB_GLOBAL},
      {"local_only", 2, 0x200, 16, STT_FUNC, STB_LOCAL},
      {"weak_only", 2, 0x300, 16, STT_FUNC, STB_WEAK},
  };
  BuiltElfImage built = BuildElfImage(spec);
  ElfMemImage image(built.data(), built.size());
  ASSERT_TRUE(image.IsPresent());
  ElfMemImage::SymbolInfo info;
  // The last byte of the range: 0x100 + 16 = 0x110 is the exclusive end, so 0x10f still matches
  // and 0x110, tried further down, does not.
  ASSERT_TRUE(image.LookupSymbolByAddress(built.data() + 0x10f, &info));
  EXPECT_STREQ(info.name, "global_second");
  // Weak and local matches are matches (an earlier version said false).
  ASSERT_TRUE(image.LookupSymbolByAddress(built.data() + 0x200, &info));
  EXPECT_STREQ(info.name, "local_only");
  ASSERT_TRUE(image.LookupSymbolByAddress(built.data() + 0x305, &info));
  EXPECT_STREQ(info.name, "weak_only");
  // With null info there is nothing to choose between, and a weak match alone is enough for true.
  EXPECT_TRUE(image.LookupSymbolByAddress(built.data() + 0x305, nullptr));
  EXPECT_FALSE(image.LookupSymbolByAddress(built.data() + 0x110, &info));
  EXPECT_FALSE(image.LookupSymbolByAddress(built.data() + 0xff, nullptr));
}

TEST(ElfMemImage, Accessors) {
  BuiltElfImage built = BuildElfImage(MixedSpec());
  ElfMemImage image(built.data(), built.size());
  ASSERT_TRUE(image.IsPresent());
  EXPECT_EQ(image.GetPhdr(0)->p_type, static_cast<ElfW(Word)>(PT_LOAD));
  EXPECT_EQ(image.GetPhdr(1)->p_type, static_cast<ElfW(Word)>(PT_DYNAMIC));
  const ElfW(Verdef)* base_version = image.GetVerdef(1);
  ASSERT_NE(base_version, nullptr);
  EXPECT_STREQ(image.GetVerstr(image.GetVerdefAux(base_version)->vda_name), "libtest.so.1");
  // Index 0 is within the accepted range but no definition carries it, so the result is null and
  // not a fatal check.
  EXPECT_EQ(image.GetVerdef(0), nullptr);
  ASSERT_NE(image.GetVerdef(3), nullptr);
  EXPECT_EQ(image.GetVerdef(3)->vd_ndx, 3);
  EXPECT_STREQ(image.GetDynstr(0), "");
  EXPECT_EQ(*image.GetVersym(0), 0);
}

TEST(ElfMemImageDeathTest, InconsistentUseIsFatal) {
  BuiltElfImage built = BuildElfImage(MixedSpec());
  ElfMemImage image(built.data(), built.size());
  ASSERT_TRUE(image.IsPresent());
  // The built image has two program headers, so 2 is the first index out of range. The expected
  // text is a regular expression, which is why literal parentheses are escaped below.
  EXPECT_DEATH(image.GetPhdr(2),
               "Check index >= 0 && index < ehdr_->e_phnum failed: index out "
               "of range");
  EXPECT_DEATH(image.GetPhdr(-1), "index out of range");
  // Definitions are numbered from 1 to 3 here, so the bound is inclusive and 4 is the first index
  // refused.
  EXPECT_DEATH(image.GetVerdef(4),
               "Check 0 <= index && "
               "static_cast<size_t>\\(index\\) <= "
               "verdefnum_ failed: index out of range");
  EXPECT_DEATH(image.GetDynstr(static_cast<ElfW(Word)>(built.strsz)),
               "Check offset < strsize_ failed: offset out of range");
  // Unlike a null base, the sentinel is refused already at construction.
  EXPECT_DEATH(ElfMemImage bad(ElfMemImage::kInvalidBase),
               "Check base != kInvalidBase failed: bad pointer");
}

// Each corruption makes the image absent.  The images are copied to buffers
// of exactly their size, so a read past the end is caught by AddressSanitizer.
TEST(ElfMemImage, RejectsMalformedImages) {
  using Mutate = std::function<void(BuiltElfImage&)>;
  auto ehdr = [](BuiltElfImage& b) { return b.At<ElfW(Ehdr)>(0); };
  auto phdr = [](BuiltElfImage& b, int i) { return b.At<ElfW(Phdr)>(sizeof(ElfW(Ehdr))) + i; };
  // Retags the entry instead of removing it, so the dynamic array keeps its length and every
  // offset in the image stays valid.
  auto drop = [](ElfW(Sxword) tag) {
    return [tag](BuiltElfImage& b) { b.Dynamic(tag)->d_tag = DT_DEBUG; };
  };
  // The cast narrows the value to the address width of the running program's ELF class.
  auto set_dyn = [](ElfW(Sxword) tag, uint64_t value) {
    return [tag, value](BuiltElfImage& b) {
      b.Dynamic(tag)->d_un.d_val = static_cast<ElfW(Addr)>(value);
    };
  };
  const struct {
    const char* name;
    bool gnu_only;
    Mutate mutate;
  } kCases[] = {
      {"bad magic", false, [&](BuiltElfImage& b) { ehdr(b)->e_ident[1] = 'X'; }},
      {"wrong class", false,
       [&](BuiltElfImage& b) {
         // Picks the class that does not fit the program's pointer size, so the case works in
         // 32-bit and 64-bit builds.
         ehdr(b)->e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64;
       }},
      {"wrong byte order", false,
       [&](BuiltElfImage& b) { ehdr(b)->e_ident[EI_DATA] = ELFDATA2MSB; }},
      {"program header size", false, [&](BuiltElfImage& b) { ehdr(b)->e_phentsize += 1; }},
      {"program headers past the end", false,
       [&](BuiltElfImage& b) { ehdr(b)->e_phoff = b.size(); }},
      {"many program headers", false, [&](BuiltElfImage& b) { ehdr(b)->e_phnum = 0xffff; }},
      {"misaligned program headers", false, [&](BuiltElfImage& b) { ehdr(b)->e_phoff += 1; }},
      {"no PT_LOAD", false, [&](BuiltElfImage& b) { phdr(b, 0)->p_type = PT_NOTE; }},
      {"no PT_DYNAMIC", false, [&](BuiltElfImage& b) { phdr(b, 1)->p_type = PT_NOTE; }},
      {"dynamic past the end", false,
       [&](BuiltElfImage& b) { phdr(b, 1)->p_vaddr = b.size() + 64; }},
      {"dynamic below the link base", false, [&](BuiltElfImage& b) { phdr(b, 1)->p_vaddr = 0x10; }},
      {"no hash table", true, drop(DT_GNU_HASH)},
      {"no symbol table", false, drop(DT_SYMTAB)},
      {"no string table", false, drop(DT_STRTAB)},
      {"no version symbols", false, drop(DT_VERSYM)},
      {"no version definitions", false, drop(DT_VERDEF)},
      {"no version count", false, drop(DT_VERDEFNUM)},
      {"no string size", false, drop(DT_STRSZ)},
      {"symbol table past the end", false, set_dyn(DT_SYMTAB, 0x1000 + 0x100000)},
      {"misaligned symbol table", false,
       [](BuiltElfImage& b) { b.Dynamic(DT_SYMTAB)->d_un.d_val += 1; }},
      {"huge nchain", false, [](BuiltElfImage& b) { b.At<uint32_t>(b.hash)[1] = 0x7fffffff; }},
      {"string size past the end", false, set_dyn(DT_STRSZ, 0x100000)},
      {"unterminated string table", false,
       [](BuiltElfImage& b) { b.data()[b.dynstr + b.strsz - 1] = 'x'; }},
      {"symbol name out of range", false,
       [](BuiltElfImage& b) {
         // Valid offsets run from 0 to strsz - 1, so strsz is the smallest bad one. Entry 1 is
         // used because entry 0 is the null symbol.
         b.At<ElfW(Sym)>(b.dynsym)[1].st_name = static_cast<ElfW(Word)>(b.strsz);
       }},
      {"defined symbol below the link base", false,
       [](BuiltElfImage& b) {
         for (int i = 1;; ++i) {
           ElfW(Sym)* s = b.At<ElfW(Sym)>(b.dynsym) + i;
           if (s->st_shndx == 1) {
             s->st_value = 0x1000;
             break;
           }
         }
       }},
      {"three version entries", false,
       [](BuiltElfImage& b) { b.At<ElfW(Verdef)>(b.verdef)->vd_cnt = 3; }},
      {"version name out of range", false,
       [](BuiltElfImage& b) {
         auto* vd = b.At<ElfW(Verdef)>(b.verdef);
         // vd_aux counts from the start of its own definition, not from the start of the image,
         // hence the sum.
         b.At<ElfW(Verdaux)>(b.verdef + vd->vd_aux)->vda_name =
             static_cast<ElfW(Word)>(b.strsz + 1);
       }},
      {"version aux past the end", false,
       [](BuiltElfImage& b) { b.At<ElfW(Verdef)>(b.verdef)->vd_aux = 0x7ffffff0; }},
      {"version chain past the end", false,
       [](BuiltElfImage& b) { b.At<ElfW(Verdef)>(b.verdef)->vd_next = 0x7ffffff0; }},
      {"GNU bloom past the end", true,
       [](BuiltElfImage& b) { b.At<uint32_t>(b.gnu_hash)[2] = 0x40000000; }},
      {"GNU buckets past the end", true,
       [](BuiltElfImage& b) { b.At<uint32_t>(b.gnu_hash)[0] = 0x40000000; }},
      {"GNU bucket below symoffset", true,
       [](BuiltElfImage& b) { b.At<uint32_t>(b.gnu_hash)[1] = 100; }},
      {"GNU chain without an end", true,
       [](BuiltElfImage& b) {
         const uint32_t* h = b.At<uint32_t>(b.gnu_hash);
         // The chain follows a 16-byte header, the bloom filter and h[0] buckets of 4 bytes. The
         // sum counts a single bloom word, so it holds only while the builder writes exactly one.
         // With 8-byte words and 2 buckets the chain starts at 16 + 8 + 8 = 32.
         uint32_t* chain = b.At<uint32_t>(b.gnu_hash + 16 + sizeof(ElfW(Addr)) + 4 * h[0]);
         // Bit 0 of a chain value marks the last symbol of its bucket. With the bit cleared, the
         // walk that counts symbols finds no end mark.
         for (size_t i = 0; i + 1 < b.symbol_order.size(); ++i) chain[i] &= ~1u;
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ElfImageSpec spec = MixedSpec();
    // With a SysV table also present, damage to the GNU table might not decide the outcome, so
    // these cases leave the SysV one out.
    if (c.gnu_only) spec.sysv_hash = false;
    BuiltElfImage built = BuildElfImage(spec);
    c.mutate(built);
    std::vector<char> exact = built.Bytes();
    // A heap copy of exactly this size; new char[] is suitably aligned.
    std::unique_ptr<char[]> copy(new char[exact.size()]);
    std::memcpy(copy.get(), exact.data(), exact.size());
    ElfMemImage image(copy.get(), exact.size());
    EXPECT_FALSE(image.IsPresent());
    EXPECT_TRUE(image.begin() == image.end());
    // Without a size the extent comes from the segments.
    if (std::string(c.name) != "many program headers" &&
        std::string(c.name) != "program headers past the end") {
      // The two cases left out put program headers outside the copy: 0xffff entries of 56 bytes,
      // the 64-bit size, span over 3.6 million bytes. Without a size, the extent is itself learned
      // from those headers, so nothing bounds reading them.
      EXPECT_FALSE(ElfMemImage(copy.get()).IsPresent());
    }
  }
}

// Truncated images and random byte changes: absent or consistent, never a
// read out of bounds (the sanitizer builds check that).
TEST(ElfMemImage, SurvivesTruncationAndRandomDamage) {
  BuiltElfImage built = BuildElfImage(MixedSpec());
  const std::vector<char> good = built.Bytes();
  auto probe = [](const std::vector<char>& bytes) {
    std::unique_ptr<char[]> copy(new char[bytes.size() + 1]);
    // data() of an empty vector may be null, which memcpy does not accept even for zero bytes.
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    ElfMemImage image(copy.get(), bytes.size());
    size_t total = 0;
    for (const auto& info : image) {
      // strlen reads every name and version up to its terminator, which makes the sanitizer see a
      // string that runs out of the buffer.
      total += std::strlen(info.name) + std::strlen(info.version);
    }
    // The added 1 lets an absent image pass the strict comparison: no symbols and no text give 0 <
    // 1.
    EXPECT_LT(total, bytes.size() * image.GetNumSymbols() + 1);
    // The results of both lookups are ignored on purpose; damaged input may give either answer,
    // and only their memory accesses matter.
    image.LookupSymbol("alpha", "TEST_1.0", STT_FUNC, nullptr);
    image.LookupSymbolByAddress(copy.get() + 0x100, nullptr);
    return image.IsPresent();
  };
  // Tries every shorter length. The image must turn present exactly when the prefix reaches
  // built.shdrs, since nothing in the section headers is needed to read symbols.
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<char> prefix(good.begin(), good.begin() + static_cast<long>(n));
    // Every table lies before the section headers.
    EXPECT_EQ(probe(prefix), n >= built.shdrs) << n;
  }
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  const long long rounds = zelk_testing::SweepCount(3000, 300000);
  for (long long r = 0; r < rounds; ++r) {
    std::vector<char> bytes = good;
    // Between 1 and 4 bytes are overwritten, as rng() % 4 gives 0 to 3.
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) {
      // Positions stay below the section headers, where a change can affect parsing.
      bytes[rng() % built.shdrs] = static_cast<char>(rng());
    }
    // The returned presence is not checked: a new byte may equal the old one or fall where it does
    // no harm, so the image may rightly stay present.
    probe(bytes);
  }
}

// readelf reads the same bytes from a file: names, versions, values, sizes.
TEST(ElfMemImage, AgreesWithReadelf) {
  ElfImageSpec spec = MixedSpec();
  // The periods 2, 3 and 5 share no factor, so 30 symbols cover each combination of version, type
  // and binding once. For example, i = 0 is a weak object in version 2 and i = 7 a global function
  // in version 3. Values 16 apart with size 16 keep the ranges from overlapping.
  for (int i = 0; i < 30; ++i) {
    spec.symbols.push_back({"extra_" + std::to_string(i), static_cast<uint16_t>(2 + i % 2),
                            0x2000 + 16 * static_cast<uint64_t>(i), 16,
                            static_cast<unsigned char>(i % 3 ? STT_FUNC : STT_OBJECT),
                            static_cast<unsigned char>(i % 5 ? STB_GLOBAL : STB_WEAK)});
  }
  BuiltElfImage built = BuildElfImage(spec);
  // The process id keeps test processes that run at the same time from writing to the same file.
  const std::string path =
      ::testing::TempDir() + "elf_mem_image_test." + std::to_string(getpid()) + ".so";
  ASSERT_TRUE(zelk_testing::WriteFile(path, built.data(), built.size()));
  std::vector<zelk_testing::ReadelfSymbol> oracle;
  const bool ran = zelk_testing::ReadelfDynSyms(path, &oracle);
  // Removed before the result is looked at, so the file does not stay behind when the test is
  // skipped.
  unlink(path.c_str());
  if (!ran) GTEST_SKIP() << "readelf is not available";
  ElfMemImage image(built.data(), built.size());
  // Has to stop the test on a mismatch, because the loop below indexes oracle without a bound of
  // its own.
  ASSERT_EQ(oracle.size(), image.GetNumSymbols());
  size_t i = 0;
  for (const auto& info : image) {
    // Both sides list the dynamic symbol table in index order, null symbol included, so entries
    // are paired by position.
    const auto& want = oracle[i++];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(info.name, want.name);
    // readelf prints no version for local (0) entries and for undefined
    // symbols; an index past the table it prints as a number.
    if (want.ndx != "UND" && !want.version.empty() &&
        want.version.find_first_not_of("0123456789") != std::string::npos) {
      EXPECT_EQ(info.version, want.version);
    } else {
      EXPECT_STREQ(info.version, "");
    }
    // Compares the raw link-time value, as readelf knows no load address: alpha is 0x1100 on both
    // sides, not a buffer address.
    EXPECT_EQ(info.symbol->st_value, want.value);
    EXPECT_EQ(info.symbol->st_size, want.size);
  }
}

}  // namespace
