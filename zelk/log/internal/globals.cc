// Internal logging state.  The time zone is a heap copy published once with
// a compare-and-swap and never freed, so readers need only one load.
#include "zelk/log/internal/globals.h"

#include <atomic>
#include <cstdio>

#include "zelk/base/internal/raw_logging.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {
namespace {

// These atomics start from constants, so they already hold their defaults when other static
// initialisers run and log.
ZELK_CONST_INIT std::atomic<bool> logging_initialized{false};
// Goes from null to non-null at most once, so a pointer read from it stays valid.
ZELK_CONST_INIT std::atomic<zelk::TimeZone*> timezone_ptr{nullptr};
ZELK_CONST_INIT std::atomic<bool> symbolize_stack_trace{true};
ZELK_CONST_INIT std::atomic<int> max_frames_in_stack_trace{64};
ZELK_CONST_INIT std::atomic<bool> exit_on_dfatal{true};
ZELK_CONST_INIT std::atomic<bool> suppress_sigabort_trace{false};

}  // namespace

// Acquire pairs with the release store below: a thread that sees true also sees what the
// initialising thread wrote beforehand.
bool IsInitialized() { return logging_initialized.load(std::memory_order_acquire); }
void SetInitialized() { logging_initialized.store(true, std::memory_order_release); }

void WriteToStderr(std::string_view message, LogSeverity) {
  if (message.empty()) return;
  // The length is passed explicitly, so the view needs no terminating null.
  std::fwrite(message.data(), message.size(), 1, stderr);
}

void SetTimeZone(const zelk::TimeZone& tz) {
  auto* copy = new zelk::TimeZone(tz);
  zelk::TimeZone* expected = nullptr;
  // The strong form matters: a spurious failure would be taken for a second call and be fatal.
  // Release publishes the finished copy to the acquire load in TimeZone(); the failure order can
  // be relaxed because the pointer found is never dereferenced.
  if (!timezone_ptr.compare_exchange_strong(expected, copy, std::memory_order_release,
                                            std::memory_order_relaxed)) {
    ZELK_RAW_LOG(FATAL, "zelk::log_internal::SetTimeZone() has already been called");
  }
}

const zelk::TimeZone* TimeZone() { return timezone_ptr.load(std::memory_order_acquire); }

bool ShouldSymbolizeLogStackTrace() {
  return symbolize_stack_trace.load(std::memory_order_acquire);
}
void EnableSymbolizeLogStackTrace(bool on_off) {
  symbolize_stack_trace.store(on_off, std::memory_order_release);
}

int MaxFramesInLogStackTrace() { return max_frames_in_stack_trace.load(std::memory_order_acquire); }
// Stored as given, with no range check.
void SetMaxFramesInLogStackTrace(int max_num_frames) {
  max_frames_in_stack_trace.store(max_num_frames, std::memory_order_release);
}

bool ExitOnDFatal() { return exit_on_dfatal.load(std::memory_order_acquire); }
void SetExitOnDFatal(bool on_off) { exit_on_dfatal.store(on_off, std::memory_order_release); }

bool SuppressSigabortTrace() { return suppress_sigabort_trace.load(std::memory_order_acquire); }
// Swapping in one step means that if two threads both set true from false, exactly one gets false
// back.
bool SetSuppressSigabortTrace(bool on_off) { return suppress_sigabort_trace.exchange(on_off); }

}  // namespace log_internal
ZELK_NAMESPACE_END
