// The profile writer, read back with a small wire-format decoder; the
// process's mappings against /proc/self/maps and the program's build id
// against readelf; and the hash-table profile of a recorder.

#include "zelk/profiling/internal/profile_builder.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <limits.h>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/container/internal/hashtablez_sampler.h"
#include "zelk/profiling/internal/hashtable_profiler.h"
#include "zelk/time/clock.h"

namespace {

using zelk::debugging_internal::LocationId;
using zelk::debugging_internal::ProfileBuilder;
using zelk::debugging_internal::StringId;

// One decoded field: number, and either a varint or bytes.
struct Field {
  int number;
  // Tells which of the two members below holds the payload: `bytes` for a length-delimited field,
  // `varint` otherwise. The unused one stays 0 or empty.
  bool is_bytes;
  uint64_t varint;
  std::string bytes;
};

// Takes seven bits from each byte, lowest group first, until a byte without the 0x80 bit ends the
// number: 0xac 0x02 gives 0x2c | 2 << 7 = 300. Returns false when the input ends first or when ten
// bytes have all asked for more. The bytes read are removed from `in` in either case, so
// successive calls walk through a message.
bool ReadVarint(std::string_view* in, uint64_t* v) {
  *v = 0;
  for (int shift = 0; shift < 64 && !in->empty(); shift += 7) {
    const uint8_t byte = static_cast<uint8_t>(in->front());
    in->remove_prefix(1);
    *v |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// Splits a message into its fields in the order they were written, without descending: nested
// messages stay as `bytes` for another call. A key packs number and wire type, so 0x32 is field 6
// with type 2, length-delimited. Types other than 0 and 2 are reported as test failures.
std::vector<Field> Decode(std::string_view in) {
  std::vector<Field> fields;
  while (!in.empty()) {
    uint64_t key = 0;
    EXPECT_TRUE(ReadVarint(&in, &key));
    Field f{static_cast<int>(key >> 3), (key & 7) == 2, 0, ""};
    if (f.is_bytes) {
      uint64_t len = 0;
      EXPECT_TRUE(ReadVarint(&in, &len));
      EXPECT_LE(len, in.size());
      f.bytes = std::string(in.substr(0, len));
      in.remove_prefix(len);
    } else {
      EXPECT_EQ(0u, key & 7);
      EXPECT_TRUE(ReadVarint(&in, &f.varint));
    }
    fields.push_back(f);
  }
  return fields;
}

std::vector<Field> Of(const std::vector<Field>& fields, int number) {
  std::vector<Field> out;
  for (const Field& f : fields) {
    if (f.number == number) out.push_back(f);
  }
  return out;
}

// Returns the first varint field with this number. The default for an absent field is all ones
// rather than 0, so that a test can tell a field that was left out from one written as 0.
uint64_t VarintOf(const std::string& message, int number, uint64_t missing = ~0ull) {
  for (const Field& f : Decode(message)) {
    if (f.number == number && !f.is_bytes) return f.varint;
  }
  return missing;
}

TEST(ProfileBuilder, StringsLocationsSamplesAndOrder) {
  ProfileBuilder b;
  EXPECT_EQ(StringId(0), b.InternString(""));
  const StringId bytes = b.InternString("bytes");
  EXPECT_EQ(StringId(1), bytes);
  EXPECT_EQ(bytes, b.InternString("bytes"));
  const StringId space = b.InternString("space");
  b.AddSampleType(space, bytes);
  const void* frames[2] = {reinterpret_cast<const void*>(0x1001),
                           reinterpret_cast<const void*>(0x2001)};
  // The frames are return addresses, and the builder records the byte before each. 0x1001 and
  // 0x2001 thus become locations 0x1000 and 0x2000, which already hold ids 1 and 2 when the next
  // lines intern them.
  b.AddSample(-5, {frames[0], frames[1]}, {{bytes, 7}});
  EXPECT_EQ(LocationId(1), b.InternLocation(reinterpret_cast<const void*>(0x1000)));
  EXPECT_EQ(LocationId(2), b.InternLocation(reinterpret_cast<const void*>(0x2000)));
  EXPECT_EQ(1u, b.AddMapping(0x1000, 0x1800, 0, "/bin/a", "abcd"));
  EXPECT_EQ(1u, b.AddMapping(0x1000, 0x9000, 4, "/bin/b", ""));  // same start
  b.set_comment_id(b.InternString("hello"));
  const std::string profile = *std::move(b).Emit();

  const std::vector<Field> fields = Decode(profile);
  // The string table comes first, then the fields in their order.
  int last_group = 0;
  // Field numbers in the order they should appear. Each field is turned into its index here, and
  // the index may repeat or grow but not fall: fields 6, 1, 2 give 0, 1, 2, while a 1 after a 2
  // would drop from 2 to 1 and fail.
  const int order[] = {6, 1, 2, 3, 4, 7, 13, 14};
  for (const Field& f : fields) {
    int group = 0;
    while (order[group] != f.number) ++group;
    EXPECT_GE(group, last_group) << f.number;
    last_group = group;
  }
  const std::vector<Field> strings = Of(fields, 6);
  // "/bin/b" is absent because the second mapping was ignored. The strings of the first one follow
  // "hello" although AddMapping was called earlier, since a mapping's strings enter the table in
  // Emit.
  ASSERT_EQ(6u, strings.size());  // "", bytes, space, hello, /bin/a, abcd
  EXPECT_EQ("", strings[0].bytes);
  EXPECT_EQ("bytes", strings[1].bytes);
  EXPECT_EQ("/bin/a", strings[4].bytes);

  const std::vector<Field> samples = Of(fields, 2);
  ASSERT_EQ(1u, samples.size());
  const std::vector<Field> sample = Decode(samples[0].bytes);
  ASSERT_GE(sample.size(), 4u);
  EXPECT_EQ(2, sample[0].number);  // value first
  // A negative value is written as its 64-bit two's complement, so the decoder sees 2^64 - 5 and
  // the expected value needs the same conversion.
  EXPECT_EQ(static_cast<uint64_t>(int64_t{-5}), sample[0].varint);
  EXPECT_EQ(1u, Of(sample, 1)[0].varint);
  EXPECT_EQ(2u, Of(sample, 1)[1].varint);
  const std::string label = Of(sample, 3)[0].bytes;
  EXPECT_EQ(1u, VarintOf(label, 1));
  EXPECT_EQ(7u, VarintOf(label, 3));

  const std::vector<Field> mappings = Of(fields, 3);
  ASSERT_EQ(1u, mappings.size());
  EXPECT_EQ(0x1800u, VarintOf(mappings[0].bytes, 3));
  const std::vector<Field> locations = Of(fields, 4);
  ASSERT_EQ(2u, locations.size());
  EXPECT_EQ(1u, VarintOf(locations[0].bytes, 2));     // in the mapping
  EXPECT_EQ(~0ull, VarintOf(locations[1].bytes, 2));  // outside: no id
  EXPECT_EQ(0x2000u, VarintOf(locations[1].bytes, 3));
  EXPECT_EQ(3u, Of(fields, 13)[0].varint);
  EXPECT_TRUE(Of(fields, 7).empty());  // unset ids are not written
}

// Collects the command's standard output and discards its errors. A shell that cannot find the
// tool gives an empty string, which the caller sees as a missing build id and skips.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  pclose(pipe);
  return out;
}

TEST(ProfileBuilder, CurrentMappingsNameTheProgramAndItsBuildId) {
  ProfileBuilder b;
  b.AddCurrentMappings();
  const std::vector<Field> fields = Decode(*std::move(b).Emit());
  std::vector<std::string> strings;
  for (const Field& f : Of(fields, 6)) strings.push_back(f.bytes);
  char self[PATH_MAX];
  ASSERT_NE(nullptr, realpath("/proc/self/exe", self));
  bool found_self = false;
  std::string self_build_id;
  for (const Field& m : Of(fields, 3)) {
    const uint64_t name = VarintOf(m.bytes, 5);
    ASSERT_LT(name, strings.size());
    if (strings[name] == self) {
      found_self = true;
      self_build_id = strings[VarintOf(m.bytes, 6)];
    }
  }
  EXPECT_TRUE(found_self);
  // readelf reads the same note from the file.
  const std::string notes = RunCommand(std::string("readelf -n ") + self);
  const std::size_t at = notes.find("Build ID: ");
  if (at == std::string::npos) GTEST_SKIP() << "readelf missing or no build id";
  // The tag "Build ID: " is 10 characters long, so the id starts at `at + 10` and runs to the end
  // of that line.
  const std::string want = notes.substr(at + 10, notes.find('\n', at) - at - 10);
  EXPECT_EQ(want, self_build_id);
}

TEST(HashtableProfile, EmptyRecorderAndLabels) {
  zelk::container_internal::HashtablezSampler recorder;
  std::vector<Field> fields =
      Decode(*zelk::debugging_internal::MarshalHashtableProfile(recorder, zelk::Now()));
  std::vector<std::string> strings;
  for (const Field& f : Of(fields, 6)) strings.push_back(f.bytes);
  EXPECT_EQ(1u, Of(fields, 1).size());
  EXPECT_TRUE(Of(fields, 2).empty());
  EXPECT_EQ("dropped_samples: 0", strings[Of(fields, 13)[0].varint]);
  EXPECT_EQ("capacity", strings[Of(fields, 14)[0].varint]);
  EXPECT_EQ("(::)?zelk::container_internal::.*|(::)?zelk::(flat|node)_hash_(map|set).*",
            strings[Of(fields, 7)[0].varint]);
  EXPECT_FALSE(Of(fields, 3).empty());  // the mappings

  // A table of capacity 0: value 0, no capacity label; one that grew: the
  // stride times its capacity, and its statistics as labels.
  zelk::container_internal::HashtablezInfo* empty =
      recorder.Register(int64_t{5}, size_t{8}, size_t{8}, size_t{0}, uint16_t{0});
  zelk::container_internal::HashtablezInfo* used =
      recorder.Register(int64_t{3}, size_t{16}, size_t{8}, size_t{8}, uint16_t{1});
  zelk::container_internal::RecordStorageChangedSlow(used, 0, 15);
  // Two inserts give size 2. Their hashes combine to AND 0x30, OR 0xf0 and XOR 0xc0, from which
  // the checksum and stuck-bits labels below follow, and the probe distance 8 shows up as a
  // max_probe_length of 1.
  zelk::container_internal::RecordInsertSlow(used, 0xf0, 8);
  zelk::container_internal::RecordInsertSlow(used, 0x30, 0);
  (void)empty;
  fields = Decode(*zelk::debugging_internal::MarshalHashtableProfile(recorder, zelk::Now()));
  strings.clear();
  for (const Field& f : Of(fields, 6)) strings.push_back(f.bytes);
  const std::vector<Field> samples = Of(fields, 2);
  ASSERT_EQ(2u, samples.size());
  bool saw_empty = false, saw_used = false;
  for (const Field& s : samples) {
    const std::vector<Field> sample = Decode(s.bytes);
    std::map<std::string, uint64_t> labels;
    for (const Field& l : Of(sample, 3))
      labels[strings[VarintOf(l.bytes, 1)]] = VarintOf(l.bytes, 3);
    // The sample's value tells the two tables apart, as the order of samples is not relied on:
    // stride 5 times capacity 0 is 0, stride 3 times capacity 15 is 45.
    if (VarintOf(s.bytes, 2) == 0) {
      saw_empty = true;
      EXPECT_EQ(0u, labels.count("capacity"));
      EXPECT_EQ(8u, labels["inline_element_size"]);
    } else {
      saw_used = true;
      EXPECT_EQ(45u, VarintOf(s.bytes, 2));  // 3 x 15
      EXPECT_EQ(15u, labels["capacity"]);
      EXPECT_EQ(2u, labels["size"]);
      EXPECT_EQ(1u, labels["max_probe_length"]);
      EXPECT_EQ(0xc0u, labels["checksum"]);  // 0xf0 ^ 0x30
      EXPECT_EQ((size_t{0x30} | ~size_t{0xf0}), labels["stuck_bits"]);
      EXPECT_EQ(1u, labels["soo_capacity"]);
    }
  }
  EXPECT_TRUE(saw_empty);
  EXPECT_TRUE(saw_used);
}

}  // namespace
