// The hash-table profile: labels per record in a fixed order, each written
// only when non-zero.  stuck_bits = (AND of the hashes) | ~(OR of the
// hashes) are the bits that never varied; a good hash leaves none.

#include "zelk/profiling/internal/hashtable_profiler.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zelk/profiling/internal/profile_builder.h"
#include "zelk/strings/str_cat.h"
#include "zelk/time/clock.h"

// Turns a table sampler's records into one encoded profile string. Label names are interned first,
// then the walk over the recorder turns each record into one sample, and the dropped count and the
// process mappings go in before the builder is consumed. String ids index this builder's own
// table, so they mean nothing in another profile. The overload without arguments supplies the
// global sampler and the current time.
ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

StatusOr<std::string> MarshalHashtableProfile(
    profiling_internal::SampleRecorder<container_internal::HashtablezInfo>& recorder, Time now) {
  ProfileBuilder builder;
  // Profile readers remove frames matching this pattern, so a sample is attributed to the code
  // using the table.
  builder.set_drop_frames_id(builder.InternString(
      "(::)?zelk::container_internal::.*|(::)?zelk::(flat|node)_hash_(map|set).*"));
  const StringId capacity_id = builder.InternString("capacity");
  builder.AddSampleType(capacity_id, builder.InternString("count"));
  builder.set_default_sample_type_id(capacity_id);

  const StringId size_id = builder.InternString("size");
  const StringId num_erases_id = builder.InternString("num_erases");
  const StringId num_rehashes_id = builder.InternString("num_rehashes");
  const StringId max_probe_length_id = builder.InternString("max_probe_length");
  const StringId total_probe_length_id = builder.InternString("total_probe_length");
  const StringId stuck_bits_id = builder.InternString("stuck_bits");
  const StringId inline_element_size_id = builder.InternString("inline_element_size");
  const StringId key_size_id = builder.InternString("key_size");
  const StringId value_size_id = builder.InternString("value_size");
  const StringId soo_capacity_id = builder.InternString("soo_capacity");
  const StringId checksum_id = builder.InternString("checksum");
  const StringId table_age_id = builder.InternString("table_age");
  const StringId max_reserve_id = builder.InternString("max_reserve");

  const int64_t dropped = recorder.Iterate([&](const container_internal::HashtablezInfo& info) {
    // Relaxed loads are not ordered against each other, so the labels of a table in use may come
    // from slightly different moments.
    const size_t capacity = info.capacity.load(std::memory_order_relaxed);
    const size_t hash_and = info.hashes_bitwise_and.load(std::memory_order_relaxed);
    const size_t hash_or = info.hashes_bitwise_or.load(std::memory_order_relaxed);
    std::vector<std::pair<StringId, int64_t>> labels;
    auto add = [&labels](StringId key, uint64_t value) {
      if (value != 0) labels.emplace_back(key, static_cast<int64_t>(value));
    };
    add(capacity_id, capacity);
    add(size_id, info.size.load(std::memory_order_relaxed));
    add(num_erases_id, info.num_erases.load(std::memory_order_relaxed));
    add(num_rehashes_id, info.num_rehashes.load(std::memory_order_relaxed));
    add(max_probe_length_id, info.max_probe_length.load(std::memory_order_relaxed));
    add(total_probe_length_id, info.total_probe_length.load(std::memory_order_relaxed));
    // With hashes 1100 and 1010, AND is 1000 and OR is 1110, so the low four bits give 1001: the
    // top bit was always set, the lowest never. After a single hash every bit counts as stuck.
    add(stuck_bits_id, hash_and | ~hash_or);
    add(inline_element_size_id, info.inline_element_size);
    add(key_size_id, info.key_size);
    add(value_size_id, info.value_size);
    add(soo_capacity_id, info.soo_capacity);
    add(checksum_id, info.hashes_bitwise_xor.load(std::memory_order_relaxed));
    add(table_age_id, static_cast<uint64_t>(ToInt64Microseconds(now - info.create_time)));
    add(max_reserve_id, info.max_reserve.load(std::memory_order_relaxed));
    // The product is taken unsigned so that overflow wraps instead of being undefined. Weight 1024
    // and capacity 15 give 15360.
    const int64_t value =
        static_cast<int64_t>(static_cast<uint64_t>(info.weight) * static_cast<uint64_t>(capacity));
    const std::vector<const void*> stack(info.stack, info.stack + info.depth);
    builder.AddSample(value, stack, labels);
  });
  // The count is known only after the walk, and is written even when it is 0.
  builder.set_comment_id(builder.InternString(StrCat("dropped_samples: ", dropped)));
  // Emit matches code addresses to mappings, so these must be added before it runs.
  builder.AddCurrentMappings();
  return std::move(builder).Emit();
}

StatusOr<std::string> MarshalHashtableProfile() {
  return MarshalHashtableProfile(container_internal::GlobalHashtablezSampler(), Now());
}

}  // namespace debugging_internal
ZELK_NAMESPACE_END
