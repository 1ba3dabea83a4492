// The message pipeline with logging initialised to UTC: prefix, streamed
// types, the structured event, truncation, modifiers, rate limits, operand
// evaluation, sinks and fatal messages.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zelk/log/globals.h"
#include "zelk/log/internal/globals.h"
#include "zelk/log/internal/log_format.h"
#include "zelk/log/internal/proto.h"
#include "zelk/log/log.h"
#include "zelk/log/log_sink_registry.h"
#include "zelk/log/log_test_util.h"
#include "zelk/time/civil_time.h"
#include "zelk/time/time_zone.h"

namespace {

using ::testing::HasSubstr;
using zelk_log_testing::CapturedEntry;
using zelk_log_testing::CaptureSink;
namespace li = zelk::log_internal;

// The Android log of this build: captured here.
struct AndroidCall {
  int priority;
  std::string tag, text;
};
// Allocated and never deleted, so a message logged while static objects are destroyed still finds
// the vector. Access is guarded by android_mu.
std::vector<AndroidCall>* android_calls = new std::vector<AndroidCall>;
zelk::Mutex android_mu;

// Fatal hook: leaves a mark on standard error.
int fatal_hook_calls = 0;

}  // namespace

// No test calls this directly: the library reaches it by its unmangled name, so the name and
// signature must stay as they are. It takes android_mu, which is why the tests finish logging
// before they lock it. The strings are copied, so a record does not depend on the caller's
// buffers.
extern "C" void ZelkInternalAndroidLogWrite_lts_20250814(int priority, const char* tag,
                                                         const char* text) {
  zelk::MutexLock lock(&android_mu);
  android_calls->push_back({priority, tag, text});
}

// Standard error is what a death test sees of its child process, so the hook reports there.
// FatalForms expects this line directly before the rendered message, with the count at 1.
extern "C" void ZelkInternalOnFatalLogMessage_lts_20250814(const zelk::LogEntry& entry) {
  ++fatal_hook_calls;
  std::fprintf(stderr, "fatal hook %d: %s\n", fatal_hook_calls,
               std::string(entry.text_message()).c_str());
}

namespace {

// Initialised to UTC once, for the whole program.
class UtcLogEnvironment : public ::testing::Environment {
 public:
  // The time zone can be set once per process, and Misuse checks that a second call dies. A
  // per-test fixture would repeat the call, so it sits in the global environment. UTC keeps the
  // expected prefixes independent of the machine.
  void SetUp() override {
    li::SetTimeZone(zelk::UTCTimeZone());
    li::SetInitialized();
  }
};
// The constant exists for the sake of the call in its initialiser, which registers the environment
// before main runs the tests. GoogleTest owns the object from then on.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new UtcLogEnvironment);

// CivilSecond holds whole seconds, so the microseconds are added after the conversion.
zelk::Time Stamp(int y, int mo, int d, int h, int mi, int s, int us) {
  return zelk::FromCivil(zelk::CivilSecond(y, mo, d, h, mi, s), zelk::UTCTimeZone()) +
         zelk::Microseconds(us);
}

// Runs the callback with a fresh sink and returns the entry it produced. The callback has to send
// its message to the sink it is given. A count other than one is recorded as a failure but does
// not stop the test, so an empty entry stands in when there is none to index.
CapturedEntry LogOne(std::function<void(CaptureSink*)> log) {
  CaptureSink sink;
  log(&sink);
  auto entries = sink.entries();
  EXPECT_EQ(entries.size(), 1u);
  return entries.empty() ? CapturedEntry() : entries[0];
}

TEST(LogPrefix, ByteForByte) {
  const zelk::Time t = Stamp(2025, 1, 2, 3, 4, 5, 678901);
  int line = 0;
  CapturedEntry e = LogOne([&](CaptureSink* sink) {
    // The LOG statement must stay on the line right after this one, because its expected line
    // number is computed here.
    line = __LINE__ + 1;
    LOG(INFO).ToSinkOnly(sink).WithTimestamp(t).WithThreadID(1234) << "hello";
  });
  // The thread id is right-aligned in seven columns: 1234 gets three spaces of padding after the
  // separating one.
  const std::string want_prefix =
      "I0102 03:04:05.678901    1234 log_message_test.cc:" + std::to_string(line) + "] ";
  EXPECT_EQ(e.with_prefix_and_newline, want_prefix + "hello\n");
  EXPECT_EQ(e.with_prefix, want_prefix + "hello");
  EXPECT_EQ(e.with_newline, "hello\n");
  EXPECT_EQ(e.text, "hello");
  EXPECT_EQ(e.c_str, want_prefix + "hello\n");
  EXPECT_EQ(e.basename, "log_message_test.cc");
  // The directory in front depends on how the build names the source file, so only the tail is
  // compared.
  EXPECT_THAT(e.full_filename, HasSubstr("zelk/log/log_message_test.cc"));
  EXPECT_EQ(e.line, line);
  EXPECT_EQ(e.tid, 1234);

  // The one-step formatter agrees, and severities give their letters.
  EXPECT_EQ(li::FormatLogMessage(zelk::LogSeverity::kInfo, zelk::CivilSecond(2025, 1, 2, 3, 4, 5),
                                 zelk::Microseconds(678901), 1234, "log_message_test.cc", line,
                                 li::PrefixFormat::kNotRaw, "hello"),
            want_prefix + "hello");
  // The eight-digit thread id is wider than its seven columns and must be printed in full, not
  // cut. kRaw adds "RAW: " after the bracket, and a severity outside the enum gives the letter U.
  struct {
    zelk::LogSeverity severity;
    li::PrefixFormat format;
    std::string want;
  } cases[] = {
      {zelk::LogSeverity::kWarning, li::PrefixFormat::kNotRaw,
       "W1231 23:59:59.000001 12345678 f.cc:7] "},
      {zelk::LogSeverity::kError, li::PrefixFormat::kRaw,
       "E1231 23:59:59.000001 12345678 f.cc:7] RAW: "},
      {zelk::LogSeverity::kFatal, li::PrefixFormat::kNotRaw,
       "F1231 23:59:59.000001 12345678 f.cc:7] "},
      {static_cast<zelk::LogSeverity>(9), li::PrefixFormat::kNotRaw,
       "U1231 23:59:59.000001 12345678 f.cc:7] "},
  };
  for (const auto& c : cases) {
    char buf[100];
    li::Span<char> span(buf);
    const size_t n = li::FormatLogPrefix(c.severity, Stamp(1999, 12, 31, 23, 59, 59, 1), 12345678,
                                         "f.cc", 7, c.format, span);
    EXPECT_EQ(std::string(buf, n), c.want);
  }
  // Too small for the bounded fields: nothing of them, span marked full.
  char small[20];
  li::Span<char> span(small);
  // Letter, date, time and the padded thread id take 29 columns (6 + 15 + 1 + 7), so 20 bytes
  // cannot hold them. Returning 0 keeps a caller from using a half-written prefix.
  EXPECT_EQ(li::FormatLogPrefix(zelk::LogSeverity::kInfo, t, 1, "f.cc", 7,
                                li::PrefixFormat::kNotRaw, span),
            0u);
  EXPECT_EQ(span.size(), 0u);
}

// Has just an operator<< for std::ostream, while Stringified has just ZelkStringify, so the two
// cover both ways of logging a user type.
struct Point {
  int x, y;
  friend std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << "(" << p.x << "," << p.y << ")";
  }
};
// With v = 5 the three Append calls give "S", then two stars, then "5", which makes the "S**5"
// expected below.
struct Stringified {
  int v;
  template <typename Sink>
  friend void ZelkStringify(Sink& sink, const Stringified& s) {
    sink.Append("S");
    sink.Append(2, '*');
    sink.Append(std::to_string(s.v));
  }
};
// An unscoped enum without an operator of its own converts to its integer and logs as 3.
enum Plain { kPlainThree = 3 };

TEST(LogMessage, StreamedTypes) {
  struct Case {
    std::function<void(li::LogMessage&)> stream;
    std::string want;
  };
  const char* null_text = nullptr;
  const wchar_t* null_wide = nullptr;
  char writable[] = "arr";
  // Some results differ from a default std::ostream: bool prints as a word, hexadecimal integers
  // carry 0x, and null C strings print as "(null)". Wide text comes out as UTF-8, where a lone
  // surrogate becomes U+FFFD, the bytes EF BF BD.
  const std::vector<Case> cases = {
      {[](li::LogMessage& m) {
         // All three char types log as characters, while the short types in the next row log as
         // numbers.
         m << 'c' << static_cast<signed char>('s') << static_cast<unsigned char>('u');
       },
       "csu"},
      {[](li::LogMessage& m) {
         m << static_cast<short>(-3) << ' ' << static_cast<unsigned short>(65535);
       },
       "-3 65535"},
      {[](li::LogMessage& m) { m << -7 << ' ' << 7u << ' ' << -8L << ' ' << 8UL; }, "-7 7 -8 8"},
      {[](li::LogMessage& m) { m << -9LL << ' ' << 18446744073709551615ULL; },
       "-9 18446744073709551615"},
      {[](li::LogMessage& m) { m << 1.5 << ' ' << 0.25f; }, "1.5 0.25"},
      {[](li::LogMessage& m) { m << true << ' ' << false; }, "true false"},
      {[](li::LogMessage& m) { m << static_cast<const void*>(nullptr); }, "0"},
      {[](li::LogMessage& m) { m << reinterpret_cast<void*>(0x1234); }, "0x1234"},
      {[](li::LogMessage& m) { m << std::hex << 255 << ' ' << std::dec << 255; }, "0xff 255"},
      {[](li::LogMessage& m) { m << std::setw(5) << 42 << "|"; }, "   42|"},
      {[&](li::LogMessage& m) { m << null_text; }, "(null)"},
      {[&](li::LogMessage& m) { m << null_wide; }, "(null)"},
      {[&](li::LogMessage& m) { m << writable; }, "arr"},
      {[](li::LogMessage& m) { m << std::string("str") << std::string_view("view"); }, "strview"},
      {[](li::LogMessage& m) { m << L"h\u00e9llo " << std::wstring(L"\u20ac") << L'\U0001F600'; },
       "h\xc3\xa9llo \xe2\x82\xac\xf0\x9f\x98\x80"},
      {[](li::LogMessage& m) { m << std::wstring_view(L"\xd800x", 2); }, "\xef\xbf\xbdx"},
      {[](li::LogMessage& m) {
         m << Point{1, 2};
       },
       "(1,2)"},
      {[](li::LogMessage& m) { m << Stringified{5}; }, "S**5"},
      {[](li::LogMessage& m) { m << kPlainThree; }, "3"},
      {[](li::LogMessage& m) { m << std::endl; }, "\n"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    CaptureSink sink;
    {
      li::LogMessage m("x.cc", 1, zelk::LogSeverity::kInfo);
      // The message is built directly rather than by LOG, so Flush is called by hand, and the sink
      // is read after that.
      m.ToSinkOnly(&sink);
      cases[i].stream(m);
      m.Flush();
    }
    ASSERT_EQ(sink.entries().size(), 1u);
    EXPECT_EQ(sink.entries()[0].text, cases[i].want) << "case " << i;
  }
}

// Decodes an event into (tag, text-or-number) pairs, values flattened as
// "7.1" (streamed text) and "7.6" (literal).
std::vector<std::pair<std::string, std::string>> Decode(const std::string& encoded) {
  std::vector<std::pair<std::string, std::string>> out;
  li::Span<const char> in(encoded.data(), encoded.size());
  li::ProtoField f;
  while (f.DecodeFrom(&in)) {
    // A value is a message of its own, so its bytes are decoded again through a second span, and
    // the outer position is not disturbed.
    if (f.tag() == 7) {
      li::Span<const char> v = f.bytes_value();
      li::ProtoField g;
      while (g.DecodeFrom(&v)) {
        // Nested fields are read as text even when they hold a number. For a numeric one a test
        // should compare the tag alone, as StructuredFieldBeforeText does with "7.9".
        out.push_back({"7." + std::to_string(g.tag()), std::string(g.string_value())});
      }
    } else if (f.type() == li::WireType::kLengthDelimited) {
      out.push_back({std::to_string(f.tag()), std::string(f.string_value())});
    } else {
      out.push_back({std::to_string(f.tag()), std::to_string(f.int64_value())});
    }
  }
  return out;
}

TEST(LogMessage, StructuredEventDecodesBack) {
  const zelk::Time t = zelk::FromUnixNanos(int64_t{1700000000123456789});
  const std::string name = "runtime";
  CapturedEntry e = LogOne([&](CaptureSink* sink) {
    LOG(INFO)
            .ToSinkOnly(sink)
            .AtLocation("dir/moved.cc", 77)
            .WithTimestamp(t)
            .WithThreadID(42)
            .WithVerbosity(2)
        << "literal " << name << 5;
  });
  using P = std::pair<std::string, std::string>;
  // Metadata comes first, under tags 2 to 6, then one value per streamed piece. Severity 598 is
  // INFO with verbosity 2, that is 600 - 2. The literal is kept apart under 7.6, while the
  // run-time string and the number 5 are both stored as text under 7.1.
  EXPECT_THAT(Decode(e.encoded),
              ::testing::ElementsAre(P{"2", "dir/moved.cc"}, P{"3", "77"},
                                     P{"4", "1700000000123456789"}, P{"5", "598"}, P{"6", "42"},
                                     P{"7.6", "literal "}, P{"7.1", "runtime"}, P{"7.1", "5"}));
  EXPECT_EQ(e.basename, "moved.cc");
  EXPECT_EQ(e.verbosity, 2);

  // A verbosity of -1 means none and leaves INFO at 800. Anything lower is raised to 0, so -5
  // encodes as 600. Verbosity changes the code of INFO alone: ERROR with verbosity 3 stays 950.
  struct {
    zelk::LogSeverity severity;
    int verbosity;
    const char* want;
  } severities[] = {{zelk::LogSeverity::kInfo, -1, "800"},
                    {zelk::LogSeverity::kInfo, -5, "600"},
                    {zelk::LogSeverity::kWarning, -1, "900"},
                    {zelk::LogSeverity::kError, 3, "950"}};
  for (const auto& s : severities) {
    CapturedEntry got = LogOne([&](CaptureSink* sink) {
      li::LogMessage m("f.cc", 1, s.severity);
      m.ToSinkOnly(sink).WithVerbosity(s.verbosity);
      m.Flush();
    });
    // Index 3 is the severity, since file name, line and time are encoded before it.
    EXPECT_EQ(Decode(got.encoded)[3], (P{"5", s.want}));
    EXPECT_EQ(got.verbosity, s.verbosity < -1 ? 0 : s.verbosity);
  }
}

TEST(LogMessage, TruncationKeepsMetadataAndOneNewline) {
  const std::string big(20000, 'x');
  CapturedEntry e = LogOne(
      [&](CaptureSink* sink) { LOG(INFO).ToSinkOnly(sink) << "head " << big << " tail" << 12345; });
  // The line and its NUL have to fit in 15000 bytes, which leaves 14999 without the NUL. The lower
  // bound shows that the long piece was cut to fill the space and not dropped as a whole.
  ASSERT_LE(e.with_prefix_and_newline.size(), 15000u - 1);
  EXPECT_GT(e.with_prefix_and_newline.size(), 14000u);
  EXPECT_EQ(e.with_prefix_and_newline.back(), '\n');
  // The first newline being the last byte proves that there is exactly one.
  EXPECT_EQ(e.with_prefix_and_newline.find('\n'), e.with_prefix_and_newline.size() - 1);
  EXPECT_EQ(e.text.substr(0, 6), "head x");
  // After the cut nothing more is added, not even a later piece as short as " tail".
  EXPECT_EQ(e.text.find("tail"), std::string::npos);
  const auto fields = Decode(e.encoded);
  // Five metadata fields and at least one value must survive the truncation.
  ASSERT_GE(fields.size(), 6u);
  EXPECT_EQ(fields[0].first, "2");
  EXPECT_EQ(fields[4].first, "6");
  EXPECT_LE(e.encoded.size(), 15000u);

  // Many small pieces run out of space too; the line still ends once.
  CapturedEntry many = LogOne([&](CaptureSink* sink) {
    li::LogMessage m(__FILE__, __LINE__, zelk::LogSeverity::kInfo);
    m.ToSinkOnly(sink);
    // The text alone would take 23890 characters (18890 digits and 5000 commas), so space runs out
    // although no single piece is long.
    for (int i = 0; i < 5000; ++i) m << i << ',';
    m.Flush();
  });
  EXPECT_EQ(many.with_newline.find('\n'), many.with_newline.size() - 1);
  EXPECT_GT(many.text.size(), 3000u);  // each piece costs its headers too
}

TEST(LogMessage, ModifiersAndPrefixSwitch) {
  CapturedEntry e =
      LogOne([](CaptureSink* sink) { LOG(WARNING).ToSinkOnly(sink).NoPrefix() << "bare"; });
  EXPECT_EQ(e.with_prefix_and_newline, "bare\n");
  EXPECT_FALSE(e.prefix);
  EXPECT_EQ(e.severity, zelk::LogSeverity::kWarning);

  {
    // The switch is process-wide, so it is turned back on right after the one message, before the
    // result is checked.
    zelk::EnableLogPrefix(false);
    CapturedEntry off = LogOne([](CaptureSink* sink) { LOG(INFO).ToSinkOnly(sink) << "x"; });
    zelk::EnableLogPrefix(true);
    EXPECT_EQ(off.with_prefix_and_newline, "x\n");
  }

  // WithMetadataFrom copies another entry's metadata.
  CaptureSink first;
  LOG(ERROR).ToSinkOnly(&first).AtLocation("a/b.cc", 9).WithThreadID(77) << "one";
  struct Relay : zelk::LogSink {
    CaptureSink* out;
    void Send(const zelk::LogEntry& entry) override {
      // Logged as INFO, yet the copy must arrive as ERROR, since the severity is part of the
      // metadata taken over. Naming a sink with ToSinkOnly delivers the message even from inside
      // Send, where a plain LOG goes to standard error.
      LOG(INFO).ToSinkOnly(out).WithMetadataFrom(entry) << "copied";
    }
  } relay;
  relay.out = &first;
  LOG(ERROR).ToSinkOnly(&relay).AtLocation("a/b.cc", 9).WithThreadID(77) << "two";
  auto entries = first.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].basename, "b.cc");
  EXPECT_EQ(entries[1].line, 9);
  EXPECT_EQ(entries[1].tid, 77);
  EXPECT_EQ(entries[1].severity, zelk::LogSeverity::kError);
  EXPECT_EQ(entries[1].text, "copied");

  // Severities out of range are normalised.
  EXPECT_EQ(LogOne([](CaptureSink* s) { LOG(LEVEL(-4)).ToSinkOnly(s); }).severity,
            zelk::LogSeverity::kInfo);
  // A severity above the range becomes ERROR and not FATAL, so a bad number does not end the
  // process.
  EXPECT_EQ(LogOne([](CaptureSink* s) { LOG(LEVEL(17)).ToSinkOnly(s); }).severity,
            zelk::LogSeverity::kError);
}

TEST(LogMessage, PerrorAndErrnoPreserved) {
  CapturedEntry e = LogOne([](CaptureSink* sink) {
    errno = ENOENT;
    PLOG(ERROR).ToSinkOnly(sink) << "open";
    // Checked inside the callback, straight after the statement, because the rest of LogOne may
    // itself change errno.
    EXPECT_EQ(errno, ENOENT);
  });
  // PLOG appends the C library's text for errno and its number; this wording and the 2 are those
  // of ENOENT on Linux.
  EXPECT_EQ(e.text, "open: No such file or directory [2]");
  CaptureSink sink;
  errno = EDOM;
  LOG(INFO).ToSinkOnly(&sink) << "x";
  EXPECT_EQ(errno, EDOM);
}

TEST(LogMessage, BelowMinLogLevelIsNotSent) {
  CaptureSink sink;
  {
    // The minimum also holds for a message sent with ToSinkOnly. It goes back to its old value at
    // the end of the block, which the third message relies on.
    li::ScopedMinLogLevel min(zelk::LogSeverityAtLeast::kWarning);
    LOG(INFO).ToSinkOnly(&sink) << "dropped";
    LOG(WARNING).ToSinkOnly(&sink) << "kept";
  }
  LOG(INFO).ToSinkOnly(&sink) << "kept again";
  EXPECT_THAT(sink.texts(), ::testing::ElementsAre("kept", "kept again"));
}

TEST(LogMacros, RateLimitsCountExactly) {
  CaptureSink sink;
  std::vector<int> every3, first2, pow2, if_every2;
  for (int i = 1; i <= 20; ++i) {
    // The count belongs to the statement and lasts across passes of the loop, so the statements
    // below do not disturb one another.
    LOG_EVERY_N(INFO, 3).ToSinkOnly(&sink) << "a" << i;
    LOG_FIRST_N(INFO, 2).ToSinkOnly(&sink) << "b" << i;
    LOG_EVERY_POW_2(INFO).ToSinkOnly(&sink) << "c" << i;
    // Only passes on which the condition holds are counted. Of the even numbers 2, 4, 6, 8, ...
    // the first, third, fifth and so on are logged, which gives 2, 6, 10, 14, 18.
    LOG_IF_EVERY_N(INFO, i % 2 == 0, 2).ToSinkOnly(&sink) << "d" << i;
    LOG_FIRST_N(INFO, 0).ToSinkOnly(&sink) << "never";
    LOG_FIRST_N(INFO, -1).ToSinkOnly(&sink) << "never";
    LOG_EVERY_N(INFO, 0).ToSinkOnly(&sink) << "never";
  }
  for (const std::string& t : sink.texts()) {
    // Has to come before the conversion: the rest of "never" is not a number, and std::stoi would
    // throw on it.
    ASSERT_NE(t, "never");
    const int n = std::stoi(t.substr(1));
    (t[0] == 'a' ? every3 : t[0] == 'b' ? first2 : t[0] == 'c' ? pow2 : if_every2).push_back(n);
  }
  EXPECT_THAT(every3, ::testing::ElementsAre(1, 4, 7, 10, 13, 16, 19));
  EXPECT_THAT(first2, ::testing::ElementsAre(1, 2));
  EXPECT_THAT(pow2, ::testing::ElementsAre(1, 2, 4, 8, 16));
  EXPECT_THAT(if_every2, ::testing::ElementsAre(2, 6, 10, 14, 18));

  // Every N seconds: the first call logs, the rest of a long interval not;
  // an interval too large for the clock saturates instead of wrapping.
  sink.Clear();
  for (int i = 0; i < 5; ++i) {
    LOG_EVERY_N_SEC(INFO, 1000).ToSinkOnly(&sink) << "s";
    LOG_EVERY_N_SEC(INFO, 1e300).ToSinkOnly(&sink) << "h";
  }
  EXPECT_THAT(sink.texts(), ::testing::ElementsAre("s", "h"));
  li::LogEveryNSecState state;
  EXPECT_TRUE(state.ShouldLog(1e30));
  EXPECT_FALSE(state.ShouldLog(1e30));
  EXPECT_FALSE(state.ShouldLog(0));  // the next time stays saturated
  // The counter counts calls, not messages: three calls, of which one logged.
  EXPECT_EQ(state.counter(), 3u);
  li::LogEveryNSecState zero;
  EXPECT_TRUE(zero.ShouldLog(0));
}

TEST(LogMacros, OperandsEvaluatedOnce) {
  CaptureSink sink;
  int value_calls = 0, cond_calls = 0, level_calls = 0, n_calls = 0;
  // Returns the running count, so the logged texts also show in which order the operands were
  // evaluated.
  auto value = [&] { return ++value_calls; };
  auto cond = [&] {
    ++cond_calls;
    return true;
  };
  auto level = [&] {
    ++level_calls;
    return zelk::LogSeverity::kWarning;
  };
  auto n = [&] {
    ++n_calls;
    return 2;
  };
  LOG(INFO).ToSinkOnly(&sink) << value();
  LOG_IF(INFO, cond()).ToSinkOnly(&sink) << value();
  LOG(LEVEL(level())).ToSinkOnly(&sink) << value();
  LOG_EVERY_N(INFO, n()).ToSinkOnly(&sink) << value();
  PLOG_IF(INFO, cond()).ToSinkOnly(&sink) << value();
  EXPECT_EQ(value_calls, 5);
  EXPECT_EQ(cond_calls, 2);
  EXPECT_EQ(level_calls, 1);
  EXPECT_EQ(n_calls, 1);
  // The last text comes from PLOG_IF, whose ending depends on whatever errno holds, so only its
  // start is compared.
  EXPECT_THAT(sink.texts(),
              ::testing::ElementsAre("1", "2", "3", "4", ::testing::StartsWith("5: ")));
  EXPECT_EQ(sink.entries()[2].severity, zelk::LogSeverity::kWarning);

  // A statement that does not log evaluates no operand.
  LOG_IF(INFO, false).ToSinkOnly(&sink) << value();
  // Three passes log once, which takes value_calls from 5 to 6; the LOG_IF above adds nothing. The
  // DLOG below adds one more in debug builds and none under NDEBUG.
  for (int i = 0; i < 3; ++i) LOG_FIRST_N(INFO, 1).ToSinkOnly(&sink) << value();
#ifdef NDEBUG
  DLOG(INFO).ToSinkOnly(&sink) << value();
  EXPECT_EQ(value_calls, 6);
#else
  DLOG(INFO).ToSinkOnly(&sink) << value();
  EXPECT_EQ(value_calls, 7);
#endif
  // An `else` after a statement binds to the caller's `if`.
  bool took_else = false;
  // These branches must stay without braces. With them the test would no longer show that the
  // macro leaves no open `if` that could take the caller's `else`.
  if (value_calls < 0)
    LOG(INFO).ToSinkOnly(&sink) << "no";
  else
    took_else = true;
  EXPECT_TRUE(took_else);
}

TEST(LogConditions, StatesByTable) {
  li::LogEveryNState every;
  std::vector<int> hits;
  for (int i = 1; i <= 7; ++i) {
    if (every.ShouldLog(3)) hits.push_back(i);
  }
  EXPECT_THAT(hits, ::testing::ElementsAre(1, 4, 7));
  li::LogEveryNState zero;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(zero.ShouldLog(0));
  li::LogFirstNState first;
  EXPECT_TRUE(first.ShouldLog(1));
  EXPECT_FALSE(first.ShouldLog(1));
  EXPECT_TRUE(first.ShouldLog(3));  // the count goes on, n may change
  li::LogEveryPow2State pow2;
  hits.clear();
  // Runs one step past 32 to show that the call right after a power of two does not log.
  for (int i = 1; i <= 33; ++i) {
    if (pow2.ShouldLog()) hits.push_back(i);
  }
  EXPECT_THAT(hits, ::testing::ElementsAre(1, 2, 4, 8, 16, 32));
}

TEST(LogSinks, ExtraGlobalAndReentrantSinks) {
  CaptureSink global, extra;
  // The sink is registered by address, so it has to be removed before it goes out of scope.
  zelk::AddLogSink(&global);
  // ToSinkAlso adds a sink to the registered ones, while ToSinkOnly replaces them for this
  // message.
  LOG(INFO).ToSinkAlso(&extra) << "both";
  LOG(INFO).ToSinkOnly(&extra) << "extra only";
  LOG(INFO) << "global only";
  zelk::FlushLogSinks();
  EXPECT_GE(global.flushes(), 1);
  zelk::RemoveLogSink(&global);
  LOG(INFO) << "after removal";
  EXPECT_THAT(global.texts(), ::testing::ElementsAre("both", "global only"));
  EXPECT_THAT(extra.texts(), ::testing::ElementsAre("both", "extra only"));

  // A sink that logs: its message goes to stderr with "RAW: ", once.
  struct Logging : zelk::LogSink {
    int sends = 0;
    void Send(const zelk::LogEntry&) override {
      ++sends;
      // If this message went back to the registered sinks, Send would call itself without end;
      // sends staying at 1 shows that it does not.
      LOG(ERROR) << "from inside";
    }
  } logging;
  zelk::AddLogSink(&logging);
  testing::internal::CaptureStderr();
  // INFO lies below the standard-error threshold, so "outer" is not captured. The pattern has to
  // match the entire output, which makes the nested line the only one allowed.
  LOG(INFO) << "outer";
  const std::string err = testing::internal::GetCapturedStderr();
  zelk::RemoveLogSink(&logging);
  EXPECT_EQ(logging.sends, 1);
  EXPECT_THAT(err,
              ::testing::MatchesRegex("E[0-9]{4} [0-9:.]{15} +[0-9]+ log_message_test.cc:[0-9]+\\] "
                                      "RAW: from inside\n"));
}

TEST(LogSinks, StderrThreshold) {
  testing::internal::CaptureStderr();
  LOG(INFO) << "info hidden";
  LOG(WARNING) << "warning hidden";
  LOG(ERROR) << "error shown";
  {
    zelk::ScopedStderrThreshold all(zelk::LogSeverityAtLeast::kInfo);
    LOG(INFO) << "info shown";
  }
  LOG(INFO) << "info hidden again";
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("] error shown\n"));
  EXPECT_THAT(err, HasSubstr("] info shown\n"));
  EXPECT_THAT(err, ::testing::Not(HasSubstr("hidden")));
  // That warning belongs to messages logged before initialisation, which the environment has
  // already done.
  EXPECT_THAT(err, ::testing::Not(HasSubstr("WARNING: All log messages")));
}

TEST(LogSinks, AndroidPrioritiesAndTag) {
  {
    // Drops what earlier tests left behind. The block releases the lock before the logging below,
    // because the Android writer takes the same lock.
    zelk::MutexLock lock(&android_mu);
    android_calls->clear();
  }
  LOG(INFO) << "i";
  LOG(INFO).WithVerbosity(1) << "d";
  LOG(INFO).WithVerbosity(2) << "v";
  LOG(WARNING) << "w";
  // An ERROR also goes to standard error; it is captured and discarded to keep the test output
  // quiet.
  testing::internal::CaptureStderr();
  LOG(ERROR) << "e";
  testing::internal::GetCapturedStderr();
  zelk::MutexLock lock(&android_mu);
  ASSERT_EQ(android_calls->size(), 5u);
  // In the order logged: plain INFO is 4, verbosity 1 lowers it to 3 and verbosity 2 to 2, WARNING
  // is 5 and ERROR is 6.
  const int want[] = {4, 3, 2, 5, 6};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ((*android_calls)[i].priority, want[i]) << i;
    // This is the tag in use as long as SetAndroidNativeTag has not been called in the process.
    EXPECT_EQ((*android_calls)[i].tag, "native");
  }
  EXPECT_THAT((*android_calls)[4].text, ::testing::EndsWith("] e\n"));
}

TEST(LogSinksDeathTest, Misuse) {
  CaptureSink sink;
  // A death test runs its statement in a child process, so the sinks and tags set there do not
  // reach this one. That is why the same sink can be added again in the next check.
  EXPECT_DEATH(
      {
        zelk::AddLogSink(&sink);
        zelk::AddLogSink(&sink);
      },
      "Duplicate log sinks are not supported");
  EXPECT_DEATH(
      {
        zelk::AddLogSink(&sink);
        zelk::RemoveLogSink(&sink);
        zelk::RemoveLogSink(&sink);
      },
      "Mismatched log sink being removed");
  EXPECT_DEATH(LOG(INFO).ToSinkAlso(nullptr) << "x", "Check sink failed: null LogSink\\*");
  EXPECT_DEATH(zelk::SetAndroidNativeTag(nullptr), "Check tag failed: tag must be non-null.");
  EXPECT_DEATH(
      {
        zelk::SetAndroidNativeTag("one");
        zelk::SetAndroidNativeTag("two");
      },
      "SetAndroidNativeTag\\(\\) must only be called once per process!");
  // One call is enough to fail here, since the environment has already set the zone.
  EXPECT_DEATH(li::SetTimeZone(zelk::UTCTimeZone()),
               "zelk::log_internal::SetTimeZone\\(\\) has already been called");
  // A set tag reaches the Android log.
  EXPECT_EXIT(
      {
        zelk::SetAndroidNativeTag("myapp");
        LOG(INFO) << "tagged";
        zelk::MutexLock lock(&android_mu);
        std::_Exit(android_calls->back().tag == "myapp" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LogFatalDeathTest, FatalForms) {
  // The pattern fixes the order: first the hook, then the rendered line, then the heading of the
  // stack trace.
  EXPECT_DEATH(LOG(FATAL) << "boom " << 7,
               "fatal hook 1: boom 7\n"
               "F[0-9]{4} [0-9:.]+ +[0-9]+ log_message_test.cc:[0-9]+\\] boom 7\n"
               "\\*\\*\\* Check failure stack trace: \\*\\*\\*\n");
  // QFATAL ends with exit code 1 instead of a signal, so the exit code is checked as well as the
  // text.
  EXPECT_EXIT(LOG(QFATAL) << "quiet", ::testing::ExitedWithCode(1), "\\] quiet\n");
  // The condition text passed to the constructor is put before the streamed text as "Check failed:
  // x > 0 ".
  EXPECT_DEATH(
      {
        li::LogMessageFatal m(__FILE__, __LINE__, "x > 0");
        m << "more";
        m.Flush();
      },
      "\\] Check failed: x > 0 more\n");
  EXPECT_DEATH(LOG(LEVEL(zelk::LogSeverity::kFatal)) << "runtime fatal", "\\] runtime fatal\n");
#ifndef NDEBUG
  EXPECT_DEATH(LOG(DFATAL) << "debug fatal", "debug fatal");
#else
  // Here DFATAL is only an ERROR, so the process goes on and its output can be captured without a
  // child.
  testing::internal::CaptureStderr();
  LOG(DFATAL) << "debug fatal";
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("E"));
#endif
  // Below the minimum level a fatal message is not shown, but still ends
  // the process.
  EXPECT_DEATH(
      {
        li::ScopedMinLogLevel none(zelk::LogSeverityAtLeast::kInfinity);
        LOG(FATAL) << "unseen";
      },
      "");
}

TEST(LogMessage, BacktraceAtLocation) {
  CaptureSink sink;
  // The first LOG statement must stay two lines below this one, or the location no longer names
  // it.
  const int line = __LINE__ + 2;
  zelk::SetLogBacktraceLocation("log_message_test.cc", line);
  LOG(INFO).ToSinkOnly(&sink) << "here";
  LOG(INFO).ToSinkOnly(&sink) << "not here";
  // The location is process-wide, so it is cleared before the checks.
  zelk::ClearLogBacktraceLocation();
  auto texts = sink.texts();
  ASSERT_EQ(texts.size(), 2u);
  // The trace comes before the streamed text, and its opening " (stacktrace:" with the newline is
  // 14 characters long.
  EXPECT_EQ(texts[0].substr(0, 14), " (stacktrace:\n");
  EXPECT_THAT(texts[0], ::testing::EndsWith(") here"));
  EXPECT_EQ(texts[1], "not here");
}

TEST(LogEntry, PrintToDump) {
  struct Printer : zelk::LogSink {
    std::string out;
    void Send(const zelk::LogEntry& e) override {
      std::ostringstream os;
      zelk::PrintTo(e, &os);
      // The dump is made during Send, since the entry is not valid afterwards, and just the
      // finished string is kept.
      out = os.str();
    }
  } printer;
  LOG(WARNING)
          .ToSinkOnly(&printer)
          .AtLocation("d/f.cc", 3)
          .WithThreadID(5)
          .WithTimestamp(zelk::FromUnixSeconds(1))
      << "lit" << 'x';
  const std::string& d = printer.out;
  EXPECT_EQ(d.substr(0, 11), "LogEntry {\n");
  // The first ruler covers 44 columns: 38 for the prefix, 4 for "litx" and 2 for the escaped
  // newline, so 42 dashes stand between its end marks. The text's own ruler starts 38 columns
  // further right.
  for (const char* want :
       {"  source_filename: \"d/f.cc\"\n", "  source_basename: \"f.cc\"\n", "  source_line: 3\n",
        "  prefix: true\n", "  log_severity: WARNING\n", "  verbosity: -1 (kNoVerbosityLevel)\n",
        "  tid: 5\n",
        "  text_message_with_prefix_and_newline_and_nul_: \"W0101 00:00:01.000000       5 f.cc:3] "
        "litx\\n\\x00\"\n",
        "  text_message_with_prefix_and_newline:           "
        "[------------------------------------------)\n",
        "  text_message:                                                                         "
        "[--)\n",
        "    file_name: \"d/f.cc\"\n", "    file_line: 3\n", "    severity: 900 (WARNING)\n",
        "    thread_id: 5\n", "      literal: \"lit\"\n", "      str: \"x\"\n",
        "  stacktrace: \"\"\n}"}) {
    EXPECT_THAT(d, HasSubstr(want));
  }
  EXPECT_THAT(d, ::testing::ContainsRegex("    time_nsecs: 1000000000 \\(1970-01-01T00:00:01"));
}

}  // namespace

#include "zelk/log/internal/vlog_config.h"

namespace {

TEST(LogMacros, VlogFollowsVerbosityAndEvaluatesOnce) {
  CaptureSink sink;
  int level_calls = 0;
  auto level = [&](int v) {
    ++level_calls;
    return v;
  };
  for (int global : {0, 1, 2}) {
    zelk::log_internal::UpdateGlobalVLogLevel(global);
    // The level is evaluated once per pass even when the statement stays silent, as it does at
    // global level 0, so level_calls ends at 3.
    VLOG(level(1)).ToSinkOnly(&sink) << "v1 at " << global;
    VLOG(2).ToSinkOnly(&sink) << "v2 at " << global;
  }
  zelk::log_internal::UpdateGlobalVLogLevel(0);
  EXPECT_EQ(level_calls, 3);
  EXPECT_THAT(sink.texts(), ::testing::ElementsAre("v1 at 1", "v1 at 2", "v2 at 2"));
  EXPECT_EQ(sink.entries()[0].verbosity, 1);
  EXPECT_EQ(sink.entries()[2].verbosity, 2);
  EXPECT_FALSE(VLOG_IS_ON(1));
  EXPECT_TRUE(VLOG_IS_ON(0));
  // The pattern is compared with this file's base name without its extension, so renaming the file
  // means changing it here. It raises the level to 3 although the global level is 0.
  zelk::log_internal::UpdateVModule("log_message_test=3");
  EXPECT_TRUE(VLOG_IS_ON(3));
  EXPECT_FALSE(VLOG_IS_ON(4));
  zelk::log_internal::UpdateVModule("");
}

}  // namespace

namespace {

TEST(LogMessage, StructuredFieldBeforeText) {
  CapturedEntry e = LogOne([](CaptureSink* sink) {
    li::LogMessage m("f.cc", 1, zelk::LogSeverity::kInfo);
    m.ToSinkOnly(sink) << "a=";
    EXPECT_TRUE(m.CopyToEncodedBufferWithStructuredProtoField(
        {9, li::StructuredProtoField::Varint(int32_t{-1})}, "-1"));
    m.Flush();
  });
  EXPECT_EQ(e.text, "a=-1");
  using P = std::pair<std::string, std::string>;
  const auto fields = Decode(e.encoded);
  // Five metadata fields, the literal "a=", the structured field and its text make eight.
  ASSERT_EQ(fields.size(), 8u);
  EXPECT_EQ(fields[5], (P{"7.6", "a="}));
  EXPECT_EQ(fields[6].first, "7.9");  // the structured field, first
  EXPECT_EQ(fields[7], (P{"7.1", "-1"}));

  // Out of room: false, and nothing after it is encoded.
  CapturedEntry full = LogOne([](CaptureSink* sink) {
    li::LogMessage m("f.cc", 1, zelk::LogSeverity::kInfo);
    m.ToSinkOnly(sink) << std::string(20000, 'x');  // fills the buffer
    // The buffer is already full, so neither the field nor its 100 bytes of text fit.
    EXPECT_FALSE(m.CopyToEncodedBufferWithStructuredProtoField(
        {9, li::StructuredProtoField::Varint(int32_t{-1})}, std::string(100, 'y')));
    m << "late";
    m.Flush();
  });
  EXPECT_GT(full.text.size(), 14000u);
  // Finding nothing but x shows that neither the refused text nor "late" got into the message.
  EXPECT_EQ(full.text.find_first_not_of('x'), std::string::npos);
}

}  // namespace
