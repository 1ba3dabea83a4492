/*
 * Exercises the entropy read, the mixing hash and the salt through their public functions. The
 * read is driven down its success, null, empty and cannot-open paths, the hash is compared with
 * fixed words, and the salt is fetched repeatedly. The salt and the successful reads need a
 * readable /dev/urandom.
 */
#include "zelk/random/internal/seed_material.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

using zelk::random_internal::GetSaltMaterial;
using zelk::random_internal::MakeSpan;
using zelk::random_internal::MixIntoSeedMaterial;
using zelk::random_internal::ReadSeedMaterialFromOSEntropy;
using zelk::random_internal::Span;

TEST(ReadSeedMaterialFromOSEntropy, FillsWordsAndPreservesErrno) {
  std::vector<uint32_t> a(1000, 0), b(1000, 0);
  // An arbitrary value that must still be there after the device has been opened, read and closed.
  errno = 1234;
  ASSERT_TRUE(ReadSeedMaterialFromOSEntropy(Span<uint32_t>(a)));
  EXPECT_EQ(errno, 1234);
  ASSERT_TRUE(ReadSeedMaterialFromOSEntropy(Span<uint32_t>(b)));
  EXPECT_NE(a, b);
  // An untouched (zero) tail would mean a short read.
  EXPECT_FALSE(a[998] == 0 && a[999] == 0);
}

TEST(ReadSeedMaterialFromOSEntropy, NullAndEmptySpans) {
  // The null check comes before the empty check, so the claimed four words are never touched.
  EXPECT_FALSE(ReadSeedMaterialFromOSEntropy(Span<uint32_t>(nullptr, 4)));
  uint32_t word = 7;
  EXPECT_TRUE(ReadSeedMaterialFromOSEntropy(Span<uint32_t>(&word, 0)));
  EXPECT_EQ(word, 7u);
}

// With no file descriptor left the device cannot be opened.
TEST(ReadSeedMaterialFromOSEntropy, ReportsADeviceThatCannotBeOpened) {
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  testing::internal::CaptureStderr();
  rlimit none = saved;
  // Only the soft limit drops, so the process may raise it again. Descriptors already open keep
  // working, but a new open fails. Capturing starts earlier because it needs a temporary file of
  // its own.
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  uint32_t words[4];
  const bool ok = ReadSeedMaterialFromOSEntropy(MakeSpan(words));
  // Restored before the captured text is fetched, since that opens a file too.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_NE(log.find("seed_material"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to open /dev/urandom."), std::string::npos) << log;
}

TEST(MixIntoSeedMaterial, KnownAnswers) {
  // Computed independently with Python's integers.
  struct Case {
    std::vector<uint32_t> sequence, seed, expected;
  };
  // The equal zero seeds in the first case come out as different words because the hash constant
  // advances at each step.
  const Case kCases[] = {
      {{1, 2, 3}, {0, 0, 0, 0}, {0xc881d98e, 0x90dc83d3, 0x800abc95, 0x1b8d2d76}},
      {{0xdeadbeef}, {1, 2, 3, 4, 5}, {0x82ffee80, 0x9a6e16c2, 0x3e5159e2, 0xf0d7def4, 0x6dffdef6}},
      {{}, {1, 2, 3}, {1, 2, 3}},  // an empty sequence changes nothing
      {{1, 2}, {}, {}},
  };
  for (const Case& c : kCases) {
    std::vector<uint32_t> seed = c.seed;
    MixIntoSeedMaterial(Span<const uint32_t>(c.sequence), Span<uint32_t>(seed));
    EXPECT_EQ(seed, c.expected);
  }
  // Order matters.
  std::vector<uint32_t> x(3, 9), y(3, 9);
  const uint32_t ab[] = {1, 2}, ba[] = {2, 1};
  MixIntoSeedMaterial(MakeSpan(ab), Span<uint32_t>(x));
  MixIntoSeedMaterial(MakeSpan(ba), Span<uint32_t>(y));
  EXPECT_NE(x, y);
}

TEST(GetSaltMaterial, IsReadOnce) {
  const auto salt = GetSaltMaterial();
  ASSERT_TRUE(salt.has_value());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GetSaltMaterial(), salt);
}

}  // namespace
