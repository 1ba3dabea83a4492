// The interface to a heap leak checker.
//
//   static Table* table = zelk::IgnoreLeak(new Table);   // never freed
//   {
//     zelk::LeakCheckDisabler disabler;   // nothing allocated here is a leak
//     ...
//   }
//
// The target platform has no leak checker, and there every function here does
// nothing (the queries answer false).  A build with LeakSanitizer (the
// address-sanitizer builds) forwards them to it, so that objects leaked on
// purpose are not reported there.

#ifndef ZELK_BASE_LEAK_CHECK_H_
#define ZELK_BASE_LEAK_CHECK_H_

#include <cstddef>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

// Whether a leak checker is linked into the program.
bool HaveLeakSanitizer();
// Whether that checker will check for leaks at exit.
bool LeakCheckerIsActive();

// Marks the heap object at p as reachable: it is not reported as a leak.
void DoIgnoreLeak(const void* p);
template <typename T>
T* IgnoreLeak(T* p) {
  DoIgnoreLeak(p);
  return p;
}

// Tells the checker that [p, p + size), memory it does not scan (an mmap
// region), holds pointers to live objects; UnRegisterLivePointers undoes it
// with the same arguments.
void RegisterLivePointers(const void* p, size_t size);
void UnRegisterLivePointers(const void* p, size_t size);

// While one lives, the calling thread's allocations are not leaks.
class LeakCheckDisabler {
 public:
  LeakCheckDisabler();
  LeakCheckDisabler(const LeakCheckDisabler&) = delete;
  LeakCheckDisabler& operator=(const LeakCheckDisabler&) = delete;
  ~LeakCheckDisabler();
};

ZELK_NAMESPACE_END

#endif  // ZELK_BASE_LEAK_CHECK_H_
