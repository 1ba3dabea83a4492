// Raw logging: a line to standard error without allocating, its hooks, the internal log function.

#include "zelk/base/internal/raw_logging.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "zelk/base/internal/errno_saver.h"

ZELK_NAMESPACE_BEGIN
namespace raw_log_internal {
namespace {

// " ... (message truncated)\n" is 25 characters; with its NUL it needs 26
// bytes, which the formatter keeps free when a message does not fit.
constexpr char kTruncated[] = " ... (message truncated)\n";
constexpr int kTruncatedSize = sizeof(kTruncated);
static_assert(kTruncatedSize == 26, "marker size");

// Appends formatted text at *buf if it fits in *size (with its NUL); on
// overflow or a format error nothing is advanced.
bool VADoRawLog(char** buf, int* size, const char* format, va_list ap) ZELK_ATTRIBUTE_PRINTF(3, 0);
bool VADoRawLog(char** buf, int* size, const char* format, va_list ap) {
  if (*size < 0) return false;
  int n = vsnprintf(*buf, static_cast<size_t>(*size), format, ap);
  if (n < 0 || n >= *size) return false;
  *size -= n;
  *buf += n;
  return true;
}

bool DoRawLog(char** buf, int* size, const char* format, ...) ZELK_ATTRIBUTE_PRINTF(3, 4);
bool DoRawLog(char** buf, int* size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  bool ok = VADoRawLog(buf, size, format, ap);
  va_end(ap);
  return ok;
}

bool DefaultLogFilterAndPrefix(LogSeverity, const char* file, int line, char** buf, int* buf_size) {
  DoRawLog(buf, buf_size, "[%s : %d] RAW: ", file, line);
  return true;
}

void DefaultInternalLog(LogSeverity severity, const char* file, int line,
                        const std::string& message) {
  RawLog(severity, file, line, "%.*s", static_cast<int>(message.size()), message.data());
}

ZELK_CONST_INIT base_internal::AtomicHook<LogFilterAndPrefixHook> log_filter_and_prefix_hook(
    DefaultLogFilterAndPrefix);
ZELK_CONST_INIT base_internal::AtomicHook<AbortHook> abort_hook;

void RawLogVA(LogSeverity severity, const char* file, int line, const char* format, va_list ap)
    ZELK_ATTRIBUTE_PRINTF(4, 0);
void RawLogVA(LogSeverity severity, const char* file, int line, const char* format, va_list ap) {
  char buffer[kLogBufSize];
  char* buf = buffer;
  int size = sizeof(buffer);
  bool enabled = log_filter_and_prefix_hook(severity, file, line, &buf, &size);
  const char* const prefix_end = buf;

  if (enabled) {
    if (size >= 0) {
      int n = vsnprintf(buf, static_cast<size_t>(size), format, ap);
      if (n >= 0 && n < size) {
        size -= n;
        buf += n;
        DoRawLog(&buf, &size, "\n");
      } else {
        // vsnprintf wrote size - 1 characters when it truncated; after a
        // format error (n < 0) it may have written nothing, so the message
        // bytes are dropped instead of sending an unwritten buffer.
        if (n >= 0 && size > kTruncatedSize) {
          buf += size - kTruncatedSize;
          size = kTruncatedSize;
        }
        DoRawLog(&buf, &size, "%s", kTruncated);
      }
    }
    AsyncSignalSafeWriteError(buffer, static_cast<size_t>(buf - buffer));
  }

  if (severity == LogSeverity::kFatal) {
    abort_hook(file, line, buffer, prefix_end, buffer + kLogBufSize);
    abort();
  }
}

}  // namespace

void RawLog(LogSeverity severity, const char* file, int line, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  RawLogVA(severity, file, line, format, ap);
  va_end(ap);
}

void AsyncSignalSafeWriteError(const char* s, size_t len) {
  if (len == 0) return;
  const base_internal::ErrnoSaver errno_saver;
  // A direct system call: write() may be wrapped (by sanitizers, say) in
  // ways that are not signal safe.
  ssize_t ignored = syscall(SYS_write, STDERR_FILENO, s, len);
  (void)ignored;
}

bool RawLoggingFullySupported() { return true; }

ZELK_CONST_INIT base_internal::AtomicHook<InternalLogFunction> internal_log_function(
    DefaultInternalLog);

void RegisterLogFilterAndPrefixHook(LogFilterAndPrefixHook fn) {
  log_filter_and_prefix_hook.Store(fn);
}

void RegisterAbortHook(AbortHook fn) { abort_hook.Store(fn); }

void RegisterInternalLogFunction(InternalLogFunction fn) { internal_log_function.Store(fn); }

}  // namespace raw_log_internal
ZELK_NAMESPACE_END
