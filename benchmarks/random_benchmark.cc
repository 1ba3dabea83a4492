// Random bits and distributions.
//
//   Draw64:     ns per 64-bit value: BitGen (Randen) against std::mt19937_64,
//               pcg64 and getrandom (8 bytes per call).
//   Fill4K:     bytes per second filling 4 KiB.
//   UniformInt: Uniform(0, n) against std::uniform_int_distribution, both
//               over std::mt19937_64 (cheap bits, so the distributions'
//               own cost shows).
//   Gaussian:   the ziggurat against std::normal_distribution, likewise.
//   Pool:       32-byte draws from the entropy pool by 1 and 8 threads,
//               against getrandom.

#include <sys/random.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "benchmark/benchmark.h"
#include "zelk/random/internal/entropy_pool.h"
#include "zelk/random/random.h"

#if defined(ZELK_BENCH_HAVE_PCG)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#include <pcg_random.hpp>
#pragma GCC diagnostic pop
#endif

namespace {

// Generators are built and seeded before the timed loop, so only drawing is measured. Draw64 and
// Fill4K take the contender as an argument and give each one the same loop. The number tests make
// kBatch draws per iteration, which spreads the loop's own cost thin, and scale their item counts
// to match. Sums and buffers go to DoNotOptimize so the draws cannot be removed.
constexpr int kBatch = 1024;

// Needs nothing of gen but a call that returns a 64-bit value, which is why GetRandom64 fits
// without being a full standard generator. It is taken by reference so that the caller's state
// advances and no large engine is copied.
template <typename URBG>
void Draw64(benchmark::State& state, URBG& gen) {
  for (auto _ : state) {
    uint64_t acc = 0;
    for (int i = 0; i < kBatch; ++i) acc += gen();
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(state.iterations() * kBatch * 8);
}

void BM_Draw64_zelk(benchmark::State& state) {
  zelk::BitGen gen;
  Draw64(state, gen);
}
BENCHMARK(BM_Draw64_zelk);

void BM_Draw64_mt19937_64(benchmark::State& state) {
  std::mt19937_64 gen(42);
  Draw64(state, gen);
}
BENCHMARK(BM_Draw64_mt19937_64);

#if defined(ZELK_BENCH_HAVE_PCG)
void BM_Draw64_pcg64(benchmark::State& state) {
  pcg64 gen(42);
  Draw64(state, gen);
}
BENCHMARK(BM_Draw64_pcg64);
#endif

struct GetRandom64 {
  uint64_t operator()() {
    uint64_t v = 0;
    // On failure getrandom returns -1, which becomes a huge unsigned number in this comparison, so
    // errors and short reads both abort.
    if (getrandom(&v, sizeof(v), 0) != sizeof(v)) std::abort();
    return v;
  }
};

void BM_Draw64_getrandom(benchmark::State& state) {
  GetRandom64 gen;
  Draw64(state, gen);
}
BENCHMARK(BM_Draw64_getrandom);

// The fill step receives a bare pointer and must write exactly 4096 bytes. That size is repeated
// in FillFrom and in the getrandom case, so change all of them together.
template <typename Fill>
void Fill4K(benchmark::State& state, Fill fill) {
  alignas(64) unsigned char buffer[4096];
  for (auto _ : state) {
    fill(buffer);
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(state.iterations() * sizeof(buffer));
}

template <typename URBG>
void FillFrom(URBG& gen, unsigned char* out) {
  // Makes 512 draws of 8 bytes each. memcpy stores them without any demand on the alignment of
  // out.
  for (int i = 0; i < 4096; i += 8) {
    const uint64_t v = gen();
    std::memcpy(out + i, &v, 8);
  }
}

void BM_Fill4K_zelk(benchmark::State& state) {
  zelk::BitGen gen;
  Fill4K(state, [&](unsigned char* out) { FillFrom(gen, out); });
}
BENCHMARK(BM_Fill4K_zelk);

void BM_Fill4K_mt19937_64(benchmark::State& state) {
  std::mt19937_64 gen(42);
  Fill4K(state, [&](unsigned char* out) { FillFrom(gen, out); });
}
BENCHMARK(BM_Fill4K_mt19937_64);

#if defined(ZELK_BENCH_HAVE_PCG)
void BM_Fill4K_pcg64(benchmark::State& state) {
  pcg64 gen(42);
  Fill4K(state, [&](unsigned char* out) { FillFrom(gen, out); });
}
BENCHMARK(BM_Fill4K_pcg64);
#endif

void BM_Fill4K_getrandom(benchmark::State& state) {
  Fill4K(state, [](unsigned char* out) {
    // One system call fills the whole buffer, whereas the generators are called 512 times.
    if (getrandom(out, 4096, 0) != 4096) std::abort();
  });
}
BENCHMARK(BM_Fill4K_getrandom);

// Uniform(0, n): n small, and n just above 2^63 (where rejection is most
// frequent for the multiply method: about half the draws are redone).
void BM_UniformInt_zelk(benchmark::State& state) {
  std::mt19937_64 gen(42);
  const uint64_t n = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    uint64_t acc = 0;
    // The upper bound is excluded, so n = 1000 yields 0 to 999.
    for (int i = 0; i < kBatch; ++i) acc += zelk::Uniform<uint64_t>(gen, 0, n);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_UniformInt_zelk)->Arg(1000)->Arg(int64_t{1} << 62 | 1);

void BM_UniformInt_std(benchmark::State& state) {
  std::mt19937_64 gen(42);
  const uint64_t n = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    uint64_t acc = 0;
    // The standard distribution includes its upper bound, hence n - 1 to cover the same range as
    // Uniform(0, n).
    std::uniform_int_distribution<uint64_t> dist(0, n - 1);
    for (int i = 0; i < kBatch; ++i) acc += dist(gen);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_UniformInt_std)->Arg(1000)->Arg(int64_t{1} << 62 | 1);

void BM_Gaussian_zelk(benchmark::State& state) {
  std::mt19937_64 gen(42);
  // Default parameters give mean 0 and standard deviation 1, the same as the standard peer.
  zelk::gaussian_distribution<double> dist;
  for (auto _ : state) {
    double acc = 0;
    for (int i = 0; i < kBatch; ++i) acc += dist(gen);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Gaussian_zelk);

void BM_Gaussian_std(benchmark::State& state) {
  std::mt19937_64 gen(42);
  // Kept outside the loop because implementations commonly produce normal values in pairs and hold
  // the second in the object for the next call.
  std::normal_distribution<double> dist;
  for (auto _ : state) {
    double acc = 0;
    for (int i = 0; i < kBatch; ++i) acc += dist(gen);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Gaussian_std);

void BM_Pool32Bytes_zelk(benchmark::State& state) {
  // Each thread has its own buffer, so the threads do not compete for the destination.
  unsigned char buffer[32];
  for (auto _ : state) {
    zelk::random_internal::GetEntropyFromRandenPool(buffer, sizeof(buffer));
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(state.iterations() * sizeof(buffer));
}
// Wall-clock time is used because a thread that waits for another uses little CPU time, which
// would hide the cost of sharing.
BENCHMARK(BM_Pool32Bytes_zelk)->Threads(1)->Threads(8)->UseRealTime();

void BM_Pool32Bytes_getrandom(benchmark::State& state) {
  unsigned char buffer[32];
  for (auto _ : state) {
    // As in GetRandom64, a -1 result fails this unsigned comparison and aborts.
    if (getrandom(buffer, sizeof(buffer), 0) != sizeof(buffer)) std::abort();
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(state.iterations() * sizeof(buffer));
}
BENCHMARK(BM_Pool32Bytes_getrandom)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
