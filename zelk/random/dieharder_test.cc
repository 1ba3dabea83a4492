// A bounded dieharder run over BitGen's output: long test mode only, and
// only where dieharder is installed.

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/random/random.h"

namespace {

TEST(BitGen, PassesDieharder) {
  if (!zelk_testing::LongTests()) GTEST_SKIP() << "long test mode only";
  if (std::system("command -v dieharder > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "dieharder is not installed";
  }
  const std::string report = testing::TempDir() + "/zelk_dieharder.txt";
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  // Dieharder exits once it has read enough, and the next write to the pipe raises SIGPIPE, which
  // by default would kill the test process. Ignored, it makes fwrite come up short instead, which
  // is the only way out of the loop below.
  sigaction(SIGPIPE, &ignore, &saved);
  const int kTests[] = {0, 1, 2, 3, 8, 10, 15, 100, 101, 202};
  for (int test : kTests) {
    // Generator 200 is raw binary from standard input. The pipe is write-only, so the output goes
    // to a file.
    const std::string command =
        "dieharder -g 200 -p 20 -d " + std::to_string(test) + " > " + report;
    FILE* pipe = popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    zelk::BitGen gen(std::seed_seq{static_cast<uint32_t>(test)});
    uint64_t buffer[4096];
    while (true) {
      for (uint64_t& w : buffer) w = gen();
      if (std::fwrite(buffer, sizeof(buffer), 1, pipe) != 1) break;
    }
    // Waits for dieharder to exit, so the report is complete before it is read.
    pclose(pipe);
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("PASSED"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("FAILED"), std::string::npos) << text.str();
  }
  sigaction(SIGPIPE, &saved, nullptr);
}

}  // namespace
