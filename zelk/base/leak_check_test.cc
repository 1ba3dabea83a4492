#include "zelk/base/leak_check.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"

namespace {

// In builds with LeakSanitizer these objects would be reported at exit if
// the calls did not reach the checker; without one, the calls do nothing.
TEST(LeakCheck, LeakedOnPurposeIsNotReported) {
#if defined(ZELK_HAVE_ADDRESS_SANITIZER)
  EXPECT_TRUE(zelk::HaveLeakSanitizer());
#else
  EXPECT_FALSE(zelk::HaveLeakSanitizer());
  EXPECT_FALSE(zelk::LeakCheckerIsActive());
#endif
  auto* ignored = new std::string(100, 'x');
  EXPECT_EQ(zelk::IgnoreLeak(ignored), ignored);
  ignored = nullptr;
  {
    zelk::LeakCheckDisabler disabler;
    new std::string(100, 'y');
  }
  static void* root_region[4];
  root_region[0] = new std::string(100, 'z');
  zelk::RegisterLivePointers(root_region, sizeof(root_region));
  zelk::RegisterLivePointers(&ignored, sizeof(ignored));
  zelk::UnRegisterLivePointers(&ignored, sizeof(ignored));
}

}  // namespace
