#include "zelk/random/random.h"

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/random/internal/frequency_test.h"

namespace {

using zelk_random_testing::FrequencyPValue;
using zelk_random_testing::kPValueFloor;

TEST(BitGen, DefaultGeneratorsAreFreshlySeeded) {
  zelk::BitGen a, b;
  EXPECT_NE(a, b);
  EXPECT_NE(a(), b());
  static_assert((zelk::BitGen::min)() == 0, "");
  static_assert((zelk::BitGen::max)() == ~uint64_t{0}, "");
  static_assert(!std::is_copy_constructible<zelk::BitGen>::value, "");
  zelk::BitGen moved = std::move(a);
  (void)moved();
}

TEST(BitGen, SeedSequencesMakeItReproducible) {
  std::seed_seq s1{1, 2, 3}, s2{1, 2, 3}, s3{1, 2, 4};
  zelk::BitGen a(s1), b(s2), c(s3);
  EXPECT_EQ(a, b);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a(), b());
  a.discard(1000);
  for (int i = 0; i < 1000; ++i) b();
  EXPECT_EQ(a, b);
  EXPECT_NE(a(), c());
  // Child generators from a seeded parent are reproducible too.
  zelk::BitGen p1(std::seed_seq{9}), p2(std::seed_seq{9});
  zelk::SeedSeq c1 = zelk::CreateSeedSeqFrom(&p1);
  zelk::SeedSeq c2 = zelk::CreateSeedSeqFrom(&p2);
  zelk::BitGen g1(c1), g2(c2);
  EXPECT_EQ(g1(), g2());
}

TEST(BitGen, WorksWithTheStandardLibrary) {
  zelk::BitGen gen(std::seed_seq{5});
  std::vector<int> v(100);
  std::iota(v.begin(), v.end(), 0);
  std::shuffle(v.begin(), v.end(), gen);
  EXPECT_FALSE(std::is_sorted(v.begin(), v.end()));
  std::sort(v.begin(), v.end());
  EXPECT_EQ(v.front(), 0);
  EXPECT_EQ(v.back(), 99);
  std::normal_distribution<double> normal;
  (void)normal(gen);
  EXPECT_GE(zelk::Uniform(gen, 0, 10), 0);
  EXPECT_LE(zelk::Gaussian(gen, 0.0, 1.0), 100.0);
}

// Every byte value of the output is equally likely, and so is every pair
// of consecutive bytes.
TEST(BitGen, OutputBytesAreUniform) {
  zelk::BitGen gen(std::seed_seq{6});
  std::vector<double> singles(256, 0), pairs(65536, 0);
  const long long words = zelk_testing::SweepCount(150000, 3000000);
  for (long long i = 0; i < words; ++i) {
    const uint64_t w = gen();
    for (int b = 0; b < 8; ++b) singles[(w >> (8 * b)) & 0xFF] += 1;
    for (int b = 0; b < 4; ++b) pairs[(w >> (16 * b)) & 0xFFFF] += 1;
  }
  EXPECT_GT(FrequencyPValue(singles, std::vector<double>(256, 1 / 256.0)), kPValueFloor);
  EXPECT_GT(FrequencyPValue(pairs, std::vector<double>(65536, 1 / 65536.0)),
            kPValueFloor);
}

// A bounded dieharder run over the generator's output, in the long test mode
// when dieharder is installed.
TEST(BitGen, PassesDieharder) {
  if (!zelk_testing::LongTests()) GTEST_SKIP() << "long test mode only";
  if (std::system("command -v dieharder > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "dieharder is not installed";
  }
  const std::string report = testing::TempDir() + "/zelk_dieharder.txt";
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  const int kTests[] = {0, 1, 2, 3, 8, 10, 15, 100, 101, 202};
  for (int test : kTests) {
    const std::string command = "dieharder -g 200 -p 20 -d " +
                                std::to_string(test) + " > " + report;
    FILE* pipe = popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    zelk::BitGen gen(std::seed_seq{static_cast<uint32_t>(test)});
    uint64_t buffer[4096];
    while (true) {
      for (uint64_t& w : buffer) w = gen();
      if (std::fwrite(buffer, sizeof(buffer), 1, pipe) != 1) break;
    }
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
