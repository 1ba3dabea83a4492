#include "zelk/debugging/internal/decode_rust_punycode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"

namespace {

using zelk::debugging_internal::BoundedUtf8LengthSequence;
using zelk::debugging_internal::DecodeRustPunycode;

// Decodes into a buffer of exactly out_size bytes; returns false on failure
// and checks the contract on the result pointer and the NUL.
bool Decode(const std::string& punycode, size_t out_size, std::string* text) {
  std::vector<char> out(out_size + 1, '\x7f');  // one guard byte
  char* end = DecodeRustPunycode(
      {punycode.data(), punycode.data() + punycode.size(), out.data(), out.data() + out_size});
  EXPECT_EQ(out[out_size], '\x7f') << "wrote past the output space";
  // A failed decode leaves a NUL-terminated (possibly partial) text.
  if (out_size > 0 && end == nullptr) {
    bool terminated = false;
    for (size_t k = 0; k < out_size; ++k) terminated = terminated || out[k] == '\0';
    EXPECT_TRUE(terminated);
  }
  if (end == nullptr) return false;
  EXPECT_GE(end, out.data());
  EXPECT_LT(end, out.data() + out_size);
  EXPECT_EQ(*end, '\0');
  *text = std::string(out.data(), end);
  return true;
}

bool Decode(const std::string& punycode, std::string* text) { return Decode(punycode, 4096, text); }

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t k = 0; k + 1 < hex.size(); k += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
  }
  return bytes;
}

TEST(DecodeRustPunycode, DecodesKnownIdentifiers) {
  const struct {
    const char* punycode;
    const char* text;
  } cases[] = {
      {"", ""},
      {"abc_", "abc"},
      {"a_b_", "a_b"},      // only the last "_" separates
      {"tda", "\xC3\xBC"},  // ü
      {"gdel_5qa",
       "g\xC3\xB6"
       "del"},
      {"wgv71a119e", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},  // 日本語
      {"TDA", "\xC3\xBC"},                                     // digits are case-insensitive
      {"ls8h", "\xF0\x9F\x92\xA9"},                            // U+1F4A9, four bytes
      // RFC 3492 section 7.1 (B): Chinese (simplified).
      {"ihqwcrb4cv8a8dqg056pqjye",
       "\xE4\xBB\x96\xE4\xBB\xAC\xE4\xB8\xBA\xE4\xBB\x80\xE4\xB9\x88\xE4\xB8\x8D"
       "\xE8\xAF\xB4\xE4\xB8\xAD\xE6\x96\x87"},
      // RFC 3492 section 7.1 (L): mixed ASCII and CJK.
      {"3B_ww4c5e180e575a65lsy2b",
       "3\xE5\xB9\xB4"
       "B\xE7\xB5\x84\xE9\x87\x91\xE5\x85\xAB\xE5\x85\x88\xE7\x94\x9F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.punycode);
    std::string text;
    ASSERT_TRUE(Decode(c.punycode, &text));
    EXPECT_EQ(text, c.text);
  }
}

TEST(DecodeRustPunycode, RejectsMalformedInput) {
  const char* const cases[] = {
      "_abc",           // a separator with nothing before it
      "ab-c",           // "-" is not a Punycode byte in Rust symbols
      "a\x80_",         // nor is any non-ASCII byte
      "a_9",            // the delta ends mid-number
      "99999999a",      // i beyond 2^30
      "x69888769a",     // a 32-bit digit*w wraps and would yield U+D828E
      "999999999999a",  // long deltas overflow without wrapping
      "ib9b",           // U+D800, a surrogate
      "zy0c",           // U+DFFF
      "ab_zd9k",        // a surrogate after ASCII
      "en32g",          // U+110000, one above the last code point
  };
  for (const char* punycode : cases) {
    SCOPED_TRACE(punycode);
    std::string text;
    EXPECT_FALSE(Decode(punycode, &text)) << "gave " << text;
  }
}

TEST(DecodeRustPunycode, OutputMustHoldTheTextAndItsNul) {
  std::string text;
  EXPECT_FALSE(Decode("gdel_5qa", 0, &text));
  // "gödel" is 6 bytes: 7 with the NUL fit, 6 do not.
  EXPECT_TRUE(Decode("gdel_5qa", 7, &text));
  EXPECT_EQ(text,
            "g\xC3\xB6"
            "del");
  for (size_t size = 1; size < 7; ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(Decode("gdel_5qa", size, &text));
  }
  EXPECT_TRUE(Decode("abc_", 4, &text));
  EXPECT_FALSE(Decode("abc_", 3, &text));
}

// At most 256 characters are decoded.
TEST(DecodeRustPunycode, DecodesAtMost256Characters) {
  std::string text;
  // 255 ASCII characters and a "ü" make 256 characters.
  ASSERT_TRUE(Decode(std::string(255, 'a') + "_je0a", &text));
  EXPECT_EQ(text, std::string(255, 'a') + "\xC3\xBC");
  // 256 and one more do not.
  EXPECT_FALSE(Decode(std::string(256, 'a') + "_3h0a", &text));
  // A longer ASCII part alone is copied as it is.
  ASSERT_TRUE(Decode(std::string(300, 'b') + "_", &text));
  EXPECT_EQ(text, std::string(300, 'b'));
}

// Python's punycode codec is the oracle: a committed table of random
// strings (testdata/rust_punycode_gen.py), and a fresh sweep from python3
// itself (2000 strings, 50000 with ZELK_LONG_TESTS=1).
void CheckOracleTable(std::istream& in, int* rows) {
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string punycode = line.substr(0, tab);
    const std::string expected = FromHex(line.substr(tab + 1));
    std::string text;
    ASSERT_TRUE(Decode(punycode, expected.size() + 1, &text)) << punycode;
    ASSERT_EQ(text, expected) << punycode;
    ++*rows;
  }
}

TEST(DecodeRustPunycode, AgreesWithPythonsCodec) {
  std::ifstream in(ZELK_SOURCE_DIR "/zelk/debugging/testdata/rust_punycode_oracle.txt");
  ASSERT_TRUE(in.good());
  int rows = 0;
  CheckOracleTable(in, &rows);
  EXPECT_GE(rows, 500);
}

TEST(DecodeRustPunycode, AgreesWithPythonsCodecAtScale) {
  const long long count = zelk_testing::SweepCount(2000, 50000);
  const std::string command =
      "python3 " ZELK_SOURCE_DIR "/zelk/debugging/testdata/rust_punycode_gen.py " +
      std::to_string(count) + " " + std::to_string(zelk_testing::TestSeed()) +
      " > rust_punycode_sweep.txt";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3 failed";
  std::ifstream in("rust_punycode_sweep.txt");
  int rows = 0;
  CheckOracleTable(in, &rows);
  EXPECT_EQ(rows, count);
}

// The length sequence against a plain vector of lengths.
TEST(BoundedUtf8LengthSequence, MatchesAVectorOfLengths) {
  std::mt19937 rng(zelk_testing::TestSeed());
  for (int round = 0; round < 200; ++round) {
    BoundedUtf8LengthSequence<256> sequence;
    std::vector<uint32_t> lengths;  // the model; absent characters are 1 byte
    const int inserts = static_cast<int>(rng() % 300);
    for (int k = 0; k < inserts; ++k) {
      const uint32_t index = rng() % 300;
      const uint32_t length = rng() % 6;  // 0 and 5 count as 1
      const uint32_t clamped = index >= 256 ? 255 : index;
      while (lengths.size() < clamped) lengths.push_back(1);
      uint32_t expected = 0;
      for (uint32_t j = 0; j < clamped; ++j) expected += lengths[j];
      ASSERT_EQ(sequence.InsertAndReturnSumOfPredecessors(index, length), expected)
          << "round " << round << " insert " << k;
      lengths.insert(lengths.begin() + clamped, length >= 1 && length <= 4 ? length : 1);
      if (lengths.size() > 256) lengths.resize(256);
    }
  }
}

}  // namespace
