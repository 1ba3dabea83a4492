// Helpers shared by the zone engine's tests: an in-memory byte source, a
// builder of TZif data, temporary directories and running host tools.

#ifndef ZELK_TIME_INTERNAL_MERIDAN_ZONE_TEST_UTIL_H_
#define ZELK_TIME_INTERNAL_MERIDAN_ZONE_TEST_UTIL_H_

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "zelk/time/internal/meridan/zone_info_source.h"

namespace meridan_test {

namespace meridan = ::zelk::time_internal::meridan;

// Serves a string as a zone source, so tests can load zones without touching the file system.
class MemorySource : public meridan::ZoneInfoSource {
 public:
  explicit MemorySource(std::string data, std::string version = "")
      : data_(std::move(data)), version_(std::move(version)) {}
  std::size_t Read(void* ptr, std::size_t size) override {
    // pos_ never passes the end of data_, so this subtraction cannot wrap; at the end it yields 0.
    size = std::min(size, data_.size() - pos_);
    if (size != 0) std::memcpy(ptr, data_.data() + pos_, size);
    pos_ += size;
    return size;
  }
  int Skip(std::size_t offset) override {
    // Skips all or nothing: going past the end fails and leaves the position unchanged, where the
    // file source would clamp.
    if (offset > data_.size() - pos_) return -1;
    pos_ += offset;
    return 0;
  }
  std::string Version() const override { return version_; }

 private:
  std::string data_;
  std::string version_;
  std::size_t pos_ = 0;
};

struct TzifType {
  std::int32_t offset;
  bool is_dst;
  std::string abbr;
};

// Builds TZif data: version 1 (4-byte times only) or 2/3 (both blocks and a
// footer).  Fields are public so tests can corrupt them.
struct TzifBuilder {
  // '\0' makes Build write a lone version 1 block; other values give two blocks and the footer.
  char version = '2';
  std::vector<std::int64_t> times;
  // Parallel to times: entry i is the index in types that applies from times[i]. The header count
  // comes from times alone, so a well-formed file needs equal lengths.
  std::vector<std::uint8_t> type_indices;
  std::vector<TzifType> types;
  std::string footer;
  // When false, the last abbreviation loses its NUL, and the character count in the header shrinks
  // with it.
  bool terminate_last_abbr = true;
  // Written to the header and matched by that many zero-filled records.
  std::uint32_t leapcnt = 0;

  static void Put32(std::string* out, std::uint32_t v) {
    // The cast to char keeps the low eight bits of each shift, so the bytes come out most
    // significant first.
    for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<char>(v >> s));
  }
  static void Put64(std::string* out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v >> 32));
    Put32(out, static_cast<std::uint32_t>(v));
  }

  // Writes one header and its body with times of time_len bytes, 4 or 8. Abbreviations are
  // gathered first because the header holds their total length.
  std::string Block(int time_len) const {
    std::string chars;
    std::vector<std::uint8_t> abbr_index;
    for (const TzifType& t : types) {
      // Searching with the NUL included shares equal names and also suffixes: after "LMT" and
      // "EST", another "LMT" gets index 0 and "ST" gets 5.
      std::size_t pos = chars.find(t.abbr + '\0');
      if (pos == std::string::npos) {
        pos = chars.size();
        chars += t.abbr;
        chars.push_back('\0');
      }
      abbr_index.push_back(static_cast<std::uint8_t>(pos));
    }
    if (!terminate_last_abbr && !chars.empty()) chars.pop_back();
    std::string out = "TZif";
    out.push_back(version);
    // Reserved bytes. With the magic, the version and the six counts below, the header is 4 + 1 +
    // 15 + 24 = 44 bytes.
    out.append(15, '\0');
    Put32(&out, 0);  // ttisutcnt
    Put32(&out, 0);  // ttisstdcnt
    Put32(&out, leapcnt);
    Put32(&out, static_cast<std::uint32_t>(times.size()));
    Put32(&out, static_cast<std::uint32_t>(types.size()));
    Put32(&out, static_cast<std::uint32_t>(chars.size()));
    for (std::int64_t t : times) {
      if (time_len == 4) {
        // Keeps the low 32 bits only, so times outside that range wrap in the 4-byte block.
        Put32(&out, static_cast<std::uint32_t>(t));
      } else {
        Put64(&out, static_cast<std::uint64_t>(t));
      }
    }
    for (std::uint8_t i : type_indices) out.push_back(static_cast<char>(i));
    for (std::size_t i = 0; i != types.size(); ++i) {
      Put32(&out, static_cast<std::uint32_t>(types[i].offset));
      out.push_back(types[i].is_dst ? 1 : 0);
      out.push_back(static_cast<char>(abbr_index[i]));
    }
    out += chars;
    for (std::uint32_t i = 0; i != leapcnt; ++i) {
      // A leap record is a time and a 4-byte correction: 8 bytes in the first block, 12 in the
      // second.
      out.append(static_cast<std::size_t>(time_len + 4), '\0');
    }
    return out;
  }

  std::string Build() const {
    if (version == '\0') return Block(4);
    TzifBuilder v1 = *this;  // the 32-bit block is not read when v2 follows
    // The footer stands between two newlines, so an empty one still leaves both.
    return v1.Block(4) + Block(8) + "\n" + footer + "\n";
  }
};

// A fresh directory under TMPDIR (or /tmp), removed by the destructor.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl =
        std::string(base != nullptr && *base ? base : "/tmp") + "/meridan_test.XXXXXX";
    // mkdtemp replaces the X characters in place and needs a writable, NUL-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~TempDir() {
    // path_ is empty when mkdtemp failed, and then there is nothing to remove.
    if (!path_.empty()) {
      std::string cmd = "rm -rf '" + path_ + "'";
      if (std::system(cmd.c_str()) != 0) {
      }
    }
  }
  // A copy would remove the same directory a second time, possibly while the other object still
  // uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// Replaces the contents of data, or leaves them unchanged when the file does not open.
inline bool ReadFile(const std::string& path, std::string* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The path of a host program found on PATH (or in /usr/sbin), or empty.
inline std::string FindTool(const std::string& name) {
  std::string path_env = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Appended last, so a match on PATH wins; administrative directories are often absent from a
  // user's PATH.
  path_env += ":/usr/sbin:/usr/bin:/sbin:/bin";
  std::size_t start = 0;
  while (start <= path_env.size()) {
    std::size_t end = path_env.find(':', start);
    if (end == std::string::npos) end = path_env.size();
    const std::string candidate = path_env.substr(start, end - start) + "/" + name;
    // Empty components, as in "a::b", are skipped; they would otherwise turn into "/name".
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

// Runs a shell command and returns its standard output; false when the
// command fails.
inline bool RunCommand(const std::string& cmd, std::string* out) {
  out->clear();
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return false;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
  // The loop above has read to the end of the output before pclose waits for the command. A
  // nonzero status gives false, but the output collected so far stays in out.
  return pclose(p) == 0;
}

}  // namespace meridan_test

#endif  // ZELK_TIME_INTERNAL_MERIDAN_ZONE_TEST_UTIL_H_
