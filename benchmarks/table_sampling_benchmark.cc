// Tables with the sampling checks compiled in (ZELK_OPTION_TABLE_SAMPLING=1,
// set by the build for this file) and, in
// table_sampling_benchmark_unsampled.cc, compiled out; no table is sampled.
//
//   benchmarks/compare.py build/benchmarks/table_sampling_benchmark

#include "zelk/base/config.h"
#if !ZELK_OPTION_TABLE_SAMPLING
#error "this file is built with the sampling checks compiled in"
#endif
#define ZELK_SAMPLING_PEER zelk
#include "benchmarks/table_sampling_cases.h"

BENCHMARK_MAIN();
