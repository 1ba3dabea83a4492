// Reading flags from 1 and 8 threads against the usual hand-made storage,
// and parsing a long command line against other option parsers.

#include <getopt.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "zelk/flags/flag.h"
#include "zelk/flags/internal/parse.h"

#if defined(ZELK_BENCHMARK_HAVE_BOOST_PO)
#include "boost/program_options.hpp"
#endif
#if defined(__has_include)
#if __has_include("CLI/CLI.hpp")
#include "CLI/CLI.hpp"
// Set when the header is found, and tested again further down to build the CLI11 case. The Boost
// macro, in contrast, is expected from the build.
#define ZELK_BENCHMARK_HAVE_CLI11 1
#endif
#endif

// Two groups of measurements share the flags defined at global scope here. The read tests fetch
// one flag, or its hand-made equivalent, from one thread and then from eight that share the same
// object. The parse tests all take their arguments from CommandLine and turn them into an argv
// through Pointers, so each parser sees the same 10,000 settings. The numbered flags must match
// the names that CommandLine prints, three digits with leading zeros.
ZELK_FLAG(bool, bench_bool, true, "A bool flag.");
ZELK_FLAG(int64_t, bench_int64, 42, "An int64 flag.");
ZELK_FLAG(std::string, bench_string, "a string value longer than the SSO", "A string.");

// 1,000 int flags, flag_000 ... flag_999.
// clang-format off
#define ZELK_BENCH_FLAG(a, b, c) ZELK_FLAG(int, flag_##a##b##c, 0, "A numbered flag.")
// Each macro level fixes one more digit, giving ten by ten by ten names. The last call in a list
// has no semicolon because the place of use supplies it.
#define ZELK_BENCH_FLAGS_C(a, b) \
  ZELK_BENCH_FLAG(a, b, 0); ZELK_BENCH_FLAG(a, b, 1); ZELK_BENCH_FLAG(a, b, 2); \
  ZELK_BENCH_FLAG(a, b, 3); ZELK_BENCH_FLAG(a, b, 4); ZELK_BENCH_FLAG(a, b, 5); \
  ZELK_BENCH_FLAG(a, b, 6); ZELK_BENCH_FLAG(a, b, 7); ZELK_BENCH_FLAG(a, b, 8); \
  ZELK_BENCH_FLAG(a, b, 9)
#define ZELK_BENCH_FLAGS_B(a) \
  ZELK_BENCH_FLAGS_C(a, 0); ZELK_BENCH_FLAGS_C(a, 1); ZELK_BENCH_FLAGS_C(a, 2); \
  ZELK_BENCH_FLAGS_C(a, 3); ZELK_BENCH_FLAGS_C(a, 4); ZELK_BENCH_FLAGS_C(a, 5); \
  ZELK_BENCH_FLAGS_C(a, 6); ZELK_BENCH_FLAGS_C(a, 7); ZELK_BENCH_FLAGS_C(a, 8); \
  ZELK_BENCH_FLAGS_C(a, 9)
// clang-format on
ZELK_BENCH_FLAGS_B(0);
ZELK_BENCH_FLAGS_B(1);
ZELK_BENCH_FLAGS_B(2);
ZELK_BENCH_FLAGS_B(3);
ZELK_BENCH_FLAGS_B(4);
ZELK_BENCH_FLAGS_B(5);
ZELK_BENCH_FLAGS_B(6);
ZELK_BENCH_FLAGS_B(7);
ZELK_BENCH_FLAGS_B(8);
ZELK_BENCH_FLAGS_B(9);

namespace {
// ---- Reading ---------------------------------------------------------------

void BM_GetBool_zelk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zelk::GetFlag(FLAGS_bench_bool));
}
BENCHMARK(BM_GetBool_zelk)->Threads(1)->Threads(8);

std::atomic<bool> atomic_bool{true};
void BM_GetBool_atomic(benchmark::State& state) {
  // An acquire load is the cheapest read that still sees whatever the writer stored before
  // publishing the value.
  for (auto _ : state) benchmark::DoNotOptimize(atomic_bool.load(std::memory_order_acquire));
}
BENCHMARK(BM_GetBool_atomic)->Threads(1)->Threads(8);

void BM_GetInt64_zelk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zelk::GetFlag(FLAGS_bench_int64));
}
BENCHMARK(BM_GetInt64_zelk)->Threads(1)->Threads(8);

std::atomic<int64_t> atomic_int64{42};
void BM_GetInt64_atomic(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(atomic_int64.load(std::memory_order_acquire));
}
BENCHMARK(BM_GetInt64_atomic)->Threads(1)->Threads(8);

void BM_GetString_zelk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zelk::GetFlag(FLAGS_bench_string));
}
BENCHMARK(BM_GetString_zelk)->Threads(1)->Threads(8);

std::shared_mutex string_mu;
std::string guarded_string = "a string value longer than the SSO";
void BM_GetString_shared_mutex(benchmark::State& state) {
  for (auto _ : state) {
    std::shared_lock<std::shared_mutex> lock(string_mu);
    // The copy must be made while the shared lock is held, since a writer could otherwise change
    // the string midway. At 34 characters the text does not fit the usual inline buffer, so
    // copying it also allocates.
    std::string copy = guarded_string;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_GetString_shared_mutex)->Threads(1)->Threads(8);

// ---- Parsing 10,000 arguments over 1,000 flags -----------------------------

std::vector<std::string> CommandLine() {
  std::vector<std::string> args = {"flags_benchmark"};
  for (int i = 0; i < 10000; ++i) {
    char buf[32];
    // 7919 shares no factor with 1000, so each run of 1,000 values of i names each flag once, in
    // scattered order, and the whole line sets each flag ten times. For example, i = 1 gives
    // --flag_919=1 and i = 2 gives --flag_838=2.
    std::snprintf(buf, sizeof buf, "--flag_%03d=%d", (i * 7919) % 1000, i);
    args.push_back(buf);
  }
  return args;
}

// Builds an argv that points into the strings of args, so args must outlive it and stay unchanged.
// The closing null pointer follows the argv convention and is not counted in the argc that callers
// pass. Callers build a fresh one per iteration because a parser may reorder the array, as GNU
// getopt_long does.
std::vector<char*> Pointers(std::vector<std::string>& args) {
  std::vector<char*> v;
  for (std::string& a : args) v.push_back(a.data());
  v.push_back(nullptr);
  return v;
}

void BM_Parse10000_zelk(benchmark::State& state) {
  std::vector<std::string> args = CommandLine();
  for (auto _ : state) {
    std::vector<char*> argv = Pointers(args);
    std::ostringstream errors;
    benchmark::DoNotOptimize(zelk::flags_internal::ParseCommandLineImpl(
        static_cast<int>(args.size()), argv.data(),
        zelk::flags_internal::UsageFlagsAction::kIgnoreHelp,
        zelk::flags_internal::OnUndefinedFlag::kIgnoreUnknown, errors));
  }
}
BENCHMARK(BM_Parse10000_zelk)->Unit(benchmark::kMillisecond);

void BM_Parse10000_getopt_long(benchmark::State& state) {
  std::vector<std::string> args = CommandLine();
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "flag_%03d", i);
    names.push_back(buf);
  }
  std::vector<option> options;
  // This waits for names to be complete: growing that vector moves its strings, and short ones
  // hold their characters inside the object, so earlier c_str() pointers would dangle.
  for (int i = 0; i < 1000; ++i)
    options.push_back({names[i].c_str(), required_argument, nullptr, 1000 + i});
  options.push_back({nullptr, 0, nullptr, 0});
  std::vector<int> values(1000);
  for (auto _ : state) {
    std::vector<char*> argv = Pointers(args);
    // getopt_long keeps its position in this global, and the previous iteration left it at the end
    // of the arguments.
    optind = 1;
    int index = 0;
    int c;
    while ((c = getopt_long(static_cast<int>(args.size()), argv.data(), "", options.data(),
                            &index)) != -1) {
      // Option ids start at 1000, clear of the '?' (63) returned for an error. Id 1007 stores into
      // values[7], and a repeated flag overwrites its earlier value.
      if (c >= 1000) values[c - 1000] = std::atoi(optarg);
    }
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_Parse10000_getopt_long)->Unit(benchmark::kMillisecond);

#if defined(ZELK_BENCHMARK_HAVE_BOOST_PO)
void BM_Parse10000_boost_po(benchmark::State& state) {
  namespace po = boost::program_options;
  std::vector<std::string> args = CommandLine();
  po::options_description desc;
  std::vector<std::vector<int>> values(1000);
  for (int i = 0; i < 1000; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "flag_%03d", i);
    // Repeated options collect; the last one is the value, as with flags.
    desc.add_options()(buf, po::value<std::vector<int>>(&values[i]), "A numbered flag.");
  }
  for (auto _ : state) {
    std::vector<char*> argv = Pointers(args);
    // A new map is needed each time, because po::store keeps values that an earlier store put in
    // the map.
    po::variables_map vm;
    po::store(po::command_line_parser(static_cast<int>(args.size()), argv.data())
                  .options(desc)
                  .style(po::command_line_style::default_style)
                  .allow_unregistered()
                  .run(),
              vm);
    benchmark::DoNotOptimize(vm.size());
  }
}
BENCHMARK(BM_Parse10000_boost_po)->Unit(benchmark::kMillisecond);
#endif

#if defined(ZELK_BENCHMARK_HAVE_CLI11)
void BM_Parse10000_cli11(benchmark::State& state) {
  std::vector<std::string> args = CommandLine();
  for (auto _ : state) {
    // The option table is rebuilt for each parse, so its construction is kept off the clock, along
    // with the argv.
    state.PauseTiming();
    CLI::App app;
    std::vector<int> values(1000);
    for (int i = 0; i < 1000; ++i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "--flag_%03d", i);
      // Without TakeLast, CLI11 rejects a single-valued option that is given more than once, and
      // here each one comes ten times.
      app.add_option(buf, values[i])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    std::vector<char*> argv = Pointers(args);
    state.ResumeTiming();
    app.parse(static_cast<int>(args.size()), argv.data());
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_Parse10000_cli11)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
