// Sampling of hash tables: statistics records for a sample of the tables,
// kept in one global SampleRecorder for the table profile.
//
//   // A program that wants every table sampled defines:
//   extern "C" bool ZelkContainerInternalSampleEverything_lts_20250814() {
//     return true;
//   }
//   SetHashtablezEnabled(true);
//   GlobalHashtablezSampler().Iterate([](const HashtablezInfo& info) {
//     ... info.capacity, info.size, info.max_probe_length, info.stack ...
//   });
//
// Sampling is off unless a program asks for it twice: its tables must be
// compiled with ZELK_OPTION_TABLE_SAMPLING=1 (0 in the target
// configuration: tables then never ask), and the sample-everything hook
// must say yes (then every such table is sampled).  The table core asks
// ShouldSampleNextTable() when a table first takes a block, registers the
// chosen table with ForcedTrySample(), and updates its record through the
// Record*Slow functions.

#ifndef ZELK_CONTAINER_INTERNAL_HASHTABLEZ_SAMPLER_H_
#define ZELK_CONTAINER_INTERNAL_HASHTABLEZ_SAMPLER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "zelk/base/config.h"
#include "zelk/profiling/internal/sample_recorder.h"
#include "zelk/synchronization/mutex.h"
#include "zelk/time/time.h"

ZELK_NAMESPACE_BEGIN
namespace container_internal {

// The statistics of one sampled table.  Fields are updated with relaxed
// atomics by the table's thread and read concurrently by the profiler.
struct HashtablezInfo : public profiling_internal::Sample<HashtablezInfo> {
  HashtablezInfo();
  ~HashtablezInfo();
  HashtablezInfo(const HashtablezInfo&) = delete;
  HashtablezInfo& operator=(const HashtablezInfo&) = delete;

  // Reinitialises every statistic and captures the current stack.
  void PrepareForSampling(int64_t stride, size_t inline_element_size_value, size_t key_size_value,
                          size_t value_size_value, uint16_t soo_capacity_value)
      ZELK_EXCLUSIVE_LOCKS_REQUIRED(init_mu);

  std::atomic<size_t> capacity;
  std::atomic<size_t> size;
  std::atomic<size_t> num_erases;
  std::atomic<size_t> num_rehashes;
  std::atomic<size_t> max_probe_length;    // in groups
  std::atomic<size_t> total_probe_length;  // in groups
  std::atomic<size_t> hashes_bitwise_or;
  std::atomic<size_t> hashes_bitwise_and;
  std::atomic<size_t> hashes_bitwise_xor;
  std::atomic<size_t> max_reserve;

  // Set by PrepareForSampling, read under init_mu.
  Time create_time;
  int32_t depth;
  uint16_t soo_capacity;
  static constexpr int kMaxStackDepth = 64;
  void* stack[kMaxStackDepth];
  size_t inline_element_size;  // the slot size
  size_t key_size;
  size_t value_size;
};

// Per-thread sampling state: events until the next sample, and the stride
// that chose it.
struct SamplingState {
  int64_t next_sample;
  int64_t sample_stride;
};

// The regular sampling path; null when the table is not sampled.
HashtablezInfo* SampleSlow(SamplingState& next_sample, size_t inline_element_size, size_t key_size,
                           size_t value_size, uint16_t soo_capacity);
// The table of info died.
void UnsampleSlow(HashtablezInfo* info);

// Record updates, called for sampled tables.  Probe lengths arrive in slots.
void RecordRehashSlow(HashtablezInfo* info, size_t total_probe_length);
void RecordReservationSlow(HashtablezInfo* info, size_t target_capacity);
void RecordClearedReservationSlow(HashtablezInfo* info);
void RecordStorageChangedSlow(HashtablezInfo* info, size_t size, size_t capacity);
void RecordInsertSlow(HashtablezInfo* info, size_t hash, size_t distance_from_desired);
void RecordEraseSlow(HashtablezInfo* info);

// A record handed to the table core.  Tables do not keep the handle: the
// one byte their layout reserves for it cannot hold a pointer, so a sampled
// table's block carries the record pointer after its slots instead (see
// raw_hash_set_core.h).
class HashtablezInfoHandle {
 public:
  explicit HashtablezInfoHandle() = default;
  explicit HashtablezInfoHandle(std::nullptr_t) {}
  explicit HashtablezInfoHandle(HashtablezInfo* info) : info_(info) {}
  bool IsSampled() const { return info_ != nullptr; }
  HashtablezInfo* info() const { return info_; }

 private:
  HashtablezInfo* info_ = nullptr;
};

// The regular sampling path: counts this thread's new tables down and says
// whether the next one is sampled.  The first table of a thread asks
// SampleSlow's question (the sample-everything hook); when the answer is
// no, the thread is not asked again for a practically unbounded number of
// tables, so the cost is a thread-local decrement per new table.
bool ShouldSampleNextTable();
// Registers the table that ShouldSampleNextTable() (or a caller that forces
// sampling) chose; an empty handle when the hook says no or the recorder is
// full.
HashtablezInfoHandle ForcedTrySample(size_t inline_element_size, size_t key_size, size_t value_size,
                                     uint16_t soo_capacity);
// Does nothing: the hook's answer is cached, so a fresh countdown would
// change nothing.
void TestOnlyRefreshSamplingStateForCurrentThread();

using HashtablezSampler = profiling_internal::SampleRecorder<HashtablezInfo>;

// The global recorder, created on first use.
HashtablezSampler& GlobalHashtablezSampler();

using HashtablezConfigListener = void (*)();
void SetHashtablezConfigListener(HashtablezConfigListener l);

// Whether sampling is on (off by default).
bool IsHashtablezEnabled();
void SetHashtablezEnabled(bool enabled);
void SetHashtablezEnabledInternal(bool enabled);

// The mean sampling interval (1024 by default); values <= 0 are refused.
int32_t GetHashtablezSampleParameter();
void SetHashtablezSampleParameter(int32_t rate);
void SetHashtablezSampleParameterInternal(int32_t rate);

// The most records kept at once (2^20 by default); 0 is refused.
size_t GetHashtablezMaxSamples();
void SetHashtablezMaxSamples(size_t max);
void SetHashtablezMaxSamplesInternal(size_t max);

}  // namespace container_internal
ZELK_NAMESPACE_END

extern "C" {
// Whether every table should be sampled: false unless a program replaces
// this function.  Asked once; the answer is cached.
bool ZELK_INTERNAL_C_SYMBOL(ZelkContainerInternalSampleEverything)();
}

#endif  // ZELK_CONTAINER_INTERNAL_HASHTABLEZ_SAMPLER_H_
