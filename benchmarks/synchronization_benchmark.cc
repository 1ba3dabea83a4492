// Mutex and CondVar against the standard library and POSIX.
//
//   UncontendedLock        Lock/Unlock by one thread      vs std::mutex
//   UncontendedReaderLock  ReaderLock/ReaderUnlock         vs std::shared_mutex
//   ContendedLock          2-16 threads on one lock        vs std::mutex
//   ReadMostly             95% readers, 4 and 8 threads    vs std::shared_mutex,
//                                                             pthread_rwlock_t
//   CondVarPingPong        two threads taking turns        vs std::condition_variable
//
// Peers: "stdmutex", "stdsharedmutex", "pthreadrwlock", "stdcondvar".

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "benchmark/benchmark.h"
#include "zelk/synchronization/mutex.h"

namespace {

struct PthreadRwLock {
  PthreadRwLock() { pthread_rwlock_init(&rw, nullptr); }
  ~PthreadRwLock() { pthread_rwlock_destroy(&rw); }
  void lock() { pthread_rwlock_wrlock(&rw); }
  void unlock() { pthread_rwlock_unlock(&rw); }
  void lock_shared() { pthread_rwlock_rdlock(&rw); }
  void unlock_shared() { pthread_rwlock_unlock(&rw); }
  pthread_rwlock_t rw;
};

// Each lock type gets its own instance, so that the runs do not share
// cache lines.
template <typename Lock>
Lock& TheLock() {
  alignas(64) static Lock lock;
  return lock;
}

alignas(64) int64_t counter = 0;
alignas(64) int64_t table[64] = {};

// Some work outside the lock, so that contention is real but not the only
// thing measured.
inline void Work(int n) {
  for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(i);
}

template <typename Lock>
void Uncontended(benchmark::State& state) {
  Lock& mu = TheLock<Lock>();
  for (auto _ : state) {
    mu.lock();
    benchmark::DoNotOptimize(++counter);
    mu.unlock();
  }
}
void BM_UncontendedLock_zelk(benchmark::State& s) { Uncontended<zelk::Mutex>(s); }
void BM_UncontendedLock_stdmutex(benchmark::State& s) { Uncontended<std::mutex>(s); }
BENCHMARK(BM_UncontendedLock_zelk);
BENCHMARK(BM_UncontendedLock_stdmutex);

template <typename Lock>
void UncontendedReader(benchmark::State& state) {
  Lock& mu = TheLock<Lock>();
  for (auto _ : state) {
    mu.lock_shared();
    benchmark::DoNotOptimize(counter);
    mu.unlock_shared();
  }
}
void BM_UncontendedReaderLock_zelk(benchmark::State& s) { UncontendedReader<zelk::Mutex>(s); }
void BM_UncontendedReaderLock_stdsharedmutex(benchmark::State& s) {
  UncontendedReader<std::shared_mutex>(s);
}
void BM_UncontendedReaderLock_pthreadrwlock(benchmark::State& s) {
  UncontendedReader<PthreadRwLock>(s);
}
BENCHMARK(BM_UncontendedReaderLock_zelk);
BENCHMARK(BM_UncontendedReaderLock_stdsharedmutex);
BENCHMARK(BM_UncontendedReaderLock_pthreadrwlock);

template <typename Lock>
void Contended(benchmark::State& state) {
  Lock& mu = TheLock<Lock>();
  for (auto _ : state) {
    mu.lock();
    ++counter;
    Work(8);
    mu.unlock();
    Work(64);
  }
}
void BM_ContendedLock_zelk(benchmark::State& s) { Contended<zelk::Mutex>(s); }
void BM_ContendedLock_stdmutex(benchmark::State& s) { Contended<std::mutex>(s); }
BENCHMARK(BM_ContendedLock_zelk)->ThreadRange(2, 16)->UseRealTime();
BENCHMARK(BM_ContendedLock_stdmutex)->ThreadRange(2, 16)->UseRealTime();

template <typename Lock>
void ReadMostly(benchmark::State& state) {
  Lock& mu = TheLock<Lock>();
  int i = 0;
  for (auto _ : state) {
    if (++i % 20 == 0) {  // 5% writers
      mu.lock();
      ++table[i & 63];
      mu.unlock();
    } else {
      mu.lock_shared();
      int64_t sum = 0;
      for (int64_t v : table) sum += v;
      benchmark::DoNotOptimize(sum);
      mu.unlock_shared();
    }
    Work(32);
  }
}
void BM_ReadMostly_zelk(benchmark::State& s) { ReadMostly<zelk::Mutex>(s); }
void BM_ReadMostly_stdsharedmutex(benchmark::State& s) { ReadMostly<std::shared_mutex>(s); }
void BM_ReadMostly_pthreadrwlock(benchmark::State& s) { ReadMostly<PthreadRwLock>(s); }
BENCHMARK(BM_ReadMostly_zelk)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_ReadMostly_stdsharedmutex)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_ReadMostly_pthreadrwlock)->Threads(4)->Threads(8)->UseRealTime();

// Two threads hand a turn back and forth; every iteration is one wait and
// one signal per thread.
zelk::Mutex pingpong_mu;
zelk::CondVar pingpong_cv;
int pingpong_turn = 0;

void BM_CondVarPingPong_zelk(benchmark::State& state) {
  const int me = state.thread_index();
  for (auto _ : state) {
    zelk::MutexLock l(&pingpong_mu);
    while (pingpong_turn != me) pingpong_cv.Wait(&pingpong_mu);
    pingpong_turn = 1 - me;
    pingpong_cv.Signal();
  }
}
BENCHMARK(BM_CondVarPingPong_zelk)->Threads(2)->UseRealTime();

std::mutex std_pingpong_mu;
std::condition_variable std_pingpong_cv;
int std_pingpong_turn = 0;

void BM_CondVarPingPong_stdcondvar(benchmark::State& state) {
  const int me = state.thread_index();
  for (auto _ : state) {
    std::unique_lock<std::mutex> l(std_pingpong_mu);
    while (std_pingpong_turn != me) std_pingpong_cv.wait(l);
    std_pingpong_turn = 1 - me;
    std_pingpong_cv.notify_one();
  }
}
BENCHMARK(BM_CondVarPingPong_stdcondvar)->Threads(2)->UseRealTime();

}  // namespace

// The C library takes shortcuts in its locks while a process has only one
// thread; lock users are multi-threaded, so measure them as such.
int main(int argc, char** argv) {
  std::thread([] {}).join();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
