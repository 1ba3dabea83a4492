/*
 * Tests the raw logger by pointing file descriptor 2 at a temporary file and comparing the exact
 * bytes that arrive there. Cases that abort or register hooks run inside EXPECT_DEATH or
 * EXPECT_EXIT, where the child's stderr is matched against a regular expression and registered
 * hooks vanish with the child. Expected lines are put together from the same file and line values
 * that are given to the logger, so a change to the line format shows up in nearly all the tests.
 */
#include "zelk/base/internal/raw_logging.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using zelk::LogSeverity;
using zelk::raw_log_internal::RawLog;

// Collects everything written to file descriptor 2 while it lives.
class StderrCapture {
 public:
  // Flushing first keeps text already buffered in stdio out of the capture; it still goes to the
  // real stderr.
  StderrCapture() {
    fflush(stderr);
    char path[] = "/tmp/zelk_raw_logging_testXXXXXX";
    fd_ = mkstemp(path);
    // The open descriptor keeps the file usable after its name is gone, so nothing stays behind in
    // /tmp.
    unlink(path);
    saved_ = dup(STDERR_FILENO);
    dup2(fd_, STDERR_FILENO);
  }
  ~StderrCapture() { Restore(); }

  // Puts the real stderr back before reading, so that later assertion failures are visible. The
  // rewind is needed because descriptor 2 and fd_ shared one file offset, which the writes left at
  // the end.
  std::string Finish() {
    Restore();
    std::string out;
    lseek(fd_, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd_, buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  // Runs from both Finish() and the destructor; setting saved_ to -1 makes the second call do
  // nothing.
  void Restore() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
  }
  int fd_ = -1;
  int saved_ = -1;
};

// 25 characters, but sizeof counts the terminating NUL and gives 26.
constexpr char kMarker[] = " ... (message truncated)\n";
constexpr int kBufSize = zelk::raw_log_internal::kLogBufSize;

// Must mirror the logger's own prefix: Prefix("file", 12) is "[file : 12] RAW: ", 17 bytes long.
std::string Prefix(const char* file, int line) {
  return "[" + std::string(file) + " : " + std::to_string(line) + "] RAW: ";
}

std::string Capture(const std::string& message) {
  StderrCapture capture;
  // The message is an argument to "%s", so it is never read as a format itself. The file and line
  // must agree with the prefix the caller expects.
  RawLog(LogSeverity::kInfo, "file", 12, "%s", message.c_str());
  return capture.Finish();
}

TEST(RawLog, LineFormat) {
  StderrCapture capture;
  RawLog(LogSeverity::kWarning, "mutex", 321, "x=%d %s", 5, "done");
  EXPECT_EQ(capture.Finish(), "[mutex : 321] RAW: x=5 done\n");
}

TEST(RawLog, TruncationAtTheBufferBoundary) {
  const std::string prefix = Prefix("file", 12);
  const size_t room = kBufSize - prefix.size();  // the space after the prefix
  struct Case {
    size_t message_size;
    std::string expected_tail;  // what follows the prefix and the kept text
    size_t kept;                // how much of the message is kept
  };
  // The last four rows all produce kBufSize - 1 bytes, because one byte is lost to the NUL that
  // vsnprintf writes. With room - 2 the newline takes the last usable byte; with room - 1 the
  // message does. A truncated line keeps room - 26 bytes and adds the 25 of the marker.
  const Case cases[] = {
      {10, "\n", 10},                            // fits with its newline
      {room - 2, "\n", room - 2},                // newline fits exactly
      {room - 1, "", room - 1},                  // fits, newline does not
      {room, kMarker, room - sizeof(kMarker)},   // exact fit counts as too long
      {10000, kMarker, room - sizeof(kMarker)},  // far too long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_size);
    const std::string message(c.message_size, 'm');
    const std::string out = Capture(message);
    EXPECT_EQ(out, prefix + message.substr(0, c.kept) + c.expected_tail);
    EXPECT_LE(out.size(), static_cast<size_t>(kBufSize));
    // Catches a length that wrongly includes the terminator, which EXPECT_LE alone would let
    // through.
    EXPECT_EQ(out.find('\0'), std::string::npos);
  }
}

TEST(RawLog, FormatErrorSendsNoUnwrittenBytes) {
  // In the C locale a wide character outside ASCII cannot be converted, so
  // vsnprintf fails after it may have written "abc".
  StderrCapture capture;
  // The trailing 0 ends the string, as %ls requires.
  const wchar_t wide[] = {static_cast<wchar_t>(0x4e2d), 0};
  RawLog(LogSeverity::kInfo, "file", 12, "abc%ls", wide);
  // "abc" must not appear: a failed vsnprintf returns no length, so the marker follows the prefix
  // directly.
  EXPECT_EQ(capture.Finish(), Prefix("file", 12) + kMarker);
}

TEST(RawLog, MessageMacrosUseBaseNames) {
  StderrCapture capture;
  // The macro must stay on the line right after this one, or the expected number is wrong.
  const int line = __LINE__ + 1;
  ZELK_RAW_LOG(ERROR, "value %d", 42);
  EXPECT_EQ(capture.Finish(), Prefix("raw_logging_test", line) + "value 42\n");
}

TEST(RawLog, AsyncSignalSafeWriteErrorPreservesErrno) {
  StderrCapture capture;
  errno = EDOM;
  zelk::raw_log_internal::AsyncSignalSafeWriteError("abc", 3);
  EXPECT_EQ(errno, EDOM);
  // A zero length writes nothing, so "zzz" is missing from the output below.
  zelk::raw_log_internal::AsyncSignalSafeWriteError("zzz", 0);
  EXPECT_EQ(capture.Finish(), "abc");
  EXPECT_TRUE(zelk::raw_log_internal::RawLoggingFullySupported());
}

// Fatal lines are matched from the start only: an emulator may add its own
// report of the abort after them.
TEST(RawLogDeathTest, FatalAbortsAfterTheLine) {
  EXPECT_DEATH(RawLog(LogSeverity::kFatal, "here", 7, "boom %d", 1),
               "^\\[here : 7\\] RAW: boom 1\n");
  // Severities above FATAL do not abort.
  StderrCapture capture;
  // Runs in the test process itself, so an abort here would end the whole test program.
  RawLog(static_cast<LogSeverity>(4), "here", 8, "not fatal");
  EXPECT_EQ(capture.Finish(), "[here : 8] RAW: not fatal\n");
}

TEST(RawLogDeathTest, ChecksReportConditionAndMessage) {
  const int line = __LINE__ + 1;
  // The lambda stays on one line so that the macro's line number is the one computed above.
  auto fail_raw = [](int n) { ZELK_RAW_CHECK(n >= 0, "count went negative"); };
  EXPECT_DEATH(fail_raw(-1), "^\\[raw_logging_test : " + std::to_string(line) +
                                 "\\] RAW: Check n >= 0 failed: count went negative\n");
  const int line2 = __LINE__ + 1;
  // This macro takes a std::string message and reports the file with its directory, where
  // ZELK_RAW_CHECK prints the base name only.
  auto fail_internal = [](bool ok) { ZELK_INTERNAL_CHECK(ok, std::string("state ") + "lost"); };
  EXPECT_DEATH(fail_internal(false),
               "^\\[base/internal/raw_logging_test : " + std::to_string(line2) +
                   "\\] RAW: Check ok failed: state lost\n");
  // Conditions that hold must return normally; these calls are made outside a death test, so a
  // wrong abort is not hidden.
  fail_raw(1);
  fail_internal(true);
}

TEST(RawLog, InternalLogGoesThroughRawLog) {
  StderrCapture capture;
  const int line = __LINE__ + 1;
  ZELK_INTERNAL_LOG(WARNING, std::string("held in a string"));
  EXPECT_EQ(capture.Finish(),
            Prefix("base/internal/raw_logging_test", line) + "held in a string\n");
}

// The hooks can be registered once per process, so each hook test runs in a
// child process of its own.
int abort_hook_calls = 0;
const char* aborted_prefix_end = nullptr;
const char* aborted_buf_start = nullptr;

// Returning false drops the line, whatever its severity.
bool SuppressAll(LogSeverity, const char*, int, char**, int*) { return false; }
// Replaces the standard prefix. Moving *buf on by 7 and lowering *size by 7 tells the logger where
// its message starts and how much space is left.
bool OtherFilter(LogSeverity, const char*, int, char** buf, int* size) {
  std::memcpy(*buf, "other: ", 7);
  *buf += 7;
  *size -= 7;
  return true;
}
// Reports ten bytes written through *buf but a size of -1, the state of a hook that has used up
// the buffer.
bool NegativeSpace(LogSeverity, const char*, int, char** buf, int* size) {
  std::memcpy(*buf, "hook-wrote", 10);
  *buf += 10;
  *size = -1;
  return true;
}
// The variables set here change only in the child process, so the parent learns of the call from
// the text on stderr.
void CountingAbortHook(const char*, int, const char* buf_start, const char* prefix_end,
                       const char*) {
  ++abort_hook_calls;
  aborted_buf_start = buf_start;
  aborted_prefix_end = prefix_end;
  // Report through a channel the death test can see: the hook ran.
  const char text[] = "abort hook ran\n";
  zelk::raw_log_internal::AsyncSignalSafeWriteError(text, sizeof(text) - 1);
}

// The pattern is anchored at the start, so a leaked "never shown" line ahead of the hook's text
// would fail. The hook returns, which leaves the abort to the logger.
TEST(RawLogDeathTest, SuppressedFatalStillCallsTheAbortHookAndAborts) {
  EXPECT_DEATH(
      {
        zelk::raw_log_internal::RegisterLogFilterAndPrefixHook(SuppressAll);
        zelk::raw_log_internal::RegisterAbortHook(CountingAbortHook);
        RawLog(LogSeverity::kFatal, "f", 1, "never shown");
      },
      "^abort hook ran\n");
}

TEST(RawLogDeathTest, NegativeSpaceSkipsMessageAndMarker) {
  // The hook's ten bytes must still be sent, and the closing $ rules out a message, marker or
  // newline after them. Exit code 0 shows that the child got past the log call.
  EXPECT_EXIT(
      {
        zelk::raw_log_internal::RegisterLogFilterAndPrefixHook(NegativeSpace);
        RawLog(LogSeverity::kInfo, "f", 1, "message %d", 1);
        _exit(0);
      },
      testing::ExitedWithCode(0), "^hook-wrote$");
}

// If the second registration took effect, SuppressAll would leave stderr empty.
TEST(RawLogDeathTest, FirstRegistrationWins) {
  EXPECT_EXIT(
      {
        zelk::raw_log_internal::RegisterLogFilterAndPrefixHook(OtherFilter);
        zelk::raw_log_internal::RegisterLogFilterAndPrefixHook(SuppressAll);
        RawLog(LogSeverity::kInfo, "f", 1, "still here");
        _exit(0);
      },
      testing::ExitedWithCode(0), "^other: still here\n$");
}

// Logs the arguments it was given as message text under a fixed "custom : 0" prefix, so the test
// can check each of them.
void RecordingInternalLog(LogSeverity severity, const char* file, int line,
                          const std::string& message) {
  RawLog(LogSeverity::kInfo, "custom", 0, "%d %s %d %s", static_cast<int>(severity), file, line,
         message.c_str());
}

// Calls the hook directly, so file and line are the literals passed: kError prints as 2, followed
// by "a/b", 3 and "msg".
TEST(RawLogDeathTest, InternalLogFunctionCanBeReplaced) {
  EXPECT_EXIT(
      {
        zelk::raw_log_internal::RegisterInternalLogFunction(RecordingInternalLog);
        zelk::raw_log_internal::internal_log_function(LogSeverity::kError, "a/b", 3, "msg");
        _exit(0);
      },
      testing::ExitedWithCode(0), "^\\[custom : 0\\] RAW: 2 a/b 3 msg\n$");
}

}  // namespace
