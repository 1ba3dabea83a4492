// Input: a --vmodule text, a newline, then file names one per line.
//
// Checks: every glob match is a real match by the C library's fnmatch(3)
// (on texts without '[' and '\', which only fnmatch gives meaning); a site
// registered before the update holds the level VLogLevel gives its file
// after it; a file's level is the global one or one of the levels written in
// the text; and parsing the same text again changes no level.

#include <fnmatch.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/log/internal/fnmatch.h"
#include "zelk/log/internal/vlog_config.h"

namespace li = zelk::log_internal;

namespace {

bool PlainGlobText(std::string_view s) {
  return s.find_first_of(std::string_view("[\\\0", 3)) == std::string_view::npos;
}

// Whether the digits of `level` appear in the text (a level may be written
// with a sign, leading zeros or spaces).
bool LevelIsWritten(std::string_view text, int level) {
  const long long magnitude = level < 0 ? -static_cast<long long>(level) : level;
  return text.find(std::to_string(magnitude)) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string_view vmodule = input.substr(0, newline);
  std::vector<std::string> files;
  if (newline != std::string_view::npos) {
    std::string_view rest = input.substr(newline + 1);
    while (!rest.empty() && files.size() < 16) {
      const size_t end = rest.find('\n');
      files.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }

  // The glob matcher on the text's pieces against the file names.
  for (const std::string& file : files) {
    if (!PlainGlobText(vmodule) || !PlainGlobText(file)) continue;
    const std::string pattern(vmodule.substr(0, 64));
    if (li::FNMatch(pattern, file) && fnmatch(pattern.c_str(), file.c_str(), 0) != 0) {
      std::abort();
    }
  }

  // Sites live for the process: the site list keeps pointers to them.
  static std::deque<std::string>* names = new std::deque<std::string>;
  static std::deque<li::VLogSite>* sites = new std::deque<li::VLogSite>;
  const size_t first = sites->size();
  for (const std::string& file : files) {
    if (file.find('\0') != std::string::npos || sites->size() >= 512) continue;
    names->push_back(file);
    sites->emplace_back(names->back().c_str());
    sites->back().IsEnabled(0);  // registers the site
  }

  li::UpdateGlobalVLogLevel(1);
  li::UpdateVModule(vmodule);
  std::vector<int> levels;
  for (size_t i = first; i < sites->size(); ++i) {
    li::VLogSite& site = (*sites)[i];
    const int level = li::VLogLevel(site.file());
    if (level != 1 && !LevelIsWritten(vmodule, level)) std::abort();
    // The site's cached level is exactly `level`.
    if (level != INT32_MIN && !site.IsEnabled(level)) std::abort();
    if (level != INT32_MAX && site.IsEnabled(level + 1)) std::abort();
    levels.push_back(level);
  }
  for (const std::string& file : files) {
    const int level = li::VLogLevel(file);
    if (level != 1 && !LevelIsWritten(vmodule, level)) std::abort();
  }
  li::UpdateVModule(vmodule);
  for (size_t i = first; i < sites->size(); ++i) {
    if (li::VLogLevel((*sites)[i].file()) != levels[i - first]) std::abort();
  }
  return 0;
}
