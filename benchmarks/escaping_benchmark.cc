// Base64 encoding and decoding throughput against a plain reference loop
// (one table lookup per character), and CEscape on text that needs little
// or much escaping.

#include <cstdint>
#include <random>
#include <string>

#include "benchmark/benchmark.h"
#include "zelk/strings/escaping.h"

namespace {

// The encode and decode pairs run on the same 64 KiB of seeded random bytes, so their rates
// compare directly. Input is built before the timed loop, and each rate counts raw bytes, kSize
// per iteration, not Base64 characters. BENCHMARK registers a function during static
// initialisation and BENCHMARK_MAIN then runs it. The two CEscape cases differ just in their
// input.
constexpr size_t kSize = 64 * 1024;

std::string RandomBytes(size_t n) {
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each group of three bytes becomes one 24-bit number, cut into four 6-bit table indexes. One or
// two leftover bytes are filled up with zero bits, and the missing characters become '='. The
// single byte 'M' (0x4D) gives v = 0x4D0000, indexes 19 and 16, and so "TQ==".
std::string ReferenceEncode(const std::string& in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const uint32_t v =
        (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8) | uint8_t(in[i + 2]);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  if (i < in.size()) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16;
    if (i + 1 < in.size()) v |= uint32_t(uint8_t(in[i + 1])) << 8;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string ReferenceDecode(const std::string& in) {
  struct Table {
    int8_t value[256];
    Table() {
      for (int8_t& v : value) v = -1;
      // Stopping at 64 leaves the array's closing NUL at -1, so it ends decoding like any other
      // foreign character.
      for (int i = 0; i < 64; ++i) value[uint8_t(kAlphabet[i])] = static_cast<int8_t>(i);
    }
  };
  static const Table table;
  std::string out;
  out.reserve(in.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    const int v = table.value[uint8_t(c)];
    if (v < 0) break;
    // acc is never cleared: old bits shift out at the top, and the cast to char keeps the low
    // eight. For "TQ==", 19 and 16 make 1232 with 12 bits held; 1232 >> 4 is 77, 'M', and the last
    // 4 bits are dropped at '='.
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(acc >> bits));
    }
  }
  return out;
}

void BM_Base64Encode_zelk(benchmark::State& state) {
  const std::string in = RandomBytes(kSize);
  std::string out;
  for (auto _ : state) {
    zelk::Base64Escape(in, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_Base64Encode_zelk);

void BM_Base64Encode_reference(benchmark::State& state) {
  const std::string in = RandomBytes(kSize);
  for (auto _ : state) {
    std::string out = ReferenceEncode(in);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_Base64Encode_reference);

void BM_Base64Decode_zelk(benchmark::State& state) {
  const std::string in = zelk::Base64Escape(RandomBytes(kSize));
  std::string out;
  for (auto _ : state) {
    zelk::Base64Unescape(in, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_Base64Decode_zelk);

void BM_Base64Decode_reference(benchmark::State& state) {
  const std::string in = zelk::Base64Escape(RandomBytes(kSize));
  for (auto _ : state) {
    std::string out = ReferenceDecode(in);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_Base64Decode_reference);

void BM_CEscapeText(benchmark::State& state) {
  std::string in;
  // Multiples of 40 become newlines, so 1,639 of the 65,536 characters need an escape.
  for (size_t i = 0; i < kSize; ++i)
    in.push_back(i % 40 == 0 ? '\n' : static_cast<char>('a' + i % 26));
  for (auto _ : state) benchmark::DoNotOptimize(zelk::CEscape(in));
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_CEscapeText);

void BM_CEscapeBinary(benchmark::State& state) {
  const std::string in = RandomBytes(kSize);
  for (auto _ : state) benchmark::DoNotOptimize(zelk::CEscape(in));
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_CEscapeBinary);

}  // namespace

BENCHMARK_MAIN();
