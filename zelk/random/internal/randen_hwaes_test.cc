/*
 * Pins a build without accelerated Randen: the implementation query is false, the processor probe
 * repeats its answer, and each stub ends the process with status 1.
 */
#include "zelk/random/internal/randen_hwaes.h"

#include "gtest/gtest.h"

namespace {

using zelk::random_internal::RandenHwAes;

TEST(RandenHwAes, NoAcceleratedImplementationIsCompiledIn) {
  EXPECT_FALSE(zelk::random_internal::HasRandenHwAesImplementation());
  // The probe answers without failing whatever the host and C library.
  const bool supported = zelk::random_internal::CPUSupportsRandenHwAes();
  EXPECT_EQ(supported, zelk::random_internal::CPUSupportsRandenHwAes());
}

TEST(RandenHwAesDeathTest, StubsEndTheProcess) {
  unsigned char state[256] = {};
  // The message is matched as a regular expression, so its literal parentheses and dot are
  // escaped.
  const char kMessage[] = "AES Hardware detection failed \\(0\\)\\.";
  EXPECT_EXIT(RandenHwAes::GetKeys(), testing::ExitedWithCode(1), kMessage);
  EXPECT_EXIT(RandenHwAes::Absorb(state, state), testing::ExitedWithCode(1), kMessage);
  EXPECT_EXIT(RandenHwAes::Generate(state, state), testing::ExitedWithCode(1), kMessage);
}

}  // namespace
