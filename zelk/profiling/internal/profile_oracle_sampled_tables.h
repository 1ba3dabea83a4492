// Real sampled tables for the profile oracle test: built in their own file,
// which compiles the tables with the sampling checks and samples them all,
// so that the test program's other tables stay unsampled.

#ifndef ZELK_PROFILING_INTERNAL_PROFILE_ORACLE_SAMPLED_TABLES_H_
#define ZELK_PROFILING_INTERNAL_PROFILE_ORACLE_SAMPLED_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace profile_oracle {

// What the profile should say of one live sampled table.
struct SampledTableFacts {
  int64_t capacity;
  int64_t size;
  int64_t num_erases;
  int64_t num_rehashes;
  int64_t inline_element_size;
  int64_t key_size;
  int64_t value_size;
  int64_t soo_capacity;
  int64_t max_reserve;
  uint64_t hashes_xor;  // the checksum label
};

// Builds the tables (kept until DestroySampledTables) and returns their
// facts.
std::vector<SampledTableFacts> BuildSampledTables();
void DestroySampledTables();

}  // namespace profile_oracle

#endif  // ZELK_PROFILING_INTERNAL_PROFILE_ORACLE_SAMPLED_TABLES_H_
