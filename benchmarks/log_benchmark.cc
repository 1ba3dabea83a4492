// LOG(INFO) << int << string against spdlog (with the same sinks) and
// fprintf: to a sink that discards and to a file, from 1 and 8 threads; a
// disabled VLOG against a plain branch; heap allocations per message.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "benchmark/benchmark.h"
#include "zelk/log/initialize.h"
#include "zelk/log/log.h"
#include "zelk/log/log_sink.h"

#if defined(ZELK_BENCHMARK_HAVE_SPDLOG)
#include "spdlog/sinks/basic_file_sink.h"
#include "spdlog/sinks/null_sink.h"
#include "spdlog/spdlog.h"
#endif

// Counts every heap allocation of the program.  (The replacement operators
// pair malloc with free, which g++ cannot see through.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// Replacing the global operator new lets this counter see allocations from any thread, and the
// discard tests report how far it moved per message. Sinks and loggers are function-local statics,
// so the threads of a run share one object. The atomic is constant-initialised, so it is ready
// even for allocations made by other static initialisers. Relaxed order is enough because nothing
// else is published through the count.
std::atomic<long long> allocations{0};

}  // namespace

void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, yet operator new must return a valid pointer or throw, so a zero
  // size asks for one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

const std::string kText = "request served";

// Initialised, as a program would be: prefixes in local time.
const bool kInitialized = [] {
  // Runs during static initialisation, before main and so before any benchmark logs.
  zelk::InitializeLog();
  return true;
}();

// Asks for the finished line, prefix included, and passes its size to DoNotOptimize so that the
// request is not removed.
class DiscardSink : public zelk::LogSink {
 public:
  void Send(const zelk::LogEntry& e) override {
    benchmark::DoNotOptimize(e.text_message_with_prefix_and_newline().size());
  }
};

// Owns its stream from construction to destruction. A message goes out in a single fwrite, which
// locks the stream, so lines from different threads do not mix. Writing to /dev/null leaves out
// the cost of a disk.
class FileSink : public zelk::LogSink {
 public:
  FileSink() : f_(std::fopen("/dev/null", "w")) {}
  ~FileSink() override { std::fclose(f_); }
  void Send(const zelk::LogEntry& e) override {
    const auto text = e.text_message_with_prefix_and_newline();
    std::fwrite(text.data(), 1, text.size(), f_);
  }

 private:
  FILE* f_;
};

void ReportAllocations(benchmark::State& state, long long before) {
  // The count is process-wide: share it out over the threads' messages.
  state.counters["allocs_per_msg"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before) /
                             (static_cast<double>(state.iterations()) * state.threads()),
                         benchmark::Counter::kAvgThreads);
}

void BM_LogDiscard_zelk(benchmark::State& state) {
  static DiscardSink sink;
  benchmark::DoNotOptimize(kInitialized);
  const long long before = allocations.load();
  int i = 0;
  for (auto _ : state) LOG(INFO).ToSinkOnly(&sink) << ++i << kText;
  ReportAllocations(state, before);
}
BENCHMARK(BM_LogDiscard_zelk)->Threads(1)->Threads(8);

void BM_LogFile_zelk(benchmark::State& state) {
  static FileSink sink;
  int i = 0;
  for (auto _ : state) LOG(INFO).ToSinkOnly(&sink) << ++i << kText;
}
BENCHMARK(BM_LogFile_zelk)->Threads(1)->Threads(8);

void BM_LogFile_fprintf(benchmark::State& state) {
  static FILE* f = std::fopen("/dev/null", "w");
  int i = 0;
  for (auto _ : state) std::fprintf(f, "I %d %s\n", ++i, kText.c_str());
}
BENCHMARK(BM_LogFile_fprintf)->Threads(1)->Threads(8);

#if defined(ZELK_BENCHMARK_HAVE_SPDLOG)
void BM_LogDiscard_spdlog(benchmark::State& state) {
  static auto logger =
      std::make_shared<spdlog::logger>("discard", std::make_shared<spdlog::sinks::null_sink_mt>());
  // Read after the static logger exists, so the allocations that create it are not charged to the
  // messages.
  const long long before = allocations.load();
  int i = 0;
  for (auto _ : state) logger->info("{}{}", ++i, kText);
  ReportAllocations(state, before);
}
BENCHMARK(BM_LogDiscard_spdlog)->Threads(1)->Threads(8);

void BM_LogFile_spdlog(benchmark::State& state) {
  static auto logger = std::make_shared<spdlog::logger>(
      "file", std::make_shared<spdlog::sinks::basic_file_sink_mt>("/dev/null"));
  int i = 0;
  for (auto _ : state) logger->info("{}{}", ++i, kText);
}
BENCHMARK(BM_LogFile_spdlog)->Threads(1)->Threads(8);
#endif

void BM_VlogDisabled_zelk(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    VLOG(3) << ++i;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_VlogDisabled_zelk);

void BM_VlogDisabled_branch(benchmark::State& state) {
  // volatile forces a load on each pass. The level stays 0, so the branch is not taken and ++i is
  // not evaluated.
  static volatile int level = 0;
  int i = 0;
  for (auto _ : state) {
    if (level >= 3) std::fprintf(stderr, "%d\n", ++i);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_VlogDisabled_branch);

}  // namespace
BENCHMARK_MAIN();
