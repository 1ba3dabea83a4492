// LogMessage: one log statement in flight.  The LOG macros (zelk/log/log.h)
// create one, stream values into it and call Flush() once at the end of the
// statement:
//
//   log_internal::LogMessage(__FILE__, __LINE__, LogSeverity::kWarning)
//       .WithVerbosity(2)
//       .ToSinkAlso(&sink)
//       << "disk " << name << " is " << percent << "% full";   // then Flush()
//
// Streamed values are encoded in place into a fixed buffer as the structured
// event of the entry; the human-readable line is rendered from that event
// when the message is flushed.  A message allocates one record and nothing
// else on the common path.  Logging never changes errno.

#ifndef ZELK_LOG_INTERNAL_LOG_MESSAGE_H_
#define ZELK_LOG_INTERNAL_LOG_MESSAGE_H_

#include <cstddef>
#include <ios>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/base/log_severity.h"
#include "zelk/log/internal/proto.h"
#include "zelk/log/internal/structured_proto.h"
#include "zelk/log/log_entry.h"
#include "zelk/log/log_sink.h"
#include "zelk/strings/internal/stringify_sink.h"
#include "zelk/time/time.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

class LogMessage {
 public:
  struct InfoTag {};
  struct WarningTag {};
  struct ErrorTag {};

  // How a piece of text is recorded in the structured event.
  enum StringType {
    kLiteral,     // a string literal known at compile time
    kNotLiteral,  // anything else
  };

  LogMessage(const char* file, int line, LogSeverity severity) ZELK_ATTRIBUTE_COLD;
  LogMessage(const char* file, int line, InfoTag) ZELK_ATTRIBUTE_COLD;
  LogMessage(const char* file, int line, WarningTag) ZELK_ATTRIBUTE_COLD;
  LogMessage(const char* file, int line, ErrorTag) ZELK_ATTRIBUTE_COLD;
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  // Does not flush; restores the errno value of construction.
  ~LogMessage() ZELK_ATTRIBUTE_COLD;

  // Modifiers; each returns the message so they chain.
  LogMessage& AtLocation(std::string_view file, int line);
  LogMessage& NoPrefix();
  // -1 means none; other negative values become 0.
  LogMessage& WithVerbosity(int verbose_level);
  LogMessage& WithTimestamp(Time timestamp);
  LogMessage& WithThreadID(LogEntry::tid_t tid);
  LogMessage& WithMetadataFrom(const LogEntry& entry);
  // Appends ": <error text> [<errno>]" for the errno saved at construction.
  LogMessage& WithPerror();
  LogMessage& ToSinkAlso(LogSink* sink);
  LogMessage& ToSinkOnly(LogSink* sink);
  LogMessage& SetFailQuietly();

  LogMessage& InternalStream() { return *this; }

  LogMessage& operator<<(char v);
  LogMessage& operator<<(signed char v);
  LogMessage& operator<<(unsigned char v);
  LogMessage& operator<<(short v);
  LogMessage& operator<<(unsigned short v);
  LogMessage& operator<<(int v);
  LogMessage& operator<<(unsigned int v);
  LogMessage& operator<<(long v);
  LogMessage& operator<<(unsigned long v);
  LogMessage& operator<<(long long v);
  LogMessage& operator<<(unsigned long long v);
  LogMessage& operator<<(void* v);
  LogMessage& operator<<(const void* v);
  LogMessage& operator<<(float v);
  LogMessage& operator<<(double v);
  LogMessage& operator<<(bool v);
  LogMessage& operator<<(const std::string& v);
  LogMessage& operator<<(std::string_view v);
  LogMessage& operator<<(const std::wstring& v);
  LogMessage& operator<<(std::wstring_view v);
  LogMessage& operator<<(const wchar_t* v);  // null prints "(null)"
  LogMessage& operator<<(wchar_t* v) { return *this << const_cast<const wchar_t*>(v); }
  LogMessage& operator<<(wchar_t v);
  LogMessage& operator<<(std::ostream& (*m)(std::ostream& os));
  LogMessage& operator<<(std::ios_base& (*m)(std::ios_base& os));

  // String literals are recorded as literals.
  template <size_t N>
  LogMessage& operator<<(const char (&literal)[N]) {
    CopyToEncodedBuffer(std::string_view(literal, N > 0 && literal[N - 1] == '\0' ? N - 1 : N),
                        kLiteral);
    return *this;
  }
  // A writable array is not a literal.
  template <size_t N>
  LogMessage& operator<<(char (&buf)[N]) {
    StreamCString(buf);
    return *this;
  }

  // A user type: through ZelkStringify when it has one, else operator<<.
  template <typename T, std::enable_if_t<strings_internal::HasZelkStringify<T>::value, int> = 0>
  LogMessage& operator<<(const T& v) {
    StringifySink sink(*this);
    ZelkStringify(sink, v);
    return *this;
  }
  template <typename T, std::enable_if_t<!strings_internal::HasZelkStringify<T>::value, int> = 0>
  LogMessage& operator<<(const T& v) {
    if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
      StreamCString(v);  // a null pointer prints "(null)"
    } else if constexpr (std::is_same_v<T, const signed char*> || std::is_same_v<T, signed char*> ||
                         std::is_same_v<T, const unsigned char*> ||
                         std::is_same_v<T, unsigned char*>) {
      StreamCString(reinterpret_cast<const char*>(v));
    } else {
      OstreamView view(*data_);
      view.stream() << v;
    }
    return *this;
  }

  // Finishes the message and sends it; at FATAL also ends the process.
  void Flush();

  // Flush(), then ends the process whatever the severity and settings (the
  // end of a LOG(FATAL) statement).
  [[noreturn]] void FlushAndDie();

  // Severity FATAL and ExitOnDFatal().
  bool IsFatal() const;

  // Writes text (or a repeated character) as one value of the event.
  void CopyToEncodedBuffer(std::string_view text, StringType type);
  void CopyToEncodedBuffer(char ch, size_t num, StringType type);
  // Writes one value holding the structured field and then the text (as
  // streamed text); the line shows only the text.  False, and nothing more
  // is encoded, when it does not fit.
  bool CopyToEncodedBufferWithStructuredProtoField(const StructuredProtoField& field,
                                                   std::string_view text);

 protected:
  // Sets the suppress-abort-trace global and aborts.
  [[noreturn]] static void FailWithoutStackTrace();
  // _exit(1).
  [[noreturn]] static void FailQuietly();

 private:
  struct LogMessageData;

  // Lets the manipulated stream write straight into the encoded buffer: it
  // opens a value field and a text field inside it, and on destruction
  // closes them (or discards them when nothing was written).
  class OstreamView final : public std::streambuf {
   public:
    explicit OstreamView(LogMessageData& data);
    OstreamView(const OstreamView&) = delete;
    OstreamView& operator=(const OstreamView&) = delete;
    ~OstreamView() override;
    std::ostream& stream();

   private:
    LogMessageData& data_;
    Span<char> encoded_remaining_copy_;
    Span<char> message_start_;
    Span<char> string_start_;
  };

  // The sink a user type's ZelkStringify writes into.
  class StringifySink final {
   public:
    explicit StringifySink(LogMessage& message) : message_(message) {}
    void Append(size_t count, char ch) { message_.CopyToEncodedBuffer(ch, count, kNotLiteral); }
    void Append(std::string_view text) { message_.CopyToEncodedBuffer(text, kNotLiteral); }
    friend void ZelkFormatFlush(StringifySink* sink, std::string_view text) { sink->Append(text); }

   private:
    LogMessage& message_;
  };

  void StreamCString(const char* v);
  void Init(const char* file, int line, LogSeverity severity);
  void LogBacktraceIfNeeded();
  void PrepareToDie();
  void Die();
  void SendToLog();
  template <typename T>
  void StreamNumber(const T& v);

  std::unique_ptr<LogMessageData> data_;
  int errno_saver_;
};

// Severity FATAL; the destructor never returns (abort()).  The failure-text
// form starts the message with "Check failed: <text> ".
class LogMessageFatal final : public LogMessage {
 public:
  LogMessageFatal(const char* file, int line) ZELK_ATTRIBUTE_COLD;
  LogMessageFatal(const char* file, int line, std::string_view failure_msg) ZELK_ATTRIBUTE_COLD;
  [[noreturn]] ~LogMessageFatal();
};

// FATAL in debug builds; the destructor ends the process like the above.
class LogMessageDebugFatal final : public LogMessage {
 public:
  LogMessageDebugFatal(const char* file, int line) ZELK_ATTRIBUTE_COLD;
  ~LogMessageDebugFatal();
};

// FATAL without the stack trace; ends the process with _exit(1).
class LogMessageQuietlyFatal final : public LogMessage {
 public:
  LogMessageQuietlyFatal(const char* file, int line) ZELK_ATTRIBUTE_COLD;
  LogMessageQuietlyFatal(const char* file, int line,
                         std::string_view failure_msg) ZELK_ATTRIBUTE_COLD;
  [[noreturn]] ~LogMessageQuietlyFatal();
};

class LogMessageQuietlyDebugFatal final : public LogMessage {
 public:
  LogMessageQuietlyDebugFatal(const char* file, int line) ZELK_ATTRIBUTE_COLD;
  ~LogMessageQuietlyDebugFatal();
};

}  // namespace log_internal
ZELK_NAMESPACE_END

// Called with the first FATAL entry of the process, before the stack trace
// is taken; does nothing unless a program defines it.
extern "C" void ZELK_INTERNAL_C_SYMBOL(ZelkInternalOnFatalLogMessage)(const zelk::LogEntry& entry);

#endif  // ZELK_LOG_INTERNAL_LOG_MESSAGE_H_
