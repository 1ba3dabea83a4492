// SpinLock, uncontended and contended by 4 and 8 threads, against std::mutex
// (peer "stdmutex") and pthread_spinlock_t (peer "pthreadspin").  Each
// iteration locks, bumps a shared counter and unlocks.

#include <pthread.h>

#include <cstdint>
#include <mutex>

#include "benchmark/benchmark.h"
#include "zelk/base/internal/spinlock.h"

namespace {

struct PthreadSpinLock {
  PthreadSpinLock() { pthread_spin_init(&lock, PTHREAD_PROCESS_PRIVATE); }
  ~PthreadSpinLock() { pthread_spin_destroy(&lock); }
  void Lock() { pthread_spin_lock(&lock); }
  void Unlock() { pthread_spin_unlock(&lock); }
  pthread_spinlock_t lock;
};

zelk::base_internal::SpinLock zelk_lock(zelk::base_internal::kScheduleKernelOnly);
std::mutex std_lock;
PthreadSpinLock pthread_lock;
int64_t counter = 0;

// A little work inside and outside the lock, so that contention is real but
// not the only thing measured.
inline void Work() {
  for (int i = 0; i < 16; ++i) benchmark::DoNotOptimize(i);
}

void BM_Lock_zelk(benchmark::State& state) {
  for (auto _ : state) {
    zelk_lock.lock();
    ++counter;
    zelk_lock.unlock();
    Work();
  }
}
BENCHMARK(BM_Lock_zelk)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_Lock_stdmutex(benchmark::State& state) {
  for (auto _ : state) {
    std_lock.lock();
    ++counter;
    std_lock.unlock();
    Work();
  }
}
BENCHMARK(BM_Lock_stdmutex)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_Lock_pthreadspin(benchmark::State& state) {
  for (auto _ : state) {
    pthread_lock.Lock();
    ++counter;
    pthread_lock.Unlock();
    Work();
  }
}
BENCHMARK(BM_Lock_pthreadspin)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
