// File, Android packed tzdata and Fuchsia sources of TZif bytes, and the
// default of the replaceable source factory.

#include "zelk/time/internal/meridan/zone_info_sources.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "zelk/base/attributes.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

// The header only declares this destructor, so every derived source needs this definition to link.
ZoneInfoSource::~ZoneInfoSource() = default;

namespace {

constexpr char kFilePrefix[] = "file:";
// sizeof counts the terminating NUL, so one is taken off: 6 - 1 = 5.
constexpr std::size_t kFilePrefixLength = sizeof(kFilePrefix) - 1;

// Removes one leading "file:" and returns other names unchanged. A name shorter than the prefix
// simply compares unequal.
std::string StripFilePrefix(const std::string& name) {
  if (name.compare(0, kFilePrefixLength, kFilePrefix) == 0) {
    return name.substr(kFilePrefixLength);
  }
  return name;
}

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* fp) const { std::fclose(fp); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenFile(const std::string& path) { return FilePtr(std::fopen(path.c_str(), "rb")); }

// Reads a window of an open file, from its current position for at most len_ bytes. The Android
// source relies on that bound to serve one zone out of a packed file; the others leave it
// unlimited.
class FileZoneInfoSource : public ZoneInfoSource {
 public:
  static std::unique_ptr<ZoneInfoSource> Open(const std::string& name);

  std::size_t Read(void* ptr, std::size_t size) override {
    size = std::min(size, len_);
    const std::size_t nread = std::fread(ptr, 1, size, fp_.get());
    // Counts the bytes really read, so a short read leaves the window in step with the file
    // position.
    len_ -= nread;
    return nread;
  }
  int Skip(std::size_t offset) override {
    // A skip beyond the window stops at its end: with 10 bytes left, Skip(50) moves 10 and returns
    // 0.
    offset = std::min(offset, len_);
    // fseek takes a long, which can be narrower than size_t.
    if (offset > static_cast<std::size_t>(LONG_MAX)) return -1;
    const int rc = std::fseek(fp_.get(), static_cast<long>(offset), SEEK_CUR);
    if (rc == 0) len_ -= offset;
    return rc;
  }

 protected:
  explicit FileZoneInfoSource(FilePtr fp, std::size_t len = std::numeric_limits<std::size_t>::max())
      : fp_(std::move(fp)), len_(len) {}

 private:
  FilePtr fp_;
  // Bytes of the window still unread; the maximum size_t value means reading to the end of the
  // file.
  std::size_t len_;
};

// Absolute names are opened as given; others are joined to TZDIR, or to the default directory when
// TZDIR is unset or empty. The name is not checked here: the public functions call
// IsAcceptableZoneName first.
std::unique_ptr<ZoneInfoSource> FileZoneInfoSource::Open(const std::string& name) {
  const std::string rest = StripFilePrefix(name);
  std::string path;
  if (rest.empty() || rest[0] != '/') {
    const char* tzdir = std::getenv("TZDIR");
    path = tzdir != nullptr && *tzdir != '\0' ? tzdir : "/usr/share/zoneinfo";
    path += '/';
  }
  path += rest;
  FilePtr fp = OpenFile(path);
  if (fp == nullptr) return nullptr;
  return std::unique_ptr<ZoneInfoSource>(new FileZoneInfoSource(std::move(fp)));
}

// One zone inside a packed tzdata file. Open leaves the file at the zone's first byte and passes
// the zone's length on, so that reads end there instead of running into the next zone.
class AndroidZoneInfoSource : public FileZoneInfoSource {
 public:
  static std::unique_ptr<ZoneInfoSource> Open(const std::string& name);
  std::string Version() const override { return version_; }

 private:
  AndroidZoneInfoSource(FilePtr fp, std::size_t len, std::string version)
      : FileZoneInfoSource(std::move(fp), len), version_(std::move(version)) {}
  std::string version_;
};

// Decodes a big-endian two's complement value. Bytes FF FF FF FE give 4294967294, and subtracting
// 2^32 yields -2; the 64-bit result avoids a narrowing conversion.
std::int_fast64_t DecodeSigned32(const unsigned char* p) {
  const std::uint_fast32_t v = (std::uint_fast32_t{p[0]} << 24) | (std::uint_fast32_t{p[1]} << 16) |
                               (std::uint_fast32_t{p[2]} << 8) | std::uint_fast32_t{p[3]};
  return v >= 0x80000000u ? static_cast<std::int_fast64_t>(v) - 0x100000000LL
                          : static_cast<std::int_fast64_t>(v);
}

// Refuses offsets that fseek's long argument cannot hold, which matters where long has 32 bits.
bool SeekTo(std::FILE* fp, std::int_fast64_t offset) {
  if (offset < 0 || offset > LONG_MAX) return false;
  return std::fseek(fp, static_cast<long>(offset), SEEK_SET) == 0;
}

// Searches the index of each packed file in turn. A file that is missing, malformed or lacks the
// zone is passed over for the next path, and the first match wins.
std::unique_ptr<ZoneInfoSource> AndroidZoneInfoSource::Open(const std::string& name) {
  const std::string zone = StripFilePrefix(name);
  for (const std::string& tzdata : AndroidTzdataPaths()) {
    FilePtr fp = OpenFile(tzdata);
    if (fp == nullptr) continue;
    unsigned char hbuf[24];
    if (std::fread(hbuf, 1, sizeof(hbuf), fp.get()) != sizeof(hbuf)) continue;
    if (std::memcmp(hbuf, "tzdata", 6) != 0) continue;
    std::string version;
    // The version is read as a C string, so it is taken only when its sixth byte is NUL; otherwise
    // the read would run on into the offsets. The file is still used, with an empty version.
    if (hbuf[11] == '\0') version = reinterpret_cast<const char*>(hbuf + 6);
    // All offsets in 64 bits: the sums below cannot wrap, even on 32-bit.
    const std::int_fast64_t index_offset = DecodeSigned32(hbuf + 12);
    const std::int_fast64_t data_offset = DecodeSigned32(hbuf + 16);
    if (index_offset < 0 || data_offset < index_offset) continue;
    if (!SeekTo(fp.get(), index_offset)) continue;
    constexpr std::int_fast64_t kEntrySize = 52;
    const std::int_fast64_t index_length = data_offset - index_offset;
    // The index must be a whole number of entries: with an index at 24 and data at 128, 104 bytes
    // make two.
    if (index_length % kEntrySize != 0) continue;
    for (std::int_fast64_t i = 0; i < index_length; i += kEntrySize) {
      unsigned char ebuf[kEntrySize];
      // The loop reads entries one after another and must not move the file position before a
      // match. A break here or below gives up on this file only, and the outer loop goes on.
      if (std::fread(ebuf, 1, sizeof(ebuf), fp.get()) != sizeof(ebuf)) break;
      // Entry offsets count from the data area: data at 128 and a stored start of 500 give file
      // position 628.
      const std::int_fast64_t start = data_offset + DecodeSigned32(ebuf + 40);
      const std::int_fast64_t length = DecodeSigned32(ebuf + 44);
      if (start < 0 || length < 0) break;
      const char* entry_name = reinterpret_cast<const char*>(ebuf);
      // Names are NUL-padded, but one of exactly 40 bytes has no NUL; find then returns the end of
      // the field and the length is 40.
      const std::size_t entry_len =
          static_cast<std::size_t>(std::find(ebuf, ebuf + 40, '\0') - ebuf);
      // Comparing lengths first keeps memcmp inside the 40-byte field and stops "Europe" from
      // matching "Europe/Paris".
      if (zone.size() != entry_len || std::memcmp(zone.data(), entry_name, entry_len) != 0) {
        continue;
      }
      if (!SeekTo(fp.get(), start)) break;
      return std::unique_ptr<ZoneInfoSource>(new AndroidZoneInfoSource(
          std::move(fp), static_cast<std::size_t>(length), std::move(version)));
    }
  }
  return nullptr;
}

class FuchsiaZoneInfoSource : public FileZoneInfoSource {
 public:
  static std::unique_ptr<ZoneInfoSource> Open(const std::string& name);
  std::string Version() const override { return version_; }

 private:
  FuchsiaZoneInfoSource(FilePtr fp, std::string version)
      : FileZoneInfoSource(std::move(fp)), version_(std::move(version)) {}
  std::string version_;
};

// Returns the line without its newline, or an empty string when the file does not open or the line
// exceeds 256 characters.
std::string ReadFirstLine(const std::string& path) {
  FilePtr fp = OpenFile(path);
  if (fp == nullptr) return std::string();
  std::string line;
  // An int, so that EOF stays distinct from a 0xFF byte.
  int c;
  while ((c = std::fgetc(fp.get())) != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    if (line.size() > 256) return std::string();  // not a revision line
  }
  return line;
}

// An absolute path is opened directly and has no version. Other names are tried under each prefix,
// and the version comes from the same prefix as the zone, so the two belong together. A missing
// revision file leaves the version empty without failing the open.
std::unique_ptr<ZoneInfoSource> FuchsiaZoneInfoSource::Open(const std::string& name) {
  const std::string zone = StripFilePrefix(name);
  if (!zone.empty() && zone[0] == '/') {
    FilePtr fp = OpenFile(zone);
    if (fp == nullptr) return nullptr;
    return std::unique_ptr<ZoneInfoSource>(new FuchsiaZoneInfoSource(std::move(fp), std::string()));
  }
  for (const std::string& prefix : FuchsiaTzdataPrefixes()) {
    FilePtr fp = OpenFile(prefix + "zoneinfo/tzif2/" + zone);
    if (fp == nullptr) continue;
    return std::unique_ptr<ZoneInfoSource>(
        new FuchsiaZoneInfoSource(std::move(fp), ReadFirstLine(prefix + "revision.txt")));
  }
  return nullptr;
}

// The replaceable source locations.
struct SourcePaths {
  // Guards both lists. Reset does not lock it: ResetZoneInfoSourcePaths already holds it, and
  // std::mutex cannot be locked twice by one thread.
  std::mutex mu;
  std::vector<std::string> android;
  std::vector<std::string> fuchsia;
  void Reset() {
    android = {"/apex/com.android.tzdata/etc/tz/tzdata", "/data/misc/zoneinfo/current/tzdata",
               "/system/usr/share/zoneinfo/tzdata"};
    fuchsia = {"/config/data/tzdata/", "/pkg/data/tzdata/", "/data/tzdata/", "/config/tzdata/"};
  }
};

// The static's initializer runs once even with concurrent first calls, and fills in the defaults
// before anyone sees the lists. Leaking the object keeps it usable during program exit.
SourcePaths& GetSourcePaths() {
  static SourcePaths* const paths = [] {
    auto* p = new SourcePaths;  // never destroyed
    p->Reset();
    return p;
  }();
  return *paths;
}

std::unique_ptr<ZoneInfoSource> DefaultFactory(
    const std::string& name,
    const std::function<std::unique_ptr<ZoneInfoSource>(const std::string&)>& default_factory) {
  return default_factory(name);
}

}  // namespace

bool IsAcceptableZoneName(const std::string& name) {
  // Tested on the full name, because c_str() would later cut the path at the NUL.
  if (name.find('\0') != std::string::npos) return false;
  const std::string rest = StripFilePrefix(name);
  if (!rest.empty() && rest[0] == '/') return true;  // absolute: as given
  std::size_t start = 0;
  // Only whole components count: "a/../b" is refused and "a..b" accepted. The prefix is stripped
  // first, so "file:../x" is refused too.
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    if (rest.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::unique_ptr<ZoneInfoSource> OpenFileZoneInfoSource(const std::string& name) {
  if (!IsAcceptableZoneName(name)) return nullptr;
  return FileZoneInfoSource::Open(name);
}
std::unique_ptr<ZoneInfoSource> OpenAndroidZoneInfoSource(const std::string& name) {
  if (!IsAcceptableZoneName(name)) return nullptr;
  return AndroidZoneInfoSource::Open(name);
}
std::unique_ptr<ZoneInfoSource> OpenFuchsiaZoneInfoSource(const std::string& name) {
  if (!IsAcceptableZoneName(name)) return nullptr;
  return FuchsiaZoneInfoSource::Open(name);
}

// Checks the name once, then calls the class-level Open functions, which do not check. An ordinary
// zoneinfo file therefore takes precedence over the platform containers.
std::unique_ptr<ZoneInfoSource> DefaultZoneInfoSource(const std::string& name) {
  if (!IsAcceptableZoneName(name)) return nullptr;
  if (auto zip = FileZoneInfoSource::Open(name)) return zip;
  if (auto zip = AndroidZoneInfoSource::Open(name)) return zip;
  return FuchsiaZoneInfoSource::Open(name);
}

// Returns a copy made under the lock, so Open can walk the list without holding it while a setter
// replaces the original.
std::vector<std::string> AndroidTzdataPaths() {
  SourcePaths& paths = GetSourcePaths();
  std::lock_guard<std::mutex> lock(paths.mu);
  return paths.android;
}
void SetAndroidTzdataPaths(std::vector<std::string> new_paths) {
  SourcePaths& paths = GetSourcePaths();
  std::lock_guard<std::mutex> lock(paths.mu);
  paths.android = std::move(new_paths);
}
std::vector<std::string> FuchsiaTzdataPrefixes() {
  SourcePaths& paths = GetSourcePaths();
  std::lock_guard<std::mutex> lock(paths.mu);
  return paths.fuchsia;
}
void SetFuchsiaTzdataPrefixes(std::vector<std::string> prefixes) {
  SourcePaths& paths = GetSourcePaths();
  std::lock_guard<std::mutex> lock(paths.mu);
  paths.fuchsia = std::move(prefixes);
}
void ResetZoneInfoSourcePaths() {
  SourcePaths& paths = GetSourcePaths();
  std::lock_guard<std::mutex> lock(paths.mu);
  paths.Reset();
}

}  // namespace meridan

namespace meridan_extension {
// A strong definition of this variable in the program replaces the weak one at link time.
// Initializing it with a function address needs no run-time constructor, so static initializers
// elsewhere can already use it.
ZELK_ATTRIBUTE_WEAK ZoneInfoSourceFactory zone_info_source_factory = meridan::DefaultFactory;
}  // namespace meridan_extension

}  // namespace time_internal
ZELK_NAMESPACE_END
