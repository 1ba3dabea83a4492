// Loads arbitrary bytes as TZif data; a zone that loads must answer every
// lookup and transition query without faults, and consistently.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz/zone_checks.h"
#include "zelk/time/internal/meridan/time_zone_info.h"

namespace {

namespace meridan = ::zelk::time_internal::meridan;

// Hands out the input through a cursor. Read caps n and Skip refuses to overrun, so pos_ never
// passes size_ and size_ - pos_ cannot wrap. The bytes are borrowed and must outlive the source.
class BytesSource : public meridan::ZoneInfoSource {
 public:
  BytesSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Gives a short count near the end: with 10 bytes left, a request for 44 copies 10 and the next
  // returns 0.
  std::size_t Read(void* ptr, std::size_t n) override {
    n = n < size_ - pos_ ? n : size_ - pos_;
    // An empty input may come with a null data_, which memcpy must not be given even for zero
    // bytes.
    if (n != 0) std::memcpy(ptr, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  // All or nothing, unlike Read: with 10 bytes left, Skip(11) returns -1 and leaves pos_ where it
  // was.
  int Skip(std::size_t n) override {
    if (n > size_ - pos_) return -1;
    pos_ += n;
    return 0;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BytesSource src(data, size);
  meridan::TimeZoneInfo tz;
  if (!tz.Load(&src)) return 0;
  // The first and the last two probes lie beyond 2^61 in magnitude, so CheckZoneAt leaves out its
  // repeated-time comparison for them.
  const std::int64_t probes[] = {std::numeric_limits<std::int64_t>::min(),
                                 -(std::int64_t{1} << 59) - 1,
                                 -1,
                                 0,
                                 1700000000,
                                 std::int64_t{1} << 40,
                                 std::numeric_limits<std::int64_t>::max() - 1000000000,
                                 std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t t : probes) zelk_fuzz::CheckZoneAt(tz, t);
  // The results are dropped; converting the extreme civil times only has to finish without a
  // fault.
  tz.MakeTime(meridan::civil_second::max());
  tz.MakeTime(meridan::civil_second::min());
  (void)tz.Description();
  return 0;
}
