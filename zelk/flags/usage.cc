// The usage message: set once, never freed, so views of it stay valid.

#include "zelk/flags/usage.h"

#include <string>
#include <string_view>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/synchronization/mutex.h"

ZELK_NAMESPACE_BEGIN

namespace {
ZELK_CONST_INIT Mutex usage_message_guard;
const std::string* program_usage_message ZELK_GUARDED_BY(usage_message_guard) = nullptr;
}  // namespace

void SetProgramUsageMessage(std::string_view new_usage_message) {
  // The null check and the store share one lock, so two racing first calls cannot both find the
  // pointer null.
  MutexLock lock(&usage_message_guard);
  if (program_usage_message != nullptr) {
    ZELK_INTERNAL_LOG(FATAL, "SetProgramUsageMessage() called twice.");
  }
  // This copies the text, so the caller's buffer may go away after the call.
  program_usage_message = new std::string(new_usage_message);
}

std::string_view ProgramUsageMessage() {
  MutexLock lock(&usage_message_guard);
  // The fallback is a string literal, so either view outlives the lock released on return.
  return program_usage_message != nullptr ? std::string_view(*program_usage_message)
                                          : "Warning: SetProgramUsageMessage() never called";
}

ZELK_NAMESPACE_END
