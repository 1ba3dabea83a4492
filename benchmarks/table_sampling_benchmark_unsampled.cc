// The cases of table_sampling_benchmark.cc with ZELK_HASHTABLEZ_SAMPLE=0
// (set by the build for this file only).

#if ZELK_HASHTABLEZ_SAMPLE
#error "this file is built with the sampling checks compiled out"
#endif
#define ZELK_SAMPLING_PEER unsampled
#include "benchmarks/table_sampling_cases.h"
