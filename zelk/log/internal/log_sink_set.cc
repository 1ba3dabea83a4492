// The global sink set: a reader/writer Mutex over a vector of sink pointers
// in registration order, created on first use with the standard-error sink
// and then the Android sink, and never destroyed.
//
//   sinks_: [ &stderr_sink, &android_sink, user sinks ... ]
//
// Invariant: no pointer appears twice.  A thread dispatching to the sinks
// holds the lock shared and has its thread-local flag set; a message logged
// from inside a sink sees the flag and goes straight to standard error, so
// the lock is never taken twice by one thread.
#include "zelk/log/internal/log_sink_set.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "zelk/base/attributes.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/log_severity.h"
#include "zelk/log/globals.h"
#include "zelk/log/internal/android_log.h"
#include "zelk/log/internal/globals.h"
#include "zelk/synchronization/mutex.h"

#if defined(__ANDROID__)
extern "C" int __android_log_write(int prio, const char* tag, const char* text);
#endif

extern "C" ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalAndroidLogWrite)(
    int priority, const char* tag, const char* text) {
#if defined(__ANDROID__)
  __android_log_write(priority, tag, text);
#else
  (void)priority;
  (void)tag;
  (void)text;
#endif
}

ZELK_NAMESPACE_BEGIN
namespace log_internal {
namespace {

thread_local bool thread_is_logging = false;

// Clears the thread flag on every way out, exceptions included.
class ScopedThreadIsLogging {
 public:
  ScopedThreadIsLogging() { thread_is_logging = true; }
  ~ScopedThreadIsLogging() { thread_is_logging = false; }
  ScopedThreadIsLogging(const ScopedThreadIsLogging&) = delete;
  ScopedThreadIsLogging& operator=(const ScopedThreadIsLogging&) = delete;
};

class StderrLogSink final : public LogSink {
 public:
  void Send(const LogEntry& entry) override {
    if (entry.log_severity() < StderrThreshold() && IsInitialized()) return;
    if (!warned_.exchange(true, std::memory_order_relaxed) && !IsInitialized()) {
      WriteToStderr(
          "WARNING: All log messages before zelk::InitializeLog() is called "
          "are written to STDERR\n",
          LogSeverity::kWarning);
    }
    if (!entry.stacktrace().empty()) {
      WriteToStderr(entry.stacktrace(), entry.log_severity());
    } else {
      WriteToStderr(entry.text_message_with_prefix_and_newline(), entry.log_severity());
    }
  }

 private:
  std::atomic<bool> warned_{false};
};

class AndroidLogSink final : public LogSink {
 public:
  void Send(const LogEntry& entry) override {
    const int priority = AndroidPriority(entry);
    const char* tag = GetAndroidNativeTag();
    ZELK_INTERNAL_C_SYMBOL(ZelkInternalAndroidLogWrite)
    (priority, tag, entry.text_message_with_prefix_and_newline_c_str());
    if (entry.log_severity() == LogSeverity::kFatal) {
      ZELK_INTERNAL_C_SYMBOL(ZelkInternalAndroidLogWrite)
      (kAndroidLogFatal, tag, "terminating.\n");
    }
  }

 private:
  static int AndroidPriority(const LogEntry& entry) {
    switch (entry.log_severity()) {
      case LogSeverity::kFatal:
        return kAndroidLogFatal;
      case LogSeverity::kError:
        return kAndroidLogError;
      case LogSeverity::kWarning:
        return kAndroidLogWarn;
      default:
        if (entry.verbosity() >= 2) return kAndroidLogVerbose;
        if (entry.verbosity() == 1) return kAndroidLogDebug;
        return kAndroidLogInfo;
    }
  }
};

class GlobalLogSinkSet final {
 public:
  GlobalLogSinkSet() {
    static auto* stderr_sink = new StderrLogSink;
    static auto* android_sink = new AndroidLogSink;
    sinks_.push_back(stderr_sink);
    sinks_.push_back(android_sink);
  }

  void LogToSinks(const LogEntry& entry, Span<LogSink*> extra_sinks, bool extra_sinks_only) {
    for (LogSink* sink : extra_sinks) sink->Send(entry);
    if (extra_sinks_only) return;
    if (thread_is_logging) {
      // A sink logged: no second trip through the sinks or the lock.
      WriteToStderr(entry.text_message_with_prefix_and_newline(), entry.log_severity());
      return;
    }
    ReaderMutexLock lock(&mu_);
    ScopedThreadIsLogging flag;
    for (LogSink* sink : sinks_) sink->Send(entry);
  }

  void AddLogSink(LogSink* sink) {
    {
      WriterMutexLock lock(&mu_);
      if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) {
        sinks_.push_back(sink);
        return;
      }
    }
    ZELK_RAW_LOG(FATAL, "Duplicate log sinks are not supported");
  }

  void RemoveLogSink(LogSink* sink) {
    {
      WriterMutexLock lock(&mu_);
      auto pos = std::find(sinks_.begin(), sinks_.end(), sink);
      if (pos != sinks_.end()) {
        sinks_.erase(pos);
        return;
      }
    }
    ZELK_RAW_LOG(FATAL, "Mismatched log sink being removed");
  }

  void FlushLogSinks() {
    if (thread_is_logging) {
      // This thread already holds the lock shared, inside a dispatch.
      FlushLogSinksLocked();
      return;
    }
    ReaderMutexLock lock(&mu_);
    ScopedThreadIsLogging flag;
    FlushLogSinksLocked();
  }

 private:
  void FlushLogSinksLocked() ZELK_NO_THREAD_SAFETY_ANALYSIS {
    for (LogSink* sink : sinks_) sink->Flush();
  }

  Mutex mu_;
  std::vector<LogSink*> sinks_ ZELK_GUARDED_BY(mu_);
};

GlobalLogSinkSet& GlobalSinks() {
  static GlobalLogSinkSet* global_sinks = new GlobalLogSinkSet;
  return *global_sinks;
}

}  // namespace

bool ThreadIsLoggingToLogSink() { return thread_is_logging; }

void LogToSinks(const LogEntry& entry, Span<LogSink*> extra_sinks, bool extra_sinks_only) {
  GlobalSinks().LogToSinks(entry, extra_sinks, extra_sinks_only);
}

void AddLogSink(LogSink* sink) { GlobalSinks().AddLogSink(sink); }
void RemoveLogSink(LogSink* sink) { GlobalSinks().RemoveLogSink(sink); }
void FlushLogSinks() { GlobalSinks().FlushLogSinks(); }

}  // namespace log_internal
ZELK_NAMESPACE_END
