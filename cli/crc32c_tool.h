// The work of the zelk-crc32c tool: checksums of files and streams read in
// big blocks, the sum lines it prints and reads back ("<8 hex>  <name>", as
// sha256sum writes them), and the checksum of a concatenation from the
// pieces' checksums.
//
//   zelk_cli::StreamSum sum;
//   std::string error;
//   if (zelk_cli::ChecksumPath("data.bin", nullptr, &sum, &error))
//     std::puts(zelk_cli::SumLine(sum.crc, "data.bin").c_str());

#ifndef ZELK_CLI_CRC32C_TOOL_H_
#define ZELK_CLI_CRC32C_TOOL_H_

#include <cstdint>
#include <functional>
#include <string>

#include "zelk/crc/crc32c.h"

namespace zelk_cli {

// Bytes asked of read() at a time.
inline constexpr size_t kReadBlockSize = size_t{1} << 20;

struct StreamSum {
  zelk::crc32c_t crc{0};
  uint64_t length = 0;
};

// Called after each block with the bytes read so far.
using ProgressFn = std::function<void(uint64_t done)>;

// Reads the descriptor to its end.  On a read error returns false with the
// system's message.
bool ChecksumFd(int fd, const ProgressFn& progress, StreamSum* sum, std::string* error);

// "-" is standard input.  A directory, a missing or unreadable file give
// false and a message "<name>: <reason>".  `size` (may be null) receives the
// size of a regular file, 0 for other kinds.
bool ChecksumPath(const std::string& name, const std::function<ProgressFn(uint64_t size)>& progress,
                  StreamSum* sum, std::string* error);

// The checksum of A followed by B, from crc(A), crc(B) and len(B); lengths
// beyond size_t (files over 4 GiB on 32-bit targets) are taken in parts.
zelk::crc32c_t Concat(zelk::crc32c_t a, zelk::crc32c_t b, uint64_t b_length);

// "<8 lower-case hex>  <name>".  A name with a newline or a backslash is
// escaped (\n, \\) and its line starts with a backslash, as sha256sum does.
std::string SumLine(zelk::crc32c_t crc, const std::string& name);

// Reads a line of SumLine's form (also upper-case hex, and "<hex> *<name>"
// for binary mode); false for anything else.
bool ParseSumLine(const std::string& line, zelk::crc32c_t* crc, std::string* name);

// "<name>: 300 MiB of 1024 MiB (29%)".
std::string ProgressText(const std::string& name, uint64_t done, uint64_t total);

}  // namespace zelk_cli

#endif  // ZELK_CLI_CRC32C_TOOL_H_
