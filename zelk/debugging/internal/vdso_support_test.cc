/*
 * Checks the vDSO lookup and GetCPU() against independent sources: getauxval(), readelf,
 * sched_getcpu() and small ELF images that the tests build. The base and the function behind
 * GetCPU() are process-wide, so tests that replace the base use a fixture that saves it first and
 * puts it back afterwards. Each SetBase() also makes the next GetCPU() choose its function again,
 * which is how a test steers it to an image, to the system call or into a first-use race. The
 * readelf comparison skips itself where there is no vDSO or no readelf.
 */
#include "zelk/debugging/internal/vdso_support.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/debugging/internal/elf_image_builder.h"

namespace {

using zelk::debugging_internal::ElfMemImage;
using zelk::debugging_internal::GetCPU;
using zelk::debugging_internal::VDSOSupport;

// getauxval() returns 0 for an entry that is not there, so the result is null without a vDSO, the
// same value Init() gives in that case.
const void* RealVdsoBase() {
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(getauxval(AT_SYSINFO_EHDR)));
}

// The length of the vDSO mapping, from /proc/self/maps.
size_t VdsoMappingSize(const void* base) {
  // Returns 0 when the file cannot be opened or no mapping starts at base; the caller asserts a
  // size above 0.
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return 0;
  char line[512];
  size_t size = 0;
  while (std::fgets(line, sizeof(line), maps) != nullptr) {
    unsigned long long start, end;
    // Only a mapping that starts exactly at base counts. A line beginning "7ffd1000-7ffd3000"
    // gives 0x2000, or 8192 bytes, for base 0x7ffd1000.
    if (std::sscanf(line, "%llx-%llx", &start, &end) == 2 &&
        start == reinterpret_cast<uintptr_t>(base)) {
      size = static_cast<size_t>(end - start);
    }
  }
  std::fclose(maps);
  return size;
}

// Restores the real vDSO base after a test that replaced it.
class VdsoTest : public ::testing::Test {
 protected:
  void SetUp() override { real_base_ = VDSOSupport::Init(); }
  // A temporary object is enough, because SetBase() stores the base in a static that outlives it.
  void TearDown() override { VDSOSupport().SetBase(real_base_); }
  const void* real_base_ = nullptr;
};

TEST_F(VdsoTest, BaseIsTheAuxiliaryVectorEntry) {
  EXPECT_EQ(VDSOSupport::Init(), RealVdsoBase());
  bool found;
  // found reports that the file opened, not that the entry exists, so it is expected to be true
  // even where both bases are null.
  EXPECT_EQ(zelk::debugging_internal::VdsoBaseFromAuxvFile("/proc/self/auxv", &found),
            RealVdsoBase());
  EXPECT_TRUE(found);
  EXPECT_EQ(VDSOSupport().IsPresent(), RealVdsoBase() != nullptr);
}

TEST(VdsoAuxv, ReadsNativeEntries) {
  const std::string path =
      ::testing::TempDir() + "vdso_support_test_auxv." + std::to_string(getpid());
  const auto write = [&](const std::vector<ElfW(auxv_t)>& entries) {
    ASSERT_TRUE(
        zelk_testing::WriteFile(path, entries.data(), entries.size() * sizeof(ElfW(auxv_t))));
  };
  ElfW(auxv_t) page, vdso, end;
  page.a_type = AT_PAGESZ;
  page.a_un.a_val = 4096;
  vdso.a_type = AT_SYSINFO_EHDR;
  // Any value will do: the reader returns it as a pointer and does not dereference it.
  vdso.a_un.a_val = 0x12345000;
  end.a_type = AT_NULL;
  end.a_un.a_val = 0;
  bool found = false;
  write({page, vdso, end});
  EXPECT_EQ(zelk::debugging_internal::VdsoBaseFromAuxvFile(path.c_str(), &found),
            reinterpret_cast<const void*>(0x12345000));
  EXPECT_TRUE(found);
  write({page, end, vdso});  // after AT_NULL: not part of the vector
  EXPECT_EQ(zelk::debugging_internal::VdsoBaseFromAuxvFile(path.c_str(), &found), nullptr);
  EXPECT_TRUE(found);
  unlink(path.c_str());
  // With the file gone, open() fails, and found must go from true back to false.
  EXPECT_EQ(zelk::debugging_internal::VdsoBaseFromAuxvFile(path.c_str(), &found), nullptr);
  EXPECT_FALSE(found);
}

// The kernel's vDSO, read in place, against readelf on a copy in a file.
TEST_F(VdsoTest, RealVdsoAgreesWithReadelf) {
  const void* base = RealVdsoBase();
  if (base == nullptr) {
    GTEST_SKIP() << "no vDSO in this process (qemu-user maps none)";
  }
  VDSOSupport vdso;
  ASSERT_TRUE(vdso.IsPresent());
  const size_t size = VdsoMappingSize(base);
  ASSERT_GT(size, 0u);
  const std::string path =
      ::testing::TempDir() + "vdso_support_test." + std::to_string(getpid()) + ".so";
  // The copy is read through /proc/self/mem, as a debugger would read it.
  std::vector<char> copy(size);
  const int mem = open("/proc/self/mem", O_RDONLY);
  ASSERT_GE(mem, 0);
  // Offsets in /proc/self/mem are virtual addresses, so the base itself is the file position.
  const ssize_t got =
      pread(mem, copy.data(), size, static_cast<off_t>(reinterpret_cast<uintptr_t>(base)));
  close(mem);
  ASSERT_EQ(got, static_cast<ssize_t>(size));
  ASSERT_EQ(std::memcmp(copy.data(), base, size), 0);
  ASSERT_TRUE(zelk_testing::WriteFile(path, copy.data(), size));
  std::vector<zelk_testing::ReadelfSymbol> oracle;
  const bool ran = zelk_testing::ReadelfDynSyms(path, &oracle);
  unlink(path.c_str());
  if (!ran) GTEST_SKIP() << "readelf is not available";

  // The bounded reader over the same bytes agrees with the in-place one.
  ElfMemImage bounded(base, size);
  ASSERT_TRUE(bounded.IsPresent());
  const auto* ehdr = static_cast<const ElfW(Ehdr)*>(base);
  ElfW(Addr) link_base = 0;
  // Symbol values are relative to the first PT_LOAD's p_vaddr. With a link base of 0x1000, the
  // value 0x1100 means base + 0x100.
  for (int i = 0; i < ehdr->e_phnum; ++i) {
    if (bounded.GetPhdr(i)->p_type == PT_LOAD) {
      link_base = bounded.GetPhdr(i)->p_vaddr;
      break;
    }
  }
  size_t i = 0;
  for (const auto& info : vdso) {
    // Stops before indexing past the readelf list; the count check after the loop catches the
    // opposite case, symbols that the iterator missed.
    ASSERT_LT(i, oracle.size());
    const auto& want = oracle[i++];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(info.name, want.name);
    EXPECT_EQ(info.version, want.version);
    EXPECT_EQ(info.symbol->st_value, want.value);
    EXPECT_EQ(info.symbol->st_size, want.size);
    // Undefined symbols have no address in the image and absolute ones do not move with it, so the
    // base arithmetic holds for neither.
    if (want.ndx != "UND" && want.ndx != "ABS") {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(info.address),
                reinterpret_cast<uintptr_t>(base) + (want.value - link_base));
    }
    VDSOSupport::SymbolInfo found;
    // A symbol of size 0 covers no address. Only the address is compared, since several names may
    // share one function.
    if (info.symbol->st_size > 0 && want.ndx != "UND" && want.ndx != "ABS") {
      ASSERT_TRUE(vdso.LookupSymbolByAddress(info.address, &found));
      EXPECT_EQ(found.address, info.address);
    }
  }
  EXPECT_EQ(i, oracle.size());
}

// Pins the thread to each CPU it may run on in turn.
template <typename Check>
void OnEachCpu(Check check) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
  int tried = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && tried < 64; ++cpu) {
    if (!CPU_ISSET(cpu, &original)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // A CPU that refuses the pin is passed over and not counted, so the limit of 64 applies to
    // CPUs really checked.
    if (sched_setaffinity(0, sizeof(one), &one) != 0) continue;
    ++tried;
    check(cpu);
  }
  sched_setaffinity(0, sizeof(original), &original);
  EXPECT_GT(tried, 0);
}

TEST_F(VdsoTest, GetCpuAgreesWithSchedGetcpuOnEachCpu) {
  OnEachCpu([](int cpu) {
    // While the thread is pinned it cannot migrate between the two calls, so both must name the
    // same CPU.
    EXPECT_EQ(sched_getcpu(), cpu);
    EXPECT_EQ(GetCPU(), cpu);
  });
}

TEST_F(VdsoTest, GetCpuWithoutAVdsoUsesTheSystemCall) {
  // Null means "no vDSO" and differs from kInvalidBase, so later objects do not search again. The
  // next GetCPU() runs Init(), finds no image and settles on the system call.
  VDSOSupport().SetBase(nullptr);
  EXPECT_FALSE(VDSOSupport().IsPresent());
  OnEachCpu([](int cpu) { EXPECT_EQ(GetCPU(), cpu); });
}

long FakeGetcpu(unsigned* cpu, void*, void*) {
  *cpu = 77;
  return 0;
}
// Leaves *cpu unwritten: GetCPU() must return the non-zero result and not look at the CPU number.
long FailingGetcpu(unsigned*, void*, void*) { return -38; }

// A vDSO built by the test: getcpu is taken from it when it has
// __vdso_getcpu@LINUX_2.6 (a function), else the system call is made.
TEST_F(VdsoTest, GetCpuUsesTheVdsoFunctionWhenThereIsOne) {
  const auto image_with = [](const char* name, const char* version, unsigned char type) {
    zelk_testing::ElfImageSpec spec;
    spec.versions = {"linux-vdso.so.1", version};
    spec.link_base = 0x1000;
    // The value 0 marks the symbol whose address is filled in once the image is built; __vdso_time
    // keeps 0x1100 and is left alone.
    spec.symbols = {{"__vdso_time", 2, 0x1100, 8}, {name, 2, 0, 16, type}};
    return spec;
  };
  struct Case {
    const char* name;
    const char* version;
    unsigned char type;
    long (*fn)(unsigned*, void*, void*);
    bool from_vdso;
    int want;
  };
  // The last three rows each change one thing: version, type or name. They still point at
  // FakeGetcpu, so a wrongly accepted symbol would show up as 77. Their want is not read.
  const Case kCases[] = {
      {"__vdso_getcpu", "LINUX_2.6", STT_FUNC, FakeGetcpu, true, 77},
      {"__vdso_getcpu", "LINUX_2.6", STT_FUNC, FailingGetcpu, true, -38},
      {"__vdso_getcpu", "LINUX_2.5", STT_FUNC, FakeGetcpu, false, 0},
      {"__vdso_getcpu", "LINUX_2.6", STT_OBJECT, FakeGetcpu, false, 0},
      {"__vdso_time", "LINUX_2.6", STT_FUNC, FakeGetcpu, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + "@" + c.version);
    zelk_testing::ElfImageSpec spec = image_with(c.name, c.version, c.type);
    zelk_testing::BuiltElfImage built = zelk_testing::BuildElfImage(spec);
    // Point the symbol at the function: value = fn - base + link base.
    for (size_t i = 1; i < built.symbol_order.size(); ++i) {
      // Entry 0 of an ELF symbol table is the reserved null symbol. Its value is 0 too, so the
      // loop starts at 1.
      auto* sym = built.At<ElfW(Sym)>(built.dynsym) + i;
      if (sym->st_value == 0) {
        // The subtraction may wrap when the function lies below the image, and the reader's
        // addition wraps back. With fn 0x5000 and data 0x9000 the value is -0x3000, and 0x9000 +
        // (-0x3000 - 0x1000) is 0x5000 again.
        sym->st_value =
            static_cast<ElfW(Addr)>(reinterpret_cast<uintptr_t>(c.fn) -
                                    reinterpret_cast<uintptr_t>(built.data()) + spec.link_base);
      }
    }
    VDSOSupport vdso;
    vdso.SetBase(built.data());
    ASSERT_TRUE(vdso.IsPresent());
    if (c.from_vdso) {
      EXPECT_EQ(GetCPU(), c.want);
    } else {
      OnEachCpu([](int cpu) { EXPECT_EQ(GetCPU(), cpu); });
    }
    vdso.SetBase(real_base_);  // before the image is freed
  }
}

// SetBase() checks its argument before it changes anything, and the death happens in a child
// process, so this process keeps its base and needs no fixture.
TEST(VdsoDeathTest, SetBaseRefusesTheInvalidBase) {
  EXPECT_DEATH(VDSOSupport().SetBase(ElfMemImage::kInvalidBase),
               "Check base != debugging_internal::ElfMemImage::kInvalidBase "
               "failed: internal error");
}

// Threads race to the first GetCPU() after the base was reset.
TEST_F(VdsoTest, ConcurrentFirstUse) {
  // Puts InitAndGetCPU back as the function, so that the threads' first calls run Init() at the
  // same time. The base is already known, so they race only to choose the function.
  VDSOSupport().SetBase(real_base_);
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        if (GetCPU() < 0) bad.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
