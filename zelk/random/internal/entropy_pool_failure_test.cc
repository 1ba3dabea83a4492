// The pool's creation when the OS entropy source fails.  This program must
// be the first to touch the pool in its process, so it is a test of its own.

#include <sys/resource.h>

#include <cstdint>
#include <exception>
#include <string>

#include "gtest/gtest.h"
#include "zelk/random/internal/entropy_pool.h"
#include "zelk/random/internal/seed_material.h"
#include "zelk/random/seed_gen_exception.h"
#include "zelk/random/seed_sequences.h"

namespace {

using zelk::random_internal::GetEntropyFromRandenPool;

// Takes away every file descriptor while alive, so /dev/urandom cannot be
// opened.
class NoFileDescriptors {
 public:
  NoFileDescriptors() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit none = saved_;
    none.rlim_cur = 0;
    ok_ = setrlimit(RLIMIT_NOFILE, &none) == 0;
  }
  ~NoFileDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_;
  bool ok_ = false;
};

TEST(RandenPoolCreation, AFailedEntropyReadThrowsEveryTimeUntilItWorks) {
  testing::internal::CaptureStderr();
  bool direct_read = true;
  int throws = 0;
  // Examined once descriptors are back: the sanitizers' checks of a virtual
  // call need a descriptor of their own.
  std::exception_ptr thrown;
  {
    NoFileDescriptors no_fds;
    ASSERT_TRUE(no_fds.ok());
    uint32_t word;
    direct_read = zelk::random_internal::ReadSeedMaterialFromOSEntropy(
        zelk::random_internal::MakeSpan(&word, 1));
    // The once-control must not stay claimed by the failed attempt: the
    // retry runs the creation again (and throws again) instead of hanging.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        GetEntropyFromRandenPool(&word, sizeof(word));
      } catch (const zelk::SeedGenException&) {
        ++throws;
        thrown = std::current_exception();
      }
    }
    try {
      (void)zelk::MakeSeedSeq();
    } catch (const zelk::SeedGenException&) {
      ++throws;
    }
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(direct_read);
  EXPECT_NE(log.find("Failed to open /dev/urandom."), std::string::npos) << log;
  EXPECT_EQ(throws, 3);
  ASSERT_TRUE(thrown);
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Failed generating seed-material for URBG.");
  }

  // With descriptors back, creation succeeds and the pool serves bytes.
  uint64_t a = 0, b = 0;
  GetEntropyFromRandenPool(&a, sizeof(a));
  GetEntropyFromRandenPool(&b, sizeof(b));
  EXPECT_NE(a, b);
}

}  // namespace
