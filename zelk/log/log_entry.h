// LogEntry: the read-only record of one log message that sinks receive.
//
//   class CountingSink : public zelk::LogSink {
//     void Send(const zelk::LogEntry& e) override {
//       if (e.log_severity() >= zelk::LogSeverity::kError) ++errors_;
//       Write(e.text_message_with_prefix_and_newline());
//     }
//   };
//
// Besides the rendered line (prefix, text, newline, NUL) an entry carries the
// message as a structured event in the protocol-buffer wire format
// (encoded_message()).  An entry does not own the buffers its views point
// into: it is valid only during the Send call that receives it.

#ifndef ZELK_LOG_LOG_ENTRY_H_
#define ZELK_LOG_LOG_ENTRY_H_

#include <sys/types.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/base/log_severity.h"
#include "zelk/log/internal/proto.h"
#include "zelk/time/time.h"

ZELK_NAMESPACE_BEGIN

namespace log_internal {
class LogMessage;
struct LogEntryTestPeer;
}  // namespace log_internal

class LogEntry final {
 public:
  using tid_t = pid_t;

  static constexpr int kNoVerbosityLevel = -1;
  static constexpr int kNoVerboseLevel = -1;

  LogEntry(const LogEntry&) = delete;
  LogEntry& operator=(const LogEntry&) = delete;

  std::string_view source_filename() const { return full_filename_; }
  std::string_view source_basename() const { return base_filename_; }
  int source_line() const { return line_; }
  bool prefix() const { return prefix_; }
  LogSeverity log_severity() const { return severity_; }
  int verbosity() const { return verbose_level_; }
  Time timestamp() const { return timestamp_; }
  tid_t tid() const { return tid_; }

  // Views of the rendered line.  The whole buffer is prefix, text, '\n' and
  // a NUL; each view drops some of these.
  std::string_view text_message_with_prefix_and_newline() const {
    return std::string_view(text_.data(), text_.size() - 1);
  }
  std::string_view text_message_with_prefix() const {
    return std::string_view(text_.data(), text_.size() - 2);
  }
  std::string_view text_message_with_newline() const {
    return std::string_view(text_.data() + prefix_len_, text_.size() - prefix_len_ - 1);
  }
  std::string_view text_message() const {
    return std::string_view(text_.data() + prefix_len_, text_.size() - prefix_len_ - 2);
  }
  const char* text_message_with_prefix_and_newline_c_str() const { return text_.data(); }

  // The structured event (file name, line, time, severity, thread id, one
  // value sub-message per streamed piece).
  std::string_view encoded_message() const { return encoding_; }

  // Empty unless the message is fatal.
  std::string_view stacktrace() const { return stacktrace_; }

 private:
  LogEntry() = default;

  std::string_view full_filename_;
  std::string_view base_filename_;
  int line_ = 0;
  bool prefix_ = true;
  LogSeverity severity_ = LogSeverity::kInfo;
  int verbose_level_ = kNoVerbosityLevel;
  Time timestamp_;
  tid_t tid_ = 0;
  // Rendered text; always at least the newline and the NUL.
  log_internal::Span<const char> text_{"\n", 2};
  size_t prefix_len_ = 0;
  std::string_view encoding_;
  std::string stacktrace_;

  friend class log_internal::LogMessage;
  friend struct log_internal::LogEntryTestPeer;
};

// A debugging dump of every field, with rulers under the text views and the
// encoded event decoded field by field.
void PrintTo(const LogEntry& entry, std::ostream* os);

ZELK_NAMESPACE_END

#endif  // ZELK_LOG_LOG_ENTRY_H_
