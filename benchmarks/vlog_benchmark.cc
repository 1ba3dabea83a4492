// The cost of a verbose-logging statement that is off: VLOG(2) under the
// default verbosity, against the branch a hand-written check on a global
// level would cost.  BM_DisabledVlog_branch is the peer.

#include <atomic>

#include "benchmark/benchmark.h"
#include "zelk/log/log.h"
#include "zelk/log/vlog_is_on.h"

namespace {

std::atomic<int> hand_level{0};

void BM_DisabledVlog_zelk(benchmark::State& state) {
  int x = 0;
  for (auto _ : state) {
    VLOG(2) << "value " << x;
    benchmark::DoNotOptimize(++x);
  }
}
BENCHMARK(BM_DisabledVlog_zelk);

void BM_DisabledVlog_branch(benchmark::State& state) {
  int x = 0;
  for (auto _ : state) {
    if (hand_level.load(std::memory_order_relaxed) >= 2) {
      benchmark::DoNotOptimize(x);
    }
    benchmark::DoNotOptimize(++x);
  }
}
BENCHMARK(BM_DisabledVlog_branch);

void BM_DisabledVlogIsOn_zelk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(VLOG_IS_ON(3));
}
BENCHMARK(BM_DisabledVlogIsOn_zelk);

}  // namespace

BENCHMARK_MAIN();
