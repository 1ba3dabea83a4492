// Loads arbitrary bytes as TZif data; a zone that loads must answer every
// lookup and transition query without faults, and consistently.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "zelk/time/internal/meridan/time_zone_info.h"

namespace {

namespace meridan = ::zelk::time_internal::meridan;

class BytesSource : public meridan::ZoneInfoSource {
 public:
  BytesSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Read(void* ptr, std::size_t n) override {
    n = n < size_ - pos_ ? n : size_ - pos_;
    if (n != 0) std::memcpy(ptr, data_ + pos_, n);
    pos_ += n;
    return n;
  }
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

meridan::time_point<meridan::seconds> At(std::int64_t t) {
  return meridan::time_point<meridan::seconds>(meridan::seconds(t));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BytesSource src(data, size);
  meridan::TimeZoneInfo tz;
  if (!tz.Load(&src)) return 0;
  const std::int64_t probes[] = {std::numeric_limits<std::int64_t>::min(),
                                 -(std::int64_t{1} << 59) - 1,
                                 -1,
                                 0,
                                 1700000000,
                                 std::int64_t{1} << 40,
                                 std::numeric_limits<std::int64_t>::max() - 1000000000,
                                 std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t t : probes) {
    const auto al = tz.BreakTime(At(t));
    if (al.abbr == nullptr) __builtin_trap();
    // The civil time of an instant names that instant again.
    const auto cl = tz.MakeTime(al.cs);
    if (cl.kind == meridan::time_zone::civil_lookup::SKIPPED) __builtin_trap();
    if (cl.pre != At(t) && cl.post != At(t)) __builtin_trap();
    // Both instants a repeated civil time names break down to it (away from
    // the extremes, where lookups clamp).
    if (t > -(std::int64_t{1} << 61) && t < (std::int64_t{1} << 61) &&
        (tz.BreakTime(cl.pre).cs != al.cs || tz.BreakTime(cl.post).cs != al.cs)) {
      __builtin_trap();
    }
    // The next change comes after the instant: everything up to it keeps
    // the instant's offset, so the civil time just before it is later than
    // al.cs.  The last change came at or before it.  The first second of
    // the new local time and the last of the old one both exist.
    meridan::time_zone::civil_transition tr;
    if (tz.NextTransition(At(t), &tr)) {
      if (!(al.cs < tr.from)) __builtin_trap();
      if (tz.MakeTime(tr.to).kind == meridan::time_zone::civil_lookup::SKIPPED ||
          tz.MakeTime(tr.from - 1).kind == meridan::time_zone::civil_lookup::SKIPPED) {
        __builtin_trap();
      }
    }
    if (tz.PrevTransition(At(t), &tr)) {
      if (!(tr.to <= al.cs)) __builtin_trap();
    }
  }
  tz.MakeTime(meridan::civil_second::max());
  tz.MakeTime(meridan::civil_second::min());
  (void)tz.Description();
  return 0;
}
