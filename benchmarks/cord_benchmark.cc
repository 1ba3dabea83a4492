// Cord against std::string and __gnu_cxx::crope (g++'s <ext/rope>) at 1 KiB,
// 64 KiB and 16 MiB: many small appends and prepends, copy, a middle
// Subcord, Compare of equal cords, Find, Flatten, chunk and byte iteration.

#include <cstddef>
#include <string>

#include "benchmark/benchmark.h"
#include "zelk/strings/cord.h"

#if defined(__GLIBCXX__) && __has_include(<ext/rope>)
#include <ext/rope>
// Compares string types by running the same operation on each at sizes set by the benchmark
// argument. Most inputs come from Build, which appends 16-byte pieces, so a Cord or rope is timed
// in the shape that many small appends leave it in. Inputs are prepared before the loop except
// where building is itself the thing measured. The rope variants exist only when this macro is
// defined, which takes libstdc++ and its <ext/rope> header.
#define ZELK_BENCH_HAVE_ROPE 1
#endif

namespace {

// The array is 17 bytes long with its terminator, so callers pass the length 16 explicitly.
const char kPiece[] = "0123456789abcdef";  // 16 bytes per append

// One 16-byte append: a Cord takes a view, the string and the rope a pointer
// and a length.
void AppendPiece(zelk::Cord* c) { c->Append(std::string_view(kPiece, 16)); }
// For a Cord pointer the non-template overload above wins, so this one serves the string and the
// rope.
template <typename T>
void AppendPiece(T* s) {
  s->append(kPiece, 16);
}

// n bytes in 16-byte appends, the way every input here is built.
template <typename T>
T Build(size_t n) {
  // The length rounds up to a multiple of 16: n = 20 would give 32 bytes. Every size used here is
  // a multiple of 16, so byte counts based on n are exact; 1024 takes 64 appends.
  T s;
  for (size_t i = 0; i < n; i += 16) AppendPiece(&s);
  return s;
}

// The largest size means 1048576 appends for each Build.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1 << 10)->Arg(64 << 10)->Arg(16 << 20); }

template <typename T>
void AppendSmall(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    // The object dies at the end of the iteration, so freeing it is timed along with building it.
    T s = Build<T>(n);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
void BM_AppendSmall_zelk(benchmark::State& state) { AppendSmall<zelk::Cord>(state); }
BENCHMARK(BM_AppendSmall_zelk)->Apply(Sizes);
void BM_AppendSmall_std(benchmark::State& state) { AppendSmall<std::string>(state); }
BENCHMARK(BM_AppendSmall_std)->Apply(Sizes);
#if defined(ZELK_BENCH_HAVE_ROPE)
void BM_AppendSmall_crope(benchmark::State& state) { AppendSmall<__gnu_cxx::crope>(state); }
BENCHMARK(BM_AppendSmall_crope)->Apply(Sizes);
#endif

void BM_Copy_zelk(benchmark::State& state) {
  const zelk::Cord c = Build<zelk::Cord>(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // Each iteration covers both making the copy and destroying it.
    zelk::Cord copy(c);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_Copy_zelk)->Apply(Sizes);
void BM_Copy_std(benchmark::State& state) {
  // Filling in one step is enough here, since a string is contiguous however it was built.
  const std::string s(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    std::string copy(s);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_Copy_std)->Apply(Sizes);

void BM_Subcord_zelk(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const zelk::Cord c = Build<zelk::Cord>(n);
  for (auto _ : state) {
    // The middle half: with n = 1024 this takes 512 bytes starting at offset 256.
    zelk::Cord sub = c.Subcord(n / 4, n / 2);
    benchmark::DoNotOptimize(sub);
  }
}
BENCHMARK(BM_Subcord_zelk)->Apply(Sizes);
void BM_Subcord_std(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string s(n, 'x');
  for (auto _ : state) {
    std::string sub = s.substr(n / 4, n / 2);
    benchmark::DoNotOptimize(sub);
  }
}
BENCHMARK(BM_Subcord_std)->Apply(Sizes);
#if defined(ZELK_BENCH_HAVE_ROPE)
void BM_Subcord_crope(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  __gnu_cxx::crope r = Build<__gnu_cxx::crope>(n);
  for (auto _ : state) {
    __gnu_cxx::crope sub = r.substr(n / 4, n / 2);
    benchmark::DoNotOptimize(sub);
  }
}
BENCHMARK(BM_Subcord_crope)->Apply(Sizes);
#endif

void BM_ChunkIteration_zelk(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const zelk::Cord c = Build<zelk::Cord>(n);
  for (auto _ : state) {
    size_t sum = 0;
    // Only the last byte of each chunk is read, so this measures stepping between chunks, while
    // the reported rate still counts all n bytes. back() requires a non-empty chunk.
    for (std::string_view chunk : c.Chunks()) sum += static_cast<unsigned char>(chunk.back());
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_ChunkIteration_zelk)->Apply(Sizes);

// Byte-wise reading: the char iterator against indexing a string.
void BM_CharIteration_zelk(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const zelk::Cord c = Build<zelk::Cord>(n);
  for (auto _ : state) {
    size_t sum = 0;
    // Going through unsigned char keeps bytes above 127 from being added as negative values where
    // char is signed.
    for (char ch : c.Chars()) sum += static_cast<unsigned char>(ch);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_CharIteration_zelk)->Apply(Sizes);
void BM_CharIteration_std(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string s(n, 'x');
  for (auto _ : state) {
    size_t sum = 0;
    for (char ch : s) sum += static_cast<unsigned char>(ch);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_CharIteration_std)->Apply(Sizes);
#if defined(ZELK_BENCH_HAVE_ROPE)
void BM_CharIteration_crope(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  __gnu_cxx::crope r = Build<__gnu_cxx::crope>(n);
  for (auto _ : state) {
    size_t sum = 0;
    // The iterator is advanced and compared with a fresh r.end() at every step, so both costs are
    // in the per-byte time.
    for (auto it = r.begin(); it != r.end(); ++it) sum += static_cast<unsigned char>(*it);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_CharIteration_crope)->Apply(Sizes);
#endif

void BM_PrependSmall_zelk(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    zelk::Cord c;
    // The cord starts empty in each iteration, so the time covers growth from nothing.
    for (size_t i = 0; i < n; i += 16) c.Prepend(std::string_view(kPiece, 16));
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
// These cases stop at 64 KiB instead of using Sizes, because the string version grows
// quadratically.
BENCHMARK(BM_PrependSmall_zelk)->Arg(1 << 10)->Arg(64 << 10);
void BM_PrependSmall_std(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    std::string s;
    // Every insert at the front shifts all bytes already present. For 64 KiB that is 4096 inserts
    // moving about 128 MiB in total; at 16 MiB it would be about 8 TiB.
    for (size_t i = 0; i < n; i += 16) s.insert(0, kPiece, 16);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_PrependSmall_std)->Arg(1 << 10)->Arg(64 << 10);

void BM_CompareEqual_zelk(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  // The second cord is built separately, not copied from the first, so the equality is between two
  // independently assembled values.
  const zelk::Cord a = Build<zelk::Cord>(n), b = Build<zelk::Cord>(n);
  for (auto _ : state) benchmark::DoNotOptimize(a.Compare(b));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_CompareEqual_zelk)->Apply(Sizes);
void BM_CompareEqual_std(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const zelk::Cord c = Build<zelk::Cord>(n);
  // Equal contents leave no early mismatch to stop at, so the comparison has to cover the full
  // length.
  const std::string a(c), b(c);
  for (auto _ : state) benchmark::DoNotOptimize(a.compare(b));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_CompareEqual_std)->Apply(Sizes);

// A needle that only matches at the very end.
void BM_Find_zelk(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  zelk::Cord c = Build<zelk::Cord>(n);
  // The match is at offset n. No piece contains the letter n, so not even the needle's first byte
  // matches earlier.
  c.Append("needle");
  for (auto _ : state) benchmark::DoNotOptimize(c.Find("needle"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Find_zelk)->Apply(Sizes);
void BM_Find_std(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  zelk::Cord c = Build<zelk::Cord>(n);
  c.Append("needle");
  // Converted once before the loop, so the search runs over contiguous memory and the conversion
  // isn't timed.
  const std::string s(c);
  for (auto _ : state) benchmark::DoNotOptimize(s.find("needle"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Find_std)->Apply(Sizes);

// Flatten of a fresh multi-chunk cord against copying a string.
void BM_Flatten_zelk(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const zelk::Cord c = Build<zelk::Cord>(n);
  for (auto _ : state) {
    // A new copy is taken each time because flattening the same object again could find the work
    // already done. The copy's own cost is therefore included.
    zelk::Cord copy = c;
    benchmark::DoNotOptimize(copy.Flatten());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Flatten_zelk)->Apply(Sizes);
void BM_Flatten_std(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string s(n, 'x');
  for (auto _ : state) {
    std::string copy(s);
    // The string is contiguous already, so the copy above is the whole cost and data() only keeps
    // it observable.
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Flatten_std)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
