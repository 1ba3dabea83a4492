// zelk-crc32c: its sum lines and helpers on fixed cases, and the program on
// random files, standard input, --check lists and --combine against an
// independent CRC32C in Python (the crc32c module where it is installed,
// Debian's python3-crc32c, else a bitwise CRC written in the script), plus
// the exit statuses and messages of bad input.

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/crc32c_tool.h"
#include "cli/tool_test_util.h"
#include "gtest/gtest.h"
#include "testing/sweep.h"

namespace {

using zelk_cli_test::Result;
using zelk_cli_test::RunShell;
using zelk_cli_test::WriteFile;

const std::string kTool = ZELK_CRC32C_TOOL;

// Prints "<8 hex>  <path>" for each path given (and "-" for standard input).
constexpr char kOracle[] = R"(import sys
try:
    import crc32c
    def crc(data): return crc32c.crc32c(data)
except ImportError:
    def crc(data):
        c = 0xFFFFFFFF
        for b in data:
            c ^= b
            for _ in range(8):
                c = (c >> 1) ^ (0x82F63B78 & -(c & 1))
        return c ^ 0xFFFFFFFF
assert crc(b'123456789') == 0xE3069283
for path in sys.argv[1:]:
    data = sys.stdin.buffer.read() if path == '-' else open(path, 'rb').read()
    print('%08x  %s' % (crc(data), path))
)";

// A python3 with the crc32c module if one is installed, else any python3.
std::string Python() {
  for (const char* p : {"python3", "/usr/bin/python3"}) {
    // The first python3 on the PATH may lack the module while the system's own has it, so both are
    // tried.
    if (RunShell(std::string(p) + " -c 'import crc32c' 2>/dev/null").status == 0) return p;
  }
  // An empty result tells the fixture to skip its tests.
  return RunShell("python3 -c pass").status == 0 ? "python3" : "";
}

// Draws from the caller's generator, one call per byte, so the contents depend on the seed and on
// the order of the calls.
std::string RandomBytes(std::mt19937_64& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Sets up, for each test, a scratch directory with the oracle script and a range of random files.
// The tests run the tool on files_ and compare its output with what Oracle() prints for the same
// arguments.
class Crc32cProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    python_ = Python();
    // A skip in SetUp also keeps the test's body from running, so no test sees an empty python_ or
    // files_.
    if (python_.empty()) GTEST_SKIP() << "python3 not available";
    WriteFile(dir_.File("oracle.py"), kOracle);
    std::mt19937_64 rng(zelk_testing::TestSeed());
    // Lengths around the read block and the engine's strides.
    std::vector<size_t> sizes = {0,
                                 1,
                                 3,
                                 4,
                                 15,
                                 16,
                                 64,
                                 257,
                                 4095,
                                 65536,
                                 zelk_cli::kReadBlockSize - 1,
                                 zelk_cli::kReadBlockSize + 7};
    // Python() returns "python3" both when that interpreter has the module and as the fallback
    // without it, so the import is tried again to tell the two apart.
    if (python_ == "python3" && RunShell("python3 -c 'import crc32c'").status != 0) {
      // Keeps the lengths up to 65536 and drops the two next to the read block size.
      sizes.resize(10);  // the bitwise oracle is slow
    } else {
      // Three full blocks and a partial one, so the checksum has to carry over several reads.
      sizes.push_back(3 * zelk_cli::kReadBlockSize + 12345);
    }
    std::uniform_int_distribution<size_t> extra(0, 100000);
    for (int i = 0; i < zelk_testing::SweepCount(3, 30); ++i) sizes.push_back(extra(rng));
    // files_ follows the order of sizes, and the tests count on it: files_[0] is empty, files_[2]
    // has 3 bytes and files_[4] has 15.
    for (size_t i = 0; i < sizes.size(); ++i) {
      files_.push_back(dir_.File("f" + std::to_string(i) + ".bin"));
      WriteFile(files_.back(), RandomBytes(rng, sizes[i]));
    }
  }

  // The arguments go to the shell unquoted, so a caller can pass a redirection such as "- < file".
  std::vector<std::string> Oracle(const std::string& args) {
    const Result r = RunShell(python_ + " " + dir_.File("oracle.py") + " " + args);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out_lines;
  }

  // Each path comes with a space before it, so the result can be appended straight to a command.
  std::string AllFiles() const {
    std::string all;
    for (const std::string& f : files_) all += " " + f;
    return all;
  }

  std::string python_;
  zelk_cli_test::ScratchDir dir_;
  std::vector<std::string> files_;
};

TEST_F(Crc32cProgramTest, FilesAndStandardInput) {
  const Result ours = RunShell(kTool + AllFiles());
  ASSERT_EQ(ours.status, 0) << ours.err;
  // Compares whole lines, so the names, their order and the two-space layout must match as well as
  // the checksums.
  EXPECT_EQ(ours.out_lines, Oracle(AllFiles()));
  for (const std::string& f : {files_[4], files_.back()}) {
    const Result piped = RunShell("cat " + f + " | " + kTool);
    ASSERT_EQ(piped.status, 0) << piped.err;
    // With no arguments the tool reads standard input and names it "-", just as the oracle does
    // when it is given "-".
    EXPECT_EQ(piped.out_lines, Oracle("- < " + f));
    const Result dash = RunShell(kTool + " - < " + f);
    EXPECT_EQ(dash.out_lines, piped.out_lines);
  }
}

TEST_F(Crc32cProgramTest, Combine) {
  const Result ours = RunShell(kTool + " --combine" + AllFiles());
  ASSERT_EQ(ours.status, 0) << ours.err;
  ASSERT_EQ(ours.out_lines.size(), 1u);
  const std::string concatenated = dir_.File("all.bin");
  // cat gets the files in the same order as --combine did; the checksum of a concatenation depends
  // on that order.
  ASSERT_EQ(RunShell("cat" + AllFiles() + " > " + concatenated).status, 0);
  const std::vector<std::string> expected = Oracle(concatenated);
  ASSERT_EQ(expected.size(), 1u);
  // The oracle's line goes on with the path, while --combine prints the checksum alone, so only
  // the eight digits are compared.
  EXPECT_EQ(ours.out_lines[0], expected[0].substr(0, 8));
  // A file that cannot be read spoils the combination: no value, status 1.
  const Result broken = RunShell(kTool + " --combine " + files_[0] + " " + dir_.File("nope"));
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(broken.out.empty());
}

TEST_F(Crc32cProgramTest, Check) {
  const std::string list = dir_.File("sums");
  RunShell(kTool + AllFiles() + " > " + list);
  const Result good = RunShell(kTool + " --check " + list);
  EXPECT_EQ(good.status, 0) << good.err;
  ASSERT_EQ(good.out_lines.size(), files_.size());
  for (size_t i = 0; i < files_.size(); ++i) EXPECT_EQ(good.out_lines[i], files_[i] + ": OK");
  // A list named "-" is read from standard input.
  EXPECT_EQ(RunShell("cat " + list + " | " + kTool + " --check=-").status, 0);

  // One file changed, one gone, one malformed line, an upper-case sum line.
  WriteFile(files_[2], "changed");
  const std::string bad_list = dir_.File("bad_sums");
  std::string text = zelk_cli_test::ReadFile(list);
  // 'g' is not a hex digit, so ParseSumLine refuses this line. It comes right after the good ones,
  // as line files_.size() + 1 of the list, the number expected in the message below.
  text += "0000000g  " + files_[1] + "\n";
  text += "00000000  " + dir_.File("missing") + "\n";
  // E3069283 is the CRC32C of "123456789", the same check value the oracle script asserts.
  text += "E3069283  " + dir_.File("digits") + "\n";
  WriteFile(dir_.File("digits"), "123456789");
  WriteFile(bad_list, text);
  const Result bad = RunShell(kTool + " --check " + bad_list);
  EXPECT_EQ(bad.status, 1);
  // The malformed line gets no result on standard output, so only the missing file and "digits"
  // add to the count.
  ASSERT_EQ(bad.out_lines.size(), files_.size() + 2);
  EXPECT_EQ(bad.out_lines[2], files_[2] + ": FAILED");
  EXPECT_EQ(bad.out_lines[files_.size()], dir_.File("missing") + ": FAILED open or read");
  EXPECT_EQ(bad.out_lines[files_.size() + 1], dir_.File("digits") + ": OK");
  const std::vector<std::string> err = zelk_cli_test::Lines(bad.err);
  // Compares whole lines rather than substrings, so that a different count or extra text in a
  // warning fails the test.
  const auto has = [&](const std::string& s) {
    for (const std::string& line : err) {
      if (line == s) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("zelk-crc32c: " + bad_list + ":" + std::to_string(files_.size() + 1) +
                  ": malformed check line"))
      << bad.err;
  // Just the changed file counts as a mismatch; the malformed line and the missing file are
  // reported apart from it.
  EXPECT_TRUE(has("zelk-crc32c: WARNING: 1 computed checksum did NOT match")) << bad.err;
  EXPECT_TRUE(has("zelk-crc32c: WARNING: 1 listed file could not be read")) << bad.err;
}

// Files over 256 MiB show progress on standard error when it is a terminal
// (here the pseudo-terminal of script(1)), and only then.
TEST(Crc32cToolProgressTest, ProgressOnATerminalOnly) {
  if (RunShell("command -v script && command -v truncate").status != 0) {
    GTEST_SKIP() << "script(1) or truncate(1) missing";
  }
  zelk_cli_test::ScratchDir dir;
  const std::string big = dir.File("sparse.bin");
  // truncate makes a sparse file, so 300 MiB of zeroes take next to no disk space.
  ASSERT_EQ(RunShell("truncate -s 300M " + big).status, 0);
  const Result plain = RunShell(kTool + " " + big);
  ASSERT_EQ(plain.status, 0) << plain.err;
  // RunShell sends standard error to a file, which is not a terminal, so no progress may appear.
  EXPECT_EQ(plain.err, "");
  ASSERT_EQ(plain.out_lines.size(), 1u);
  // script gives the tool a terminal for both output streams, so progress and sum line arrive
  // together in tty.out. -e passes on the tool's exit status, and /dev/null takes the typescript.
  const Result tty = RunShell("script -qec '" + kTool + " " + big + "' /dev/null");
  ASSERT_EQ(tty.status, 0) << tty.err;
  // 288 * 100 / 300 is exactly 96.
  EXPECT_NE(tty.out.find(big + ": 288 MiB of 300 MiB (96%)"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find(plain.out_lines[0]), std::string::npos) << tty.out;
  // Exactly 256 MiB is the edge: the file has to be larger than that to show progress.
  ASSERT_EQ(RunShell("truncate -s 256M " + dir.File("small.bin")).status, 0);
  const Result small =
      RunShell("script -qec '" + kTool + " " + dir.File("small.bin") + "' /dev/null");
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(small.out.find("MiB of"), std::string::npos) << small.out;
  EXPECT_NE(small.out.find("small.bin"), std::string::npos) << small.out;
}

// Takes each case both ways: SumLine must give the line, and ParseSumLine must give back the
// checksum and the name.
TEST(Crc32cToolTextTest, SumLinesRoundTrip) {
  struct Case {
    uint32_t crc;
    std::string name;
    std::string line;
  } cases[] = {
      {0xe3069283, "digits", "e3069283  digits"},         {0, "-", "00000000  -"},
      {0xdeadbeef, "with space", "deadbeef  with space"}, {1, "a\nb", "\\00000001  a\\nb"},
      {2, "back\\slash", "\\00000002  back\\\\slash"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zelk_cli::SumLine(zelk::crc32c_t{c.crc}, c.name), c.line);
    zelk::crc32c_t crc;
    std::string name;
    ASSERT_TRUE(zelk_cli::ParseSumLine(c.line, &crc, &name)) << c.line;
    EXPECT_EQ(static_cast<uint32_t>(crc), c.crc);
    EXPECT_EQ(name, c.name);
  }
  zelk::crc32c_t crc;
  std::string name;
  // The '*' of binary mode is a separator and must not end up in the name.
  ASSERT_TRUE(zelk_cli::ParseSumLine("E3069283 *bin", &crc, &name));
  EXPECT_EQ(name, "bin");
  // In order: nothing at all, no separators, no name, seven digits, one space, nine digits, a
  // non-hex digit, an unknown escape, an escape cut short, and a tab as separator.
  for (const char* bad : {"", "e3069283", "e3069283  ", "e306928  x", "e3069283 x", "e30692830  x",
                          "g3069283  x", "\\e3069283  a\\qb", "\\e3069283  a\\", "e3069283\tx"}) {
    EXPECT_FALSE(zelk_cli::ParseSumLine(bad, &crc, &name)) << bad;
  }
}

TEST(Crc32cToolTextTest, ConcatBeyondSizeT) {
  // The value for a 2^32 + 5 byte right-hand side, from polynomial arithmetic
  // (a * x^(8n) mod the Castagnoli polynomial, XOR b) done apart in Python;
  // 32-bit builds, whose size_t cannot hold the length, add it in parts.
  const zelk::crc32c_t a{0x12345678}, b{0x9abcdef0};
  // A length that fits size_t must give just what a single ConcatCrc32c call gives.
  EXPECT_EQ(zelk_cli::Concat(a, b, 3), zelk::ConcatCrc32c(a, b, 3));
  EXPECT_EQ(static_cast<uint32_t>(zelk_cli::Concat(a, b, (uint64_t{1} << 32) + 5)), 0x8a9b592bu);
}

TEST(Crc32cToolTextTest, Progress) {
  EXPECT_EQ(zelk_cli::ProgressText("big", uint64_t{300} << 20, uint64_t{1024} << 20),
            "big: 300 MiB of 1024 MiB (29%)");
  // Five bytes round down to 0 MiB, and an unknown total reads as 100%.
  EXPECT_EQ(zelk_cli::ProgressText("x", 5, 0), "x: 0 MiB of 0 MiB (100%)");
}

// Status 1 stands for input that cannot be read or parsed, status 2 for a wrong command line. An
// empty message with a nonzero status leaves just the status and the prefix to be checked.
TEST(Crc32cToolProgramErrorsTest, ExitStatusesAndMessages) {
  zelk_cli_test::ScratchDir dir;
  WriteFile(dir.File("list"), "not a sum line\n");
  WriteFile(dir.File("empty"), "");
  struct Case {
    std::string args;
    int status;
    std::string message;  // in the first line of standard error
  } cases[] = {
      {"--version", 0, ""},
      {dir.File("empty"), 0, ""},
      {dir.File("missing"), 1, "missing: No such file or directory"},
      {dir.path(), 1, ": Is a directory"},
      {"--check " + dir.File("missing"), 1, "missing: No such file or directory"},
      {"--check " + dir.File("list"), 1, "list:1: malformed check line"},
      {"--check " + dir.path(), 1, ""},
      {"--frobnicate", 2, "ERROR: Unknown command line flag 'frobnicate'"},
      {"--check", 2, "ERROR: Missing the value for the flag 'check'"},
      {"--check " + dir.File("list") + " extra", 2, "extra argument 'extra'"},
      {"--check " + dir.File("list") + " --combine", 2, "exclude each other"},
      {"--combine=maybe", 2, "ERROR: Illegal value 'maybe' specified for flag 'combine'"},
  };
  for (const Case& c : cases) {
    // Standard input is empty, so a case that falls back to reading it ends at once instead of
    // waiting.
    const Result r = RunShell(kTool + " " + c.args + " < /dev/null");
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    const std::string first = r.err.substr(0, r.err.find('\n'));
    if (c.status == 0) {
      EXPECT_EQ(r.err, "") << c.args;
    } else {
      // The tool's own messages, or the flags library's "ERROR: " lines.
      EXPECT_TRUE(first.rfind("zelk-crc32c: ", 0) == 0 || first.rfind("ERROR: ", 0) == 0)
          << c.args << ": " << first;
      EXPECT_NE(first.find(c.message), std::string::npos) << c.args << ": " << first;
    }
  }
  // A reader that goes away early: a message and status 1, not a signal.
  std::string many;
  // About 32 bytes a name make some 640 KB, more than Linux takes as one argument to bash -c, so
  // the names go through a file and xargs. The output is larger still, far more than a pipe holds
  // after head has left.
  for (int i = 0; i < 20000; ++i) many += " " + dir.File("empty");
  WriteFile(dir.File("args"), many);
  // PIPESTATUS[0] is the status of xargs; without it the shell would return that of head. xargs
  // reports a failed command with a status of its own, so the test asks only for nonzero.
  const Result pipe = RunShell("xargs -a " + dir.File("args") + " " + kTool +
                               " | head -c 10 > /dev/null; exit ${PIPESTATUS[0]}");
  EXPECT_NE(pipe.status, 0);
  EXPECT_NE(pipe.err.find("zelk-crc32c: standard output: Broken pipe"), std::string::npos)
      << pipe.err;
}

}  // namespace
