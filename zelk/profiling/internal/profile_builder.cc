// The profile writer: protocol-buffer wire encoding by hand.
//
// Every field is a varint key (field number x 8 + wire type) and either a
// varint (type 0) or a varint length and bytes (type 2).  Varints are
// little-endian base 128 of the 64-bit two's-complement value.  Samples and
// sample types are encoded as they are added; Emit interns the mappings'
// strings, then writes the string table first and everything else after.
//
// The field numbers are those of the common profile format; readers of the
// profile depend on them, so they may not change.

#include "zelk/profiling/internal/profile_builder.h"

#include <elf.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "zelk/strings/escaping.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

namespace {

// Profile message fields.
constexpr int kProfileSampleType = 1;
constexpr int kProfileSample = 2;
constexpr int kProfileMapping = 3;
constexpr int kProfileLocation = 4;
constexpr int kProfileStringTable = 6;
constexpr int kProfileDropFrames = 7;
constexpr int kProfileComment = 13;
constexpr int kProfileDefaultSampleType = 14;
// ValueType.
constexpr int kValueTypeType = 1;
constexpr int kValueTypeUnit = 2;
// Sample.
constexpr int kSampleLocationId = 1;
constexpr int kSampleValue = 2;
constexpr int kSampleLabel = 3;
// Label.
constexpr int kLabelKey = 1;
constexpr int kLabelNum = 3;
// Mapping.
constexpr int kMappingId = 1;
constexpr int kMappingStart = 2;
constexpr int kMappingLimit = 3;
constexpr int kMappingOffset = 4;
constexpr int kMappingFilename = 5;
constexpr int kMappingBuildId = 6;
// Location.
constexpr int kLocationId = 1;
constexpr int kLocationMappingId = 2;
constexpr int kLocationAddress = 3;

constexpr int kWireVarint = 0;
constexpr int kWireLengthDelimited = 2;

void AppendVarint(uint64_t v, std::string* out) {
  do {
    uint8_t byte = v & 0x7f;
    v >>= 7;
    if (v != 0) byte |= 0x80;
    out->push_back(static_cast<char>(byte));
  } while (v != 0);
}

void AppendKey(int field, int wire_type, std::string* out) {
  AppendVarint(static_cast<uint64_t>(field) * 8 + static_cast<uint64_t>(wire_type), out);
}

void AppendVarintField(int field, uint64_t v, std::string* out) {
  AppendKey(field, kWireVarint, out);
  AppendVarint(v, out);
}

void AppendBytesField(int field, std::string_view bytes, std::string* out) {
  AppendKey(field, kWireLengthDelimited, out);
  AppendVarint(bytes.size(), out);
  out->append(bytes.data(), bytes.size());
}

// The build id: the first GNU note of type 3 in the object's note segments.
// Sizes are bounded by the segment; alignments below 4 count as 4.
std::string GetBuildId(const dl_phdr_info* info) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE || ph.p_filesz == 0) continue;
    const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
    const char* const end = p + ph.p_filesz;
    const size_t align = ph.p_align < 4 ? 4 : static_cast<size_t>(ph.p_align);
    auto aligned = [align](size_t n) { return (n + align - 1) / align * align; };
    while (static_cast<size_t>(end - p) >= sizeof(ElfW(Nhdr))) {
      ElfW(Nhdr) note;
      std::memcpy(&note, p, sizeof note);
      const size_t header = sizeof note;
      const size_t name_space = aligned(note.n_namesz);
      const size_t desc_space = aligned(note.n_descsz);
      if (name_space < note.n_namesz || desc_space < note.n_descsz) break;  // wrapped
      const size_t left = static_cast<size_t>(end - p) - header;
      if (name_space > left || desc_space > left - name_space) break;
      const char* name = p + header;
      const char* desc = name + name_space;
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
          std::memcmp(name, "GNU", 4) == 0) {
        return BytesToHexString(std::string_view(desc, note.n_descsz));
      }
      p = desc + desc_space;
    }
  }
  return std::string();
}

// The shared-object name from the dynamic section of an unnamed object, or
// "" when an entry is missing or out of place.
std::string GetSoName(const dl_phdr_info* info) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_DYNAMIC) continue;
    const ElfW(Dyn)* dyn = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + ph.p_vaddr);
    const size_t count = ph.p_memsz / sizeof(ElfW(Dyn));
    const ElfW(Dyn)* strtab = nullptr;
    const ElfW(Dyn)* strsz = nullptr;
    const ElfW(Dyn)* soname = nullptr;
    for (size_t k = 0; k < count && dyn[k].d_tag != DT_NULL; ++k) {
      if (dyn[k].d_tag == DT_STRTAB) strtab = &dyn[k];
      if (dyn[k].d_tag == DT_STRSZ) strsz = &dyn[k];
      if (dyn[k].d_tag == DT_SONAME) soname = &dyn[k];
    }
    if (strtab == nullptr || strsz == nullptr || soname == nullptr ||
        soname->d_un.d_val >= strsz->d_un.d_val) {
      return std::string();
    }
    // The loader relocates the table's address for loaded objects; an
    // address below the base is still relative.
    uintptr_t table = strtab->d_un.d_ptr;
    if (table < info->dlpi_addr) table += info->dlpi_addr;
    const char* name = reinterpret_cast<const char*>(table) + soname->d_un.d_val;
    return std::string(name, strnlen(name, strsz->d_un.d_val - soname->d_un.d_val));
  }
  return std::string();
}

}  // namespace

int ProfileBuilder::AddMappingsOfObject(dl_phdr_info* info, size_t, void* data) {
  auto* walk = static_cast<MappingWalk*>(data);
  ProfileBuilder* builder = walk->builder;
  const bool first_object = walk->first_object;
  walk->first_object = false;
  std::string filename = info->dlpi_name != nullptr ? info->dlpi_name : "";
  if (filename.empty()) {
    if (first_object && builder->mappings_.empty()) {
      // The main program comes first and has no name: ask /proc.
      char buf[4096];
      const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
      if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
        filename.assign(buf, static_cast<size_t>(n));
      }
    } else {
      filename = GetSoName(info);  // other unnamed objects name themselves
    }
  }
  if (!filename.empty()) {
    char resolved[PATH_MAX];
    if (realpath(filename.c_str(), resolved) != nullptr) filename = resolved;
  }
  const std::string build_id = GetBuildId(info);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    builder->AddMapping(start, start + ph.p_memsz, ph.p_offset, filename, build_id);
  }
  return 0;
}

ProfileBuilder::ProfileBuilder() {
  // The empty string is always id 0.
  InternString("");
}

StringId ProfileBuilder::InternString(std::string_view str) {
  if (str.empty() && !strings_.empty()) return StringId(0);
  auto it = string_id_map_.find(std::string(str));
  if (it != string_id_map_.end()) return it->second;
  const StringId id = StringId(strings_.size());
  auto inserted = string_id_map_.emplace(std::string(str), id).first;
  (void)inserted;
  strings_.push_back(std::string_view());  // set by Emit from the map
  return id;
}

LocationId ProfileBuilder::InternLocation(const void* address) {
  const uintptr_t addr = reinterpret_cast<uintptr_t>(address);
  auto it = location_id_map_.find(addr);
  if (it != location_id_map_.end()) return it->second;
  const LocationId id = LocationId(locations_.size() + 1);
  location_id_map_.emplace(addr, id);
  locations_.push_back(addr);
  return id;
}

void ProfileBuilder::AddSample(int64_t value, const std::vector<const void*>& stack,
                               const std::vector<std::pair<StringId, int64_t>>& labels) {
  std::string sample;
  AppendVarintField(kSampleValue, static_cast<uint64_t>(value), &sample);
  for (const void* frame : stack) {
    // Return addresses point after the call.
    const void* call = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(frame) - 1);
    AppendVarintField(kSampleLocationId, static_cast<uint64_t>(InternLocation(call)), &sample);
  }
  for (const auto& label : labels) {
    std::string encoded;
    AppendVarintField(kLabelKey, static_cast<uint64_t>(label.first), &encoded);
    AppendVarintField(kLabelNum, static_cast<uint64_t>(label.second), &encoded);
    AppendBytesField(kSampleLabel, encoded, &sample);
  }
  samples_.push_back(std::move(sample));
}

void ProfileBuilder::AddSampleType(StringId type, StringId unit) {
  std::string value_type;
  AppendVarintField(kValueTypeType, static_cast<uint64_t>(type), &value_type);
  AppendVarintField(kValueTypeUnit, static_cast<uint64_t>(unit), &value_type);
  sample_types_.push_back(std::move(value_type));
}

size_t ProfileBuilder::AddMapping(uintptr_t memory_start, uintptr_t memory_limit,
                                  uintptr_t file_offset, std::string_view filename,
                                  std::string_view build_id) {
  auto it = mapping_by_start_.find(memory_start);
  if (it != mapping_by_start_.end()) return it->second + 1;
  mappings_.push_back(Mapping{memory_start, memory_limit, file_offset, std::string(filename),
                              std::string(build_id)});
  mapping_by_start_.emplace(memory_start, mappings_.size() - 1);
  return mappings_.size();
}

void ProfileBuilder::AddCurrentMappings() {
  MappingWalk walk{this, true};
  dl_iterate_phdr(&ProfileBuilder::AddMappingsOfObject, &walk);
}

StatusOr<std::string> ProfileBuilder::Emit() && {
  std::string body;
  for (const std::string& sample_type : sample_types_) {
    AppendBytesField(kProfileSampleType, sample_type, &body);
  }
  for (const std::string& sample : samples_) AppendBytesField(kProfileSample, sample, &body);
  for (size_t i = 0; i < mappings_.size(); ++i) {
    const Mapping& m = mappings_[i];
    std::string encoded;
    AppendVarintField(kMappingId, i + 1, &encoded);
    AppendVarintField(kMappingStart, m.start, &encoded);
    AppendVarintField(kMappingLimit, m.limit, &encoded);
    AppendVarintField(kMappingOffset, m.offset, &encoded);
    AppendVarintField(kMappingFilename, static_cast<uint64_t>(InternString(m.filename)), &encoded);
    AppendVarintField(kMappingBuildId, static_cast<uint64_t>(InternString(m.build_id)), &encoded);
    AppendBytesField(kProfileMapping, encoded, &body);
  }
  for (size_t i = 0; i < locations_.size(); ++i) {
    const uintptr_t address = locations_[i];
    std::string encoded;
    AppendVarintField(kLocationId, i + 1, &encoded);
    // The mapping with the greatest start not above the address, if the
    // address lies below its limit.
    auto it = mapping_by_start_.upper_bound(address);
    if (it != mapping_by_start_.begin()) {
      --it;
      if (address < mappings_[it->second].limit) {
        AppendVarintField(kLocationMappingId, it->second + 1, &encoded);
      }
    }
    AppendVarintField(kLocationAddress, address, &encoded);
    AppendBytesField(kProfileLocation, encoded, &body);
  }
  if (drop_frames_id_ != StringId(0)) {
    AppendVarintField(kProfileDropFrames, static_cast<uint64_t>(drop_frames_id_), &body);
  }
  if (comment_id_ != StringId(0)) {
    AppendVarintField(kProfileComment, static_cast<uint64_t>(comment_id_), &body);
  }
  if (default_sample_type_id_ != StringId(0)) {
    AppendVarintField(kProfileDefaultSampleType, static_cast<uint64_t>(default_sample_type_id_),
                      &body);
  }

  // The string table goes first; it is complete only now.
  for (const auto& entry : string_id_map_) {
    strings_[static_cast<size_t>(entry.second)] = entry.first;
  }
  std::string profile;
  for (std::string_view s : strings_) AppendBytesField(kProfileStringTable, s, &profile);
  profile += body;
  return profile;
}

}  // namespace debugging_internal
ZELK_NAMESPACE_END
