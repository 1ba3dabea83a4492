// CheckJoinedSize: the overflow check on the size of StrJoin's result.

#include "zelk/strings/internal/str_join_internal.h"

#include "zelk/base/internal/raw_logging.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

void CheckJoinedSize(bool overflowed, size_t result_size) {
  const size_t kMaxSize = std::string().max_size();
  if (overflowed) result_size = static_cast<size_t>(-1);
  ZELK_INTERNAL_CHECK(result_size <= kMaxSize, "size_t overflow");
}

}  // namespace strings_internal
ZELK_NAMESPACE_END
