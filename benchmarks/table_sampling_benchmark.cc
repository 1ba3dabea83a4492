// Tables with the sampling checks compiled in (the default) and, in
// table_sampling_benchmark_unsampled.cc, compiled out; no table is sampled.
//
//   benchmarks/compare.py build/benchmarks/table_sampling_benchmark

#define ZELK_SAMPLING_PEER zelk
#include "benchmarks/table_sampling_cases.h"

BENCHMARK_MAIN();
