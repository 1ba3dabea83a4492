// The cases of table_sampling_benchmark.cc in the target configuration:
// the sampling checks compiled out.

#include "zelk/base/config.h"
#if ZELK_OPTION_TABLE_SAMPLING
#error "this file is built with the sampling checks compiled out"
#endif
#define ZELK_SAMPLING_PEER unsampled
#include "benchmarks/table_sampling_cases.h"
