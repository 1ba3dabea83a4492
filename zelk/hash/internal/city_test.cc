/*
 * Checks the CityHash functions against a table of expected values. Both tests regenerate the same
 * pseudo-random buffer of 1 MiB. The first reads an offset, a length and four expected hashes from
 * each row of a text file and hashes that slice of the buffer; the second confirms that the
 * shortest slices hold a byte of 0x80 or above.
 */
#include "zelk/hash/internal/city.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

using zelk::hash_internal::CityHash32;
using zelk::hash_internal::CityHash64;
using zelk::hash_internal::CityHash64WithSeed;
using zelk::hash_internal::CityHash64WithSeeds;

// The published test buffer, as the vector file describes it.
std::vector<char> MakeTestBuffer() {
  constexpr uint64_t K = 0xc3a5c85c97cb3127ULL;
  std::vector<char> data(1 << 20);
  uint64_t a = 9, b = 777;
  // Each step feeds the next through a and b, so the statement order and the wrapping 64-bit
  // arithmetic must stay as they are, or the bytes no longer match the file's hashes.
  for (size_t i = 0; i < data.size(); ++i) {
    a += b;
    b += a;
    a = (a ^ (a >> 41)) * K;
    b = (b ^ (b >> 41)) * K + i;
    data[i] = static_cast<char>(static_cast<uint8_t>(b >> 37));
  }
  return data;
}

TEST(CityHash, PublishedCheckValues) {
  const std::vector<char> data = MakeTestBuffer();
  const std::string path = ZELK_SOURCE_DIR "/zelk/hash/internal/testdata/cityhash-v1.1-vectors.tsv";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot open the vector file " << path;
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int row;
    size_t offset, len;
    std::string h64, h64seed, h64seeds, h32;
    fields >> row >> offset >> len >> h64 >> h64seed >> h64seeds >> h32;
    ASSERT_TRUE(fields) << line;
    // Ends the test before a bad row can make the hashes read past the buffer.
    ASSERT_LE(offset + len, data.size());
    const char* s = data.data() + offset;
    EXPECT_EQ(CityHash64(s, len), std::stoull(h64, nullptr, 16)) << "row " << row;
    EXPECT_EQ(CityHash64WithSeed(s, len, 1234567), std::stoull(h64seed, nullptr, 16))
        << "row " << row;
    EXPECT_EQ(CityHash64WithSeeds(s, len, 1234567, 0xc3a5c85c97cb3127ULL),
              std::stoull(h64seeds, nullptr, 16))
        << "row " << row;
    EXPECT_EQ(CityHash32(s, len), std::stoul(h32, nullptr, 16)) << "row " << row;
    ++rows;
  }
  // Catches a truncated file, which would otherwise pass with few or no rows compared.
  EXPECT_EQ(rows, 300);
}

// Rows 1-4 take the short 32-bit path; they only check how bytes of 0x80 and
// above are read (as signed char) if they contain such bytes.
TEST(CityHash, ShortRowsContainHighBytes) {
  const std::vector<char> data = MakeTestBuffer();
  bool high = false;
  // Row n covers n bytes from offset n * n, so row 3 is bytes 9 to 11.
  for (size_t row = 1; row <= 4; ++row) {
    for (size_t i = 0; i < row; ++i) high |= static_cast<uint8_t>(data[row * row + i]) >= 0x80;
  }
  EXPECT_TRUE(high);
}

}  // namespace
