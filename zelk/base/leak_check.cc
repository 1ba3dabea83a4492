// The leak-checker interface: no-ops here, LeakSanitizer under AddressSanitizer.

#include "zelk/base/leak_check.h"

#if defined(ZELK_HAVE_ADDRESS_SANITIZER) || ZELK_HAVE_FEATURE(leak_sanitizer)
// Either condition selects the forwarding definitions below; otherwise the empty ones are compiled
// under the same signatures, so callers need no conditional code.
#define ZELK_INTERNAL_HAVE_LSAN 1
#include <sanitizer/lsan_interface.h>
#endif

ZELK_NAMESPACE_BEGIN

#ifdef ZELK_INTERNAL_HAVE_LSAN

bool HaveLeakSanitizer() { return true; }
bool LeakCheckerIsActive() { return true; }
void DoIgnoreLeak(const void* p) { __lsan_ignore_object(p); }
void RegisterLivePointers(const void* p, size_t size) { __lsan_register_root_region(p, size); }
void UnRegisterLivePointers(const void* p, size_t size) { __lsan_unregister_root_region(p, size); }
// LeakSanitizer keeps the disabled state as a nesting count per thread, so disablers may nest, and
// one must be destroyed on the thread that created it.
LeakCheckDisabler::LeakCheckDisabler() { __lsan_disable(); }
LeakCheckDisabler::~LeakCheckDisabler() { __lsan_enable(); }

#else

bool HaveLeakSanitizer() { return false; }
bool LeakCheckerIsActive() { return false; }
void DoIgnoreLeak(const void*) {}
void RegisterLivePointers(const void*, size_t) {}
void UnRegisterLivePointers(const void*, size_t) {}
LeakCheckDisabler::LeakCheckDisabler() {}
LeakCheckDisabler::~LeakCheckDisabler() {}

#endif

ZELK_NAMESPACE_END
