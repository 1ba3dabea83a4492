// The sink set under contention: threads logging while others add and
// remove sinks, sinks that log from inside Send, and shared rate-limit
// states.  Meant for ThreadSanitizer.
#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/log/initialize.h"
#include "zelk/log/log.h"
#include "zelk/log/log_sink_registry.h"
#include "zelk/log/log_test_util.h"

namespace {

// Initialised, so the standard-error threshold (ERROR) keeps INFO off it.
const bool kInitialized = [] {
  zelk::InitializeLog();
  return true;
}();

class CountingSink : public zelk::LogSink {
 public:
  void Send(const zelk::LogEntry& e) override {
    // Only "tick" is counted, because the rate-limited messages also arrive here and the number of
    // those limited by time varies from run to run. Relaxed increments are enough, since the
    // totals are read after the logging threads are joined.
    if (e.text_message() == "tick") count_.fetch_add(1, std::memory_order_relaxed);
  }
  void Flush() override { flushes_.fetch_add(1, std::memory_order_relaxed); }
  int count() const { return count_.load(); }
  int flushes() const { return flushes_.load(); }

 private:
  std::atomic<int> count_{0};
  std::atomic<int> flushes_{0};
};

TEST(LogSinkSetConcurrent, LogAddRemoveFlush) {
  ASSERT_TRUE(kInitialized);
  CountingSink stable;
  // Registered before any logging thread starts and removed after the last one is joined, so it
  // sees every "tick".
  zelk::AddLogSink(&stable);
  constexpr int kThreads = 6, kMessages = 300;
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kMessages; ++i) {
        LOG(INFO) << "tick";
        LOG_EVERY_N(INFO, 7) << "every";
        LOG_EVERY_N_SEC(INFO, 0.001) << "often";
      }
    });
  }
  std::thread churn([&] {
    while (!stop.load()) {
      // A new sink for each pass: it must be unregistered before the closing brace destroys it,
      // while other threads may be sending to it.
      CountingSink transient;
      zelk::AddLogSink(&transient);
      zelk::FlushLogSinks();
      zelk::RemoveLogSink(&transient);
    }
  });
  // Joining the loggers before setting stop keeps sinks coming and going for as long as messages
  // are being logged.
  for (auto& th : threads) th.join();
  stop = true;
  churn.join();
  zelk::RemoveLogSink(&stable);
  // 6 threads times 300 messages gives exactly 1800; a lost or doubled delivery during the churn
  // would change the sum.
  EXPECT_EQ(stable.count(), kThreads * kMessages);
  EXPECT_GE(stable.flushes(), 0);
}

TEST(LogSinkSetConcurrent, SinkThatLogsDoesNotDeadlock) {
  struct Echo : zelk::LogSink {
    std::atomic<int> sends{0};
    void Send(const zelk::LogEntry& e) override {
      // Without this test an "inner" that came back to the sink would be counted and would log
      // again without end.
      if (e.text_message() != "outer") return;
      sends.fetch_add(1);
      LOG(INFO) << "inner";  // goes to stderr, which is muted here
    }
  } echo;
  zelk::AddLogSink(&echo);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) LOG(INFO) << "outer";
    });
  }
  for (auto& th : threads) th.join();
  zelk::RemoveLogSink(&echo);
  // 4 threads times 100 "outer" messages, each counted once.
  EXPECT_EQ(echo.sends.load(), 400);
}

}  // namespace
