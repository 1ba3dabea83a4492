// A zone read from TZif data (RFC 8536, versions 1 to 3): validated on load,
// extended into the future from its POSIX-TZ footer, and answering
// instant -> civil and civil -> instant lookups and transition queries.
//
//   auto tz = TimeZoneInfo::Make("Europe/Paris");     // null on failure
//   TimeZoneInfo zi;
//   bool ok = zi.Load(&my_source);                    // any ZoneInfoSource

#ifndef ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_INFO_H_
#define ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_INFO_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/time/internal/meridan/civil_time.h"
#include "zelk/time/internal/meridan/time_zone.h"
#include "zelk/time/internal/meridan/time_zone_if.h"
#include "zelk/time/internal/meridan/zone_info_source.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

// One change of local time.
struct Transition {
  std::int_least64_t unix_time;   // the instant of the change
  std::uint_least8_t type_index;  // the type in force from unix_time on
  civil_second civil_sec;         // local time at unix_time, new type
  civil_second prev_civil_sec;    // local time one second before, old type

  struct ByUnixTime {
    bool operator()(const Transition& lhs, const Transition& rhs) const {
      return lhs.unix_time < rhs.unix_time;
    }
  };
  struct ByCivilTime {
    bool operator()(const Transition& lhs, const Transition& rhs) const {
      return lhs.civil_sec < rhs.civil_sec;
    }
  };
};

// A local-time type: offset, daylight flag and abbreviation.
struct TransitionType {
  std::int_least32_t utc_offset;  // seconds east of UTC, |offset| < 86400
  civil_second civil_max;         // local time of the largest instant
  civil_second civil_min;         // local time of the smallest instant
  bool is_dst;
  std::uint_least8_t abbr_index;  // into the abbreviation string
};

class TimeZoneInfo : public TimeZoneIf {
 public:
  TimeZoneInfo() = default;

  static std::unique_ptr<TimeZoneInfo> UTC();
  static std::unique_ptr<TimeZoneInfo> Make(const std::string& name);

  // A name that opens no zone data but is a POSIX-TZ rule string (as TZ
  // may hold, "EST5EDT,M3.2.0,M11.1.0") loads as that rule alone.
  bool Load(const std::string& name);
  bool Load(ZoneInfoSource* zip);
  // A zone governed by one POSIX-TZ rule string and nothing else.
  bool LoadPosixRule(const std::string& spec);
  bool ResetToBuiltinUTC(const seconds& offset);

  // The steps of Load(ZoneInfoSource*), in this order; each fails on data
  // it cannot accept, and tests may drive any of them alone.
  struct TzifHeader {
    char version = '\0';
    std::uint_fast64_t ttisutcnt = 0;
    std::uint_fast64_t ttisstdcnt = 0;
    std::uint_fast64_t leapcnt = 0;
    std::uint_fast64_t timecnt = 0;
    std::uint_fast64_t typecnt = 0;
    std::uint_fast64_t charcnt = 0;
    std::uint_fast64_t time_len = 4;  // bytes per transition time
    bool has_footer = false;          // version 2 and later

    // The counts of one 44-byte header; false for a bad magic or a
    // negative count.
    bool Decode(const unsigned char* buf);
    // The length of the data block that follows the header.
    std::uint_fast64_t DataLength() const;
  };
  // Reads the header (for version 2 and later, skips the version-1 block
  // and reads the second header) and checks the counts; the source is
  // then at the data block.
  static bool ReadHeader(ZoneInfoSource* zip, TzifHeader* hdr);
  // Decode from *data, which they advance: the transition times and
  // their type indices; then the types, the default type and the
  // abbreviations.
  bool ReadTransitions(const TzifHeader& hdr, const unsigned char** data);
  bool ReadTypes(const TzifHeader& hdr, const unsigned char** data);
  // The newline-framed POSIX-TZ string after the data block.
  bool ReadFooter(ZoneInfoSource* zip);
  // Adds the big-bang and 2038 sentinels, generates the footer's
  // transitions, fills in the local times and checks that they increase.
  bool AddSentinelsAndExtend();

  time_zone::absolute_lookup BreakTime(const time_point<seconds>& tp) const override;
  time_zone::civil_lookup MakeTime(const civil_second& cs) const override;
  bool NextTransition(const time_point<seconds>& tp,
                      time_zone::civil_transition* trans) const override;
  bool PrevTransition(const time_point<seconds>& tp,
                      time_zone::civil_transition* trans) const override;
  std::string Version() const override;
  std::string Description() const override;

 private:
  bool GetTransitionType(std::int_fast32_t utc_offset, bool is_dst, const std::string& abbr,
                         std::uint_least8_t* index);
  bool EquivTransitions(std::uint_fast8_t tt1_index, std::uint_fast8_t tt2_index) const;
  bool ExtendTransitions();
  void FinishTransitions();
  void BuildBuckets();
  std::size_t UpperBound(std::int_fast64_t u) const;
  std::size_t CivilUpperBound(const civil_second& cs) const;

  time_zone::absolute_lookup LocalTime(std::int_fast64_t unix_time, const TransitionType& tt) const;
  // The civil time of unix_time + offset, through day_cache_.
  civil_second CachedCivilAt(std::int_fast64_t unix_time, std::int_fast32_t offset) const;
  time_zone::absolute_lookup LocalTime(std::int_fast64_t unix_time, const Transition& tr) const;
  // MakeTime in local seconds for the common case; false when it does not
  // apply.
  bool MakeTimeNear(const civil_second& cs, time_zone::civil_lookup* cl) const;
  // BreakTime when the hint does not hold.
  time_zone::absolute_lookup BreakTimeSearch(std::int_fast64_t u) const;
  time_zone::civil_lookup TimeLocal(const civil_second& cs, year_t c4_shift) const;
  // The first real change after / the last one before unix_time among the
  // stored transitions, or null.
  const Transition* NextTransitionAt(std::int_fast64_t unix_time) const;
  const Transition* PrevTransitionAt(std::int_fast64_t unix_time) const;

  std::vector<Transition> transitions_;
  // Search aids: the instants alone and the type indices alone, which stay
  // in cache where the full records would not, and buckets of equal time
  // spans (see BuildBuckets).
  std::vector<std::int_least64_t> transition_times_;
  std::vector<std::uint_least8_t> transition_type_indices_;
  std::vector<std::uint_least32_t> buckets_;
  std::int_least64_t bucket_base_ = 0;
  int bucket_shift_ = 0;
  std::vector<TransitionType> transition_types_;
  std::uint_least8_t default_transition_type_ = 0;
  std::string abbreviations_;
  std::string version_;
  std::string future_spec_;
  bool extended_ = false;
  year_t last_year_ = 0;

  mutable std::atomic<std::size_t> local_time_hint_ = {};
  mutable std::atomic<std::size_t> time_local_hint_ = {};
  // The local day BreakTime converted last (see CachedCivilAt); all ones
  // before the first, a value no day takes.
  mutable std::atomic<std::uint_least64_t> day_cache_ = {~std::uint_least64_t{0}};
};

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_INFO_H_
