// Encoded log events against protoc --decode_raw: random messages are
// logged, their events written to a file and decoded by protoc, and the
// result must match the fields as this library meant them.  Skipped when
// protoc is not installed.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/log/internal/log_message.h"
#include "zelk/log/log_test_util.h"
#include "zelk/time/time.h"

namespace {

namespace li = zelk::log_internal;

// protoc's escaping of string fields.
std::string ProtocEscape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c >= 0x20 && c < 0x7f) {
          out += static_cast<char>(c);
        } else {
          char buf[8];
          std::snprintf(buf, sizeof(buf), "\\%03o", c);
          out += buf;
        }
    }
  }
  return out;
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(LogProtoOracle, ProtocDecodesEveryEvent) {
  if (std::system("protoc --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "protoc is not installed";
  }
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const int n = static_cast<int>(zelk_testing::SweepCount(40, 2000));
  // A file of this run's own: ctest runs of other build trees share TempDir.
  std::string path = testing::TempDir() + "/zelk_log_event_XXXXXX";
  const int fd = mkstemp(path.data());
  ASSERT_GE(fd, 0);
  close(fd);
  for (int iter = 0; iter < n; ++iter) {
    zelk_log_testing::CaptureSink sink;
    // Texts begin with \x07 (field 0, wire type 7), which protoc cannot
    // take for a nested message, so it prints them as strings.
    std::vector<std::string> pieces;
    const int count = 1 + static_cast<int>(rng() % 5);
    for (int i = 0; i < count; ++i) {
      std::string text = "\x07";
      const size_t len = rng() % (iter % 4 == 0 ? 400 : 20);
      for (size_t j = 0; j < len; ++j) text += static_cast<char>(rng() % 256);
      pieces.push_back(text);
    }
    const int64_t nanos = static_cast<int64_t>(rng() >> 2);
    const int line = static_cast<int>(rng() % 100000);
    const int tid = static_cast<int>(rng() % 4000000);
    const int verbosity = static_cast<int>(rng() % 5) - 1;
    {
      li::LogMessage m(
          "\x07"
          "dir/file.cc",
          line, zelk::LogSeverity::kInfo);
      m.ToSinkOnly(&sink)
          .WithTimestamp(zelk::FromUnixNanos(nanos))
          .WithThreadID(tid)
          .WithVerbosity(verbosity);
      for (const std::string& p : pieces) m << p;
      m << "\x07lit";
      m.Flush();
    }
    ASSERT_EQ(sink.entries().size(), 1u);
    const std::string encoded = sink.entries()[0].encoded;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(encoded.data(), 1, encoded.size(), f);
    std::fclose(f);

    std::string want = "2: \"" +
                       ProtocEscape(
                           "\x07"
                           "dir/file.cc") +
                       "\"\n" + "3: " + std::to_string(line) + "\n" +
                       "4: " + std::to_string(nanos) + "\n" +
                       "5: " + std::to_string(verbosity == -1 ? 800 : 600 - verbosity) + "\n" +
                       "6: " + std::to_string(tid) + "\n";
    for (const std::string& p : pieces) {
      want += "7 {\n  1: \"" + ProtocEscape(p) + "\"\n}\n";
    }
    want += "7 {\n  6: \"" + ProtocEscape("\x07lit") + "\"\n}\n";
    ASSERT_EQ(RunCommand("protoc --decode_raw < " + path + " 2>&1"), want) << "iteration " << iter;
  }
  std::remove(path.c_str());
}

}  // namespace
