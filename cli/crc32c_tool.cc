// The zelk-crc32c tool's work.  Streams are read with read() into one
// 1 MiB buffer and extended block by block, so a file of any size costs the
// same memory and the engine sees long runs.

#include "cli/crc32c_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace zelk_cli {

namespace {

// Takes both cases of hex digit ('b' and 'B' give 11); -1 marks any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ChecksumFd(int fd, const ProgressFn& progress, StreamSum* sum, std::string* error) {
  std::unique_ptr<char[]> buffer(new char[kReadBlockSize]);
  zelk::crc32c_t crc{0};
  uint64_t length = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer.get(), kReadBlockSize);
    if (n < 0) {
      // A signal can interrupt read() before any data has come; nothing is lost then, so the same
      // block is asked for again.
      if (errno == EINTR) continue;
      *error = std::strerror(errno);
      return false;
    }
    // Only zero means the end. A short read, which is usual on pipes, is just a smaller block.
    if (n == 0) break;
    crc = zelk::ExtendCrc32c(crc, std::string_view(buffer.get(), static_cast<size_t>(n)));
    length += static_cast<uint64_t>(n);
    if (progress) progress(length);
  }
  // Written only once the end is reached, so a failed call leaves *sum as it was.
  sum->crc = crc;
  sum->length = length;
  return true;
}

bool ChecksumPath(const std::string& name, const std::function<ProgressFn(uint64_t size)>& progress,
                  StreamSum* sum, std::string* error) {
  if (name == "-") {
    std::string reason;
    if (!ChecksumFd(STDIN_FILENO, nullptr, sum, &reason)) {
      *error = "standard input: " + reason;
      return false;
    }
    return true;
  }
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = name + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  int stat_error = fstat(fd, &st) != 0 ? errno : 0;
  // open() with O_RDONLY succeeds on a directory, so it is turned away here with the same message
  // form as other failures.
  if (stat_error == 0 && S_ISDIR(st.st_mode)) stat_error = EISDIR;
  if (stat_error != 0) {
    const int saved = stat_error;
    close(fd);
    *error = name + ": " + std::strerror(saved);
    return false;
  }
  const uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
#ifdef POSIX_FADV_SEQUENTIAL
  if (S_ISREG(st.st_mode)) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  std::string reason;
  // `progress` is a factory: it is called once, now that the size is known, and returns the
  // per-block callback. A null factory gives an empty ProgressFn, which ChecksumFd skips.
  const bool ok = ChecksumFd(fd, progress ? progress(size) : ProgressFn(), sum, &reason);
  close(fd);
  if (!ok) *error = name + ": " + reason;
  return ok;
}

zelk::crc32c_t Concat(zelk::crc32c_t a, zelk::crc32c_t b, uint64_t b_length) {
  // ConcatCrc32c(a, 0, n) is a extended by n zero bytes, so the zeroes can
  // be added in parts that fit size_t.
  constexpr uint64_t kMaxPart = std::numeric_limits<size_t>::max();
  // With a 64-bit size_t this loop never runs. With a 32-bit one, 2^32 + 5 bytes take one part of
  // 2^32 - 1 and leave 6 for the last call.
  while (b_length > kMaxPart) {
    a = zelk::ConcatCrc32c(a, zelk::crc32c_t{0}, static_cast<size_t>(kMaxPart));
    b_length -= kMaxPart;
  }
  return zelk::ConcatCrc32c(a, b, static_cast<size_t>(b_length));
}

std::string SumLine(zelk::crc32c_t crc, const std::string& name) {
  char hex[9];
  std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(static_cast<uint32_t>(crc)));
  std::string escaped;
  bool needs_escape = false;
  for (char c : name) {
    if (c == '\n') {
      escaped += "\\n";
      needs_escape = true;
    } else if (c == '\\') {
      escaped += "\\\\";
      needs_escape = true;
    } else {
      escaped += c;
    }
  }
  return (needs_escape ? "\\" : "") + std::string(hex) + "  " + escaped;
}

// Checks the whole line before it sets *crc and *name, so both keep their old values when it
// returns false.
bool ParseSumLine(const std::string& line, zelk::crc32c_t* crc, std::string* name) {
  size_t pos = 0;
  const bool escaped = !line.empty() && line[0] == '\\';
  if (escaped) pos = 1;
  // Eight digits, two separators and at least one name character: 11 in all, or 12 with the
  // leading backslash. The fixed positions read below rely on this bound.
  if (line.size() < pos + 8 + 2 + 1) return false;
  uint32_t value = 0;
  for (size_t i = pos; i < pos + 8; ++i) {
    const int v = HexValue(line[i]);
    if (v < 0) return false;
    value = value << 4 | static_cast<uint32_t>(v);
  }
  pos += 8;
  if (line[pos] != ' ' || (line[pos + 1] != ' ' && line[pos + 1] != '*')) return false;
  pos += 2;
  std::string result;
  for (; pos < line.size(); ++pos) {
    const char c = line[pos];
    // ChecksumPath passes names to open() as C strings, which would end at a NUL and name another
    // file.
    if (c == '\0') return false;
    // Without the leading backslash on the line, a backslash in the name is an ordinary character.
    if (!escaped || c != '\\') {
      result += c;
      continue;
    }
    if (++pos == line.size()) return false;
    if (line[pos] == 'n') {
      result += '\n';
    } else if (line[pos] == '\\') {
      result += '\\';
    } else {
      return false;
    }
  }
  if (result.empty()) return false;
  *crc = zelk::crc32c_t{value};
  *name = result;
  return true;
}

std::string ProgressText(const std::string& name, uint64_t done, uint64_t total) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  // A total of zero counts as finished, which also avoids dividing by zero. The percentage is cut,
  // not rounded: 300 of 1024 gives 29.
  const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
  char buf[96];
  std::snprintf(buf, sizeof(buf), ": %llu MiB of %llu MiB (%u%%)",
                static_cast<unsigned long long>(done / kMiB),
                static_cast<unsigned long long>(total / kMiB), percent);
  return name + buf;
}

}  // namespace zelk_cli
