// The public logging settings, each one atomic.  The Android tag is a
// pointer to a never-freed copy, published once with an exchange.
#include "zelk/log/globals.h"

#include <atomic>
#include <cstddef>
#include <string>

#include "zelk/base/internal/atomic_hook.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/hash/hash.h"

ZELK_NAMESPACE_BEGIN
namespace {

// Constant initialisation puts these defaults in place before dynamic initialisers run, so a value
// stored by a flag callback during start-up is not overwritten later.
ZELK_CONST_INIT std::atomic<int> min_log_level{static_cast<int>(LogSeverityAtLeast::kInfo)};
ZELK_CONST_INIT std::atomic<int> stderrthreshold{static_cast<int>(LogSeverityAtLeast::kError)};
// Zero means that no location is set.
ZELK_CONST_INIT std::atomic<size_t> log_backtrace_at_hash{0};
ZELK_CONST_INIT std::atomic<bool> prepend_log_prefix{true};

// SetAndroidNativeTag recognises the unset state by this array's address, not by its text.
constexpr char kDefaultAndroidTag[] = "native";
ZELK_CONST_INIT std::atomic<const char*> android_log_tag{kDefaultAndroidTag};

ZELK_CONST_INIT zelk::base_internal::AtomicHook<log_internal::LoggingGlobalsListener>
    logging_globals_listener;

// Folding file and line into one hash lets a single atomic hold the pair, so a reader never sees a
// new file with an old line.
size_t HashSiteForLogBacktraceAt(std::string_view file, int line) { return HashOf(file, line); }

void TriggerLoggingGlobalsListener() { logging_globals_listener(); }

}  // namespace

namespace log_internal {

// The release store pairs with the acquire load in MinLogLevel.
void RawSetMinLogLevel(LogSeverityAtLeast severity) {
  min_log_level.store(static_cast<int>(severity), std::memory_order_release);
}
void RawSetStderrThreshold(LogSeverityAtLeast severity) {
  stderrthreshold.store(static_cast<int>(severity), std::memory_order_release);
}
void RawEnableLogPrefix(bool on_off) {
  prepend_log_prefix.store(on_off, std::memory_order_release);
}

// The old level is saved before the new one is set. Both changes use the public setter, so the
// listener hears of each. Nested scopes must end in reverse order, or an inner level is restored
// last.
ScopedMinLogLevel::ScopedMinLogLevel(LogSeverityAtLeast severity) : saved_(MinLogLevel()) {
  SetMinLogLevel(severity);
}
ScopedMinLogLevel::~ScopedMinLogLevel() { SetMinLogLevel(saved_); }

bool ShouldLogBacktraceAt(std::string_view file, int line) {
  // Loaded once, so both tests below see the same value even if another thread changes the
  // setting. With no location set, the hash of the call site is not computed.
  const size_t flag_hash = log_backtrace_at_hash.load(std::memory_order_relaxed);
  return flag_hash != 0 && flag_hash == HashSiteForLogBacktraceAt(file, line);
}

const char* GetAndroidNativeTag() { return android_log_tag.load(std::memory_order_acquire); }

void SetLoggingGlobalsListener(LoggingGlobalsListener listener) {
  logging_globals_listener.Store(listener);
}

}  // namespace log_internal

LogSeverityAtLeast MinLogLevel() {
  return static_cast<LogSeverityAtLeast>(min_log_level.load(std::memory_order_acquire));
}
void SetMinLogLevel(LogSeverityAtLeast severity) {
  // Store before notifying: the listener in flags.cc reads MinLogLevel back to update its flag,
  // and would copy the old value otherwise.
  log_internal::RawSetMinLogLevel(severity);
  TriggerLoggingGlobalsListener();
}

LogSeverityAtLeast StderrThreshold() {
  return static_cast<LogSeverityAtLeast>(stderrthreshold.load(std::memory_order_acquire));
}
void SetStderrThreshold(LogSeverityAtLeast severity) {
  log_internal::RawSetStderrThreshold(severity);
  TriggerLoggingGlobalsListener();
}

ScopedStderrThreshold::ScopedStderrThreshold(LogSeverityAtLeast severity)
    : saved_(StderrThreshold()) {
  SetStderrThreshold(severity);
}
// Restores through the public setter, so the listener runs here as it did on entry.
ScopedStderrThreshold::~ScopedStderrThreshold() { SetStderrThreshold(saved_); }

bool ShouldPrependLogPrefix() { return prepend_log_prefix.load(std::memory_order_acquire); }
void EnableLogPrefix(bool on_off) {
  log_internal::RawEnableLogPrefix(on_off);
  TriggerLoggingGlobalsListener();
}

void SetLogBacktraceLocation(std::string_view file, int line) {
  // Relaxed order is enough because the hash is the whole setting; no other memory is published
  // through it.
  log_backtrace_at_hash.store(HashSiteForLogBacktraceAt(file, line), std::memory_order_relaxed);
}
void ClearLogBacktraceLocation() { log_backtrace_at_hash.store(0, std::memory_order_relaxed); }

void SetAndroidNativeTag(const char* tag) {
  // Must come before the copy, as std::string cannot be built from a null pointer.
  if (tag == nullptr) {
    ZELK_RAW_LOG(FATAL, "Check %s failed: %s", "tag", "tag must be non-null.");
  }
  const std::string* tag_str = new std::string(tag);  // never freed
  // The exchange publishes the copied text to the acquire load in GetAndroidNativeTag and returns
  // the previous pointer. Of two racing callers only one gets the default back; the other takes
  // the fatal branch. Setting "native" also uses up the one call, because the copy has a different
  // address.
  if (android_log_tag.exchange(tag_str->c_str(), std::memory_order_acq_rel) != kDefaultAndroidTag) {
    ZELK_RAW_LOG(FATAL, "Check %s failed: %s",
                 "android_log_tag.exchange(tag_str->c_str(), "
                 "std::memory_order_acq_rel) == kDefaultAndroidTag",
                 "SetAndroidNativeTag() must only be called once per process!");
  }
}

ZELK_NAMESPACE_END
