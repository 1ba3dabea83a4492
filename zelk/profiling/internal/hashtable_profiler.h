// The hash-table profile: the table sampler's records as a profile message
// (see profile_builder.h), one sample per sampled table, weighted by its
// sampling stride times its capacity.
//
//   zelk::StatusOr<std::string> profile =
//       zelk::debugging_internal::MarshalHashtableProfile();

#ifndef ZELK_PROFILING_INTERNAL_HASHTABLE_PROFILER_H_
#define ZELK_PROFILING_INTERNAL_HASHTABLE_PROFILER_H_

#include <string>

#include "zelk/base/config.h"
#include "zelk/container/internal/hashtablez_sampler.h"
#include "zelk/status/statusor.h"
#include "zelk/time/time.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

StatusOr<std::string> MarshalHashtableProfile(
    profiling_internal::SampleRecorder<container_internal::HashtablezInfo>& recorder, Time now);
// The global sampler's records, now.
StatusOr<std::string> MarshalHashtableProfile();

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_PROFILING_INTERNAL_HASHTABLE_PROFILER_H_
