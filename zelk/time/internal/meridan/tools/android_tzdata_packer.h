// Packs TZif files into the Android "tzdata" container, the stand-in for a
// device's packed zone data in tests:
//
//   std::string bytes = PackAndroidTzdata("2025b", {{"Europe/Paris", tzif}});
//
// Layout (big-endian): "tzdata", a 6-byte NUL-terminated version, the index,
// data and zone-tab offsets; then the index (52-byte entries: 40-byte name,
// start relative to the data offset, length, unused) and the zones' bytes.

#ifndef ZELK_TIME_INTERNAL_MERIDAN_TOOLS_ANDROID_TZDATA_PACKER_H_
#define ZELK_TIME_INTERNAL_MERIDAN_TOOLS_ANDROID_TZDATA_PACKER_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace meridan_tools {

inline void AppendBigEndian32(std::string* out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out->push_back(static_cast<char>((v >> shift) & 0xff));
  }
}

// zones: name -> TZif bytes (names of at most 40 bytes), in index order.
inline std::string PackAndroidTzdata(
    const std::string& version, const std::vector<std::pair<std::string, std::string>>& zones) {
  constexpr std::uint32_t kHeaderSize = 24;
  constexpr std::uint32_t kEntrySize = 52;
  const std::uint32_t index_offset = kHeaderSize;
  const std::uint32_t data_offset =
      index_offset + kEntrySize * static_cast<std::uint32_t>(zones.size());
  std::string out = "tzdata";
  std::string v = version.substr(0, 5);
  v.resize(6, '\0');
  out += v;
  AppendBigEndian32(&out, index_offset);
  AppendBigEndian32(&out, data_offset);
  AppendBigEndian32(&out, 0);  // zone tab: unused
  std::string data;
  for (const auto& zone : zones) {
    std::string name = zone.first.substr(0, 40);
    name.resize(40, '\0');
    out += name;
    AppendBigEndian32(&out, static_cast<std::uint32_t>(data.size()));
    AppendBigEndian32(&out, static_cast<std::uint32_t>(zone.second.size()));
    AppendBigEndian32(&out, 0);
    data += zone.second;
  }
  return out + data;
}

inline bool ReadWholeFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The zone names under dir (recursively, relative to dir), skipping the
// "posix" and "right" copies and files that are not TZif data.
inline void ListZoneFiles(const std::string& dir, const std::string& prefix,
                          std::vector<std::string>* names) {
  DIR* d = opendir((dir + "/" + prefix).c_str());
  if (d == nullptr) return;
  std::vector<std::string> entries;
  while (dirent* e = readdir(d)) entries.push_back(e->d_name);
  closedir(d);
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries) {
    if (entry == "." || entry == "..") continue;
    const std::string rel = prefix.empty() ? entry : prefix + "/" + entry;
    if (prefix.empty() && (entry == "posix" || entry == "right")) continue;
    struct stat st;
    if (stat((dir + "/" + rel).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ListZoneFiles(dir, rel, names);
      continue;
    }
    char magic[4] = {};
    std::ifstream in(dir + "/" + rel, std::ios::binary);
    if (in.read(magic, 4) && std::memcmp(magic, "TZif", 4) == 0) {
      names->push_back(rel);
    }
  }
}

// Packs every zone under dir.
inline std::string PackZoneDirectory(const std::string& dir, const std::string& version) {
  std::vector<std::string> names;
  ListZoneFiles(dir, "", &names);
  std::vector<std::pair<std::string, std::string>> zones;
  for (const std::string& name : names) {
    std::string bytes;
    if (name.size() <= 40 && ReadWholeFile(dir + "/" + name, &bytes)) {
      zones.emplace_back(name, std::move(bytes));
    }
  }
  return PackAndroidTzdata(version, zones);
}

}  // namespace meridan_tools

#endif  // ZELK_TIME_INTERNAL_MERIDAN_TOOLS_ANDROID_TZDATA_PACKER_H_
