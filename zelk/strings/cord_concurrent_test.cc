// Cords that share nodes, used from several threads at once: every thread
// copies, mutates, slices and drops its own cords built from one shared
// tree, which must stay intact (ThreadSanitizer checks the counting).

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/strings/cord.h"

namespace {

TEST(CordConcurrent, SharedTreesAcrossThreads) {
  std::string data;
  for (int i = 0; i < 20000; ++i) data += static_cast<char>('a' + i % 23);
  zelk::Cord shared;
  for (size_t i = 0; i < data.size(); i += 700) shared.Append(zelk::Cord(data.substr(i, 700)));
  const int rounds = static_cast<int>(zelk_testing::SweepCount(200, 5000));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared, &data, rounds, t] {
      for (int r = 0; r < rounds; ++r) {
        zelk::Cord copy = shared;
        copy.Append(std::to_string(t));
        copy.RemovePrefix(static_cast<size_t>(r % 900));
        zelk::Cord sub = shared.Subcord(static_cast<size_t>(r * 37 % 15000), 3000);
        sub.Prepend(copy.Subcord(0, 600));
        if (r % 50 == 0) {
          ASSERT_EQ(std::string(shared), data);
          ASSERT_EQ(std::string(copy), data.substr(r % 900) + std::to_string(t));
        }
        ASSERT_EQ(sub.size(), 3600u);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(std::string(shared), data);
}

}  // namespace
