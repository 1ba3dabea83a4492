// Raw logging and the library's failure-reporting macros.
//
// Raw logging formats into a stack buffer and writes one line to standard
// error with a single write(2): no heap, no lock, no initialisation.  It is
// safe in signal handlers, inside the allocator and inside lock code.
//
//   ZELK_RAW_LOG(WARNING, "bad value %d", v);    // "[file : 12] RAW: bad value 3"
//   ZELK_RAW_CHECK(n >= 0, "negative count");    // fatal when the check fails
//   ZELK_INTERNAL_LOG(ERROR, message);           // message: std::string
//   ZELK_INTERNAL_CHECK(ok, "cannot happen");    // fatal, through the hook
//
// Raw logs and raw checks name the source by its base name without extension
// ("mutex"); internal logs and checks by its path below zelk/ without
// extension ("strings/escaping").  A FATAL severity ends the process.

#ifndef ZELK_BASE_INTERNAL_RAW_LOGGING_H_
#define ZELK_BASE_INTERNAL_RAW_LOGGING_H_

#include <cstddef>
#include <cstdlib>
#include <string>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/base/internal/atomic_hook.h"
#include "zelk/base/log_severity.h"

ZELK_NAMESPACE_BEGIN
namespace raw_log_internal {

// The size of the line buffer on the caller's stack.
inline constexpr int kLogBufSize = 3000;

// Formats and writes one line: the prefix from the filter hook, the message,
// and a newline.  Does not return when severity is kFatal.
void RawLog(LogSeverity severity, const char* file, int line, const char* format, ...)
    ZELK_ATTRIBUTE_PRINTF(4, 5);

// Writes len bytes to file descriptor 2 with one write(2); len 0 makes no
// call.  errno is preserved; a short or failed write is ignored.
void AsyncSignalSafeWriteError(const char* s, size_t len);

// True: raw logging really writes on this platform.
bool RawLoggingFullySupported();

// May append a prefix at *buf (advancing it and reducing *buf_size by what it
// wrote); returns whether the line is to be written.
using LogFilterAndPrefixHook = bool (*)(LogSeverity severity, const char* file, int line,
                                        char** buf, int* buf_size);
// Called before abort() with the formatted line.
using AbortHook = void (*)(const char* file, int line, const char* buf_start,
                           const char* prefix_end, const char* buf_end);
// Reports a message already held in a string; must not return for kFatal.
using InternalLogFunction = void (*)(LogSeverity severity, const char* file, int line,
                                     const std::string& message);

// Each hook can be registered once per process; later calls change nothing.
void RegisterLogFilterAndPrefixHook(LogFilterAndPrefixHook fn);
void RegisterAbortHook(AbortHook fn);
void RegisterInternalLogFunction(InternalLogFunction fn);

extern base_internal::AtomicHook<InternalLogFunction> internal_log_function;

// Source names for messages, computed at compile time from __FILE__.
template <size_t N>
struct SourceName {
  char text[N] = {};
};

// base_only: "dir/mutex.cc" -> "mutex".  Otherwise the path below the last
// "zelk/" component: ".../zelk/strings/escaping.cc" -> "strings/escaping".
template <size_t N>
constexpr SourceName<N> MakeSourceName(const char (&path)[N], bool base_only) {
  size_t length = 0;
  while (length + 1 < N && path[length] != '\0') ++length;
  size_t begin = 0;
  for (size_t i = 0; i < length; ++i) {
    if (base_only) {
      if (path[i] == '/') begin = i + 1;
    } else if ((i == 0 || path[i - 1] == '/') && i + 5 <= length && path[i] == 'z' &&
               path[i + 1] == 'e' && path[i + 2] == 'l' && path[i + 3] == 'k' &&
               path[i + 4] == '/') {
      begin = i + 5;
    }
  }
  size_t end = length;
  for (size_t i = begin; i < length; ++i) {
    if (path[i] == '.') end = i;
    if (path[i] == '/') end = length;
  }
  SourceName<N> name;
  for (size_t i = begin; i < end; ++i) name.text[i - begin] = path[i];
  return name;
}

}  // namespace raw_log_internal
ZELK_NAMESPACE_END

#define ZELK_INTERNAL_SOURCE_NAME(base_only)                           \
  ([]() -> const char* {                                               \
    static constexpr auto kZelkSourceName =                            \
        ::zelk::raw_log_internal::MakeSourceName(__FILE__, base_only); \
    return kZelkSourceName.text;                                       \
  }())
#define ZELK_INTERNAL_SOURCE_BASENAME ZELK_INTERNAL_SOURCE_NAME(true)
#define ZELK_INTERNAL_SOURCE_PATH ZELK_INTERNAL_SOURCE_NAME(false)

#define ZELK_INTERNAL_SEVERITY_INFO ::zelk::LogSeverity::kInfo
#define ZELK_INTERNAL_SEVERITY_WARNING ::zelk::LogSeverity::kWarning
#define ZELK_INTERNAL_SEVERITY_ERROR ::zelk::LogSeverity::kError
#define ZELK_INTERNAL_SEVERITY_FATAL ::zelk::LogSeverity::kFatal
#define ZELK_INTERNAL_AFTER_LOG_INFO
#define ZELK_INTERNAL_AFTER_LOG_WARNING
#define ZELK_INTERNAL_AFTER_LOG_ERROR
#define ZELK_INTERNAL_AFTER_LOG_FATAL ::std::abort();

// severity is one of INFO, WARNING, ERROR, FATAL.
#define ZELK_RAW_LOG(severity, ...)                                                         \
  do {                                                                                      \
    ::zelk::raw_log_internal::RawLog(ZELK_INTERNAL_SEVERITY_##severity,                     \
                                     ZELK_INTERNAL_SOURCE_BASENAME, __LINE__, __VA_ARGS__); \
    ZELK_INTERNAL_AFTER_LOG_##severity                                                      \
  } while (0)

// message is a string literal or a const char*.
#define ZELK_RAW_CHECK(condition, message)                             \
  do {                                                                 \
    if (ZELK_PREDICT_FALSE(!(condition))) {                            \
      ZELK_RAW_LOG(FATAL, "Check %s failed: %s", #condition, message); \
    }                                                                  \
  } while (0)

// message is anything a std::string can be made from.
#define ZELK_INTERNAL_LOG(severity, message)                                             \
  do {                                                                                   \
    ::zelk::raw_log_internal::internal_log_function(ZELK_INTERNAL_SEVERITY_##severity,   \
                                                    ZELK_INTERNAL_SOURCE_PATH, __LINE__, \
                                                    ::std::string(message));             \
    ZELK_INTERNAL_AFTER_LOG_##severity                                                   \
  } while (0)

#define ZELK_INTERNAL_CHECK(condition, message)                                             \
  do {                                                                                      \
    if (ZELK_PREDICT_FALSE(!(condition))) {                                                 \
      ZELK_INTERNAL_LOG(FATAL, ::std::string("Check " #condition " failed: ") + (message)); \
    }                                                                                       \
  } while (0)

#endif  // ZELK_BASE_INTERNAL_RAW_LOGGING_H_
