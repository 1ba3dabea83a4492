// The per-thread identity slot of the synchronization layer.

#include "zelk/base/internal/thread_identity.h"

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "zelk/base/call_once.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {
namespace {

ZELK_CONST_INIT once_flag key_once;
pthread_key_t thread_identity_key;
// Set with release after the key is created and read with acquire, so a thread that sees true also
// sees a valid thread_identity_key.
std::atomic<bool> key_created{false};

// This library may not depend on raw logging, so the fatal line (in the raw
// check's format) is written here with one write(2).
[[noreturn]] void DieKeyCreateFailed(int error) {
  char line[256];
  const int n = snprintf(line, sizeof(line),
                         "[thread_identity : %d] RAW: Check pthread_key_create("
                         "&thread_identity_key, reclaimer) == 0 failed: %s\n",
                         __LINE__, strerror(error));
  if (n > 0) {
    // snprintf returns the length the whole text needs, even when it cuts it off. With n = 300
    // only 255 characters are in line, so that is what gets written.
    const size_t len =
        static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1;
    ssize_t ignored = syscall(SYS_write, STDERR_FILENO, line, len);
    (void)ignored;
  }
  abort();
}

// Runs once under key_once, so the reclaimers passed by later callers are ignored.
void CreateKey(void (*reclaimer)(void*)) {
  const int error = pthread_key_create(&thread_identity_key, reclaimer);
  if (error != 0) DieKeyCreateFailed(error);
  key_created.store(true, std::memory_order_release);
}

}  // namespace

void SetCurrentThreadIdentity(ThreadIdentity* identity, void (*reclaimer)(void*)) {
  call_once(key_once, CreateKey, reclaimer);
  sigset_t all_signals, old_mask;
  sigfillset(&all_signals);
  pthread_sigmask(SIG_SETMASK, &all_signals, &old_mask);
  pthread_setspecific(thread_identity_key, identity);
  // Puts back the caller's own mask rather than unblocking everything, so signals the caller had
  // blocked stay blocked.
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

ThreadIdentity* CurrentThreadIdentityIfPresent() {
  // pthread_getspecific on a key that was never created is undefined, hence the flag is tested
  // first.
  if (!key_created.load(std::memory_order_acquire)) return nullptr;
  return static_cast<ThreadIdentity*>(pthread_getspecific(thread_identity_key));
}

void ClearCurrentThreadIdentity() {}

}  // namespace base_internal
ZELK_NAMESPACE_END
