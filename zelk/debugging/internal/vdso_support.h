// The vDSO: the ELF image the kernel maps into every process, and GetCPU(),
// which calls its getcpu function when it has one.
//
//   int cpu = debugging_internal::GetCPU();   // < 0 on error
//
//   debugging_internal::VDSOSupport vdso;
//   VDSOSupport::SymbolInfo info;
//   if (vdso.LookupSymbol("__vdso_time", "LINUX_2.6", STT_FUNC, &info)) ...
//
// The vDSO's base comes from the auxiliary vector (AT_SYSINFO_EHDR).  Where
// there is none (qemu-user, some kernels), the image is absent and GetCPU()
// makes the getcpu system call.  After the first call GetCPU() is one
// indirect call.  Everything here is async-signal-safe.

#ifndef ZELK_DEBUGGING_INTERNAL_VDSO_SUPPORT_H_
#define ZELK_DEBUGGING_INTERNAL_VDSO_SUPPORT_H_

#include <atomic>

#include "zelk/base/config.h"
#include "zelk/debugging/internal/elf_mem_image.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

class VDSOSupport {
 public:
  using SymbolInfo = ElfMemImage::SymbolInfo;
  using SymbolIterator = ElfMemImage::SymbolIterator;

  // Finds the vDSO on first use.
  VDSOSupport();

  bool IsPresent() const { return image_.IsPresent(); }
  SymbolIterator begin() const { return image_.begin(); }
  SymbolIterator end() const { return image_.end(); }

  bool LookupSymbol(const char* name, const char* version, int symbol_type,
                    SymbolInfo* info) const {
    return image_.LookupSymbol(name, version, symbol_type, info);
  }
  bool LookupSymbolByAddress(const void* address, SymbolInfo* info) const {
    return image_.LookupSymbolByAddress(address, info);
  }

  // Replaces the process's vDSO base (null: no vDSO) for this object and
  // every later use, and makes GetCPU() choose its function again.  For
  // tests.  Returns the previous base.
  const void* SetBase(const void* base);

  // Finds the vDSO base once (null when there is none), chooses GetCPU()'s
  // function, and returns the base.
  static const void* Init();

 private:
  using GetCpuFn = long (*)(unsigned* cpu, void* cache, void* unused);

  static long InitAndGetCPU(unsigned* cpu, void* cache, void* unused);
  static long GetCPUViaSyscall(unsigned* cpu, void* cache, void* unused);

  static std::atomic<const void*> vdso_base_;
  static std::atomic<GetCpuFn> getcpu_fn_;

  friend int GetCPU();

  ElfMemImage image_;
};

// The CPU the calling thread runs on, or a negative error.
int GetCPU();

// The AT_SYSINFO_EHDR entry of an auxiliary-vector file in the layout of
// /proc/self/auxv (native word pairs).  *found tells whether the file could
// be read; the result is null when the entry is absent.
const void* VdsoBaseFromAuxvFile(const char* path, bool* found);

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_INTERNAL_VDSO_SUPPORT_H_
