// The hardware-AES probe.  The auxiliary vector is read through getauxval
// looked up at run time, so that a C library without it makes the probe say
// no instead of failing to load.

#include <dlfcn.h>

#include "zelk/random/internal/randen_hwaes.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {
namespace {

constexpr unsigned long kAtHwcap = 16;
constexpr unsigned long kAtHwcap2 = 26;
constexpr unsigned long kHwcapNeon = 1ul << 12;
constexpr unsigned long kHwcap2Aes = 1ul << 0;

}  // namespace

bool CPUSupportsRandenHwAes() {
  using GetAuxval = unsigned long (*)(unsigned long);
  void* handle = dlopen("libc.so", RTLD_NOW);
  if (handle == nullptr) return false;
  dlerror();
  auto getauxval = reinterpret_cast<GetAuxval>(dlsym(handle, "getauxval"));
  bool supported = false;
  if (getauxval != nullptr && dlerror() == nullptr) {
    supported = (getauxval(kAtHwcap) & kHwcapNeon) != 0 && (getauxval(kAtHwcap2) & kHwcap2Aes) != 0;
  }
  dlclose(handle);
  return supported;
}

}  // namespace random_internal
ZELK_NAMESPACE_END
