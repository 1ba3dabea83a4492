// ProfileBuilder: writes samples (a value, a call stack and numeric labels)
// as a profile message in the protocol-buffer wire encoding, with its string
// table, locations and the memory mappings of the running process.
//
//   ProfileBuilder builder;
//   StringId bytes = builder.InternString("bytes");
//   builder.AddSampleType(builder.InternString("space"), bytes);
//   builder.AddSample(4096, stack, {{builder.InternString("size"), 4096}});
//   builder.AddCurrentMappings();
//   zelk::StatusOr<std::string> profile = std::move(builder).Emit();
//
// The message's fields are numbered as in the common profile format:
// sample_type 1, sample 2, mapping 3, location 4, string_table 6,
// drop_frames 7, comment 13, default_sample_type 14.

#ifndef ZELK_PROFILING_INTERNAL_PROFILE_BUILDER_H_
#define ZELK_PROFILING_INTERNAL_PROFILE_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/container/flat_hash_map.h"
#include "zelk/status/statusor.h"

struct dl_phdr_info;  // <link.h>

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

enum class StringId : size_t {};
enum class LocationId : size_t {};

class ProfileBuilder {
 public:
  ProfileBuilder();

  // 0 for the empty string; otherwise the string's id, new ones numbered in
  // order.
  StringId InternString(std::string_view str);
  // The address's id, new ones numbered from 1.
  LocationId InternLocation(const void* address);

  // A sample of `value` at the stack (return addresses, innermost first)
  // with (key, number) labels.
  void AddSample(int64_t value, const std::vector<const void*>& stack,
                 const std::vector<std::pair<StringId, int64_t>>& labels);
  void AddSampleType(StringId type, StringId unit);

  // A memory mapping; one with the same start as an earlier one returns
  // that one's id and changes nothing.
  size_t AddMapping(uintptr_t memory_start, uintptr_t memory_limit, uintptr_t file_offset,
                    std::string_view filename, std::string_view build_id);
  // Every loadable segment of every loaded object, with file names and
  // build ids.
  void AddCurrentMappings();

  void set_drop_frames_id(StringId id) { drop_frames_id_ = id; }
  void set_comment_id(StringId id) { comment_id_ = id; }
  void set_default_sample_type_id(StringId id) { default_sample_type_id_ = id; }

  // The serialised message.  Always OK.
  StatusOr<std::string> Emit() &&;

  struct Mapping {
    uint64_t start;
    uint64_t limit;
    uint64_t offset;
    std::string filename;
    std::string build_id;
  };

 private:
  struct MappingWalk {
    ProfileBuilder* builder;
    bool first_object;
  };
  static int AddMappingsOfObject(::dl_phdr_info* info, size_t size, void* data);

  flat_hash_map<std::string, StringId> string_id_map_;
  std::vector<std::string_view> strings_;  // views of the map's keys, by id
  flat_hash_map<uintptr_t, LocationId> location_id_map_;
  std::vector<uintptr_t> locations_;  // by id - 1
  std::vector<std::string> samples_;
  std::vector<std::string> sample_types_;
  std::vector<Mapping> mappings_;
  std::map<uint64_t, size_t> mapping_by_start_;  // start -> index
  StringId drop_frames_id_{};
  StringId comment_id_{};
  StringId default_sample_type_id_{};
};

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_PROFILING_INTERNAL_PROFILE_BUILDER_H_
