/*
 * Computes CRC32C values in several ways that should agree: directly, joined from two halves, and
 * by extending over zeros. Any arguments are then taken as files and checksummed in blocks, where
 * a failing file is reported and skipped so the rest are still processed.
 */
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "demo.h"
#include "zelk/log/log.h"
#include "zelk/crc/crc32c.h"

ZELK_DEMO(crc32c, "CRC32C checksums") {
  const std::string_view check = "123456789";
  std::cout << "crc32c(\"" << check << "\") = " << zelk::ComputeCrc32c(check)
            << " (the standard check value is e3069283)\n";

  const std::string_view hello = "hello, ", world = "world";
  // Joining needs only the two checksums and the length of the second part, not the bytes
  // themselves.
  const zelk::crc32c_t joined =
      zelk::ConcatCrc32c(zelk::ComputeCrc32c(hello), zelk::ComputeCrc32c(world), world.size());
  std::cout << "crc32c(\"hello, world\") = " << zelk::ComputeCrc32c("hello, world")
            << "; from its halves " << joined << "\n";

  const std::string zeros(1 << 20, '\0');
  std::cout << "1 MiB of zero bytes: " << zelk::ComputeCrc32c(zeros) << "; by zero extension "
            << zelk::ExtendCrc32cByZeroes(zelk::crc32c_t{0}, zeros.size()) << "\n";

  for (const std::string& path : args) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      LOG(ERROR) << path << ": cannot open";
      zelk_demo::ReportFailure();
      continue;
    }
    zelk::crc32c_t crc{0};
    unsigned long long size = 0;
    std::vector<char> buffer(1 << 16);
    // The final short read sets the fail state but still delivers bytes, so gcount() keeps the
    // loop going for it. A 100000-byte file gives 65536, then 34464, then 0, which ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
      const auto n = static_cast<size_t>(in.gcount());
      crc = zelk::ExtendCrc32c(crc, std::string_view(buffer.data(), n));
      size += n;
    }
    // Reaching the end of the file also fails the stream; bad() singles out a real I/O error.
    if (in.bad()) {
      LOG(ERROR) << path << ": read error";
      zelk_demo::ReportFailure();
      continue;
    }
    std::cout << path << ": " << crc << " (" << size << " bytes)\n";
  }
  if (args.empty()) std::cout << "(zelk_demo crc32c FILE... checksums files)\n";
}
