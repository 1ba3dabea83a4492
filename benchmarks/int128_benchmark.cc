// uint128 division and decimal text against the compiler's unsigned __int128
// (peer "builtin").

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/numeric/int128.h"

namespace {

// Operand pairs come from a fixed seed and are made before timing, so the library type and the
// native type divide the same numbers. Each loop steps through the table by index, which stops the
// compiler from folding a constant division and varies the values. DivideArgs gives the division
// and modulo tests their bit sizes, while the text tests take just a dividend size. The builtin
// cases convert the table to native integers first, so conversion is not timed.
constexpr size_t kCount = 1024;  // operand pairs cycled through per loop

struct Operands {
  std::vector<zelk::uint128> a, b;
};

// dividend_bits/divisor_bits: the sizes of random operands.
Operands MakeOperands(int dividend_bits, int divisor_bits) {
  std::mt19937_64 rng(42);
  Operands ops;
  for (size_t i = 0; i < kCount; ++i) {
    // The size must lie between 1 and 128, as the shift is 128 minus it. A size of 20 shifts by
    // 108 and leaves the low 20 bits.
    const zelk::uint128 a = zelk::MakeUint128(rng(), rng()) >> (128 - dividend_bits);
    zelk::uint128 b = zelk::MakeUint128(rng(), rng()) >> (128 - divisor_bits);
    if (b == 0) b = 1;
    // Setting the top bit fixes the exact length, so a 20-bit operand lies between 2^19 and 2^20 -
    // 1.
    ops.a.push_back(a | (zelk::uint128(1) << (dividend_bits - 1)));
    ops.b.push_back(b | (zelk::uint128(1) << (divisor_bits - 1)));
  }
  return ops;
}

#ifdef ZELK_HAVE_INTRINSIC_INT128
unsigned __int128 Native(zelk::uint128 v) { return static_cast<unsigned __int128>(v); }
#endif

// Pairs are dividend bits, then divisor bits. They lead to very different quotients: 128 by 128
// gives 0 or 1, as both top bits are set, while 128 by 64 gives 64 or 65 bits.
void DivideArgs(benchmark::internal::Benchmark* b) {
  b->Args({128, 128})->Args({128, 64})->Args({128, 20})->Args({64, 32});
}

void BM_Divide_zelk(benchmark::State& state) {
  const Operands ops =
      MakeOperands(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ops.a[i] / ops.b[i]);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_Divide_zelk)->Apply(DivideArgs);

void BM_Modulo_zelk(benchmark::State& state) {
  const Operands ops =
      MakeOperands(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ops.a[i] % ops.b[i]);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_Modulo_zelk)->Apply(DivideArgs);

// The shift-and-subtract core that 32-bit targets run.
void BM_DividePortable_zelk(benchmark::State& state) {
  const Operands ops =
      MakeOperands(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  size_t i = 0;
  for (auto _ : state) {
    zelk::uint128 q, r;
    zelk::int128_internal::PortableDivMod(ops.a[i], ops.b[i], &q, &r);
    // Both results are consumed, so the work for neither can be removed.
    benchmark::DoNotOptimize(q);
    benchmark::DoNotOptimize(r);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_DividePortable_zelk)->Apply(DivideArgs);

void BM_ToString_zelk(benchmark::State& state) {
  // A divisor size of 1 makes each b equal to 1; the text conversion uses only a.
  const Operands ops = MakeOperands(static_cast<int>(state.range(0)), 1);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ops.a[i].ToString());
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_ToString_zelk)->Arg(128)->Arg(64)->Arg(20);

#ifdef ZELK_HAVE_INTRINSIC_INT128
void BM_Divide_builtin(benchmark::State& state) {
  const Operands ops =
      MakeOperands(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<unsigned __int128> a, b;
  for (size_t k = 0; k < kCount; ++k) {
    a.push_back(Native(ops.a[k]));
    b.push_back(Native(ops.b[k]));
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a[i] / b[i]);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_Divide_builtin)->Apply(DivideArgs);

void BM_Modulo_builtin(benchmark::State& state) {
  const Operands ops =
      MakeOperands(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<unsigned __int128> a, b;
  for (size_t k = 0; k < kCount; ++k) {
    a.push_back(Native(ops.a[k]));
    b.push_back(Native(ops.b[k]));
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a[i] % b[i]);
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_Modulo_builtin)->Apply(DivideArgs);

// Repeats the plain builtin division under a matching name, so the portable core has a peer row
// too.
void BM_DividePortable_builtin(benchmark::State& state) { BM_Divide_builtin(state); }
BENCHMARK(BM_DividePortable_builtin)->Apply(DivideArgs);

// The usual digit loop over the native type.
std::string NativeToString(unsigned __int128 v) {
  // The largest value, 2^128 - 1, has 39 digits, so 40 characters are enough. No terminator is
  // needed, since the string is built from a pointer range.
  char buf[40];
  char* p = buf + sizeof(buf);
  do {
    *--p = static_cast<char>('0' + static_cast<int>(v % 10));
    // Digits are written backwards from the end of the buffer: 507 stores 7, 0, then 5. Testing
    // after the division makes zero print as "0".
    v /= 10;
  } while (v != 0);
  return std::string(p, buf + sizeof(buf));
}

void BM_ToString_builtin(benchmark::State& state) {
  const Operands ops = MakeOperands(static_cast<int>(state.range(0)), 1);
  std::vector<unsigned __int128> a;
  for (size_t k = 0; k < kCount; ++k) a.push_back(Native(ops.a[k]));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NativeToString(a[i]));
    i = (i + 1) % kCount;
  }
}
BENCHMARK(BM_ToString_builtin)->Arg(128)->Arg(64)->Arg(20);
#endif

}  // namespace

BENCHMARK_MAIN();
