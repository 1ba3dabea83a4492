// The table sampler: configuration, the global recorder and the record
// updates.
//
// Configuration values are relaxed atomics.  The sample-everything answer is
// asked of the replaceable hook once and cached (2 = not asked yet, 0 = no,
// 1 = yes).  Record fields are atomics updated with relaxed
// read-modify-writes by the owning table's thread while the profiler reads
// them; the record list itself belongs to SampleRecorder.

#include "zelk/container/internal/hashtablez_sampler.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

#include "zelk/base/attributes.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/debugging/stacktrace.h"
#include "zelk/time/clock.h"

extern "C" {
ZELK_ATTRIBUTE_WEAK bool ZELK_INTERNAL_C_SYMBOL(ZelkContainerInternalSampleEverything)() {
  return false;
}
}

ZELK_NAMESPACE_BEGIN
namespace container_internal {

namespace {

std::atomic<bool> g_hashtablez_enabled{false};
std::atomic<int32_t> g_hashtablez_sample_parameter{1 << 10};
std::atomic<HashtablezConfigListener> g_hashtablez_config_listener{nullptr};

void TriggerHashtablezConfigListener() {
  if (auto* listener = g_hashtablez_config_listener.load(std::memory_order_acquire)) {
    (*listener)();
  }
}

bool ShouldSampleEverything() {
  static std::atomic<int> cached{2};
  int answer = cached.load(std::memory_order_relaxed);
  if (ZELK_PREDICT_FALSE(answer == 2)) {
    answer = ZELK_INTERNAL_C_SYMBOL(ZelkContainerInternalSampleEverything)() ? 1 : 0;
    cached.store(answer, std::memory_order_relaxed);
  }
  return answer == 1;
}

// This thread is not asked again for a practically unbounded number of
// tables.
void StopSampling(SamplingState& state) {
  state.next_sample = std::numeric_limits<int64_t>::max();
  state.sample_stride = std::numeric_limits<int64_t>::max();
}

void AtomicSetMax(std::atomic<size_t>& dst, size_t value) {
  size_t current = dst.load(std::memory_order_relaxed);
  while (current < value && !dst.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
  }
}

}  // namespace

HashtablezInfo::HashtablezInfo() = default;
HashtablezInfo::~HashtablezInfo() = default;

void HashtablezInfo::PrepareForSampling(int64_t stride, size_t inline_element_size_value,
                                        size_t key_size_value, size_t value_size_value,
                                        uint16_t soo_capacity_value) {
  capacity.store(0, std::memory_order_relaxed);
  size.store(0, std::memory_order_relaxed);
  num_erases.store(0, std::memory_order_relaxed);
  num_rehashes.store(0, std::memory_order_relaxed);
  max_probe_length.store(0, std::memory_order_relaxed);
  total_probe_length.store(0, std::memory_order_relaxed);
  hashes_bitwise_or.store(0, std::memory_order_relaxed);
  hashes_bitwise_and.store(~size_t{0}, std::memory_order_relaxed);
  hashes_bitwise_xor.store(0, std::memory_order_relaxed);
  max_reserve.store(0, std::memory_order_relaxed);
  create_time = Now();
  weight = stride;
  // The unwinder may be a program's own, so frames are captured as it
  // reports them; with none installed the stack is empty.
  depth = GetStackTrace(stack, kMaxStackDepth, /*skip_count=*/0);
  inline_element_size = inline_element_size_value;
  key_size = key_size_value;
  value_size = value_size_value;
  soo_capacity = soo_capacity_value;
}

HashtablezSampler& GlobalHashtablezSampler() {
  static auto* sampler = new HashtablezSampler();  // never destroyed
  return *sampler;
}

HashtablezInfo* SampleSlow(SamplingState& next_sample, size_t inline_element_size, size_t key_size,
                           size_t value_size, uint16_t soo_capacity) {
  if (ZELK_PREDICT_FALSE(ShouldSampleEverything())) {
    // The first sampled table of a thread finds a zero stride in its state:
    // its weight is at least one table.
    const int64_t stride = std::max<int64_t>(next_sample.sample_stride, 1);
    next_sample.next_sample = 1;
    next_sample.sample_stride = 1;
    return GlobalHashtablezSampler().Register(stride, inline_element_size, key_size, value_size,
                                              soo_capacity);
  }
  StopSampling(next_sample);
  return nullptr;
}

void UnsampleSlow(HashtablezInfo* info) { GlobalHashtablezSampler().Unregister(info); }

void RecordRehashSlow(HashtablezInfo* info, size_t total_probe_length) {
  // Probe lengths are stored in groups of 8 slots.
  info->total_probe_length.store(total_probe_length / 8, std::memory_order_relaxed);
  info->num_erases.store(0, std::memory_order_relaxed);
  info->num_rehashes.store(1 + info->num_rehashes.load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
}

void RecordReservationSlow(HashtablezInfo* info, size_t target_capacity) {
  AtomicSetMax(info->max_reserve, target_capacity);
}

void RecordClearedReservationSlow(HashtablezInfo* info) {
  info->max_reserve.store(0, std::memory_order_relaxed);
}

void RecordStorageChangedSlow(HashtablezInfo* info, size_t size, size_t capacity) {
  info->size.store(size, std::memory_order_relaxed);
  info->capacity.store(capacity, std::memory_order_relaxed);
  if (size == 0) {
    // A clear: the statistics of the old contents go with them.
    info->total_probe_length.store(0, std::memory_order_relaxed);
    info->num_erases.store(0, std::memory_order_relaxed);
  }
}

void RecordInsertSlow(HashtablezInfo* info, size_t hash, size_t distance_from_desired) {
  const size_t probe_length = distance_from_desired / 8;
  info->hashes_bitwise_and.fetch_and(hash, std::memory_order_relaxed);
  info->hashes_bitwise_or.fetch_or(hash, std::memory_order_relaxed);
  info->hashes_bitwise_xor.fetch_xor(hash, std::memory_order_relaxed);
  AtomicSetMax(info->max_probe_length, probe_length);
  info->total_probe_length.fetch_add(probe_length, std::memory_order_relaxed);
  info->size.fetch_add(1, std::memory_order_relaxed);
}

void RecordEraseSlow(HashtablezInfo* info) {
  info->size.fetch_sub(1, std::memory_order_relaxed);
  info->num_erases.fetch_add(1, std::memory_order_relaxed);
}

namespace {
// Constant-initialised, so reading it never runs an initialiser.
thread_local SamplingState g_next_sample = {0, 0};
}  // namespace

bool ShouldSampleNextTable() {
  SamplingState& state = g_next_sample;
  if (ZELK_PREDICT_TRUE(--state.next_sample > 0)) return false;
  if (ShouldSampleEverything()) return true;  // ForcedTrySample registers it
  StopSampling(state);
  return false;
}

HashtablezInfoHandle ForcedTrySample(size_t inline_element_size, size_t key_size, size_t value_size,
                                     uint16_t soo_capacity) {
  return HashtablezInfoHandle(
      SampleSlow(g_next_sample, inline_element_size, key_size, value_size, soo_capacity));
}

void TestOnlyRefreshSamplingStateForCurrentThread() {}

void SetHashtablezConfigListener(HashtablezConfigListener l) {
  g_hashtablez_config_listener.store(l, std::memory_order_release);
}

bool IsHashtablezEnabled() { return g_hashtablez_enabled.load(std::memory_order_acquire); }

void SetHashtablezEnabled(bool enabled) {
  SetHashtablezEnabledInternal(enabled);
  TriggerHashtablezConfigListener();
}

void SetHashtablezEnabledInternal(bool enabled) {
  g_hashtablez_enabled.store(enabled, std::memory_order_release);
}

int32_t GetHashtablezSampleParameter() {
  return g_hashtablez_sample_parameter.load(std::memory_order_acquire);
}

void SetHashtablezSampleParameter(int32_t rate) {
  SetHashtablezSampleParameterInternal(rate);
  TriggerHashtablezConfigListener();
}

void SetHashtablezSampleParameterInternal(int32_t rate) {
  if (rate > 0) {
    g_hashtablez_sample_parameter.store(rate, std::memory_order_release);
  } else {
    ZELK_RAW_LOG(ERROR, "Invalid hashtablez sample rate: %lld", static_cast<long long>(rate));
  }
}

size_t GetHashtablezMaxSamples() { return GlobalHashtablezSampler().GetMaxSamples(); }

void SetHashtablezMaxSamples(size_t max) {
  SetHashtablezMaxSamplesInternal(max);
  TriggerHashtablezConfigListener();
}

void SetHashtablezMaxSamplesInternal(size_t max) {
  if (max > 0) {
    GlobalHashtablezSampler().SetMaxSamples(max);
  } else {
    ZELK_RAW_LOG(ERROR, "Invalid hashtablez max samples: 0");
  }
}

}  // namespace container_internal
ZELK_NAMESPACE_END
