// The time-zone engine's handle: converts between absolute instants (seconds
// since the Unix epoch) and civil times in a named zone.
//
//   meridan::time_zone nyc;
//   if (!meridan::load_time_zone("America/New_York", &nyc)) { ... UTC ... }
//   auto al = nyc.lookup(std::chrono::system_clock::now());
//   // al.cs (civil_second), al.offset, al.is_dst, al.abbr
//   auto cl = nyc.lookup(meridan::civil_second(2024, 3, 10, 2, 30, 0));
//   // cl.kind == SKIPPED; cl.pre, cl.trans, cl.post
//
// Handles are cheap to copy and stay valid for the life of the process.
// Names: "UTC", "Fixed/UTC+hh:mm:ss", "localtime", "libc:localtime",
// "libc:UTC", zone names under TZDIR (default "/usr/share/zoneinfo") or
// absolute paths, and names from the Android packed tzdata and Fuchsia zone
// directories.  A name that opens no zone data but is a POSIX-TZ rule
// string ("EST5EDT,M3.2.0,M11.1.0", "<+0330>-3:30"), as TZ may hold, loads
// as a zone governed by that rule alone, as the C library reads TZ.

#ifndef ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_H_
#define ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_H_

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/time/internal/meridan/civil_time.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

// Whole seconds with a 64-bit count, on every target.
using seconds = std::chrono::duration<std::int_fast64_t>;

template <typename D>
using time_point = std::chrono::time_point<std::chrono::system_clock, D>;

namespace detail {
// Splits tp into whole seconds (rounded down) and the remaining fraction.
template <typename D>
std::pair<time_point<seconds>, D> split_seconds(const time_point<D>& tp) {
  time_point<seconds> sec = std::chrono::time_point_cast<seconds>(tp);
  const D sub = tp - std::chrono::time_point_cast<D>(sec);
  if (sub < D::zero()) {
    sec -= seconds(1);
    return {sec, sub + std::chrono::duration_cast<D>(seconds(1))};
  }
  return {sec, sub};
}
inline std::pair<time_point<seconds>, seconds> split_seconds(const time_point<seconds>& tp) {
  return {tp, seconds::zero()};
}
}  // namespace detail

class time_zone {
 public:
  time_zone() : time_zone(nullptr) {}  // UTC
  time_zone(const time_zone&) = default;
  time_zone& operator=(const time_zone&) = default;

  std::string name() const;

  // The civil time, offset (seconds east of UTC), daylight flag and
  // abbreviation in force at an instant.  abbr lives as long as the zone.
  struct absolute_lookup {
    civil_second cs;
    int offset;
    bool is_dst;
    const char* abbr;
  };
  absolute_lookup lookup(const time_point<seconds>& tp) const;
  template <typename D>
  absolute_lookup lookup(const time_point<D>& tp) const {
    return lookup(detail::split_seconds(tp).first);
  }

  // The instant(s) a civil time names.  UNIQUE: pre == trans == post.
  // SKIPPED (in a gap): pre reads the time with the old offset, post with the
  // new one, trans is the transition.  REPEATED (in an overlap): pre is the
  // earlier instant, post the later, trans the transition.
  struct civil_lookup {
    enum civil_kind {
      UNIQUE,
      SKIPPED,
      REPEATED,
    } kind;
    time_point<seconds> pre;
    time_point<seconds> trans;
    time_point<seconds> post;
  };
  civil_lookup lookup(const civil_second& cs) const;

  // A change of local time: from is the civil time just before it (plus one
  // second), to the civil time just after it.
  struct civil_transition {
    civil_second from;
    civil_second to;
  };
  // The first transition after tp / the last one before tp.  False when
  // there is none (a zone without changes, or beyond the zone's data).  A
  // zone whose data ends in a daylight-saving rule has transitions forever.
  bool next_transition(const time_point<seconds>& tp, civil_transition* trans) const;
  template <typename D>
  bool next_transition(const time_point<D>& tp, civil_transition* trans) const {
    return next_transition(detail::split_seconds(tp).first, trans);
  }
  bool prev_transition(const time_point<seconds>& tp, civil_transition* trans) const;
  template <typename D>
  bool prev_transition(const time_point<D>& tp, civil_transition* trans) const {
    auto split = detail::split_seconds(tp);
    if (split.second != D::zero() &&
        split.first.time_since_epoch().count() != std::numeric_limits<std::int_fast64_t>::max()) {
      split.first += seconds(1);  // a transition at the next whole second
    }                             // is still before tp
    return prev_transition(split.first, trans);
  }

  // The zone data's version (for example "2025b"), or empty.
  std::string version() const;
  // A short text describing the zone's data, for diagnostics.
  std::string description() const;

  friend bool operator==(time_zone lhs, time_zone rhs) {
    return &lhs.effective_impl() == &rhs.effective_impl();
  }
  friend bool operator!=(time_zone lhs, time_zone rhs) { return !(lhs == rhs); }

  class Impl;

 private:
  explicit time_zone(const Impl* impl) : impl_(impl) {}
  const Impl& effective_impl() const;
  friend bool load_time_zone(const std::string&, time_zone*);
  friend time_zone utc_time_zone();

  const Impl* impl_;
};

// Loads the named zone into *tz.  On failure *tz is UTC and the result false.
bool load_time_zone(const std::string& name, time_zone* tz);

time_zone utc_time_zone();

// A zone with a constant offset; offsets beyond +/-24 hours give UTC.
time_zone fixed_time_zone(const seconds& offset);

// The process's local zone: TZ, else the Android "persist.sys.timezone"
// property, else LOCALTIME or "/etc/localtime"; UTC when none loads.
time_zone local_time_zone();

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_TIME_ZONE_H_
