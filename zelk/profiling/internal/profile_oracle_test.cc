// The profile writer against outside readers: protoc decodes every profile
// twice, untyped (--decode_raw, which shows the fields in byte order) and
// typed against testdata/profile.proto (which must name every field), and
// the result must be what the builder was given; `go tool pprof -raw` must
// accept the profile and show its samples, locations and mappings; the
// process's mappings must be those of /proc/self/maps, and every build id
// the one `readelf -n` reads from the file.  Each oracle skips when its tool
// is not installed.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/container/internal/hashtablez_sampler.h"
#include "zelk/debugging/stacktrace.h"
#include "zelk/debugging/unwind_tables_unwinder.h"
#include "zelk/profiling/internal/hashtable_profiler.h"
#include "zelk/profiling/internal/profile_builder.h"
#include "zelk/profiling/internal/profile_oracle_sampled_tables.h"
#include "zelk/synchronization/mutex.h"
#include "zelk/time/clock.h"

namespace {

namespace fs = std::filesystem;
using zelk::debugging_internal::ProfileBuilder;
using zelk::debugging_internal::StringId;

// ---------------------------------------------------------------------------
// Running the tools.

struct CommandResult {
  int exit_code = -1;  // -1: did not run or did not exit
  std::string out;
};

// Wraps `s` in single quotes, inside which the shell interprets nothing. A single quote in the
// text has to leave the quoted part: it closes it, adds an escaped quote and opens it again, so
// it's becomes 'it'\''s'. An empty string becomes '' and still counts as one argument.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs a shell command and collects its standard output as raw bytes, NULs included. The output is
// read to its end before pclose, which waits for the command, so a large output cannot leave the
// two waiting for each other. A command killed by a signal keeps exit_code at -1, and so fails a
// comparison with 0.
CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) result.out.append(buf, n);
  const int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// Asks the shell whether the name resolves to a command. The name goes into the command line
// unquoted, so it has to be a plain word such as "protoc".
bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A directory of its own under the test temp dir, removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp replaces the six X's in place with a unique suffix, so it needs a writable string.
    // If it fails, path_ stays empty and the destructor has nothing to remove.
    std::string pattern = testing::TempDir() + "/zelk_profile_oracle_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    // The overload taking an error_code reports a failed removal there instead of throwing, which
    // a destructor must not do.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // The object owns its directory. With a copy, the first of the two to be destroyed would delete
  // the files under the other.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

  // Writes the bytes unchanged under the scratch directory and returns the full path, or an empty
  // string when the stream reports an error. The file lives no longer than this object.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? file : std::string();
  }

 private:
  std::string path_;
};

// ZELK_SOURCE_DIR must be a macro for a string literal, because it is joined with the next literal
// at compile time.
std::string ProfileProtoPath() { return ZELK_SOURCE_DIR "/zelk/profiling/testdata/profile.proto"; }

// protoc's untyped decoding of `bytes`: fields by number, in byte order.
CommandResult DecodeRawWithProtoc(const std::string& bytes) {
  // `dir` has to outlive the command: RunCommand returns after protoc has exited, and the
  // destructor then removes the input file. The two other wrappers below rely on the same order.
  ScratchDir dir;
  const std::string file = dir.Write("profile.pb", bytes);
  return RunCommand("protoc --decode_raw < " + ShellQuote(file) + " 2>&1");
}

// protoc's decoding of `bytes` as perftools.profiles.Profile of proto_path.
CommandResult DecodeWithProtoc(const std::string& bytes, const std::string& proto_path) {
  ScratchDir dir;
  const std::string file = dir.Write("profile.pb", bytes);
  const fs::path proto(proto_path);
  // protoc looks up its proto argument relative to --proto_path, so the path is split into
  // directory and file name. Errors are merged into the output with 2>&1, which puts protoc's own
  // message into the test failure, and the exit code tells the two kinds of text apart.
  return RunCommand("protoc --decode=perftools.profiles.Profile --proto_path=" +
                    ShellQuote(proto.parent_path().string()) + " " +
                    ShellQuote(proto.filename().string()) + " < " + ShellQuote(file) + " 2>&1");
}

// `go tool pprof -raw` of `bytes`, with Go's home, caches and pprof's files
// in a scratch directory and no symbolization (so no network and no binary
// lookups).
CommandResult RawWithPprof(const std::string& bytes) {
  ScratchDir dir;
  const std::string file = dir.Write("profile.pb", bytes);
  const std::string home = ShellQuote(dir.path());
  // `home` is already quoted, and the shell joins it with the text behind it: '/tmp/x'/cache is
  // one word. GOENV=off and the empty GOFLAGS keep the user's Go settings out, while
  // GOTOOLCHAIN=local and GOPROXY=off stop Go from downloading a toolchain or modules.
  return RunCommand("env HOME=" + home + " GOPATH=" + home + "/go GOCACHE=" + home +
                    "/cache GOENV=off GOFLAGS= GOTOOLCHAIN=local GOPROXY=off PPROF_TMPDIR=" + home +
                    " PPROF_BINARY_PATH=" + home + " go tool pprof -raw -symbolize=none " +
                    ShellQuote(file) + " 2>&1");
}

// ---------------------------------------------------------------------------
// protoc's text format, as a tree.

struct TextNode {
  // One line or block of the text format. A message has `children` and an empty `value`; a scalar
  // is the reverse. Children are held by value, so adding a child can move its siblings and
  // invalidate pointers to them.
  std::string name;
  bool is_message = false;
  bool is_string = false;
  std::string value;  // unescaped when is_string
  std::vector<TextNode> children;
};

// Turns a quoted string of the text format back into its bytes: "\303\251" gives the two bytes
// 0xc3 0xa9. Returns false without both quotes, for a backslash at the very end, and for an escape
// that is neither octal nor in the table, so an unforeseen form fails the test instead of being
// compared wrongly.
bool Unescape(std::string_view quoted, std::string* out) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
  quoted = quoted.substr(1, quoted.size() - 2);
  out->clear();
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      *out += quoted[i];
      continue;
    }
    if (++i == quoted.size()) return false;
    const char c = quoted[i];
    if (c >= '0' && c <= '7') {
      int v = 0;
      // Reads up to three octal digits; for \303 that is 3 * 64 + 0 * 8 + 3 = 195, or 0xc3. The
      // inner loop stops one character past the last digit, and the decrement after it makes up
      // for the outer loop's own increment.
      for (int k = 0; k < 3 && i < quoted.size() && quoted[i] >= '0' && quoted[i] <= '7'; ++k) {
        v = v * 8 + (quoted[i++] - '0');
      }
      --i;
      *out += static_cast<char>(v);
    } else {
      static const std::map<char, char> kEscapes = {{'n', '\n'}, {'r', '\r'},  {'t', '\t'},
                                                    {'"', '"'},  {'\'', '\''}, {'\\', '\\'}};
      const auto e = kEscapes.find(c);
      if (e == kEscapes.end()) return false;
      *out += e->second;
    }
  }
  return true;
}

// Parses "name: value" and "name {" ... "}" lines.
bool ParseProtocText(const std::string& text, TextNode* root) {
  // The chain of messages now open, innermost last. The pointers stay valid because new nodes go
  // only into the innermost message: the vector that holds an open message does not grow until
  // that message has been closed and popped.
  std::vector<TextNode*> open = {root};
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t begin = line.find_first_not_of(' ');
    if (begin == std::string::npos) continue;
    std::string_view body(line);
    body.remove_prefix(begin);
    if (body == "}") {
      // With just the root open, a closing brace has nothing to close.
      if (open.size() == 1) return false;
      open.pop_back();
      continue;
    }
    TextNode node;
    if (body.size() > 2 && body.substr(body.size() - 2) == " {") {
      node.name = std::string(body.substr(0, body.size() - 2));
      node.is_message = true;
      // The node is moved into its parent first, and the pointer is taken from the parent's vector
      // afterwards. A pointer to the local `node` would dangle after this iteration.
      open.back()->children.push_back(std::move(node));
      open.push_back(&open.back()->children.back());
      continue;
    }
    // The first ": " ends the field name, so a string value may contain the same characters: in
    // string_table: "comment: x" the name is still string_table.
    const size_t colon = body.find(": ");
    if (colon == std::string_view::npos) return false;
    node.name = std::string(body.substr(0, colon));
    const std::string_view value = body.substr(colon + 2);
    if (!value.empty() && value.front() == '"') {
      node.is_string = true;
      if (!Unescape(value, &node.value)) return false;
    } else {
      node.value = std::string(value);
    }
    open.back()->children.push_back(std::move(node));
  }
  // Anything but the root still open means that the text ended inside a message. On false the tree
  // may be partly filled.
  return open.size() == 1;
}

// ---------------------------------------------------------------------------
// The decoded profile, from either decoding.

struct Label {
  int64_t key = 0;
  int64_t num = 0;
  bool operator==(const Label& o) const { return key == o.key && num == o.num; }
};
struct Sample {
  std::vector<uint64_t> location_ids;
  std::vector<int64_t> values;
  std::vector<Label> labels;
  // Order counts in all three lists, so the same labels in another order make a different sample.
  bool operator==(const Sample& o) const {
    return location_ids == o.location_ids && values == o.values && labels == o.labels;
  }
};
struct Mapping {
  // Decoded as found: ids and addresses are unsigned, and `filename` and `build_id` below are
  // indexes into Profile::strings. A field the decoding does not show keeps its 0.
  uint64_t id = 0, memory_start = 0, memory_limit = 0, file_offset = 0;
  int64_t filename = 0, build_id = 0;
  bool operator==(const Mapping& o) const {
    return id == o.id && memory_start == o.memory_start && memory_limit == o.memory_limit &&
           file_offset == o.file_offset && filename == o.filename && build_id == o.build_id;
  }
};
struct Location {
  uint64_t id = 0, mapping_id = 0, address = 0;
  bool operator==(const Location& o) const {
    return id == o.id && mapping_id == o.mapping_id && address == o.address;
  }
};
struct Profile {
  std::vector<std::string> strings;
  std::vector<std::pair<int64_t, int64_t>> sample_types;  // type, unit
  std::vector<Sample> samples;
  std::vector<Mapping> mappings;
  std::vector<Location> locations;
  int64_t drop_frames = 0, comment = 0, default_sample_type = 0;
  // Fields the decoding could not place: unknown numbers, wrong kinds.
  std::vector<std::string> problems;
  // --decode_raw: strings it took for nested messages (their bytes happened
  // to parse as one), left out of `strings` comparisons.
  std::set<size_t> strings_shown_as_messages;

  // Looks up a string id and returns a shared placeholder for one outside the table, so a
  // comparison fails with readable text instead of reading past the vector. The sign is tested
  // before the cast, which would turn a negative id into a huge one. The placeholder is allocated
  // once and kept, as callers receive a reference.
  const std::string& String(int64_t id) const {
    static const std::string* const kBad = new std::string("<bad string id>");
    return id >= 0 && static_cast<uint64_t>(id) < strings.size() ? strings[static_cast<size_t>(id)]
                                                                 : *kBad;
  }
};

struct FieldName {
  const char* name;
  int number;
};
// These tables are the complete list of fields the reader accepts, by name for the typed decoding
// and by number for the untyped one. A field absent from its table is recorded as a problem, so a
// field newly written by the builder has to be added here and to the switch in ToProfile.
constexpr FieldName kProfileFields[] = {
    {"sample_type", 1},  {"sample", 2},      {"mapping", 3},  {"location", 4},
    {"string_table", 6}, {"drop_frames", 7}, {"comment", 13}, {"default_sample_type", 14}};
constexpr FieldName kValueTypeFields[] = {{"type", 1}, {"unit", 2}};
constexpr FieldName kSampleFields[] = {{"location_id", 1}, {"value", 2}, {"label", 3}};
constexpr FieldName kLabelFields[] = {{"key", 1}, {"num", 3}};
constexpr FieldName kMappingFields[] = {{"id", 1},           {"memory_start", 2},
                                        {"memory_limit", 3}, {"file_offset", 4},
                                        {"filename", 5},     {"build_id", 6}};
constexpr FieldName kLocationFields[] = {{"id", 1}, {"mapping_id", 2}, {"address", 3}};

// Reads nodes of one message.  Typed decodings name the fields; a number
// there is a field the proto does not declare (or of another wire type).
class TreeReader {
 public:
  // Keeps a pointer to the profile and adds problems to it while the caller is filling in the
  // rest, so the profile must outlive the reader.
  TreeReader(bool typed, Profile* profile) : typed_(typed), profile_(profile) {}

  template <size_t N>
  int Number(const TextNode& node, const FieldName (&fields)[N], const char* message) {
    if (typed_) {
      // A field that the proto does not declare is printed under its number, which equals none of
      // the names, and so ends in the problem below.
      for (const FieldName& f : fields) {
        if (node.name == f.name) return f.number;
      }
    } else {
      // atoi yields 0 for a name that is not a number, and no table contains 0. The function's
      // result of 0 likewise matches no case in the callers, which then pass over the field after
      // it has been recorded.
      const int number = std::atoi(node.name.c_str());
      for (const FieldName& f : fields) {
        if (number == f.number) return number;
      }
    }
    Problem(std::string(message) + " has unexpected field " + node.name);
    return 0;
  }

  // Reads a number from either decoding as 64 raw bits. A node of the wrong kind gives 0 and a
  // recorded problem, so the caller can go on and collect further problems.
  uint64_t Varint(const TextNode& node) {
    if (node.is_message || node.is_string || node.value.empty()) {
      Problem("field " + node.name + " is not a number");
      return 0;
    }
    // Typed int64 fields print signed, the untyped decoding unsigned: both
    // are the same 64 bits.
    errno = 0;
    char* end = nullptr;
    // -5 in the typed output and 18446744073709551611 in the untyped one both become the same 64
    // bits. The sign selects the parser because strtoll would overflow on the large unsigned form.
    const uint64_t v = node.value[0] == '-'
                           ? static_cast<uint64_t>(std::strtoll(node.value.c_str(), &end, 10))
                           : std::strtoull(node.value.c_str(), &end, 10);
    // The whole text must be consumed. This also catches fixed-width fields, which the untyped
    // decoding prints in hexadecimal: parsing 0x... in base 10 stops at the x. errno was cleared
    // beforehand because the strto functions set it on overflow but do not reset it.
    if (errno != 0 || *end != '\0') Problem("bad number " + node.value);
    return v;
  }

  const TextNode* Message(const TextNode& node) {
    if (!node.is_message) {
      Problem("field " + node.name + " is not a message");
      return nullptr;
    }
    return &node;
  }

  void Problem(const std::string& what) { profile_->problems.push_back(what); }

 private:
  bool typed_;
  Profile* profile_;
};

// Turns either text tree into the same Profile form, keeping repeated fields in the order in which
// they appear. Nothing stops at an error: wrong kinds and unknown fields are listed in `problems`,
// and the caller has to check that this list is empty before it trusts the values.
Profile ToProfile(const TextNode& root, bool typed) {
  Profile p;
  TreeReader r(typed, &p);
  for (const TextNode& top : root.children) {
    switch (r.Number(top, kProfileFields, "Profile")) {
      case 1:
        if (const TextNode* m = r.Message(top)) {
          std::pair<int64_t, int64_t> vt{0, 0};
          for (const TextNode& f : m->children) {
            const int n = r.Number(f, kValueTypeFields, "ValueType");
            if (n == 1) vt.first = static_cast<int64_t>(r.Varint(f));
            if (n == 2) vt.second = static_cast<int64_t>(r.Varint(f));
          }
          p.sample_types.push_back(vt);
        }
        break;
      case 2:
        if (const TextNode* m = r.Message(top)) {
          Sample s;
          for (const TextNode& f : m->children) {
            switch (r.Number(f, kSampleFields, "Sample")) {
              case 1:
                // Repeated fields arrive as one node for each element, so each occurrence appends;
                // the position in the vector is the frame's depth in the stack.
                s.location_ids.push_back(r.Varint(f));
                break;
              case 2:
                s.values.push_back(static_cast<int64_t>(r.Varint(f)));
                break;
              case 3:
                // A label that is not a message is recorded as a problem and adds nothing to the
                // sample.
                if (const TextNode* l = r.Message(f)) {
                  Label label;
                  for (const TextNode& lf : l->children) {
                    const int n = r.Number(lf, kLabelFields, "Label");
                    if (n == 1) label.key = static_cast<int64_t>(r.Varint(lf));
                    if (n == 3) label.num = static_cast<int64_t>(r.Varint(lf));
                  }
                  s.labels.push_back(label);
                }
                break;
            }
          }
          p.samples.push_back(std::move(s));
        }
        break;
      case 3:
        if (const TextNode* m = r.Message(top)) {
          Mapping mp;
          for (const TextNode& f : m->children) {
            switch (r.Number(f, kMappingFields, "Mapping")) {
              case 1:
                mp.id = r.Varint(f);
                break;
              case 2:
                mp.memory_start = r.Varint(f);
                break;
              case 3:
                mp.memory_limit = r.Varint(f);
                break;
              case 4:
                mp.file_offset = r.Varint(f);
                break;
              case 5:
                mp.filename = static_cast<int64_t>(r.Varint(f));
                break;
              case 6:
                mp.build_id = static_cast<int64_t>(r.Varint(f));
                break;
            }
          }
          p.mappings.push_back(mp);
        }
        break;
      case 4:
        if (const TextNode* m = r.Message(top)) {
          Location loc;
          for (const TextNode& f : m->children) {
            switch (r.Number(f, kLocationFields, "Location")) {
              case 1:
                loc.id = r.Varint(f);
                break;
              case 2:
                loc.mapping_id = r.Varint(f);
                break;
              case 3:
                loc.address = r.Varint(f);
                break;
            }
          }
          p.locations.push_back(loc);
        }
        break;
      case 6:
        if (top.is_message && !typed) {
          // The untyped decoder cannot know that field 6 is text and shows it as a message if its
          // bytes happen to parse as one. The index is noted before the empty entry is added, so
          // it is that entry's own id, and the placeholder keeps the ids of later strings from
          // shifting.
          p.strings_shown_as_messages.insert(p.strings.size());
          p.strings.emplace_back();
        } else if (!top.is_string) {
          r.Problem("string_table entry is not a string");
        } else {
          p.strings.push_back(top.value);
        }
        break;
      case 7:
        p.drop_frames = static_cast<int64_t>(r.Varint(top));
        break;
      case 13:
        p.comment = static_cast<int64_t>(r.Varint(top));
        break;
      case 14:
        p.default_sample_type = static_cast<int64_t>(r.Varint(top));
        break;
    }
  }
  return p;
}

// The field numbers of the untyped decoding in byte order, with the nested
// messages' numbers: "6 6 1{1 2} 2{2 1 3{1 3}}".
std::string FieldOrder(const TextNode& node) {
  std::string out;
  for (const TextNode& c : node.children) {
    if (!out.empty()) out += ' ';
    out += c.name;
    // Field 6 is left without braces even when it is shown as a message, since its inner structure
    // would be an accident of the text. The resulting order then does not depend on what the
    // strings contain.
    if (c.is_message && c.name != "6") out += "{" + FieldOrder(c) + "}";
  }
  return out;
}

// Both protoc decodings of `bytes`, checked against each other: the typed
// one must place every field, and the untyped one must show the same
// values.  The untyped tree is returned for checks of byte order.
struct Decoded {
  Profile profile;
  TextNode raw;
};

// Fills `decoded` with the typed profile and the untyped tree. The result is false if the current
// test has any failure so far, including one from before this call, so callers wrap it in
// ASSERT_TRUE and stop there.
bool DecodeBoth(const std::string& bytes, Decoded* decoded) {
  const CommandResult typed = DecodeWithProtoc(bytes, ProfileProtoPath());
  const CommandResult raw = DecodeRawWithProtoc(bytes);
  EXPECT_EQ(0, typed.exit_code) << typed.out;
  EXPECT_EQ(0, raw.exit_code) << raw.out;
  TextNode typed_tree;
  EXPECT_TRUE(ParseProtocText(typed.out, &typed_tree)) << typed.out;
  EXPECT_TRUE(ParseProtocText(raw.out, &decoded->raw)) << raw.out;
  decoded->profile = ToProfile(typed_tree, /*typed=*/true);
  Profile from_raw = ToProfile(decoded->raw, /*typed=*/false);
  // front() is evaluated only when the expectation fails, that is when the list has an element,
  // because gtest builds the streamed message on failure alone.
  EXPECT_TRUE(decoded->profile.problems.empty())
      << "typed decoding: " << decoded->profile.problems.front();
  EXPECT_TRUE(from_raw.problems.empty()) << "raw decoding: " << from_raw.problems.front();
  // The two decodings agree.
  const Profile& p = decoded->profile;
  EXPECT_EQ(p.strings.size(), from_raw.strings.size());
  // The loop is bounded by both sizes: an unequal count has been reported just above, but that
  // check does not end the function.
  for (size_t i = 0; i < p.strings.size() && i < from_raw.strings.size(); ++i) {
    if (from_raw.strings_shown_as_messages.count(i) == 0) {
      EXPECT_EQ(p.strings[i], from_raw.strings[i]) << "string " << i;
    }
  }
  EXPECT_EQ(p.sample_types, from_raw.sample_types);
  EXPECT_TRUE(p.samples == from_raw.samples);
  EXPECT_TRUE(p.mappings == from_raw.mappings);
  EXPECT_TRUE(p.locations == from_raw.locations);
  EXPECT_EQ(p.drop_frames, from_raw.drop_frames);
  EXPECT_EQ(p.comment, from_raw.comment);
  EXPECT_EQ(p.default_sample_type, from_raw.default_sample_type);
  return !testing::Test::HasFailure();
}

// Byte order of the untyped decoding: string table first, then sample
// types, samples, mappings, locations, drop_frames, comment, default sample
// type; a sample's value before its locations before its labels; a
// mapping's fields 1-6 in order; a location's id, mapping id, address.
void ExpectWireOrder(const TextNode& raw) {
  const std::vector<std::string> top_order = {"6", "1", "2", "3", "4", "7", "13", "14"};
  // Index of the section being read. It moves forward only: with fields 6 6 1 2 13 it stays at 0,
  // goes to 1 and 2, then passes 3, 4 and 7 to reach 13. A field from an earlier section is not
  // found again, so the index runs off the end and the assertion fails. Sections may be absent.
  size_t group = 0;
  for (const TextNode& c : raw.children) {
    while (group < top_order.size() && top_order[group] != c.name) ++group;
    ASSERT_LT(group, top_order.size())
        << "field " << c.name << " out of order: " << FieldOrder(raw);
    if (c.name == "2") {
      // For a sample with two frames and one label this is "2 1 1 3{1 3}". Searching backwards
      // from position 0 tests whether the text starts with "2", and a location after a label would
      // show as "3{1 3} 1".
      std::string inner = FieldOrder(c);
      EXPECT_EQ(0u, inner.rfind("2", 0)) << inner;                    // the value first
      EXPECT_EQ(std::string::npos, inner.find("3{1 3} 1")) << inner;  // labels last
    }
    if (c.name == "3") {
      // A mapping has its six fields written even where one is 0, such as a file offset or an
      // empty build id. A location differs: its mapping id is left out when it has no mapping.
      EXPECT_EQ("1 2 3 4 5 6", FieldOrder(c));
    }
    if (c.name == "4") {
      const std::string inner = FieldOrder(c);
      EXPECT_TRUE(inner == "1 3" || inner == "1 2 3") << inner;
    }
    if (c.name == "1") {
      EXPECT_EQ("1 2", FieldOrder(c));
    }
  }
}

// ---------------------------------------------------------------------------
// What the builder was given, and what it should write for it: a model of
// interning and of location-to-mapping assignment.

class ProfileModel {
 public:
  // The empty string takes id 0 before anything else, as in the builder, so that an unset id and
  // the empty string mean the same.
  ProfileModel() { Intern(""); }

  // The id is the table's size before the string is added, so new strings are numbered 0, 1, 2 and
  // so on, and a repeated one gets its earlier id without changing the table.
  int64_t Intern(const std::string& s) {
    auto it = ids_.find(s);
    if (it != ids_.end()) return it->second;
    const int64_t id = static_cast<int64_t>(expected_.strings.size());
    ids_.emplace(s, id);
    expected_.strings.push_back(s);
    return id;
  }

  uint64_t Location(uintptr_t address) {
    auto it = location_ids_.find(address);
    if (it != location_ids_.end()) return it->second;
    // Location ids start at 1, hence the + 1, and location `id` is found at index id - 1. The 0
    // stored as its mapping is provisional until Finish.
    const uint64_t id = expected_.locations.size() + 1;
    location_ids_.emplace(address, id);
    expected_.locations.push_back({id, 0, address});
    return id;
  }

  // A stack of return addresses: their locations are one byte lower.
  std::vector<uint64_t> Stack(const std::vector<const void*>& frames) {
    // A return address points behind the call, so one byte less lies within the calling
    // instruction: frame 0x1235 gives location 0x1234. A frame of 0 wraps round to the highest
    // address; the random test can produce this case.
    std::vector<uint64_t> ids;
    for (const void* f : frames) ids.push_back(Location(reinterpret_cast<uintptr_t>(f) - 1));
    return ids;
  }

  void Mapping(uint64_t start, uint64_t limit, uint64_t offset, const std::string& file,
               const std::string& build_id) {
    // The first mapping with a given start wins. A later one is dropped completely, so its file
    // name and build id do not reach the string table through it.
    for (const auto& m : mapping_inputs_) {
      if (m.start == start) return;
    }
    mapping_inputs_.push_back({start, limit, offset, file, build_id});
  }

  // Open to changes, so that tests add samples, sample types and the single ids themselves. The
  // string ids they store must come from Intern, and location ids from Stack or Location.
  Profile& expected() { return expected_; }

  // Emit's late work: the mappings' strings, and each location's mapping.
  const Profile& Finish() {
    // Strings of mappings are interned here, after all the caller's own, with the file name before
    // the build id. Interning them in Mapping would number them too early. Call Finish once, after
    // the last change: a second call would append the mappings again.
    for (size_t i = 0; i < mapping_inputs_.size(); ++i) {
      const auto& m = mapping_inputs_[i];
      ::Mapping out;
      // The struct types are written with :: in this class because its member functions Mapping
      // and Location hide them.
      out.id = i + 1;
      out.memory_start = m.start;
      out.memory_limit = m.limit;
      out.file_offset = m.offset;
      out.filename = Intern(m.file);
      out.build_id = Intern(m.build_id);
      expected_.mappings.push_back(out);
    }
    for (::Location& loc : expected_.locations) {
      // Picks the mapping with the greatest start not above the address, and only that one is
      // checked against its limit. With 0x1000-0x9000 and 0x2000-0x2100, address 0x3000 selects
      // the second, lies beyond its limit and gets no mapping, although the first one spans it.
      // The random test makes overlapping mappings, so this detail counts.
      const ::Mapping* best = nullptr;
      for (const ::Mapping& m : expected_.mappings) {
        if (m.memory_start <= loc.address &&
            (best == nullptr || m.memory_start > best->memory_start)) {
          best = &m;
        }
      }
      if (best != nullptr && loc.address < best->memory_limit) loc.mapping_id = best->id;
    }
    return expected_;
  }

 private:
  struct MappingInput {
    uint64_t start, limit, offset;
    std::string file, build_id;
  };
  Profile expected_;
  std::map<std::string, int64_t> ids_;
  std::map<uintptr_t, uint64_t> location_ids_;
  std::vector<MappingInput> mapping_inputs_;
};

// Compares element by element, so that a failure names the sample, label, mapping or location. The
// ASSERT checks on sizes keep the loops in range, but they return from this function only; a
// caller that should stop has to look at HasFailure.
void ExpectSameProfile(const Profile& want, const Profile& got) {
  EXPECT_EQ(want.strings, got.strings);
  EXPECT_EQ(want.sample_types, got.sample_types);
  ASSERT_EQ(want.samples.size(), got.samples.size());
  for (size_t i = 0; i < want.samples.size(); ++i) {
    EXPECT_EQ(want.samples[i].values, got.samples[i].values) << "sample " << i;
    EXPECT_EQ(want.samples[i].location_ids, got.samples[i].location_ids) << "sample " << i;
    ASSERT_EQ(want.samples[i].labels.size(), got.samples[i].labels.size()) << "sample " << i;
    for (size_t k = 0; k < want.samples[i].labels.size(); ++k) {
      EXPECT_EQ(want.String(want.samples[i].labels[k].key),
                got.String(got.samples[i].labels[k].key))
          << "sample " << i << " label " << k;
      EXPECT_EQ(want.samples[i].labels[k].num, got.samples[i].labels[k].num)
          << "sample " << i << " label " << k;
    }
  }
  ASSERT_EQ(want.mappings.size(), got.mappings.size());
  for (size_t i = 0; i < want.mappings.size(); ++i) {
    const Mapping& w = want.mappings[i];
    const Mapping& g = got.mappings[i];
    EXPECT_EQ(w.id, g.id);
    EXPECT_EQ(w.memory_start, g.memory_start) << "mapping " << i;
    EXPECT_EQ(w.memory_limit, g.memory_limit) << "mapping " << i;
    EXPECT_EQ(w.file_offset, g.file_offset) << "mapping " << i;
    EXPECT_EQ(want.String(w.filename), got.String(g.filename)) << "mapping " << i;
    EXPECT_EQ(want.String(w.build_id), got.String(g.build_id)) << "mapping " << i;
  }
  ASSERT_EQ(want.locations.size(), got.locations.size());
  for (size_t i = 0; i < want.locations.size(); ++i) {
    EXPECT_TRUE(want.locations[i] == got.locations[i])
        << "location " << i << ": want id " << want.locations[i].id << " mapping "
        << want.locations[i].mapping_id << " address " << want.locations[i].address << ", got id "
        << got.locations[i].id << " mapping " << got.locations[i].mapping_id << " address "
        << got.locations[i].address;
  }
  EXPECT_EQ(want.String(want.drop_frames), got.String(got.drop_frames));
  EXPECT_EQ(want.String(want.comment), got.String(got.comment));
  EXPECT_EQ(want.String(want.default_sample_type), got.String(got.default_sample_type));
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body: in a
// helper it would not end the test. `name` must be a string literal, as it is joined with the
// message text. The do-while makes the macro a single statement.
#define ZELK_REQUIRE_TOOL(name)                                    \
  do {                                                             \
    if (!HaveTool(name)) GTEST_SKIP() << name " is not installed"; \
  } while (0)

const void* Addr(uintptr_t v) { return reinterpret_cast<const void*>(v); }

// ---------------------------------------------------------------------------
// protoc.

// Random profiles: arbitrary text (escapes, UTF-8, long strings), values and
// addresses over the whole range, repeated frames and strings, mappings
// with repeated starts, locations inside, between and beyond them.
TEST(ProfileProtocOracle, RandomProfilesDecodeToWhatWasBuilt) {
  ZELK_REQUIRE_TOOL("protoc");
  // One generator drives the whole test, so a seed reproduces a run as long as the draws keep
  // their order. Adding or removing a draw changes all that follows it.
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const int rounds = static_cast<int>(zelk_testing::SweepCount(25, 1000));
  // Each piece is a complete UTF-8 sequence, of one to four bytes, so any concatenation is valid
  // UTF-8, as protobuf requires of string fields. Quotes, backslashes and control characters make
  // protoc escape its output and thereby exercise Unescape.
  const std::vector<std::string> pieces = {
      "a",    "Z",    "_",        "\"",           "\\",
      "'",    "\n",   "\t",       "\r",           " ",
      "\x01", "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
      "::",   "/"};
  auto random_string = [&]() {
    std::string s;
    // About one string in eight is long, with a target of 100 to 399 bytes; the others aim at 0 to
    // 11. Strings of more than 127 bytes need a length of two varint bytes. The last piece can
    // carry the result up to three bytes past the target.
    const size_t len = rng() % 8 == 0 ? 100 + rng() % 300 : rng() % 12;
    while (s.size() < len) s += pieces[rng() % pieces.size()];
    return s;
  };
  // Favours the ends of the range, which a plain random word would hardly hit: a quarter are 0 to
  // 127, a quarter lie among the 256 highest values, which as int64_t are -256 to -1, and the rest
  // have a random bit length. The case of 64 bits is separate because shifting a 64-bit one by 64
  // is undefined.
  auto random_word = [&](unsigned bits) -> uint64_t {
    const uint64_t v = rng();
    switch (rng() % 4) {
      case 0:
        return v & 0x7f;
      case 1:
        return bits == 64 ? ~(v & 0xff) : (~(v & 0xff)) & ((uint64_t{1} << bits) - 1);
      default:
        return bits == 64 ? v >> (rng() % 64) : (v >> (rng() % 64)) & ((uint64_t{1} << bits) - 1);
    }
  };
  const unsigned pointer_bits = sizeof(uintptr_t) * 8;

  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ProfileBuilder b;
    ProfileModel model;
    std::vector<StringId> ids = {StringId(0)};
    // Interns in the builder and the model together and compares the ids at once, so a difference
    // shows at the string that caused it. Strings must go through here: interning on one side
    // alone would shift the later ids.
    auto intern = [&](const std::string& s) {
      const StringId id = b.InternString(s);
      EXPECT_EQ(model.Intern(s), static_cast<int64_t>(id));
      ids.push_back(id);
      return id;
    };
    for (int i = 0, n = static_cast<int>(rng() % 20); i < n; ++i) {
      // Now and then a string seen before.
      if (rng() % 4 == 0 && !model.expected().strings.empty()) {
        // The argument refers to an element of the vector that Intern may append to. That works
        // because a string already in the table is found first and returned before anything is
        // appended. Index 0 exists from the start, so the empty string can be drawn as well.
        intern(model.expected().strings[rng() % model.expected().strings.size()]);
      } else {
        intern(random_string());
      }
    }
    auto any_id = [&]() { return ids[rng() % ids.size()]; };

    std::vector<uintptr_t> mapping_starts, mapping_limits;
    for (int i = 0, n = static_cast<int>(rng() % 5); i < n; ++i) {
      uintptr_t start = static_cast<uintptr_t>(random_word(pointer_bits));
      if (!mapping_starts.empty() && rng() % 4 == 0)
        start = mapping_starts[rng() % mapping_starts.size()];
      // The limit can equal the start, for an empty mapping, or wrap round to below it when the
      // start is near the top of the address space. In both cases no address satisfies start <=
      // address < limit, and locations at or above that start are expected to have no mapping from
      // it.
      const uintptr_t limit = start + static_cast<uintptr_t>(rng() % 0x10000);
      const uintptr_t offset = static_cast<uintptr_t>(random_word(pointer_bits));
      const std::string file = random_string();
      const std::string build_id = rng() % 2 ? std::string() : random_string();
      b.AddMapping(start, limit, offset, file, build_id);
      model.Mapping(start, limit, offset, file, build_id);
      mapping_starts.push_back(start);
      mapping_limits.push_back(limit);
    }
    auto random_frame = [&]() -> const void* {
      if (!mapping_starts.empty() && rng() % 2 == 0) {
        // Inside, or one byte either side of a mapping's first and last.
        const size_t k = rng() % mapping_starts.size();
        // Frames become locations one byte lower. Start + 0 therefore lands just before the
        // mapping and start + 1 on its first byte, while limit + 0 gives the last byte inside and
        // limit + 1 the first byte outside. The third choice reaches 0x12000 bytes, past the
        // largest mapping size of 0xffff.
        switch (rng() % 3) {
          case 0:
            return Addr(mapping_starts[k] + static_cast<uintptr_t>(rng() % 2));
          case 1:
            return Addr(mapping_limits[k] + static_cast<uintptr_t>(rng() % 2));
          default:
            return Addr(mapping_starts[k] + static_cast<uintptr_t>(rng() % 0x12000));
        }
      }
      return Addr(static_cast<uintptr_t>(random_word(pointer_bits)));
    };

    const int types = 1 + static_cast<int>(rng() % 2);
    for (int i = 0; i < types; ++i) {
      const StringId type = any_id(), unit = any_id();
      b.AddSampleType(type, unit);
      model.expected().sample_types.emplace_back(static_cast<int64_t>(type),
                                                 static_cast<int64_t>(unit));
    }
    std::vector<const void*> seen_frames;
    for (int i = 0, n = static_cast<int>(rng() % 6); i < n; ++i) {
      const int64_t value = static_cast<int64_t>(random_word(64));
      std::vector<const void*> stack;
      for (int k = 0, depth = static_cast<int>(rng() % 6); k < depth; ++k) {
        // About a third of the frames repeat an earlier one, from this stack or a previous sample,
        // so that location ids are reused. A depth of 0 also occurs and tests a sample without
        // locations.
        stack.push_back(!seen_frames.empty() && rng() % 3 == 0
                            ? seen_frames[rng() % seen_frames.size()]
                            : random_frame());
        seen_frames.push_back(stack.back());
      }
      std::vector<std::pair<StringId, int64_t>> labels;
      for (int k = 0, count = static_cast<int>(rng() % 4); k < count; ++k) {
        labels.emplace_back(any_id(), static_cast<int64_t>(random_word(64)));
      }
      b.AddSample(value, stack, labels);
      Sample s;
      s.values = {value};
      s.location_ids = model.Stack(stack);
      for (const auto& l : labels) s.labels.push_back({static_cast<int64_t>(l.first), l.second});
      model.expected().samples.push_back(s);
    }
    // Each of the three ids is left unset half of the time. The model then keeps 0, which is what
    // the decoder reports for a field that was not written.
    if (rng() % 2) {
      const StringId id = any_id();
      b.set_drop_frames_id(id);
      model.expected().drop_frames = static_cast<int64_t>(id);
    }
    if (rng() % 2) {
      const StringId id = any_id();
      b.set_comment_id(id);
      model.expected().comment = static_cast<int64_t>(id);
    }
    if (rng() % 2) {
      const StringId id = any_id();
      b.set_default_sample_type_id(id);
      model.expected().default_sample_type = static_cast<int64_t>(id);
    }

    // Emit can be called only on an rvalue, so the builder is given up here; a fresh one is made
    // in each round.
    const zelk::StatusOr<std::string> bytes = std::move(b).Emit();
    ASSERT_TRUE(bytes.ok());
    Decoded decoded;
    ASSERT_TRUE(DecodeBoth(*bytes, &decoded));
    ExpectWireOrder(decoded.raw);
    ExpectSameProfile(model.Finish(), decoded.profile);
    // The helpers return to this loop after a failed assertion, so without this check a single
    // fault would be repeated through the remaining rounds.
    if (HasFailure()) break;
  }
}

// The fixed profile shared by the protoc and pprof cases: the process's
// mappings, then a made-up one far below them, samples with and without
// labels whose frames lie in this program, in the made-up mapping and in
// no mapping.
struct FixedProfile {
  std::string bytes;
  std::string self;    // this program, resolved
  uintptr_t code = 0;  // a return address in this program
};

constexpr uintptr_t kFakeStart = 0x1000;
constexpr uintptr_t kFakeLimit = 0x1800;
constexpr uintptr_t kFakeOffset = 0x40;
constexpr uintptr_t kUnmapped = 0x2000;

FixedProfile BuildFixedProfile() {
  FixedProfile out;
  char self[PATH_MAX];
  if (realpath("/proc/self/exe", self) != nullptr) out.self = self;
  // Sixteen bytes into the function, treated as a return address. It is not called or read, only
  // looked up, so it need not be the start of an instruction; it has to lie within this program's
  // code. The location recorded for it is code - 1.
  out.code = reinterpret_cast<uintptr_t>(&BuildFixedProfile) + 16;

  ProfileBuilder b;
  // Added first so that the made-up mapping gets the highest id. The strings of these mappings
  // enter the table in Emit, so "space" is still id 1 however many objects are loaded.
  b.AddCurrentMappings();
  const StringId space = b.InternString("space");
  const StringId bytes = b.InternString("bytes");
  const StringId size = b.InternString("size");
  const StringId align = b.InternString("align");
  b.AddSampleType(space, bytes);
  b.set_default_sample_type_id(space);
  b.AddMapping(kFakeStart, kFakeLimit, kFakeOffset, "/fake/libfake.so", "0123abcd");
  b.AddMapping(kFakeStart, 0x9000, 0, "/fake/other.so", "");  // same start: ignored
  // Offset 0x235 gives location 0x1234 inside the made-up mapping. The negative label checks
  // signed label numbers just as the -5 below checks a negative value.
  b.AddSample(4096, {Addr(out.code), Addr(kFakeStart + 0x235)}, {{size, 4096}, {align, -8}});
  b.AddSample(-5, {Addr(kUnmapped + 1)}, {});
  b.AddSample(int64_t{1} << 40, {Addr(out.code), Addr(out.code)}, {{size, 1}});
  // The made-up mapping's first byte is in it, the byte at its limit not.
  b.AddSample(7, {Addr(kFakeStart + 1), Addr(kFakeLimit + 1)}, {});
  b.set_comment_id(b.InternString("comment: \"quoted\"\tand tabbed"));
  b.set_drop_frames_id(b.InternString("^drop::.*"));
  out.bytes = *std::move(b).Emit();
  return out;
}

TEST(ProfileProtocOracle, FixedProfileFields) {
  ZELK_REQUIRE_TOOL("protoc");
  const FixedProfile fixed = BuildFixedProfile();
  Decoded decoded;
  ASSERT_TRUE(DecodeBoth(fixed.bytes, &decoded));
  ExpectWireOrder(decoded.raw);
  const Profile& p = decoded.profile;

  ASSERT_GE(p.strings.size(), 8u);
  const std::vector<std::string> first = {"", "space", "bytes", "size", "align"};
  EXPECT_EQ(first, std::vector<std::string>(p.strings.begin(), p.strings.begin() + 5));
  EXPECT_EQ("comment: \"quoted\"\tand tabbed", p.String(p.comment));
  EXPECT_EQ("^drop::.*", p.String(p.drop_frames));
  EXPECT_EQ("space", p.String(p.default_sample_type));
  ASSERT_EQ(1u, p.sample_types.size());
  EXPECT_EQ("space", p.String(p.sample_types[0].first));
  EXPECT_EQ("bytes", p.String(p.sample_types[0].second));

  ASSERT_EQ(4u, p.samples.size());
  EXPECT_EQ(std::vector<int64_t>{4096}, p.samples[0].values);
  EXPECT_EQ(std::vector<int64_t>{-5}, p.samples[1].values);
  EXPECT_EQ(std::vector<int64_t>{int64_t{1} << 40}, p.samples[2].values);
  ASSERT_EQ(2u, p.samples[0].labels.size());
  EXPECT_EQ("size", p.String(p.samples[0].labels[0].key));
  EXPECT_EQ(4096, p.samples[0].labels[0].num);
  EXPECT_EQ("align", p.String(p.samples[0].labels[1].key));
  EXPECT_EQ(-8, p.samples[0].labels[1].num);
  EXPECT_TRUE(p.samples[1].labels.empty());
  // Locations: code, fake, unmapped; the repeated frame reuses its id.
  EXPECT_EQ((std::vector<uint64_t>{1, 2}), p.samples[0].location_ids);
  EXPECT_EQ((std::vector<uint64_t>{3}), p.samples[1].location_ids);
  EXPECT_EQ((std::vector<uint64_t>{1, 1}), p.samples[2].location_ids);
  // The first and last frames of the edge sample are new addresses, 0x1000 and 0x1800, so they
  // take the next two ids after code, 0x1234 and 0x2000.
  EXPECT_EQ((std::vector<uint64_t>{4, 5}), p.samples[3].location_ids);

  std::map<uint64_t, const Mapping*> by_id;
  for (const Mapping& m : p.mappings) by_id[m.id] = &m;
  // A repeated id would overwrite its earlier entry and leave the map smaller than the list.
  EXPECT_EQ(p.mappings.size(), by_id.size()) << "mapping ids repeat";
  ASSERT_EQ(5u, p.locations.size());
  EXPECT_EQ(fixed.code - 1, p.locations[0].address);
  ASSERT_EQ(1u, by_id.count(p.locations[0].mapping_id));
  EXPECT_EQ(fixed.self, p.String(by_id[p.locations[0].mapping_id]->filename));
  EXPECT_EQ(kFakeStart + 0x234, p.locations[1].address);
  ASSERT_EQ(1u, by_id.count(p.locations[1].mapping_id));
  const Mapping& fake = *by_id[p.locations[1].mapping_id];
  EXPECT_EQ(kFakeStart, fake.memory_start);
  EXPECT_EQ(kFakeLimit, fake.memory_limit);
  EXPECT_EQ(kFakeOffset, fake.file_offset);
  EXPECT_EQ("/fake/libfake.so", p.String(fake.filename));
  EXPECT_EQ("0123abcd", p.String(fake.build_id));
  EXPECT_EQ(p.mappings.size(), fake.id) << "the made-up mapping came last";
  EXPECT_EQ(kUnmapped, p.locations[2].address);
  EXPECT_EQ(0u, p.locations[2].mapping_id);
  EXPECT_EQ(kFakeStart, p.locations[3].address);
  EXPECT_EQ(fake.id, p.locations[3].mapping_id);
  EXPECT_EQ(kFakeLimit, p.locations[4].address);
  EXPECT_EQ(0u, p.locations[4].mapping_id);
  // The second mapping at the same start was ignored, and its name must not be left behind in the
  // string table.
  for (const std::string& s : p.strings) EXPECT_NE("/fake/other.so", s);
}

// The table profile of a recorder with records whose statistics are set by
// hand: labels in their order, only the non-zero ones; value = stride x
// capacity; the record's stack; dead records left out; dropped samples in
// the comment.
TEST(ProfileProtocOracle, HashtableProfile) {
  ZELK_REQUIRE_TOOL("protoc");
  using zelk::container_internal::HashtablezInfo;
  zelk::container_internal::HashtablezSampler recorder;
  HashtablezInfo* grown =
      recorder.Register(int64_t{3}, size_t{16}, size_t{8}, size_t{8}, uint16_t{1});
  HashtablezInfo* empty =
      recorder.Register(int64_t{5}, size_t{24}, size_t{8}, size_t{16}, uint16_t{0});
  HashtablezInfo* heavy =
      recorder.Register(int64_t{1} << 33, size_t{4}, size_t{4}, size_t{0}, uint16_t{0});
  HashtablezInfo* dead =
      recorder.Register(int64_t{7}, size_t{4}, size_t{4}, size_t{0}, uint16_t{0});
  ASSERT_TRUE(grown && empty && heavy && dead);
  // Removes the record before the limit is set, so three live records remain. With the limit at 3
  // the next Register returns null, and this one refusal is the 1 in "dropped_samples: 1".
  recorder.Unregister(dead);
  recorder.SetMaxSamples(3);
  EXPECT_EQ(nullptr, recorder.Register(int64_t{1}, size_t{4}, size_t{4}, size_t{0}, uint16_t{0}));

  const uintptr_t code = reinterpret_cast<uintptr_t>(&BuildFixedProfile) + 16;
  zelk::Time latest;
  for (HashtablezInfo* info : {grown, empty, heavy}) {
    zelk::MutexLock lock(&info->init_mu);
    // Whatever stack Register captured is discarded by resetting the depth, which makes the
    // expected locations exact. Two records keep depth 0 and so test samples without a stack. The
    // record's lock is held while its stack and creation time are used.
    info->depth = 0;
    if (info == grown) {
      info->depth = 2;
      info->stack[0] = reinterpret_cast<void*>(code);
      info->stack[1] = reinterpret_cast<void*>(kUnmapped + 1);
    }
    if (latest < info->create_time) latest = info->create_time;
  }
  grown->capacity.store(15);
  grown->size.store(7);
  grown->num_erases.store(2);
  grown->num_rehashes.store(1);
  grown->max_probe_length.store(3);
  grown->total_probe_length.store(9);
  grown->hashes_bitwise_and.store(0x30);
  grown->hashes_bitwise_or.store(0xf0);
  grown->hashes_bitwise_xor.store(0xc0);
  grown->max_reserve.store(20);
  heavy->capacity.store(size_t{1} << 20);
  heavy->hashes_bitwise_and.store(0);
  heavy->hashes_bitwise_or.store(~size_t{0});  // every bit varied: no stuck bits
  // Counted from the latest creation time, so that no record is younger than 2500 microseconds. An
  // age of 0 would drop the table_age label, which the expected lists contain for each record.
  const zelk::Time now = latest + zelk::Microseconds(2500);
  auto age = [&](const HashtablezInfo* info) {
    // Locking changes the mutex, hence the cast away from const. The age is worked out exactly as
    // the label's unit requires, in whole microseconds.
    zelk::MutexLock lock(&const_cast<HashtablezInfo*>(info)->init_mu);
    return zelk::ToInt64Microseconds(now - info->create_time);
  };

  const zelk::StatusOr<std::string> bytes =
      zelk::debugging_internal::MarshalHashtableProfile(recorder, now);
  ASSERT_TRUE(bytes.ok());
  Decoded decoded;
  ASSERT_TRUE(DecodeBoth(*bytes, &decoded));
  ExpectWireOrder(decoded.raw);
  const Profile& p = decoded.profile;

  const std::vector<std::string> first = {
      "",
      "(::)?zelk::container_internal::.*|(::)?zelk::(flat|node)_"
      "hash_(map|set).*",
      "capacity",
      "count",
      "size",
      "num_erases",
      "num_rehashes",
      "max_probe_length",
      "total_probe_length",
      "stuck_bits",
      "inline_element_size",
      "key_size",
      "value_size",
      "soo_capacity",
      "checksum",
      "table_age",
      "max_reserve",
      "dropped_samples: 1"};
  ASSERT_GE(p.strings.size(), first.size());
  EXPECT_EQ(first, std::vector<std::string>(p.strings.begin(), p.strings.begin() + first.size()));
  EXPECT_EQ(first[1], p.String(p.drop_frames));
  EXPECT_EQ("dropped_samples: 1", p.String(p.comment));
  EXPECT_EQ("capacity", p.String(p.default_sample_type));
  ASSERT_EQ(1u, p.sample_types.size());
  EXPECT_EQ("capacity", p.String(p.sample_types[0].first));
  EXPECT_EQ("count", p.String(p.sample_types[0].second));
  EXPECT_FALSE(p.mappings.empty());

  using Labels = std::vector<std::pair<std::string, int64_t>>;
  auto labels_of = [&](const Sample& s) {
    Labels out;
    for (const Label& l : s.labels) out.emplace_back(p.String(l.key), l.num);
    return out;
  };
  // A bit is stuck if it was set in all hashes (the AND, 0x30) or in none (the complement of the
  // OR, 0xf0). Here only bits 6 and 7 varied, so the other bits are ones. The step through
  // uint64_t keeps a 32-bit size_t from being sign-extended.
  const int64_t stuck = static_cast<int64_t>(static_cast<uint64_t>(size_t{0x30} | ~size_t{0xf0}));
  // Keyed by the sample's value, stride times capacity: 3 x 15 = 45, 5 x 0 = 0, and 2^33 x 2^20 =
  // 2^53. Keep these distinct when changing the records, as the value is how a sample finds its
  // expected labels. The labels are compared in order, and those that are 0, such as the heavy
  // table's value_size, are absent.
  const std::map<int64_t, Labels> want = {
      {45,
       {{"capacity", 15},
        {"size", 7},
        {"num_erases", 2},
        {"num_rehashes", 1},
        {"max_probe_length", 3},
        {"total_probe_length", 9},
        {"stuck_bits", stuck},
        {"inline_element_size", 16},
        {"key_size", 8},
        {"value_size", 8},
        {"soo_capacity", 1},
        {"checksum", 0xc0},
        {"table_age", age(grown)},
        {"max_reserve", 20}}},
      // The empty table's hashes were never written: their AND is all ones,
      // so every bit counts as stuck.
      {0,
       {{"stuck_bits", static_cast<int64_t>(static_cast<uint64_t>(~size_t{0}))},
        {"inline_element_size", 24},
        {"key_size", 8},
        {"value_size", 16},
        {"table_age", age(empty)}}},
      {int64_t{1} << 53,
       {{"capacity", int64_t{1} << 20},
        {"inline_element_size", 4},
        {"key_size", 4},
        {"table_age", age(heavy)}}},
  };

  ASSERT_EQ(3u, p.samples.size());
  // Three samples with three different known values mean that each expected record occurred
  // exactly once.
  std::set<int64_t> seen;
  for (const Sample& s : p.samples) {
    ASSERT_EQ(1u, s.values.size());
    const int64_t value = s.values[0];
    seen.insert(value);
    ASSERT_EQ(1u, want.count(value)) << "unexpected sample value " << value;
    EXPECT_EQ(want.at(value), labels_of(s)) << "sample " << value;
    if (value == 45) {
      ASSERT_EQ(2u, s.location_ids.size());
      ASSERT_LE(s.location_ids[1], p.locations.size());
      // Location ids count from 1, so id k is element k - 1. The first frame must fall into a
      // mapping of the process, the second, at 0x2000, into none.
      EXPECT_EQ(code - 1, p.locations[s.location_ids[0] - 1].address);
      EXPECT_NE(0u, p.locations[s.location_ids[0] - 1].mapping_id);
      EXPECT_EQ(kUnmapped, p.locations[s.location_ids[1] - 1].address);
      EXPECT_EQ(0u, p.locations[s.location_ids[1] - 1].mapping_id);
    } else {
      EXPECT_TRUE(s.location_ids.empty());
    }
  }
  EXPECT_EQ(3u, seen.size());
}

// ---------------------------------------------------------------------------
// go tool pprof -raw.

// What pprof -raw prints: comments, the sample types line, samples (values,
// location ids, then a line of key:[value] labels), locations (id, address,
// M=mapping) and mappings (id: start/limit/offset file build-id).
struct PprofRaw {
  struct Sample {
    // Values are listed before the colon in pprof's line, and a sample here carries one. The
    // nested type names are separate from the Sample and Location of the protoc side. Labels keep
    // their printed text, so numbers are compared as strings.
    std::vector<int64_t> values;
    std::vector<uint64_t> location_ids;
    std::map<std::string, std::string> labels;
  };
  struct Location {
    uint64_t address = 0;
    uint64_t mapping_id = 0;
  };
  std::vector<std::string> comments;
  std::vector<std::string> header;  // the other lines before the samples
  std::string sample_types;
  std::vector<Sample> samples;
  std::map<uint64_t, Location> locations;
  std::map<uint64_t, std::string> mappings;  // "start/limit/offset file build-id"
};

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Goes through the output line by line with the last heading seen as its state: header, samples,
// locations, mappings. Blank lines are skipped everywhere. Returns false for a line that does not
// fit its section, and also when the Mappings heading was never reached, so output cut short is
// not taken for a complete profile.
bool ParsePprofRaw(const std::string& text, PprofRaw* raw) {
  enum { kHeader, kSamples, kLocations, kMappings } section = kHeader;
  bool types_next = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    if (line == "Samples:") {
      section = kSamples;
      // The line right after "Samples:" names the sample types and must not be parsed as a sample.
      types_next = true;
      continue;
    }
    if (line == "Locations") {
      section = kLocations;
      continue;
    }
    if (line == "Mappings") {
      section = kMappings;
      continue;
    }
    switch (section) {
      case kHeader:
        if (line.rfind("Comment: ", 0) == 0) {
          raw->comments.push_back(line.substr(9));
        } else {
          raw->header.push_back(line);
        }
        break;
      case kSamples:
        if (types_next) {
          raw->sample_types = line;
          types_next = false;
        } else if (line.find(":[") != std::string::npos) {
          // Labels stand on a line of their own below their sample and belong to the last one
          // read, so a label line before any sample is malformed.
          if (raw->samples.empty()) return false;
          for (const std::string& w : words) {
            const size_t at = w.find(":[");
            if (at == std::string::npos || w.back() != ']') return false;
            // In "size:[4096]" the bracket pair begins at 4 and the length is 11: the key is the
            // first 4 characters, and the value starts at 6 with 11 - 4 - 3 = 4 characters. The 3
            // stands for the ":[" and the closing bracket.
            raw->samples.back().labels[w.substr(0, at)] = w.substr(at + 2, w.size() - at - 3);
          }
        } else {
          PprofRaw::Sample sample;
          bool ids = false;
          for (std::string w : words) {
            // The first word ending in a colon separates values from location ids: "4096: 1 2"
            // gives value 4096 and ids 1 and 2. The colon may also stand alone, in which case the
            // word is empty after the pop and adds no value.
            if (!ids && w.back() == ':') {
              w.pop_back();
              ids = true;
              if (!w.empty()) sample.values.push_back(std::strtoll(w.c_str(), nullptr, 10));
              continue;
            }
            if (ids) {
              sample.location_ids.push_back(std::strtoull(w.c_str(), nullptr, 10));
            } else {
              sample.values.push_back(std::strtoll(w.c_str(), nullptr, 10));
            }
          }
          // Without a colon the line was no sample at all. A sample with a colon and no ids is
          // accepted and has an empty stack.
          if (!ids) return false;
          raw->samples.push_back(std::move(sample));
        }
        break;
      case kLocations: {
        // "id: 0xaddress [M=mapping] [function lines]"
        if (words.size() < 2 || words[0].back() != ':') break;  // a function line
        // Base 16 accepts the 0x prefix. When there is no "M=" word the mapping id stays 0, which
        // Frames shows as an empty mapping line.
        PprofRaw::Location loc;
        loc.address = std::strtoull(words[1].c_str(), nullptr, 16);
        if (words.size() > 2 && words[2].rfind("M=", 0) == 0) {
          loc.mapping_id = std::strtoull(words[2].c_str() + 2, nullptr, 10);
        }
        // strtoull stops at the first character that is not a digit, so "12:" gives 12. The
        // mapping lines below use this too.
        raw->locations[std::strtoull(words[0].c_str(), nullptr, 10)] = loc;
        break;
      }
      case kMappings: {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) return false;
        // Keeps the rest of the line as a single text, such as "0x1000/0x1800/0x40
        // /fake/libfake.so 0123abcd", and strips blanks at its end so that tests can compare it
        // exactly.
        std::string rest = line.substr(colon + 2);
        while (!rest.empty() && rest.back() == ' ') rest.pop_back();
        raw->mappings[std::strtoull(line.c_str(), nullptr, 10)] = rest;
        break;
      }
    }
  }
  return section == kMappings;
}

// Lower-case hexadecimal with 0x and no padding, the form in which pprof prints a mapping's
// numbers, so expected lines can be put together from it.
std::string Hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

// The addresses of a pprof sample's frames, each with the mapping line of
// its location ("" when it has none).
std::vector<std::pair<uint64_t, std::string>> Frames(const PprofRaw& raw,
                                                     const PprofRaw::Sample& s) {
  std::vector<std::pair<uint64_t, std::string>> out;
  for (uint64_t id : s.location_ids) {
    auto loc = raw.locations.find(id);
    // An id without a location becomes a marker text with address 0, so the comparison fails and
    // says which id is at fault. Mapping id 0 is not in the map and gives an empty text.
    if (loc == raw.locations.end()) {
      out.emplace_back(0, "<no location " + std::to_string(id) + ">");
      continue;
    }
    auto m = raw.mappings.find(loc->second.mapping_id);
    out.emplace_back(loc->second.address, m == raw.mappings.end() ? "" : m->second);
  }
  return out;
}

// Like DecodeBoth, returns false if the test has any failure so far. The complete pprof output is
// attached when the exit code or the parsing is wrong.
bool RunPprof(const std::string& bytes, PprofRaw* raw) {
  const CommandResult result = RawWithPprof(bytes);
  EXPECT_EQ(0, result.exit_code) << result.out;
  EXPECT_TRUE(ParsePprofRaw(result.out, raw)) << result.out;
  return !testing::Test::HasFailure();
}

TEST(ProfilePprofOracle, FixedProfile) {
  ZELK_REQUIRE_TOOL("go");
  const FixedProfile fixed = BuildFixedProfile();
  PprofRaw raw;
  ASSERT_TRUE(RunPprof(fixed.bytes, &raw));
  EXPECT_EQ(std::vector<std::string>{"comment: \"quoted\"\tand tabbed"}, raw.comments);
  // pprof appends [dflt] to the default sample type, so this single word checks both the type and
  // unit and the default set by the builder.
  EXPECT_EQ("space/bytes[dflt]", Words(raw.sample_types).at(0));
  // No period, time or duration is written.
  EXPECT_EQ((std::vector<std::string>{"PeriodType:  ", "Period: 0"}), raw.header);

  ASSERT_EQ(4u, raw.samples.size());
  // Samples are looked up by value, not by their position in pprof's output. The pointers refer to
  // elements of raw.samples, which is not changed after this.
  std::map<int64_t, const PprofRaw::Sample*> by_value;
  for (const PprofRaw::Sample& s : raw.samples) {
    ASSERT_EQ(1u, s.values.size());
    by_value[s.values[0]] = &s;
  }
  ASSERT_EQ(1u, by_value.count(4096));
  ASSERT_EQ(1u, by_value.count(-5));
  ASSERT_EQ(1u, by_value.count(int64_t{1} << 40));

  const std::string fake_line = Hex(kFakeStart) + "/" + Hex(kFakeLimit) + "/" + Hex(kFakeOffset) +
                                " /fake/libfake.so 0123abcd";
  const auto frames = Frames(raw, *by_value[4096]);
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(fixed.code - 1, frames[0].first);
  // The blanks around the path make the match cover the whole file name field: a longer path that
  // merely contains this one does not count.
  EXPECT_NE(std::string::npos, frames[0].second.find(" " + fixed.self + " ")) << frames[0].second;
  EXPECT_EQ(kFakeStart + 0x234, frames[1].first);
  EXPECT_EQ(fake_line, frames[1].second);
  EXPECT_EQ((std::map<std::string, std::string>{{"align", "-8"}, {"size", "4096"}}),
            by_value[4096]->labels);

  const auto unmapped = Frames(raw, *by_value[-5]);
  ASSERT_EQ(1u, unmapped.size());
  EXPECT_EQ(kUnmapped, unmapped[0].first);
  EXPECT_EQ("", unmapped[0].second);
  EXPECT_TRUE(by_value[-5]->labels.empty());

  ASSERT_EQ(1u, by_value.count(7));
  const auto edges = Frames(raw, *by_value[7]);
  ASSERT_EQ(2u, edges.size());
  // The half-open range of the mapping as pprof sees it: 0x1000 is inside and 0x1800, the limit
  // itself, is not.
  EXPECT_EQ(kFakeStart, edges[0].first);
  EXPECT_EQ(fake_line, edges[0].second);
  EXPECT_EQ(kFakeLimit, edges[1].first);
  EXPECT_EQ("", edges[1].second);

  const auto twice = Frames(raw, *by_value[int64_t{1} << 40]);
  ASSERT_EQ(2u, twice.size());
  EXPECT_EQ(fixed.code - 1, twice[0].first);
  EXPECT_EQ(fixed.code - 1, twice[1].first);
  EXPECT_EQ((std::map<std::string, std::string>{{"size", "1"}}),
            by_value[int64_t{1} << 40]->labels);
}

TEST(ProfilePprofOracle, HashtableProfile) {
  ZELK_REQUIRE_TOOL("go");
  using zelk::container_internal::HashtablezInfo;
  zelk::container_internal::HashtablezSampler recorder;
  HashtablezInfo* info =
      recorder.Register(int64_t{3}, size_t{16}, size_t{8}, size_t{8}, uint16_t{1});
  ASSERT_NE(nullptr, info);
  const uintptr_t code = reinterpret_cast<uintptr_t>(&BuildFixedProfile) + 16;
  zelk::Time created;
  {
    // The lock covers just this block and is released before the profile is built. The creation
    // time is copied out here so that the profile's time can be set exactly 7 microseconds later.
    zelk::MutexLock lock(&info->init_mu);
    info->depth = 1;
    info->stack[0] = reinterpret_cast<void*>(code);
    created = info->create_time;
  }
  info->capacity.store(15);
  info->size.store(7);
  // AND 0 and OR all ones say that each bit varied, so no stuck_bits label is expected below. Left
  // as registered, the AND would be all ones and the label present.
  info->hashes_bitwise_and.store(0);
  info->hashes_bitwise_or.store(~size_t{0});
  info->hashes_bitwise_xor.store(0xc0);
  const zelk::StatusOr<std::string> bytes =
      zelk::debugging_internal::MarshalHashtableProfile(recorder, created + zelk::Microseconds(7));
  ASSERT_TRUE(bytes.ok());

  PprofRaw raw;
  ASSERT_TRUE(RunPprof(*bytes, &raw));
  EXPECT_EQ(std::vector<std::string>{"dropped_samples: 0"}, raw.comments);
  EXPECT_EQ("capacity/count[dflt]", Words(raw.sample_types).at(0));
  ASSERT_EQ(1u, raw.samples.size());
  EXPECT_EQ(std::vector<int64_t>{45}, raw.samples[0].values);
  EXPECT_EQ((std::map<std::string, std::string>{{"capacity", "15"},
                                                {"checksum", "192"},
                                                {"inline_element_size", "16"},
                                                {"key_size", "8"},
                                                {"size", "7"},
                                                {"soo_capacity", "1"},
                                                {"table_age", "7"},
                                                {"value_size", "8"}}),
            raw.samples[0].labels);
  const auto frames = Frames(raw, raw.samples[0]);
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(code - 1, frames[0].first);
  char self[PATH_MAX];
  ASSERT_NE(nullptr, realpath("/proc/self/exe", self));
  EXPECT_NE(std::string::npos, frames[0].second.find(std::string(" ") + self + " "))
      << frames[0].second;
}

// ---------------------------------------------------------------------------
// Real tables, sampled and profiled: the tables of
// profile_oracle_sampled_tables.cc are built with the sampling checks in a
// program that samples them all; their records, with stacks from the
// unwind-table unwinder, go through the global sampler into a profile that
// protoc and pprof read back.

TEST(ProfileSampledTables, EndToEnd) {
  ZELK_REQUIRE_TOOL("protoc");
  using profile_oracle::SampledTableFacts;
  // The unwinder is needed only while the tables are being built, because a record takes its stack
  // when it is created. Setting nullptr afterwards removes it again for the rest of the program.
  zelk::SetStackUnwinder(zelk::UnwindTablesStackUnwinder);
  const std::vector<SampledTableFacts> tables = profile_oracle::BuildSampledTables();
  zelk::SetStackUnwinder(nullptr);
  // This reads the global sampler, not a local recorder, so any other sampled table alive in the
  // process would appear too and break the comparison of counts below.
  const zelk::StatusOr<std::string> bytes = zelk::debugging_internal::MarshalHashtableProfile(
      zelk::container_internal::GlobalHashtablezSampler(), zelk::Now());
  ASSERT_TRUE(bytes.ok());
  Decoded decoded;
  ASSERT_TRUE(DecodeBoth(*bytes, &decoded));
  ExpectWireOrder(decoded.raw);
  const Profile& p = decoded.profile;
  EXPECT_EQ("dropped_samples: 0", p.String(p.comment));

  // Each table is one sample: stride 1 times its capacity, its labels, and
  // the stack that created its record, in this program's mappings.
  ASSERT_EQ(tables.size(), p.samples.size());
  char self[PATH_MAX];
  ASSERT_NE(nullptr, realpath("/proc/self/exe", self));
  for (const SampledTableFacts& t : tables) {
    SCOPED_TRACE("capacity " + std::to_string(t.capacity));
    const Sample* found = nullptr;
    for (const Sample& s : p.samples) {
      // The sample is found by its value, which is the capacity at stride 1. This needs tables of
      // different capacities: two equal ones would both match the same sample.
      if (s.values == std::vector<int64_t>{t.capacity}) found = &s;
    }
    ASSERT_NE(nullptr, found);
    std::map<std::string, int64_t> labels;
    // Labels that are 0 are not written, and operator[] gives 0 for a missing key, so a fact such
    // as no erasures is checked by the same line as the others.
    for (const Label& l : found->labels) labels[p.String(l.key)] = l.num;
    EXPECT_EQ(t.capacity, labels["capacity"]);
    EXPECT_EQ(t.size, labels["size"]);
    EXPECT_EQ(t.num_erases, labels["num_erases"]);
    EXPECT_EQ(t.num_rehashes, labels["num_rehashes"]);
    EXPECT_EQ(t.inline_element_size, labels["inline_element_size"]);
    EXPECT_EQ(t.key_size, labels["key_size"]);
    EXPECT_EQ(t.value_size, labels["value_size"]);
    EXPECT_EQ(t.soo_capacity, labels["soo_capacity"]);
    EXPECT_EQ(t.max_reserve, labels["max_reserve"]);
    EXPECT_EQ(static_cast<int64_t>(t.hashes_xor), labels["checksum"]);
    EXPECT_GE(labels["table_age"], 0);
#if defined(__x86_64__)
    ASSERT_FALSE(found->location_ids.empty()) << "the record has no stack";
#endif
    bool in_program = false;
    // Ids count from 1 for locations and mappings alike, so both are checked against the list's
    // size before they become indexes. A frame outside all mappings is passed over; one frame in
    // this program is enough.
    for (uint64_t id : found->location_ids) {
      ASSERT_GE(id, 1u);
      ASSERT_LE(id, p.locations.size());
      const Location& loc = p.locations[id - 1];
      if (loc.mapping_id == 0) continue;
      ASSERT_LE(loc.mapping_id, p.mappings.size());
      const Mapping& m = p.mappings[loc.mapping_id - 1];
      EXPECT_GE(loc.address, m.memory_start);
      EXPECT_LT(loc.address, m.memory_limit);
      in_program |= p.String(m.filename) == self;
    }
    if (!found->location_ids.empty()) {
      EXPECT_TRUE(in_program) << "no frame in " << self;
    }
  }

  // A condition and not ZELK_REQUIRE_TOOL: a missing Go should leave out this part only, while the
  // checks before and after it need nothing but protoc.
  if (HaveTool("go")) {
    PprofRaw raw;
    ASSERT_TRUE(RunPprof(*bytes, &raw));
    std::set<int64_t> values;
    for (const PprofRaw::Sample& s : raw.samples) values.insert(s.values.at(0));
    for (const SampledTableFacts& t : tables) {
      // pprof -raw leaves out samples without frames.
      if (!p.samples.empty() && !p.samples[0].location_ids.empty()) {
        EXPECT_EQ(1u, values.count(t.capacity)) << t.capacity;
      }
    }
  }

  // Dead tables leave the profile.
  profile_oracle::DestroySampledTables();
  // Destroying the tables takes their records out of the sampler, so a second profile of the same
  // sampler must have no samples.
  const zelk::StatusOr<std::string> after = zelk::debugging_internal::MarshalHashtableProfile(
      zelk::container_internal::GlobalHashtablezSampler(), zelk::Now());
  ASSERT_TRUE(after.ok());
  Decoded empty;
  ASSERT_TRUE(DecodeBoth(*after, &empty));
  EXPECT_TRUE(empty.profile.samples.empty());
}

// ---------------------------------------------------------------------------
// The process's mappings against /proc/self/maps and readelf.

struct MapsEntry {
  // One line of /proc/self/maps. The range is half-open: `end` is the first address after it.
  uint64_t start = 0, end = 0, offset = 0;
  std::string perms;
  unsigned major = 0, minor = 0;
  uint64_t inode = 0;
  std::string path;
};

std::vector<MapsEntry> ReadProcSelfMaps() {
  std::vector<MapsEntry> out;
  std::ifstream in("/proc/self/maps");
  std::string line;
  while (std::getline(in, line)) {
    MapsEntry e;
    unsigned long long start, end, offset, inode;
    char perms[8];
    int path_at = 0;
    // Seven conversions make a valid line. %n stores the position reached without adding to that
    // count, and here it marks where the path starts. An anonymous mapping has no path, so the
    // position is the end of the line and the path comes out empty. Taking the rest of the line
    // also keeps paths with blanks whole.
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %x:%x %llu %n", &start, &end, perms, &offset,
                    &e.major, &e.minor, &inode, &path_at) < 7) {
      continue;
    }
    e.start = start;
    e.end = end;
    e.offset = offset;
    e.inode = inode;
    e.perms = perms;
    if (path_at > 0 && static_cast<size_t>(path_at) <= line.size()) e.path = line.substr(path_at);
    out.push_back(e);
  }
  return out;
}

// Resolves links, and returns the path unchanged if that fails, which is what happens for names
// like [vdso] that are not files.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The profile names a file by its resolved path and so does
// /proc/self/maps, except under an emulator that serves a guest's files from
// a directory of the host: qemu-user with -L shows the host's path, the
// prefix and the guest's path, and the guest may not resolve the path at
// all.  Failing the names, the device and inode decide.
bool SameFile(const std::string& profile_name, const MapsEntry& e) {
  // Both names must be absolute paths; kernel areas and unnamed entries match nothing.
  if (e.path.empty() || e.path[0] != '/' || profile_name.empty() || profile_name[0] != '/') {
    return false;
  }
  const std::string maps_name = RealPath(e.path);
  if (profile_name == maps_name) return true;
  // Accepts a name that is the tail of the maps path: /lib/libc.so.6 matches
  // /opt/guest/lib/libc.so.6. As the profile's name begins with a slash, the match starts at a
  // directory boundary and not in the middle of a name.
  if (maps_name.size() > profile_name.size() &&
      maps_name.compare(maps_name.size() - profile_name.size(), std::string::npos, profile_name) ==
          0) {
    return true;
  }
  struct stat st;
  return stat(profile_name.c_str(), &st) == 0 && st.st_ino == e.inode &&
         major(st.st_dev) == e.major && minor(st.st_dev) == e.minor;
}

struct CurrentMapping {
  uint64_t start, limit, offset;
  std::string file, build_id;
};

// Builds a profile of the mappings alone and reads it back through protoc, so the tests judge what
// was written and not the builder's own state. On failure the result is empty, and protoc must be
// installed, so callers check for the tool first.
std::vector<CurrentMapping> DecodeCurrentMappings() {
  ProfileBuilder b;
  b.AddCurrentMappings();
  const zelk::StatusOr<std::string> bytes = std::move(b).Emit();
  EXPECT_TRUE(bytes.ok());
  Decoded decoded;
  std::vector<CurrentMapping> out;
  if (!bytes.ok() || !DecodeBoth(*bytes, &decoded)) return out;
  const Profile& p = decoded.profile;
  for (const Mapping& m : p.mappings) {
    out.push_back({m.memory_start, m.memory_limit, m.file_offset, p.String(m.filename),
                   p.String(m.build_id)});
  }
  return out;
}

TEST(ProfileMappingsOracle, MatchProcSelfMaps) {
  ZELK_REQUIRE_TOOL("protoc");
  const std::vector<CurrentMapping> mappings = DecodeCurrentMappings();
  // Read after the profile was made. The two descriptions are compared as one state, so an object
  // loaded or unloaded in between would appear as a mismatch.
  const std::vector<MapsEntry> maps = ReadProcSelfMaps();
  ASSERT_FALSE(mappings.empty());
  ASSERT_FALSE(maps.empty());
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  auto entry_at = [&](uint64_t address) -> const MapsEntry* {
    for (const MapsEntry& e : maps) {
      if (e.start <= address && address < e.end) return &e;
    }
    return nullptr;
  };

  // Every mapping lies in mapped memory, begins in an entry of its file at
  // its file offset (or, for an object without a file such as the vDSO, in
  // a named kernel area), and is covered to its end (the tail beyond the
  // file may be anonymous).
  for (const CurrentMapping& m : mappings) {
    SCOPED_TRACE(m.file + " at " + Hex(m.start));
    EXPECT_LT(m.start, m.limit);
    const MapsEntry* first = entry_at(m.start);
    ASSERT_NE(nullptr, first);
    if (!m.file.empty() && m.file[0] == '/') {
      if (IsRegularFile(m.file)) {
        EXPECT_EQ(RealPath(m.file), m.file) << "names are resolved";
      }
      EXPECT_TRUE(SameFile(m.file, *first)) << "maps has " << first->path;
      // A segment need not begin where its entry does. If the entry starts at 0x7000 with file
      // offset 0x2000 and the mapping at 0x7120, the mapping's offset must be 0x2120.
      EXPECT_EQ(first->offset + (m.start - first->start), m.offset);
    } else {
      // An entry without a path is turned into a blank here, so it fails the comparison without
      // reading the first character of an empty string.
      EXPECT_EQ('[', first->path.empty() ? ' ' : first->path[0]) << "maps has " << first->path;
    }
    // Jumps from the end of one entry to whatever entry holds that address, so a mapping may span
    // several entries but no gap. Each step advances, because an entry that contains `a` ends
    // after it.
    for (uint64_t a = m.start; a < m.limit;) {
      const MapsEntry* e = entry_at(a);
      ASSERT_NE(nullptr, e) << "unmapped at " << Hex(a);
      a = e->end;
    }
  }

  // Every page of every executable entry of this program and of the zelk
  // libraries belongs to a mapping of the same file at the same offset.
  char self[PATH_MAX];
  ASSERT_NE(nullptr, realpath("/proc/self/exe", self));
  int checked_self = 0, checked_zelk = 0;
  for (const MapsEntry& e : maps) {
    if (e.perms.find('x') == std::string::npos || e.path.empty() || e.path[0] == '[') continue;
    const bool is_self = SameFile(self, e);
    const bool is_zelk = fs::path(e.path).filename().string().rfind("libzelk_", 0) == 0;
    // Only these objects are counted and checked; executable entries of other libraries, such as
    // the C library, are passed over.
    if (!is_self && !is_zelk) continue;
    (is_self ? checked_self : checked_zelk)++;
    SCOPED_TRACE(e.path + " at " + Hex(e.start));
    for (uint64_t a = e.start; a < e.end; a += page) {
      const uint64_t file_offset = e.offset + (a - e.start);
      bool found = false;
      for (const CurrentMapping& m : mappings) {
        // The kernel maps whole pages while a segment may start and end inside one, so the range
        // is widened to page boundaries: with 4096-byte pages, 0x1120-0x2350 covers 0x1000-0x3000.
        const uint64_t first_page = m.start / page * page;
        const uint64_t end_page = (m.limit + page - 1) / page * page;
        // Gives the file offset that the mapping implies for page `a`. For start 0x1120 and offset
        // 0x120, page 0x1000 gives 0x120 - 0x120 = 0. For page 0x2000 the inner difference is
        // negative and wraps, but unsigned arithmetic still brings the result to 0x1000.
        if (first_page <= a && a < end_page && m.offset - (m.start - a) == file_offset &&
            SameFile(m.file, e)) {
          found = true;
          break;
        }
      }
      EXPECT_TRUE(found) << "no mapping for the page at " << Hex(a);
    }
  }
  // Both counts must be positive, as the loop above would also pass if it had found no entry to
  // check.
  EXPECT_GT(checked_self, 0);
  EXPECT_GT(checked_zelk, 0);  // this test links zelk's shared libraries

  // This function's code lies in an executable mapping of this program.
  const uint64_t code = reinterpret_cast<uintptr_t>(&DecodeCurrentMappings);
  const MapsEntry* e = entry_at(code);
  ASSERT_NE(nullptr, e);
  EXPECT_NE(std::string::npos, e->perms.find('x'));
  bool in_self = false;
  for (const CurrentMapping& m : mappings) {
    // The mapping has to contain the address and name this program at the same time; the two facts
    // from different mappings would prove nothing.
    in_self |= m.start <= code && code < m.limit && RealPath(m.file) == self;
  }
  EXPECT_TRUE(in_self);
}

// readelf's build id of an ELF file ("" when it has none); false when
// readelf cannot read the file.
bool ReadelfBuildId(const std::string& file, std::string* id) {
  const CommandResult notes = RunCommand("readelf -n --wide " + ShellQuote(file) + " 2>&1");
  EXPECT_EQ(0, notes.exit_code) << notes.out;
  if (notes.exit_code != 0) return false;
  id->clear();
  const size_t at = notes.out.find("Build ID: ");
  if (at != std::string::npos) {
    *id = notes.out.substr(at + 10, notes.out.find('\n', at) - at - 10);
    while (!id->empty() && (id->back() == ' ' || id->back() == '\r')) id->pop_back();
  }
  return true;
}

// The build id of every mapped file, main program and shared libraries,
// against readelf's reading of the file's note (an object without one has
// an empty id).  readelf reads the file /proc/self/maps names, which under
// an emulator is the host's path of the guest's file; and the vDSO's.
TEST(ProfileMappingsOracle, BuildIdsMatchReadelf) {
  ZELK_REQUIRE_TOOL("protoc");
  ZELK_REQUIRE_TOOL("readelf");
  const std::vector<MapsEntry> maps = ReadProcSelfMaps();
  const std::vector<CurrentMapping> mappings = DecodeCurrentMappings();
  // Keyed by the path that maps shows, with the set of ids that the file's mappings carry. A file
  // with several segments enters the set several times, and a single remaining element means that
  // they agree.
  std::map<std::string, std::set<std::string>> ids_by_file;
  for (const CurrentMapping& m : mappings) {
    for (const MapsEntry& e : maps) {
      if (e.start <= m.start && m.start < e.end && SameFile(m.file, e)) {
        ids_by_file[e.path].insert(m.build_id);
      }
    }
  }
  // At least the main program and one shared library are expected; otherwise the loop below would
  // check too little.
  ASSERT_GT(ids_by_file.size(), 1u);
  int zelk_libraries = 0;
  for (const auto& [file, ids] : ids_by_file) {
    SCOPED_TRACE(file);
    EXPECT_EQ(1u, ids.size()) << "segments of one file disagree";
    std::string want;
    ASSERT_TRUE(ReadelfBuildId(file, &want));
    EXPECT_EQ(want, *ids.begin());
    // Adds 1 or 0: the comparison is evaluated first, and its result is then added to the counter.
    zelk_libraries += fs::path(file).filename().string().rfind("libzelk_", 0) == 0;
  }
  EXPECT_GT(zelk_libraries, 0);

  // The vDSO has no file: its image, copied out of memory, is what readelf
  // reads.  (qemu-user gives its guests none.)
  for (const MapsEntry& vdso : maps) {
    if (vdso.path != "[vdso]") continue;
    std::set<std::string> ids;
    for (const CurrentMapping& m : mappings) {
      // A mapping belongs to the vDSO if it starts within the vDSO's entry. Its file name is not
      // consulted, as there is no file behind it.
      if (vdso.start <= m.start && m.start < vdso.end) ids.insert(m.build_id);
    }
    ASSERT_EQ(1u, ids.size());
    ScratchDir dir;
    // The addresses come from this process's own maps, so the image can be read through a plain
    // pointer and written out for readelf. `dir` stays in scope until readelf is done.
    const std::string image =
        dir.Write("vdso.so", std::string(reinterpret_cast<const char*>(vdso.start),
                                         static_cast<size_t>(vdso.end - vdso.start)));
    std::string want;
    ASSERT_TRUE(ReadelfBuildId(image, &want));
    // Checked separately, because two empty ids would also be equal and the comparison would then
    // show nothing.
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(want, *ids.begin()) << "the vDSO";
  }
}

}  // namespace
