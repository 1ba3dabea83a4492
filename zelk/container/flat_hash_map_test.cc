#include "zelk/container/flat_hash_map.h"
#include "gtest/gtest.h"
TEST(FlatHashMap, Placeholder) { zelk::flat_hash_map<int, int> m; m[1] = 2; EXPECT_EQ(m.at(1), 2); }
