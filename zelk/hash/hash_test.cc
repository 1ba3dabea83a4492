#include "zelk/hash/hash.h"

#include "gtest/gtest.h"

namespace {
TEST(Hash, Placeholder) { EXPECT_NE(zelk::Hash<int>{}(1), zelk::Hash<int>{}(2)); }
}  // namespace
