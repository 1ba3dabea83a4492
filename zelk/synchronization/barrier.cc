// Barrier: blocks threads until a given number have arrived.

#include "zelk/synchronization/barrier.h"

#include "zelk/base/internal/raw_logging.h"
#include "zelk/synchronization/mutex.h"

ZELK_NAMESPACE_BEGIN

namespace {
bool IsZero(void* arg) { return *static_cast<int*>(arg) == 0; }
}  // namespace

bool Barrier::Block() {
  MutexLock l(&this->lock_);
  this->num_to_block_--;
  if (this->num_to_block_ < 0) {
    ZELK_RAW_LOG(FATAL, "Block() called too many times.  num_to_block_=%d out of total=%d",
                 this->num_to_block_, this->num_to_exit_);
  }
  // Await gives up lock_ while it sleeps, so later threads can enter and lower the count. The
  // thread that brings it to zero passes straight through.
  this->lock_.Await(Condition(IsZero, &this->num_to_block_));
  this->num_to_exit_--;
  ZELK_RAW_CHECK(this->num_to_exit_ >= 0, "barrier underflow");
  // With three threads the count goes 2, 1, 0, so one caller sees zero.
  return this->num_to_exit_ == 0;
}

ZELK_NAMESPACE_END
