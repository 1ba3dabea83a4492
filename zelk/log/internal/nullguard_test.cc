/*
 * Checks that guarding swaps null for the text and hands back anything else unchanged, compared by
 * address.
 */
#include "zelk/log/internal/nullguard.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace {

using zelk::log_internal::NullGuard;

TEST(NullGuard, NullCharacterPointersBecomeTheNullText) {
  EXPECT_STREQ(NullGuard<const char*>::Guard(nullptr), "(null)");
  EXPECT_STREQ(NullGuard<char*>::Guard(nullptr), "(null)");
  EXPECT_STREQ(NullGuard<std::nullptr_t>::Guard(nullptr), "(null)");
  // EXPECT_STREQ takes no signed or unsigned char pointers, so bytes are compared; 7 is six
  // characters plus the NUL.
  EXPECT_EQ(std::memcmp(NullGuard<const signed char*>::Guard(nullptr), "(null)", 7), 0);
  EXPECT_EQ(std::memcmp(NullGuard<unsigned char*>::Guard(nullptr), "(null)", 7), 0);
  const char* text = "abc";
  EXPECT_EQ(NullGuard<const char*>::Guard(text), text);
  const int value = 7;
  EXPECT_EQ(&NullGuard<int>::Guard(value), &value);  // other types pass through
}

}  // namespace
