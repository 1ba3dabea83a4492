// A program that defines the sleep hook replaces the library's default.

#include <vector>

#include "gtest/gtest.h"
#include "zelk/time/clock.h"

namespace {
std::vector<zelk::Duration>* Requests() {
  static std::vector<zelk::Duration> requests;
  return &requests;
}
}  // namespace

extern "C" void ZELK_INTERNAL_C_SYMBOL(ZelkInternalSleepFor)(zelk::Duration duration) {
  Requests()->push_back(duration);
}

namespace {

TEST(SleepHook, AProgramsDefinitionReplacesTheDefault) {
  zelk::SleepFor(zelk::InfiniteDuration());  // would never return by default
  zelk::SleepFor(zelk::Milliseconds(5));
  ASSERT_EQ(Requests()->size(), 2u);
  EXPECT_EQ((*Requests())[0], zelk::InfiniteDuration());
  EXPECT_EQ((*Requests())[1], zelk::Milliseconds(5));
}

}  // namespace
