// SampleRecorder<T>: the process-wide list of sample records of one kind
// (sampled hash tables, sampled cords).  Records are registered when a
// sample starts, unregistered when its object dies, and recycled: the list
// only grows, so a profiler may walk it while samples come and go.
//
//   SampleRecorder<Info> recorder;
//   Info* info = recorder.Register(stride, ...);   // null when full
//   ...
//   recorder.Unregister(info);                     // to the dead list
//   recorder.Iterate([](const Info& i) { ... });   // live records only
//
// T must derive from Sample<T> and provide PrepareForSampling(args...),
// which reinitialises every statistic; it is called under T::init_mu.

#ifndef ZELK_PROFILING_INTERNAL_SAMPLE_RECORDER_H_
#define ZELK_PROFILING_INTERNAL_SAMPLE_RECORDER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/synchronization/mutex.h"

ZELK_NAMESPACE_BEGIN
namespace profiling_internal {

// The links and lock every sample record carries.
template <typename T>
struct Sample {
  // Guards reinitialisation: held while a record is recycled or read.
  Mutex init_mu;
  T* next = nullptr;
  T* dead ZELK_GUARDED_BY(init_mu) = nullptr;
  int64_t weight = 0;  // the sampling stride that chose this record
};

template <typename T>
class SampleRecorder {
 public:
  SampleRecorder() : dropped_samples_(0), size_estimate_(0), all_(nullptr) {
    MutexLock lock(&graveyard_.init_mu);
    graveyard_.dead = &graveyard_;  // the dead list is a ring through it
  }
  ~SampleRecorder() {
    T* s = all_.load(std::memory_order_acquire);
    while (s != nullptr) {
      T* next = s->next;
      delete s;
      s = next;
    }
  }
  SampleRecorder(const SampleRecorder&) = delete;
  SampleRecorder& operator=(const SampleRecorder&) = delete;

  // A record prepared with args, or null when max_samples are live (counted
  // as a dropped sample).
  template <typename... Targs>
  T* Register(Targs&&... args) {
    const size_t size = size_estimate_.fetch_add(1, std::memory_order_relaxed);
    if (size >= max_samples_.load(std::memory_order_relaxed)) {
      size_estimate_.fetch_sub(1, std::memory_order_relaxed);
      dropped_samples_.fetch_add(1, std::memory_order_relaxed);
      return nullptr;
    }
    T* sample = PopDead(args...);
    if (sample == nullptr) {
      sample = new T();
      {
        MutexLock lock(&sample->init_mu);
        sample->PrepareForSampling(std::forward<Targs>(args)...);
      }
      PushNew(sample);
    }
    return sample;
  }

  // The object of `sample` died: the record goes to the dead list.
  void Unregister(T* sample) {
    PushDead(sample);
    size_estimate_.fetch_sub(1, std::memory_order_relaxed);
  }

  // Calls f on every live record (each under its own lock); returns the
  // number of dropped samples.
  template <typename F>
  int64_t Iterate(const F& f) {
    T* s = all_.load(std::memory_order_acquire);
    while (s != nullptr) {
      MutexLock lock(&s->init_mu);
      if (s->dead == nullptr) f(*s);
      s = s->next;
    }
    return static_cast<int64_t>(dropped_samples_.load(std::memory_order_relaxed));
  }

  // Called on each record as its object dies (null: none).
  void SetDisposeCallback(void (*f)(const T&)) { dispose_.store(f, std::memory_order_relaxed); }

  void SetMaxSamples(size_t max) { max_samples_.store(max, std::memory_order_release); }
  size_t GetMaxSamples() const { return max_samples_.load(std::memory_order_acquire); }
  size_t size_estimate() const { return size_estimate_.load(std::memory_order_relaxed); }

 private:
  void PushNew(T* sample) {
    sample->next = all_.load(std::memory_order_relaxed);
    while (!all_.compare_exchange_weak(sample->next, sample, std::memory_order_release,
                                       std::memory_order_relaxed)) {
    }
  }

  void PushDead(T* sample) {
    if (auto* dispose = dispose_.load(std::memory_order_relaxed)) dispose(*sample);
    MutexLock graveyard_lock(&graveyard_.init_mu);
    MutexLock sample_lock(&sample->init_mu);
    sample->dead = graveyard_.dead;
    graveyard_.dead = sample;
  }

  template <typename... Targs>
  T* PopDead(Targs&&... args) {
    MutexLock graveyard_lock(&graveyard_.init_mu);
    // The dead list is a ring through the graveyard: empty when it points
    // at itself.
    T* sample = graveyard_.dead;
    if (sample == &graveyard_) return nullptr;
    MutexLock sample_lock(&sample->init_mu);
    graveyard_.dead = sample->dead;
    sample->dead = nullptr;
    sample->PrepareForSampling(std::forward<Targs>(args)...);
    return sample;
  }

  std::atomic<size_t> dropped_samples_;
  std::atomic<size_t> size_estimate_;
  std::atomic<size_t> max_samples_{size_t{1} << 20};
  std::atomic<T*> all_;
  T graveyard_;
  std::atomic<void (*)(const T&)> dispose_{nullptr};
};

}  // namespace profiling_internal
ZELK_NAMESPACE_END

#endif  // ZELK_PROFILING_INTERNAL_SAMPLE_RECORDER_H_
