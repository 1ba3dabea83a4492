// The vDSO base and GetCPU()'s function are process-wide atomics written
// with relaxed stores: threads that race to initialise them compute the same
// values.  getcpu_fn_ starts as InitAndGetCPU, which runs Init() and so
// replaces itself; after that GetCPU() is one indirect call.

#include "zelk/debugging/internal/vdso_support.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "zelk/base/internal/errno_saver.h"
#include "zelk/base/internal/raw_logging.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

std::atomic<const void*> VDSOSupport::vdso_base_{ElfMemImage::kInvalidBase};
std::atomic<VDSOSupport::GetCpuFn> VDSOSupport::getcpu_fn_{&VDSOSupport::InitAndGetCPU};

VDSOSupport::VDSOSupport()
    : image_(vdso_base_.load(std::memory_order_relaxed) == ElfMemImage::kInvalidBase
                 ? Init()
                 : vdso_base_.load(std::memory_order_relaxed)) {}

const void* VdsoBaseFromAuxvFile(const char* path, bool* found) {
  const base_internal::ErrnoSaver errno_saver;
  *found = false;
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  *found = true;
  const void* base = nullptr;
  ElfW(auxv_t) entry;
  for (;;) {
    // A short read can only be the end of the file: auxv is tiny.
    const ssize_t n = read(fd, &entry, sizeof(entry));
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof(entry)) || entry.a_type == AT_NULL) {
      break;
    }
    if (entry.a_type == AT_SYSINFO_EHDR) {
      base = reinterpret_cast<const void*>(static_cast<uintptr_t>(entry.a_un.a_val));
      break;
    }
  }
  close(fd);
  return base;
}

const void* VDSOSupport::Init() {
  const void* base = vdso_base_.load(std::memory_order_relaxed);
  if (base == ElfMemImage::kInvalidBase) {
    const base_internal::ErrnoSaver errno_saver;
    base = reinterpret_cast<const void*>(static_cast<uintptr_t>(getauxval(AT_SYSINFO_EHDR)));
    if (base == nullptr) {
      // getauxval() finds nothing where the C library did not record the
      // vector; the kernel's own copy is the last word.
      bool found;
      base = VdsoBaseFromAuxvFile("/proc/self/auxv", &found);
      if (!found) {
        vdso_base_.store(nullptr, std::memory_order_relaxed);
        getcpu_fn_.store(&GetCPUViaSyscall, std::memory_order_relaxed);
        return nullptr;
      }
    }
    vdso_base_.store(base, std::memory_order_relaxed);
  }
  GetCpuFn fn = &GetCPUViaSyscall;
  if (base != nullptr) {
    const ElfMemImage image(base);
    ElfMemImage::SymbolInfo info;
    if (image.LookupSymbol("__vdso_getcpu", "LINUX_2.6", STT_FUNC, &info)) {
      fn = reinterpret_cast<GetCpuFn>(const_cast<void*>(info.address));
    }
  }
  getcpu_fn_.store(fn, std::memory_order_relaxed);
  return base;
}

const void* VDSOSupport::SetBase(const void* base) {
  ZELK_RAW_CHECK(base != debugging_internal::ElfMemImage::kInvalidBase, "internal error");
  const void* old = vdso_base_.exchange(base, std::memory_order_relaxed);
  image_.Init(base);
  getcpu_fn_.store(&InitAndGetCPU, std::memory_order_relaxed);
  return old;
}

long VDSOSupport::GetCPUViaSyscall(unsigned* cpu, void*, void*) {
  return syscall(SYS_getcpu, cpu, nullptr, nullptr);
}

long VDSOSupport::InitAndGetCPU(unsigned* cpu, void* cache, void* unused) {
  Init();
  const GetCpuFn fn = getcpu_fn_.load(std::memory_order_relaxed);
  ZELK_RAW_CHECK(fn != &InitAndGetCPU, "Init() did not set getcpu_fn_");
  return fn(cpu, cache, unused);
}

int GetCPU() {
  unsigned cpu;
  const long result =
      VDSOSupport::getcpu_fn_.load(std::memory_order_relaxed)(&cpu, nullptr, nullptr);
  return result == 0 ? static_cast<int>(cpu) : static_cast<int>(result);
}

}  // namespace debugging_internal
ZELK_NAMESPACE_END
