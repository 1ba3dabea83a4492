// The message record, allocated once per statement:
//
//   LogMessageData
//   +-------------------------------+
//   | LogEntry entry                |  metadata; text_ and encoding_ point
//   | first_fatal, fail_quietly,    |  into the two buffers below
//   | is_perror                     |
//   | extra sinks (16 inline)       |
//   | std::ostream manipulated      |  formats numbers; no buffer of its own
//   | encoded_buf[15000]            |  the structured event:
//   |   2 file, 3 line, 4 time, 5 severity, 6 thread, then one 7 {1|6: text}
//   |   per streamed piece
//   | encoded_remaining             |  free tail of encoded_buf; null until
//   |                               |  the first write puts the metadata in
//   | string_buf[15000]             |  prefix + text + '\n' + NUL
//   +-------------------------------+
//
// Invariants: the metadata is written once, before any value, so values are
// what truncation cuts; once an encoding fails, encoded_remaining is empty
// and nothing more is encoded; the rendered line always ends in "\n\0".
#include "zelk/log/internal/log_message.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <ostream>
#include <string>
#include <vector>

#include "zelk/base/attributes.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/internal/strerror.h"
#include "zelk/base/internal/sysinfo.h"
#include "zelk/debugging/internal/examine_stack.h"
#include "zelk/log/globals.h"
#include "zelk/log/internal/globals.h"
#include "zelk/log/internal/log_format.h"
#include "zelk/log/internal/log_sink_set.h"
#include "zelk/log/internal/proto.h"
#include "zelk/time/clock.h"

// Builds the record of one log statement, encodes the streamed values into it, renders the line,
// hands it to the sinks and, for a fatal message, ends the process. The constructor saves errno
// and fills in the metadata, modifiers edit the entry, and the stream operators append fields to
// encoded_buf. Flush() decodes that same buffer to render string_buf, so the line and the
// structured event come from one source. Modifiers that change metadata belong before the first
// streamed value, because that write fixes the metadata in the event.
extern "C" ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalOnFatalLogMessage)(
    const zelk::LogEntry&) {}

// Linked in by coverage builds; dumps the counters before abort().
extern "C" ZELK_ATTRIBUTE_WEAK void __gcov_dump();

ZELK_NAMESPACE_BEGIN
namespace log_internal {
namespace {

// Size of encoded_buf and of string_buf alike. Output past it is cut off, not moved to a larger
// buffer.
constexpr size_t kBufferSize = 15000;
// Room for the value field's and the text field's headers.
constexpr size_t kValueHeadroom = 11;

// Event field numbers.
enum EventTag : uint64_t {
  kFileName = 2,
  kFileLine = 3,
  kTimeNsecs = 4,
  kSeverity = 5,
  kThreadId = 6,
  kValue = 7,
};
// Fields inside one kValue. The two tags keep literals apart from run-time text in the event;
// FinalizeEncodingAndFormat() renders both the same way.
enum ValueTag : uint64_t {
  kString = 1,
  kStringLiteral = 6,
};

// Maps severity and verbosity to the number stored in the event. Verbosity counts for INFO alone
// and lowers the number as it grows: no verbosity gives 800, level 0 gives 600 and level 2 gives
// 598.
int ProtoSeverity(LogSeverity severity, int verbose_level) {
  switch (severity) {
    case LogSeverity::kInfo:
      return verbose_level == LogEntry::kNoVerbosityLevel ? 800 : 600 - verbose_level;
    case LogSeverity::kWarning:
      return 900;
    case LogSeverity::kError:
      return 950;
    case LogSeverity::kFatal:
      return 1100;
  }
  return 800;
}

// The result is a view into path, so it is valid only as long as path's characters are.
// "a/b/file.cc" gives "file.cc", a path without a slash comes back whole, and one ending in a
// slash gives an empty name.
std::string_view Basename(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Callback for DumpStackTrace(); arg must point to the std::string that collects the trace.
void AppendToString(const char* text, void* arg) { static_cast<std::string*>(arg)->append(text); }

// Process-wide and never reset. The message that turns it true in Flush() becomes the first fatal
// one and is the one that runs the fatal hook.
ZELK_CONST_INIT std::atomic<bool> seen_fatal{false};

// Writes the UTF-8 form of c at p (room for 4 bytes); returns the length.
size_t EncodeUtf8(uint32_t c, char* p) {
  if (c >= 0xd800 && c <= 0xdfff) c = 0xfffd;  // surrogates are not text
  // Also catches a negative wchar_t, which the caller's cast to uint32_t turns into a huge value.
  if (c > 0x10ffff) c = 0xfffd;
  if (c < 0x80) {
    p[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    p[0] = static_cast<char>(0xc0 | (c >> 6));
    p[1] = static_cast<char>(0x80 | (c & 0x3f));
    return 2;
  }
  // Three bytes carry 4 + 6 + 6 bits. For example 0x20ac becomes e2 82 ac, and the replacement
  // 0xfffd becomes ef bf bd.
  if (c < 0x10000) {
    p[0] = static_cast<char>(0xe0 | (c >> 12));
    p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    p[2] = static_cast<char>(0x80 | (c & 0x3f));
    return 3;
  }
  p[0] = static_cast<char>(0xf0 | (c >> 18));
  p[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
  p[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
  p[3] = static_cast<char>(0x80 | (c & 0x3f));
  return 4;
}

}  // namespace

// Lives on the heap, so the two 15000-byte buffers do not take stack space at the logging site.
// The constructor leaves both buffers uninitialised: in encoded_buf, only the bytes before
// encoded_remaining_ mean anything.
struct LogMessage::LogMessageData final {
  LogMessageData(const char* file, int line, LogSeverity severity, Time timestamp);
  LogMessageData(const LogMessageData&) = delete;
  LogMessageData& operator=(const LogMessageData&) = delete;

  // The free tail of the encoded buffer; the first call writes the metadata.
  Span<char>& encoded_remaining();

  // Renders the line and records the encoding.
  void FinalizeEncodingAndFormat();

  // Sinks are stored as plain pointers that are not deleted here, so they must stay alive until
  // the message is sent. The first 16 need no allocation. The 17th copies those 16 into more_sinks
  // and is added after them, so a non-empty more_sinks holds the full list, in order. Duplicates
  // are kept.
  void AddExtraSink(LogSink* sink) {
    if (num_inline_sinks < kInlineSinks) {
      inline_sinks[num_inline_sinks++] = sink;
    } else {
      if (more_sinks.empty()) {
        more_sinks.assign(inline_sinks, inline_sinks + kInlineSinks);
      }
      more_sinks.push_back(sink);
    }
  }
  Span<LogSink*> extra_sinks() {
    return more_sinks.empty() ? Span<LogSink*>(inline_sinks, num_inline_sinks)
                              : Span<LogSink*>(more_sinks.data(), more_sinks.size());
  }
  // Both stores must be reset together: extra_sinks() prefers more_sinks whenever it is non-empty,
  // and a stale inline count would bring dropped sinks back.
  void ClearExtraSinks() {
    num_inline_sinks = 0;
    more_sinks.clear();
  }

  LogEntry entry;
  bool first_fatal = false;
  bool fail_quietly = false;
  bool is_perror = false;

  static constexpr size_t kInlineSinks = 16;
  LogSink* inline_sinks[kInlineSinks];
  size_t num_inline_sinks = 0;
  std::vector<LogSink*> more_sinks;
  // Passed to LogToSinks() with the list; set by ToSinkOnly() and not cleared again.
  bool extra_sinks_only = false;

  // Shared by the whole message, so format flags carry over from one streamed piece to the next.
  // With std::hex, 255 and then 16 come out as "0xff" and "0x10". It has a buffer only while an
  // OstreamView is alive.
  std::ostream manipulated;

  bool encoding_started = false;
  // Where the next field goes. On failure its size becomes 0 while its data pointer stays, because
  // the length of the encoding is computed from that pointer.
  Span<char> encoded_remaining_;
  char encoded_buf[kBufferSize];
  char string_buf[kBufferSize];
};

LogMessage::LogMessageData::LogMessageData(const char* file, int line, LogSeverity severity,
                                           Time timestamp)
    : manipulated(nullptr) {
  entry.full_filename_ = file;
  entry.base_filename_ = Basename(file);
  entry.line_ = line;
  entry.prefix_ = ShouldPrependLogPrefix();
  entry.severity_ = NormalizeLogSeverity(severity);
  entry.verbose_level_ = LogEntry::kNoVerbosityLevel;
  entry.timestamp_ = timestamp;
  entry.tid_ = base_internal::GetCachedTID();
  // Booleans print as "true" and "false", and hexadecimal numbers get a leading "0x".
  manipulated.setf(std::ios_base::showbase | std::ios_base::boolalpha);
}

Span<char>& LogMessage::LogMessageData::encoded_remaining() {
  // Writing is delayed until here so that chained modifiers can still change the entry. The flag
  // is set first and stays set, so a later change to the entry can affect the rendered prefix but
  // not the encoded metadata.
  if (!encoding_started) {
    encoding_started = true;
    encoded_remaining_ = Span<char>(encoded_buf, kBufferSize);
    EncodeStringTruncate(kFileName, entry.source_filename(), &encoded_remaining_);
    EncodeVarint(kFileLine, int64_t{entry.source_line()}, &encoded_remaining_);
    EncodeVarint(kTimeNsecs, ToUnixNanos(entry.timestamp()), &encoded_remaining_);
    EncodeVarint(kSeverity, int64_t{ProtoSeverity(entry.log_severity(), entry.verbosity())},
                 &encoded_remaining_);
    EncodeVarint(kThreadId, static_cast<int64_t>(entry.tid()), &encoded_remaining_);
  }
  return encoded_remaining_;
}

void LogMessage::LogMessageData::FinalizeEncodingAndFormat() {
  // Going through the accessor writes the metadata even when nothing was streamed, so an empty
  // message still has a valid event.
  const Span<char>& remaining = encoded_remaining();
  const std::string_view encoded(encoded_buf, static_cast<size_t>(remaining.data() - encoded_buf));
  entry.encoding_ = encoded;

  // Two bytes are held back for the newline and the NUL. Prefix and text together get at most
  // 14998 bytes, so the terminators fit even when the text is cut.
  Span<char> text(string_buf, kBufferSize - 2);
  entry.prefix_len_ =
      entry.prefix()
          ? FormatLogPrefix(entry.log_severity(), entry.timestamp(), entry.tid(),
                            entry.source_basename(), entry.source_line(),
                            ThreadIsLoggingToLogSink() ? PrefixFormat::kRaw : PrefixFormat::kNotRaw,
                            text)
          : 0;
  Span<const char> event(encoded.data(), encoded.size());
  ProtoField field;
  while (text.size() >= 2 && field.DecodeFrom(&event)) {
    // Metadata fields are passed over, since the line shows them through the prefix, if at all.
    if (field.tag() != kValue || field.type() != WireType::kLengthDelimited) {
      continue;
    }
    Span<const char> value = field.bytes_value();
    ProtoField piece;
    while (text.size() >= 2 && piece.DecodeFrom(&value)) {
      // Skips whatever else a value holds, such as a structured field stored under another tag, so
      // that it stays in the event but out of the line.
      if (piece.type() != WireType::kLengthDelimited ||
          (piece.tag() != kString && piece.tag() != kStringLiteral)) {
        continue;
      }
      const std::string_view s = piece.string_value();
      const size_t n = s.size() < text.size() ? s.size() : text.size();
      if (n != 0) std::memcpy(text.data(), s.data(), n);
      text.remove_prefix(n);
    }
  }
  char* end = text.data();
  *end++ = '\n';
  *end++ = '\0';
  // The stored length includes both the newline and the NUL.
  entry.text_ = Span<const char>(string_buf, static_cast<size_t>(end - string_buf));
}

// ---------------------------------------------------------------------------
// Construction and modifiers.

LogMessage::LogMessage(const char* file, int line, LogSeverity severity) : errno_saver_(errno) {
  Init(file, line, severity);
}
LogMessage::LogMessage(const char* file, int line, InfoTag)
    : LogMessage(file, line, LogSeverity::kInfo) {}
LogMessage::LogMessage(const char* file, int line, WarningTag)
    : LogMessage(file, line, LogSeverity::kWarning) {}
LogMessage::LogMessage(const char* file, int line, ErrorTag)
    : LogMessage(file, line, LogSeverity::kError) {}

LogMessage::~LogMessage() { errno = errno_saver_; }

void LogMessage::Init(const char* file, int line, LogSeverity severity) {
  data_ = std::make_unique<LogMessageData>(file, line, severity, Now());
  LogBacktraceIfNeeded();
}

// Runs from the constructor and again from AtLocation(). A trace is streamed like any other value,
// so it stands before the caller's text and uses up space in the same buffer.
void LogMessage::LogBacktraceIfNeeded() {
  if (!IsInitialized()) return;
  if (!ShouldLogBacktraceAt(data_->entry.source_basename(), data_->entry.source_line())) {
    return;
  }
  std::string stack;
  debugging_internal::DumpStackTrace(1, MaxFramesInLogStackTrace(), ShouldSymbolizeLogStackTrace(),
                                     AppendToString, &stack);
  *this << " (stacktrace:\n" << std::string_view(stack) << ") ";
}

// The backtrace check is repeated because the constructor made it for the old location.
LogMessage& LogMessage::AtLocation(std::string_view file, int line) {
  data_->entry.full_filename_ = file;
  data_->entry.base_filename_ = Basename(file);
  data_->entry.line_ = line;
  LogBacktraceIfNeeded();
  return *this;
}

LogMessage& LogMessage::NoPrefix() {
  data_->entry.prefix_ = false;
  return *this;
}

LogMessage& LogMessage::WithVerbosity(int verbose_level) {
  if (verbose_level == LogEntry::kNoVerbosityLevel) {
    data_->entry.verbose_level_ = LogEntry::kNoVerbosityLevel;
  } else {
    data_->entry.verbose_level_ = verbose_level < 0 ? 0 : verbose_level;
  }
  return *this;
}

LogMessage& LogMessage::WithTimestamp(Time timestamp) {
  data_->entry.timestamp_ = timestamp;
  return *this;
}

LogMessage& LogMessage::WithThreadID(LogEntry::tid_t tid) {
  data_->entry.tid_ = tid;
  return *this;
}

// Copies what describes the event, including severity, but not the other entry's text, encoding or
// stack trace. Copying a FATAL severity makes this message subject to IsFatal().
LogMessage& LogMessage::WithMetadataFrom(const LogEntry& entry) {
  data_->entry.full_filename_ = entry.full_filename_;
  data_->entry.base_filename_ = entry.base_filename_;
  data_->entry.line_ = entry.line_;
  data_->entry.prefix_ = entry.prefix_;
  data_->entry.severity_ = entry.severity_;
  data_->entry.verbose_level_ = entry.verbose_level_;
  data_->entry.timestamp_ = entry.timestamp_;
  data_->entry.tid_ = entry.tid_;
  return *this;
}

// Only sets a flag. Flush() adds the error text, so it lands after all streamed values wherever
// this stands in the chain.
LogMessage& LogMessage::WithPerror() {
  data_->is_perror = true;
  return *this;
}

LogMessage& LogMessage::ToSinkAlso(LogSink* sink) {
  if (sink == nullptr) {
    ZELK_RAW_LOG(FATAL, "Check %s failed: %s", "sink", "null LogSink*");
  }
  data_->AddExtraSink(sink);
  return *this;
}

// Drops the extra sinks added so far. A later ToSinkAlso() still adds its sink, and the message
// then goes to both.
LogMessage& LogMessage::ToSinkOnly(LogSink* sink) {
  if (sink == nullptr) {
    ZELK_RAW_LOG(FATAL, "Check %s failed: %s", "sink", "null LogSink*");
  }
  data_->ClearExtraSinks();
  data_->AddExtraSink(sink);
  data_->extra_sinks_only = true;
  return *this;
}

LogMessage& LogMessage::SetFailQuietly() {
  data_->fail_quietly = true;
  return *this;
}

// FATAL severity alone is not enough: with ExitOnDFatal() off, Flush() sends the message and
// returns.
bool LogMessage::IsFatal() const {
  return data_->entry.log_severity() == LogSeverity::kFatal && ExitOnDFatal();
}

// ---------------------------------------------------------------------------
// Streaming.

template <typename T>
void LogMessage::StreamNumber(const T& v) {
  // The view commits the digits when it is destroyed at the end of this function, so the next
  // value starts after them.
  OstreamView view(*data_);
  view.stream() << v;
}

// The three character types are recorded as characters, not numbers. They bypass the stream, so
// width and fill settings do not apply to them.
LogMessage& LogMessage::operator<<(char v) {
  CopyToEncodedBuffer(v, 1, kNotLiteral);
  return *this;
}
LogMessage& LogMessage::operator<<(signed char v) {
  CopyToEncodedBuffer(static_cast<char>(v), 1, kNotLiteral);
  return *this;
}
LogMessage& LogMessage::operator<<(unsigned char v) {
  CopyToEncodedBuffer(static_cast<char>(v), 1, kNotLiteral);
  return *this;
}
LogMessage& LogMessage::operator<<(short v) {
  StreamNumber(v);
  return *this;
}
LogMessage& LogMessage::operator<<(unsigned short v) {
  StreamNumber(v);
  return *this;
}
LogMessage& LogMessage::operator<<(int v) {
  StreamNumber(v);
  return *this;
}
LogMessage& LogMessage::operator<<(unsigned int v) {
  StreamNumber(v);
  return *this;
}
LogMessage& LogMessage::operator<<(long v) {
  StreamNumber(v);
  return *this;
}
LogMessage& LogMessage::operator<<(unsigned long v) {
  StreamNumber(v);
  return *this;
}
LogMessage& LogMessage::operator<<(long long v) {
  StreamNumber(v);
  return *this;
}
LogMessage& LogMessage::operator<<(unsigned long long v) {
  StreamNumber(v);
  return *this;
}
LogMessage& LogMessage::operator<<(void* v) {
  StreamNumber(v);
  return *this;
}
LogMessage& LogMessage::operator<<(const void* v) {
  StreamNumber(v);
  return *this;
}
LogMessage& LogMessage::operator<<(float v) {
  StreamNumber(v);
  return *this;
}
LogMessage& LogMessage::operator<<(double v) {
  StreamNumber(v);
  return *this;
}
LogMessage& LogMessage::operator<<(bool v) {
  StreamNumber(v);
  return *this;
}

// Building a string_view from null is undefined, hence the substitute text.
void LogMessage::StreamCString(const char* v) {
  CopyToEncodedBuffer(v == nullptr ? std::string_view("(null)") : std::string_view(v), kNotLiteral);
}

LogMessage& LogMessage::operator<<(const std::string& v) {
  CopyToEncodedBuffer(v, kNotLiteral);
  return *this;
}
LogMessage& LogMessage::operator<<(std::string_view v) {
  CopyToEncodedBuffer(v, kNotLiteral);
  return *this;
}

LogMessage& LogMessage::operator<<(const std::wstring& v) { return *this << std::wstring_view(v); }
LogMessage& LogMessage::operator<<(const wchar_t* v) {
  if (v == nullptr) {
    CopyToEncodedBuffer("(null)", kNotLiteral);
    return *this;
  }
  return *this << std::wstring_view(v);
}
// The view covers the by-value parameter, which lives until the nested call has encoded it.
LogMessage& LogMessage::operator<<(wchar_t v) { return *this << std::wstring_view(&v, 1); }

LogMessage& LogMessage::operator<<(std::wstring_view v) {
  if (v.empty()) return *this;
  // Works on a copy of the tail, which is stored back only once the value is complete. On failure
  // the half-written bytes therefore stay outside the encoding.
  Span<char> copy = data_->encoded_remaining();
  // The sizes are upper bounds, as UTF-8 needs at most 4 bytes per character. The real lengths are
  // filled in after the loop.
  Span<char> value_start = EncodeMessageStart(kValue, v.size() * 4 + kValueHeadroom, &copy);
  Span<char> text_start = EncodeMessageStart(kString, v.size() * 4, &copy);
  if (text_start.data() == nullptr) {
    data_->encoded_remaining().set_size(0);
    return *this;
  }
  for (wchar_t c : v) {
    // Stops while a full 4-byte sequence would still fit, so truncation cannot split a character.
    // Up to 3 bytes may stay unused.
    if (copy.size() < 4) break;
    copy.remove_prefix(EncodeUtf8(static_cast<uint32_t>(c), copy.data()));
  }
  EncodeMessageLength(text_start, &copy);
  EncodeMessageLength(value_start, &copy);
  data_->encoded_remaining() = copy;
  return *this;
}

// Takes function manipulators such as std::endl. One that writes nothing leaves no value in the
// event.
LogMessage& LogMessage::operator<<(std::ostream& (*m)(std::ostream& os)) {
  OstreamView view(*data_);
  view.stream() << m;
  return *this;
}
LogMessage& LogMessage::operator<<(std::ios_base& (*m)(std::ios_base& os)) {
  OstreamView view(*data_);
  view.stream() << m;
  return *this;
}

void LogMessage::CopyToEncodedBuffer(std::string_view text, StringType type) {
  Span<char> copy = data_->encoded_remaining();
  Span<char> start = EncodeMessageStart(kValue, text.size() + kValueHeadroom, &copy);
  // Text that is too long is shortened and still counts as success. The other branch closes the
  // event, so no later, shorter value can appear after a gap.
  if (EncodeStringTruncate(type == kLiteral ? kStringLiteral : kString, text, &copy)) {
    EncodeMessageLength(start, &copy);
    data_->encoded_remaining() = copy;
  } else {
    data_->encoded_remaining().set_size(0);
  }
}

void LogMessage::CopyToEncodedBuffer(char ch, size_t num, StringType type) {
  Span<char> copy = data_->encoded_remaining();
  Span<char> value_start = EncodeMessageStart(kValue, num + kValueHeadroom, &copy);
  Span<char> text_start =
      EncodeMessageStart(type == kLiteral ? kStringLiteral : kString, num, &copy);
  if (text_start.data() == nullptr) {
    data_->encoded_remaining().set_size(0);
    return;
  }
  // A run longer than the free space is shortened, not rejected.
  const size_t n = num < copy.size() ? num : copy.size();
  std::memset(copy.data(), ch, n);
  copy.remove_prefix(n);
  EncodeMessageLength(text_start, &copy);
  EncodeMessageLength(value_start, &copy);
  data_->encoded_remaining() = copy;
}

bool LogMessage::CopyToEncodedBufferWithStructuredProtoField(const StructuredProtoField& field,
                                                             std::string_view text) {
  Span<char> copy = data_->encoded_remaining();
  Span<char> start = EncodeMessageStart(
      kValue, BufferSizeForStructuredProtoField(field) + text.size() + kValueHeadroom, &copy);
  if (EncodeStructuredProtoField(field, copy) && EncodeStringTruncate(kString, text, &copy)) {
    EncodeMessageLength(start, &copy);
    data_->encoded_remaining() = copy;
    return true;
  }
  data_->encoded_remaining().set_size(0);
  return false;
}

// Both fields are opened with all the free space as their bound, since the formatted length is not
// known yet. The message's own tail does not move while the view exists, so nothing else may be
// encoded into the same message until the view is gone.
LogMessage::OstreamView::OstreamView(LogMessageData& data) : data_(data) {
  encoded_remaining_copy_ = data_.encoded_remaining();
  message_start_ =
      EncodeMessageStart(kValue, encoded_remaining_copy_.size(), &encoded_remaining_copy_);
  string_start_ =
      EncodeMessageStart(kString, encoded_remaining_copy_.size(), &encoded_remaining_copy_);
  // Formatted output goes straight into encoded_buf. Once this area is full, the default
  // overflow() reports failure and the rest of the piece is lost.
  setp(encoded_remaining_copy_.data(),
       encoded_remaining_copy_.data() + encoded_remaining_copy_.size());
  // Attaching a buffer also clears the stream's error state, so a piece that failed earlier does
  // not block this one.
  data_.manipulated.rdbuf(this);
}

LogMessage::OstreamView::~OstreamView() {
  // The stream outlives the view and must not keep a pointer to it.
  data_.manipulated.rdbuf(nullptr);
  if (string_start_.data() == nullptr) {
    // Not even the headers fit: nothing more is encoded.
    data_.encoded_remaining().set_size(0);
    return;
  }
  const size_t written = static_cast<size_t>(pptr() - pbase());
  // The message's tail was never moved, so returning is enough to drop the headers. This is the
  // path for std::hex, which changes flags and prints nothing.
  if (written == 0) return;  // discard the opened fields
  encoded_remaining_copy_.remove_prefix(written);
  EncodeMessageLength(string_start_, &encoded_remaining_copy_);
  EncodeMessageLength(message_start_, &encoded_remaining_copy_);
  data_.encoded_remaining() = encoded_remaining_copy_;
}

std::ostream& LogMessage::OstreamView::stream() { return data_.manipulated; }

// ---------------------------------------------------------------------------
// Flushing and dying.

void LogMessage::Flush() {
  // A message below the minimum level is dropped before any rendering, and the error text is not
  // built.
  if (data_->entry.log_severity() < MinLogLevel()) return;
  if (data_->is_perror) {
    *this << ": " << std::string_view(base_internal::StrError(errno_saver_)) << " [" << errno_saver_
          << "]";
  }
  if (data_->entry.log_severity() == LogSeverity::kFatal && ExitOnDFatal()) {
    bool expected = false;
    // The exchange lets exactly one thread win. Relaxed order is enough because the flag guards no
    // other data.
    if (seen_fatal.compare_exchange_strong(expected, true, std::memory_order_relaxed)) {
      data_->first_fatal = true;
    }
  }
  data_->FinalizeEncodingAndFormat();
  SendToLog();
}

// The line must be rendered before this point, since both the fatal hook and the sinks read the
// entry. A quiet fatal message is sent once, any other fatal one twice: first from PrepareToDie()
// and then here with the stack trace.
void LogMessage::SendToLog() {
  if (IsFatal()) PrepareToDie();
  LogToSinks(data_->entry, data_->extra_sinks(), data_->extra_sinks_only);
  if (IsFatal()) Die();
}

void LogMessage::PrepareToDie() {
  if (data_->first_fatal) {
    ZELK_INTERNAL_C_SYMBOL(ZelkInternalOnFatalLogMessage)(data_->entry);
  }
  if (data_->fail_quietly) return;
  // Once without the stack, in case capturing it fails.
  LogToSinks(data_->entry, data_->extra_sinks(), data_->extra_sinks_only);
  data_->entry.stacktrace_ = "*** Check failure stack trace: ***\n";
  debugging_internal::DumpStackTrace(0, MaxFramesInLogStackTrace(), ShouldSymbolizeLogStackTrace(),
                                     AppendToString, &data_->entry.stacktrace_);
}

// Flush() does not return for a message that passes IsFatal() and the minimum level. The lines
// after it end the process when the level check dropped the message or ExitOnDFatal() is off.
void LogMessage::FlushAndDie() {
  Flush();
  if (data_->fail_quietly) FailQuietly();
  FailWithoutStackTrace();
}

void LogMessage::Die() {
  // Has to come before the exit calls, neither of which returns to let sinks write out what they
  // hold.
  FlushLogSinks();
  if (data_->fail_quietly) FailQuietly();
  FailWithoutStackTrace();
}

void LogMessage::FailWithoutStackTrace() {
  SetSuppressSigabortTrace(true);
  // The symbol is weak, so its address is null when no coverage runtime is linked in. The dump
  // comes first because abort() skips exit handlers.
  if (&__gcov_dump != nullptr) __gcov_dump();
  std::abort();
}

// Unlike exit(), this runs no atexit handlers or static destructors and does not flush stdio
// buffers.
void LogMessage::FailQuietly() { _exit(1); }

// ---------------------------------------------------------------------------
// Fatal classes.

LogMessageFatal::LogMessageFatal(const char* file, int line)
    : LogMessage(file, line, LogSeverity::kFatal) {}
// The trailing space separates the failed condition from whatever the caller streams next.
LogMessageFatal::LogMessageFatal(const char* file, int line, std::string_view failure_msg)
    : LogMessage(file, line, LogSeverity::kFatal) {
  *this << "Check failed: " << failure_msg << " ";
}
// Ends the process even if the message was never flushed. The base destructor is not reached.
LogMessageFatal::~LogMessageFatal() { FailWithoutStackTrace(); }

LogMessageDebugFatal::LogMessageDebugFatal(const char* file, int line)
    : LogMessage(file, line, LogSeverity::kFatal) {}
LogMessageDebugFatal::~LogMessageDebugFatal() { FailWithoutStackTrace(); }

LogMessageQuietlyFatal::LogMessageQuietlyFatal(const char* file, int line)
    : LogMessage(file, line, LogSeverity::kFatal) {
  // Set during construction, so it already holds when Flush() decides whether to take a stack
  // trace.
  SetFailQuietly();
}
LogMessageQuietlyFatal::LogMessageQuietlyFatal(const char* file, int line,
                                               std::string_view failure_msg)
    : LogMessageQuietlyFatal(file, line) {
  *this << "Check failed: " << failure_msg << " ";
}
LogMessageQuietlyFatal::~LogMessageQuietlyFatal() { FailQuietly(); }

LogMessageQuietlyDebugFatal::LogMessageQuietlyDebugFatal(const char* file, int line)
    : LogMessage(file, line, LogSeverity::kFatal) {
  SetFailQuietly();
}
// Matches the quiet flag set above: the process ends with status 1 and no abort signal.
LogMessageQuietlyDebugFatal::~LogMessageQuietlyDebugFatal() { FailQuietly(); }

}  // namespace log_internal
ZELK_NAMESPACE_END
