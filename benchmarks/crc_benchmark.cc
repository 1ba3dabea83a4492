// CRC32C throughput: the portable engine against a bytewise table loop,
// Boost.CRC and ISA-L (hardware-assisted, the ceiling), and copy-with-CRC
// against memcpy followed by the checksum.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/crc/crc32c.h"
#include "zelk/crc/internal/crc_internal.h"

#if defined(ZELK_BENCH_HAVE_BOOST_CRC)
#include <boost/crc.hpp>
#endif
#if defined(ZELK_BENCH_HAVE_ISAL)
#include <isa-l/crc.h>
#endif

namespace {

// Measures checksum speed by feeding the same pseudo-random buffer to each implementation through
// RunCrc, and to each copy-and-checksum variant through RunCopy. The implementations are passed in
// as lambdas that return the finished CRC, so differences in initial value and final inversion are
// settled inside them. The buffer is created once, on first use, and shared by all runs, which
// read a prefix of it. Combining two checksums is timed separately, without a buffer.
const std::string& Data() {
  static std::string data = [] {
    // The largest entry in CrcSizes is 1 << 20, so every run stays inside the buffer.
    std::string s((1 << 20) + 64, '\0');
    std::mt19937_64 rng(1);
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
  }();
  return data;
}

template <typename Fn>
void RunCrc(benchmark::State& state, Fn crc) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string& data = Data();
  for (auto _ : state) {
    uint32_t c = crc(data.data(), n);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void CrcSizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(4096)->Arg(1 << 20); }

void BM_Crc32c_zelk(benchmark::State& state) {
  RunCrc(state, [](const char* p, size_t n) {
    return static_cast<uint32_t>(zelk::ComputeCrc32c(std::string_view(p, n)));
  });
}
BENCHMARK(BM_Crc32c_zelk)->Apply(CrcSizes);

// The textbook loop: one table lookup per byte.
void BM_Crc32c_bytewise(benchmark::State& state) {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // This constant is the bit-reversed form of 0x1EDC6F41, matching the right shift. Entry 128
      // shows the step: seven shifts bring it to 1, and the eighth shifts that out and leaves
      // 0x82F63B78.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  RunCrc(state, [](const char* p, size_t n) {
    // The register starts as all ones and is inverted on return, as CRC32C defines, so an empty
    // input gives 0.
    uint32_t c = ~0u;
    for (size_t i = 0; i < n; ++i) {
      c = table[(c ^ static_cast<uint8_t>(p[i])) & 0xFF] ^ (c >> 8);
    }
    return ~c;
  });
}
BENCHMARK(BM_Crc32c_bytewise)->Apply(CrcSizes);

#if defined(ZELK_BENCH_HAVE_BOOST_CRC)
void BM_Crc32c_boost(benchmark::State& state) {
  RunCrc(state, [](const char* p, size_t n) {
    // The two true arguments reflect input and output, which makes this agree with the reversed
    // table above.
    boost::crc_optimal<32, 0x1EDC6F41, 0xFFFFFFFF, 0xFFFFFFFF, true, true> crc;
    crc.process_bytes(p, n);
    return static_cast<uint32_t>(crc.checksum());
  });
}
BENCHMARK(BM_Crc32c_boost)->Apply(CrcSizes);
#endif

#if defined(ZELK_BENCH_HAVE_ISAL)
void BM_Crc32c_isal(benchmark::State& state) {
  RunCrc(state, [](const char* p, size_t n) {
    // ISA-L takes a non-const pointer and an int length, hence the casts; the final inversion is
    // left to the caller.
    return ~crc32_iscsi(reinterpret_cast<unsigned char*>(const_cast<char*>(p)), static_cast<int>(n),
                        0xFFFFFFFFu);
  });
}
BENCHMARK(BM_Crc32c_isal)->Apply(CrcSizes);
#endif

// The hardware engine (x86_64 with SSE4.2 and PCLMUL), which builds with
// hardware CRC turned on select; against ISA-L, the same instructions.
void BM_Crc32cHardware_zelk(benchmark::State& state) {
  static const auto engines = zelk::crc_internal::NewCRC32AcceleratedX86ARMCombinedAll();
  // back() below needs at least one engine, and the return must follow SkipWithError so that the
  // timing loop isn't entered.
  if (engines.empty()) {
    state.SkipWithError("no hardware engine on this processor");
    return;
  }
  // The raw pointer stays valid because the static container keeps owning the engine.
  const zelk::crc_internal::CRC* engine = engines.back().get();
  RunCrc(state, [engine](const char* p, size_t n) {
    uint32_t c = ~0u;
    // Extend updates the raw register in place, so the initial ones and the final inversion are
    // supplied here.
    engine->Extend(&c, p, n);
    return ~c;
  });
}
BENCHMARK(BM_Crc32cHardware_zelk)->Apply(CrcSizes);

#if defined(ZELK_BENCH_HAVE_ISAL)
void BM_Crc32cHardware_isal(benchmark::State& state) { BM_Crc32c_isal(state); }
BENCHMARK(BM_Crc32cHardware_isal)->Apply(CrcSizes);
#endif

template <typename Fn>
void RunCopy(benchmark::State& state, Fn copy) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string& src = Data();
  std::vector<char> dst(n);
  for (auto _ : state) {
    zelk::crc32c_t c = copy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(c);
    // dst is never read afterwards, so this barrier asks the compiler to carry out the pending
    // writes.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_MemcpyCrc32c_zelk(benchmark::State& state) {
  RunCopy(state,
          [](char* dst, const char* src, size_t n) { return zelk::MemcpyCrc32c(dst, src, n); });
}
BENCHMARK(BM_MemcpyCrc32c_zelk)->Apply(CrcSizes);

void BM_MemcpyCrc32c_memcpyThenCrc(benchmark::State& state) {
  RunCopy(state, [](char* dst, const char* src, size_t n) {
    std::memcpy(dst, src, n);
    // A second pass over the source, which the copy has just brought into cache for the smaller
    // sizes.
    return zelk::ComputeCrc32c(std::string_view(src, n));
  });
}
BENCHMARK(BM_MemcpyCrc32c_memcpyThenCrc)->Apply(CrcSizes);

// Combining is logarithmic in the length and touches no data.
void BM_ConcatCrc32c_zelk(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  zelk::crc32c_t a{0x12345678}, b{0x9abcdef0};
  for (auto _ : state) {
    // The result feeds the next call, so calls form a dependent chain and can't overlap.
    benchmark::DoNotOptimize(a = zelk::ConcatCrc32c(a, b, n));
  }
}
// The last length is about 2 GiB, which costs no memory because n is only a number here.
BENCHMARK(BM_ConcatCrc32c_zelk)->Arg(4096)->Arg(1 << 20)->Arg(0x7FFFFFFF);

}  // namespace

BENCHMARK_MAIN();
