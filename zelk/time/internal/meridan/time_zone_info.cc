// Loading TZif data and the lookups of a zone read from it.
//
// The loader trusts nothing in the data: every count is checked against the
// bytes actually delivered before anything is sized from it, offsets of a
// day or more (in the types or the footer) and indices out of range fail
// the load, and the transitions must increase in time, in their new local
// time and in the local time just before them, with each repeated range
// ending before the next change's new local time (MakeTime relies on all
// of it: no civil time is then named by more than two instants, and a
// repeated range ends before the next change).
//
// Load(ZoneInfoSource*) runs in steps, each a member tests can call alone:
//   ReadHeader -> ReadTransitions -> ReadTypes -> ReadFooter
//     -> AddSentinelsAndExtend (sentinels, footer rules, local times, order)
// LoadPosixRule runs the last step alone, on one type and a rule string.

#include "zelk/time/internal/meridan/time_zone_info.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "zelk/base/attributes.h"
#include "zelk/time/internal/meridan/time_zone_fixed.h"
#include "zelk/time/internal/meridan/time_zone_posix.h"
#include "zelk/time/internal/meridan/zone_info_sources.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {
namespace {

constexpr std::int_fast64_t kSecsPerDay = 24 * 60 * 60;
constexpr std::int_fast64_t kSecsPer400Years = 146097LL * kSecsPerDay;
// zic's first transition ("the big bang"); no zone data reaches further back.
constexpr std::int_fast64_t kBigBang = -(std::int_fast64_t{1} << 59);
constexpr std::int_fast64_t kLatestTransition = std::int_fast64_t{1} << 59;
constexpr std::int_fast64_t kSentinel2038 = 2147483647;
// The TZif format (RFC 8536) fixes these; files written by any zic depend
// on them, so they cannot change:
// - every header starts with this magic and a version byte (NUL for
//   version 1, which has no 64-bit block and no footer),
constexpr char kTzifMagic[] = "TZif";
// - a header is 44 bytes: magic, version, 15 reserved bytes and six
//   32-bit counts starting at byte 20,
constexpr std::size_t kHeaderSize = 44;
constexpr std::size_t kCountsOffset = 20;
// - the version-1 block stores times in 4 bytes, the later one in 8,
constexpr std::uint_fast64_t kTimeSizeV1 = 4;
constexpr std::uint_fast64_t kTimeSizeV2 = 8;
// - a type record is a 4-byte offset, a daylight byte and an abbreviation
//   index byte,
constexpr std::uint_fast64_t kTypeRecordSize = 6;
// - and transitions name their type in one byte, so there are at most 256.
constexpr std::size_t kMaxTypes = 256;
// Our own limit: no rule string comes near it.
constexpr std::size_t kMaxFooterLength = 4096;
// Buckets holding up to this many transitions are scanned, not bisected.
constexpr std::size_t kShortBucket = 8;
// Generating transitions from a footer starts no earlier than this year,
// however old the last stored transition (or when there is none), so that
// the footer governs modern instants with a bounded number of generated
// years (and the 400-year shift covers all later ones).
constexpr year_t kFirstFooterYear = 1970 - 400;
// Years of footer rules generated beyond the first one.
constexpr year_t kGeneratedYears = 401;
// Stored transitions beyond this year leave no room for generated ones.
constexpr year_t kMaxExtendableYear = 10000000000LL;

inline bool IsLeap(year_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

std::uint_fast32_t Decode32(const unsigned char* p) {
  return (std::uint_fast32_t{p[0]} << 24) | (std::uint_fast32_t{p[1]} << 16) |
         (std::uint_fast32_t{p[2]} << 8) | std::uint_fast32_t{p[3]};
}
std::int_fast64_t DecodeSigned32(const unsigned char* p) {
  const std::uint_fast32_t v = Decode32(p);
  return v >= 0x80000000u ? static_cast<std::int_fast64_t>(v) - 0x100000000LL
                          : static_cast<std::int_fast64_t>(v);
}
std::int_fast64_t DecodeSigned64(const unsigned char* p) {
  const std::uint_fast64_t v = (std::uint_fast64_t{Decode32(p)} << 32) | Decode32(p + 4);
  return v > static_cast<std::uint_fast64_t>(std::numeric_limits<std::int_fast64_t>::max())
             ? -static_cast<std::int_fast64_t>(~v) - 1
             : static_cast<std::int_fast64_t>(v);
}

bool SkipBytes(ZoneInfoSource* zip, std::uint_fast64_t n) {
  constexpr std::uint_fast64_t kMaxStep = std::uint_fast64_t{1} << 30;
  while (n != 0) {
    const std::uint_fast64_t step = std::min(n, kMaxStep);
    if (zip->Skip(static_cast<std::size_t>(step)) != 0) return false;
    n -= step;
  }
  return true;
}

// Reads exactly n bytes, growing the buffer only as data actually arrives,
// so a header that claims gigabytes costs no more than the bytes present.
bool ReadBytes(ZoneInfoSource* zip, std::uint_fast64_t n, std::vector<unsigned char>* buf) {
  constexpr std::uint_fast64_t kChunk = 64 * 1024;
  buf->clear();
  while (buf->size() < n) {
    const std::size_t have = buf->size();
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint_fast64_t>(n - have, kChunk));
    buf->resize(have + want);
    const std::size_t got = zip->Read(buf->data() + have, want);
    if (got != want) return false;
  }
  return true;
}

time_zone::civil_lookup MakeUnique(const time_point<seconds>& tp) {
  time_zone::civil_lookup cl;
  cl.kind = time_zone::civil_lookup::UNIQUE;
  cl.pre = cl.trans = cl.post = tp;
  return cl;
}
time_zone::civil_lookup MakeUnique(std::int_fast64_t unix_time) {
  return MakeUnique(FromUnixSeconds(unix_time));
}

time_zone::civil_lookup MakeSkipped(const Transition& tr, const civil_second& cs) {
  time_zone::civil_lookup cl;
  cl.kind = time_zone::civil_lookup::SKIPPED;
  cl.pre = FromUnixSeconds(tr.unix_time - 1 + (cs - tr.prev_civil_sec));
  cl.trans = FromUnixSeconds(tr.unix_time);
  cl.post = FromUnixSeconds(tr.unix_time - (tr.civil_sec - cs));
  return cl;
}

time_zone::civil_lookup MakeRepeated(const Transition& tr, const civil_second& cs) {
  time_zone::civil_lookup cl;
  cl.kind = time_zone::civil_lookup::REPEATED;
  cl.pre = FromUnixSeconds(tr.unix_time - 1 - (tr.prev_civil_sec - cs));
  cl.trans = FromUnixSeconds(tr.unix_time);
  cl.post = FromUnixSeconds(tr.unix_time + (cs - tr.civil_sec));
  return cl;
}

civil_second YearShift(const civil_second& cs, year_t shift) {
  return civil_second(cs.year() + shift, cs.month(), cs.day(), cs.hour(), cs.minute(), cs.second());
}

// t - shift * 400 years for a shift chosen so that the result lands just
// before the last transition: shift * 400 years alone may not fit in 64 bits
// when t is near the largest instant, so this runs modulo 2^64.
std::int_fast64_t ShiftBack(std::int_fast64_t t, std::int_fast64_t shift) {
  return static_cast<std::int_fast64_t>(static_cast<std::uint_fast64_t>(t) -
                                        static_cast<std::uint_fast64_t>(shift) *
                                            static_cast<std::uint_fast64_t>(kSecsPer400Years));
}

// t + shift * 400 years (shift >= 0), or false when that passes the largest
// instant.  t may be negative (rules generated from before the epoch), so
// the sum can fit where shift * 400 years alone does not: the check runs
// in unsigned arithmetic.
bool ShiftForward(std::int_fast64_t t, std::int_fast64_t shift, std::int_fast64_t* out) {
  constexpr std::uint_fast64_t kMax =
      static_cast<std::uint_fast64_t>(std::numeric_limits<std::int_fast64_t>::max());
  const std::uint_fast64_t ushift = static_cast<std::uint_fast64_t>(shift);
  if (ushift > ~std::uint_fast64_t{0} / kSecsPer400Years) return false;
  const std::uint_fast64_t delta = ushift * kSecsPer400Years;
  // kMax - t, which fits in 64 unsigned bits for any t.
  if (delta > kMax - static_cast<std::uint_fast64_t>(t)) return false;
  *out = static_cast<std::int_fast64_t>(static_cast<std::uint_fast64_t>(t) + delta);
  return true;
}

}  // namespace

std::unique_ptr<TimeZoneInfo> TimeZoneInfo::UTC() {
  auto tz = std::unique_ptr<TimeZoneInfo>(new TimeZoneInfo);
  tz->ResetToBuiltinUTC(seconds::zero());
  return tz;
}

std::unique_ptr<TimeZoneInfo> TimeZoneInfo::Make(const std::string& name) {
  auto tz = std::unique_ptr<TimeZoneInfo>(new TimeZoneInfo);
  if (!tz->Load(name)) tz.reset();
  return tz;
}

bool TimeZoneInfo::GetTransitionType(std::int_fast32_t utc_offset, bool is_dst,
                                     const std::string& abbr, std::uint_least8_t* index) {
  // The footer grammar allows offsets up to 24:59:59, a type does not.
  if (utc_offset <= -kSecsPerDay || utc_offset >= kSecsPerDay) return false;
  std::size_t type_index = 0;
  std::size_t abbr_index = abbreviations_.size();
  for (; type_index != transition_types_.size(); ++type_index) {
    const TransitionType& tt = transition_types_[type_index];
    const char* tt_abbr = &abbreviations_[tt.abbr_index];
    if (tt_abbr == abbr) abbr_index = tt.abbr_index;
    if (tt.utc_offset == utc_offset && tt.is_dst == is_dst && abbr_index == tt.abbr_index) {
      break;
    }
  }
  if (type_index > 255 || abbr_index > 255) return false;
  if (type_index == transition_types_.size()) {
    TransitionType tt;
    tt.utc_offset = static_cast<std::int_least32_t>(utc_offset);
    tt.is_dst = is_dst;
    tt.abbr_index = static_cast<std::uint_least8_t>(abbr_index);
    transition_types_.push_back(tt);
    if (abbr_index == abbreviations_.size()) {
      abbreviations_.append(abbr);
      abbreviations_.append(1, '\0');
    }
  }
  *index = static_cast<std::uint_least8_t>(type_index);
  return true;
}

bool TimeZoneInfo::EquivTransitions(std::uint_fast8_t tt1_index,
                                    std::uint_fast8_t tt2_index) const {
  if (tt1_index == tt2_index) return true;
  const TransitionType& tt1 = transition_types_[tt1_index];
  const TransitionType& tt2 = transition_types_[tt2_index];
  return tt1.utc_offset == tt2.utc_offset && tt1.is_dst == tt2.is_dst &&
         tt1.abbr_index == tt2.abbr_index;
}

bool TimeZoneInfo::ExtendTransitions() {
  extended_ = false;
  if (future_spec_.empty()) return true;

  PosixTimeZone posix;
  if (!ParsePosixSpec(future_spec_, &posix)) return false;

  std::uint_least8_t std_ti;
  if (!GetTransitionType(posix.std_offset, false, posix.std_abbr, &std_ti)) {
    return false;
  }
  if (posix.dst_abbr.empty()) {
    return EquivTransitions(transitions_.back().type_index, std_ti);
  }
  std::uint_least8_t dst_ti;
  if (!GetTransitionType(posix.dst_offset, true, posix.dst_abbr, &dst_ti)) {
    return false;
  }
  if (AllYearDST(posix)) {
    return EquivTransitions(transitions_.back().type_index, dst_ti);
  }

  const Transition& last = transitions_.back();
  const std::int_fast64_t last_time = last.unix_time;
  year_t year = LocalTime(last_time, transition_types_[last.type_index]).cs.year();
  if (year > kMaxExtendableYear) return false;
  year = std::max(year, kFirstFooterYear);
  const year_t end_year = year + kGeneratedYears;

  // A rule's time may be up to 167 hours either side of its day, so the
  // rules of one year can change the clock in the year before or after:
  // the rules of the years on either side are generated too, so that every
  // change whose local time lies in year .. end_year is present (the
  // 400-year shifts of later lookups rely on those years being complete).
  transitions_.reserve(transitions_.size() + static_cast<std::size_t>(end_year - year + 3) * 2);
  extended_ = true;

  year_t rule_year = year - 1;
  bool leap_year = IsLeap(rule_year);
  std::int_fast64_t jan1_time = civil_second(rule_year, 1, 1) - civil_second();
  // POSIX weekdays count from Sunday = 0; ours from Monday = 0.
  int jan1_weekday = (static_cast<int>(get_weekday(civil_day(rule_year, 1, 1))) + 1) % 7;
  for (; rule_year <= end_year + 1; ++rule_year) {
    Transition dst = {};
    dst.unix_time =
        jan1_time + TransOffset(leap_year, jan1_weekday, posix.dst_start) - posix.std_offset;
    dst.type_index = dst_ti;
    Transition std = {};
    std.unix_time =
        jan1_time + TransOffset(leap_year, jan1_weekday, posix.dst_end) - posix.dst_offset;
    std.type_index = std_ti;
    const bool dst_first = dst.unix_time < std.unix_time;
    const Transition& first = dst_first ? dst : std;
    const Transition& second = dst_first ? std : dst;
    if (first.unix_time > last_time) transitions_.push_back(first);
    if (second.unix_time > last_time) transitions_.push_back(second);
    const int days = leap_year ? 366 : 365;
    jan1_time += days * kSecsPerDay;
    jan1_weekday = (jan1_weekday + days) % 7;
    leap_year = IsLeap(rule_year + 1);
  }
  last_year_ = end_year;
  return true;
}

// The bucket index: the span of the stored transitions cut into at most
// kMaxBuckets equal, power-of-two-sized buckets, each holding the number of
// transitions at or before its start (and a final entry holding them all).  A search then starts at most a
// bucket's worth of transitions before its answer.
void TimeZoneInfo::BuildBuckets() {
  constexpr std::uint_fast64_t kMaxBuckets = 4096;
  buckets_.clear();
  bucket_shift_ = 0;
  std::size_t first = 0;
  const std::size_t n = transitions_.size();
  // A leading big-bang sentinel would stretch the span over aeons and put
  // every real transition into one bucket: the index starts after it.
  if (n > 2 && transition_times_[0] <= kBigBang) first = 1;
  if (n - first < 2) return;
  bucket_base_ = transition_times_[first];
  const std::uint_fast64_t span = static_cast<std::uint_fast64_t>(transition_times_[n - 1]) -
                                  static_cast<std::uint_fast64_t>(bucket_base_);
  int shift = 16;
  while (shift < 63 && (span >> shift) >= kMaxBuckets) ++shift;
  bucket_shift_ = shift;
  const std::size_t count = static_cast<std::size_t>(span >> shift) + 1;
  buckets_.resize(count + 1);
  buckets_[count] = static_cast<std::uint_least32_t>(n);
  std::size_t i = first;
  for (std::size_t b = 0; b != count; ++b) {
    const std::uint_fast64_t start = static_cast<std::uint_fast64_t>(b) << shift;
    while (i != n && static_cast<std::uint_fast64_t>(transition_times_[i]) -
                             static_cast<std::uint_fast64_t>(bucket_base_) <=
                         start) {
      ++i;
    }
    buckets_[b] = static_cast<std::uint_least32_t>(i);
  }
}

// The index of the first transition after u, for u before the last one.
std::size_t TimeZoneInfo::UpperBound(std::int_fast64_t u) const {
  const std::int_least64_t* times = transition_times_.data();
  const std::size_t n = transition_type_indices_.size();
  if (!buckets_.empty() && u >= bucket_base_) {
    const std::uint_fast64_t b =
        (static_cast<std::uint_fast64_t>(u) - static_cast<std::uint_fast64_t>(bucket_base_)) >>
        bucket_shift_;
    if (b + 1 < buckets_.size()) {
      const std::size_t i = buckets_[static_cast<std::size_t>(b)];
      const std::size_t end = buckets_[static_cast<std::size_t>(b) + 1];
      if (ZELK_PREDICT_TRUE(end - i <= kShortBucket)) {
        std::size_t j = i;
        while (j != end && times[j] <= u) ++j;
        return j;
      }
      return static_cast<std::size_t>(std::upper_bound(times + i, times + end, u) - times);
    }
  }
  return static_cast<std::size_t>(std::upper_bound(times, times + n, u) - times);
}

// The index of the first transition whose local time is after cs.  Offsets
// are under a day, so every transition more than a day before cs read as
// UTC is at or before cs in local time too: the instant search (buckets)
// finds a start at most a few transitions short of the answer.
std::size_t TimeZoneInfo::CivilUpperBound(const civil_second& cs) const {
  const Transition* begin = transitions_.data();
  const Transition* end = begin + transitions_.size();
  Transition target = {};
  target.civil_sec = cs;
  constexpr year_t kNearYears = year_t{1} << 30;
  if (-kNearYears < cs.year() && cs.year() < kNearYears) {
    const std::int_fast64_t as_utc = cs - civil_second();
    const Transition* tr = begin + UpperBound(as_utc - 24 * 60 * 60);
    for (int steps = 0; tr != end && steps != 8; ++tr, ++steps) {
      if (cs < tr->civil_sec) return static_cast<std::size_t>(tr - begin);
    }
    return static_cast<std::size_t>(std::upper_bound(tr, end, target, Transition::ByCivilTime()) -
                                    begin);
  }
  return static_cast<std::size_t>(std::upper_bound(begin, end, target, Transition::ByCivilTime()) -
                                  begin);
}

// Fills in the local times of the transitions and the extremes of the
// types.
void TimeZoneInfo::FinishTransitions() {
  transition_times_.clear();
  transition_times_.reserve(transitions_.size());
  for (const Transition& tr : transitions_) {
    transition_times_.push_back(tr.unix_time);
  }
  transition_type_indices_.clear();
  transition_type_indices_.reserve(transitions_.size());
  for (const Transition& tr : transitions_) {
    transition_type_indices_.push_back(tr.type_index);
  }
  BuildBuckets();
  std::uint_least8_t prev_type = default_transition_type_;
  for (Transition& tr : transitions_) {
    tr.prev_civil_sec = LocalTime(tr.unix_time, transition_types_[prev_type]).cs - 1;
    prev_type = tr.type_index;
    tr.civil_sec = LocalTime(tr.unix_time, transition_types_[prev_type]).cs;
  }
  for (TransitionType& tt : transition_types_) {
    tt.civil_max = LocalTime(std::numeric_limits<std::int_fast64_t>::max(), tt).cs;
    tt.civil_min = LocalTime(std::numeric_limits<std::int_fast64_t>::min(), tt).cs;
  }
}

bool TimeZoneInfo::TzifHeader::Decode(const unsigned char* buf) {
  if (std::memcmp(buf, kTzifMagic, 4) != 0) return false;
  version = static_cast<char>(buf[4]);
  std::uint_fast64_t* const counts[6] = {&ttisutcnt, &ttisstdcnt, &leapcnt,
                                         &timecnt,   &typecnt,    &charcnt};
  for (int i = 0; i < 6; ++i) {
    const std::uint_fast32_t v = Decode32(buf + kCountsOffset + 4 * i);
    // The counts are signed 32-bit values in the format; a negative one
    // is not a count.
    if (v >= 0x80000000u) return false;
    *counts[i] = v;
  }
  return true;
}

// With counts below 2^31 nothing here can overflow 64 bits.
std::uint_fast64_t TimeZoneInfo::TzifHeader::DataLength() const {
  return timecnt * time_len + timecnt + typecnt * kTypeRecordSize + charcnt +
         leapcnt * (time_len + 4) + ttisstdcnt + ttisutcnt;
}

bool TimeZoneInfo::ReadHeader(ZoneInfoSource* zip, TzifHeader* hdr) {
  unsigned char hbuf[kHeaderSize];
  if (zip->Read(hbuf, kHeaderSize) != kHeaderSize) return false;
  if (!hdr->Decode(hbuf)) return false;
  hdr->time_len = kTimeSizeV1;
  hdr->has_footer = hdr->version != '\0';
  if (hdr->has_footer) {
    // Skip the 32-bit block for the 64-bit one that follows.
    if (!SkipBytes(zip, hdr->DataLength())) return false;
    if (zip->Read(hbuf, kHeaderSize) != kHeaderSize) return false;
    if (!hdr->Decode(hbuf) || hdr->version == '\0') return false;
    hdr->time_len = kTimeSizeV2;
  }
  if (hdr->typecnt == 0 || hdr->typecnt > kMaxTypes) return false;
  // Leap seconds would break the engine's 60-second minutes.
  if (hdr->leapcnt != 0) return false;
  // The indicator arrays are either absent or have one entry per type.
  if (hdr->ttisstdcnt != 0 && hdr->ttisstdcnt != hdr->typecnt) return false;
  if (hdr->ttisutcnt != 0 && hdr->ttisutcnt != hdr->typecnt) return false;
  return true;
}

bool TimeZoneInfo::ReadTransitions(const TzifHeader& hdr, const unsigned char** data) {
  const unsigned char* bp = *data;
  const std::size_t timecnt = static_cast<std::size_t>(hdr.timecnt);
  transitions_.clear();
  transitions_.reserve(timecnt + 2);
  for (std::size_t i = 0; i != timecnt; ++i) {
    Transition tr = {};
    tr.unix_time = hdr.time_len == kTimeSizeV1 ? DecodeSigned32(bp) : DecodeSigned64(bp);
    bp += hdr.time_len;
    // Beyond +/-2^59 the span between two transitions, and so the
    // arithmetic of MakeTime, would no longer fit in 64 bits.
    if (tr.unix_time < kBigBang || tr.unix_time > kLatestTransition) {
      return false;
    }
    if (i != 0 && tr.unix_time <= transitions_.back().unix_time) return false;
    transitions_.push_back(tr);
  }
  for (std::size_t i = 0; i != timecnt; ++i) {
    const std::uint_least8_t type_index = *bp++;
    if (type_index >= hdr.typecnt) return false;
    transitions_[i].type_index = type_index;
  }
  *data = bp;
  return true;
}

bool TimeZoneInfo::ReadTypes(const TzifHeader& hdr, const unsigned char** data) {
  const unsigned char* bp = *data;
  const std::size_t typecnt = static_cast<std::size_t>(hdr.typecnt);
  const std::size_t charcnt = static_cast<std::size_t>(hdr.charcnt);
  transition_types_.clear();
  transition_types_.reserve(typecnt + 2);
  for (std::size_t i = 0; i != typecnt; ++i) {
    TransitionType tt;
    const std::int_fast64_t offset = DecodeSigned32(bp);
    if (offset <= -kSecsPerDay || offset >= kSecsPerDay) return false;
    tt.utc_offset = static_cast<std::int_least32_t>(offset);
    tt.is_dst = bp[4] != 0;
    tt.abbr_index = bp[5];
    if (tt.abbr_index >= charcnt) return false;
    bp += kTypeRecordSize;
    transition_types_.push_back(tt);
  }

  // The type before the first transition: type 0, unless it is used later,
  // in which case the first standard type in the neighbourhood is taken.
  bool seen_type_0 = false;
  for (const Transition& tr : transitions_) {
    if (tr.type_index == 0) seen_type_0 = true;
  }
  default_transition_type_ = 0;
  if (seen_type_0) {
    std::size_t index = 0;
    if (transition_types_[0].is_dst) {
      index = transitions_[0].type_index;
      while (index != 0 && transition_types_[index].is_dst) --index;
    }
    while (index != typecnt && transition_types_[index].is_dst) ++index;
    if (index != typecnt) {
      default_transition_type_ = static_cast<std::uint_least8_t>(index);
    }
  }

  // The data need not end its last abbreviation with a NUL; ours always does.
  abbreviations_.reserve(charcnt + 10);
  abbreviations_.assign(reinterpret_cast<const char*>(bp), charcnt);
  abbreviations_.push_back('\0');
  *data = bp + charcnt;
  return true;
}

bool TimeZoneInfo::ReadFooter(ZoneInfoSource* zip) {
  future_spec_.clear();
  char c = '\0';
  if (zip->Read(&c, 1) != 1 || c != '\n') return false;
  for (;;) {
    if (zip->Read(&c, 1) != 1) return false;
    if (c == '\n') return true;
    // No rule string comes near this; a longer "footer" is not one.
    if (future_spec_.size() == kMaxFooterLength) return false;
    future_spec_.push_back(c);
  }
}

bool TimeZoneInfo::AddSentinelsAndExtend() {
  if (transitions_.empty() || transitions_.front().unix_time >= 0) {
    Transition tr = {};
    tr.unix_time = kBigBang;
    tr.type_index = default_transition_type_;
    transitions_.insert(transitions_.begin(), tr);
  }

  if (!ExtendTransitions()) return false;

  if (transitions_.back().unix_time < 0) {
    Transition tr = {};
    tr.unix_time = kSentinel2038;
    tr.type_index = transitions_.back().type_index;
    transitions_.push_back(tr);
  }

  FinishTransitions();
  for (std::size_t i = 1; i < transitions_.size(); ++i) {
    const Transition& prev = transitions_[i - 1];
    const Transition& tr = transitions_[i];
    if (tr.unix_time <= prev.unix_time) return false;
    // One offset change may not cross another in local time: both the new
    // local time and the local time just before each change increase, and
    // the range a fall-back repeats ends before the next change's new
    // local time.  So a repeated range never reaches past the next change
    // and no civil time is named three times (by two fall-backs in a row
    // whose repeated ranges overlap); MakeTime relies on all three orders.
    if (!(prev.civil_sec < tr.civil_sec)) return false;
    if (!(prev.prev_civil_sec < tr.prev_civil_sec)) return false;
    if (!(prev.prev_civil_sec < tr.civil_sec)) return false;
  }

  transitions_.shrink_to_fit();
  transition_types_.shrink_to_fit();
  transition_times_.shrink_to_fit();
  transition_type_indices_.shrink_to_fit();
  buckets_.shrink_to_fit();
  return true;
}

bool TimeZoneInfo::Load(ZoneInfoSource* zip) {
  TzifHeader hdr;
  if (!ReadHeader(zip, &hdr)) return false;
  std::vector<unsigned char> buf;
  if (!ReadBytes(zip, hdr.DataLength(), &buf)) return false;
  const unsigned char* bp = buf.data();
  if (!ReadTransitions(hdr, &bp)) return false;
  if (!ReadTypes(hdr, &bp)) return false;
  // Leap records (none) and the indicator bytes are not needed.
  if (hdr.has_footer) {
    if (!ReadFooter(zip)) return false;
  } else {
    future_spec_.clear();
  }
  version_ = zip->Version();
  return AddSentinelsAndExtend();
}

bool TimeZoneInfo::LoadPosixRule(const std::string& spec) {
  PosixTimeZone posix;
  if (!ParsePosixSpec(spec, &posix)) return false;
  transitions_.clear();
  transition_types_.clear();
  abbreviations_.clear();
  version_.clear();
  future_spec_ = spec;
  // The one stored type is the one in force before the generated rules
  // (all the time for a rule without daylight time or with it all year).
  const bool all_year_dst = !posix.dst_abbr.empty() && AllYearDST(posix);
  std::uint_least8_t type_index = 0;
  if (!GetTransitionType(all_year_dst ? posix.dst_offset : posix.std_offset, all_year_dst,
                         all_year_dst ? posix.dst_abbr : posix.std_abbr, &type_index)) {
    return false;
  }
  default_transition_type_ = type_index;
  return AddSentinelsAndExtend();
}

bool TimeZoneInfo::Load(const std::string& name) {
  seconds offset(0);
  if (FixedOffsetFromName(name, &offset)) return ResetToBuiltinUTC(offset);
  meridan_extension::ZoneInfoSourceFactory factory = meridan_extension::zone_info_source_factory;
  std::unique_ptr<ZoneInfoSource> zip =
      factory != nullptr ? factory(name, DefaultZoneInfoSource) : DefaultZoneInfoSource(name);
  if (zip != nullptr) return Load(zip.get());
  // As the C library reads TZ: a value naming no zone data may be a rule.
  return LoadPosixRule(name);
}

bool TimeZoneInfo::ResetToBuiltinUTC(const seconds& offset) {
  transition_types_.resize(1);
  TransitionType& tt = transition_types_.back();
  tt.utc_offset = static_cast<std::int_least32_t>(offset.count());
  tt.is_dst = false;
  tt.abbr_index = 0;

  // The new-year instants of recent years keep BreakTime on its hint path.
  static constexpr std::int_fast64_t kTimes[] = {kBigBang,   1420070400, 1451606400, 1483228800,
                                                 1514764800, 1546300800, 1577836800, 1609459200,
                                                 1640995200, 1672531200, 1704067200, 1735689600};
  transitions_.clear();
  for (std::int_fast64_t t : kTimes) {
    Transition tr = {};
    tr.unix_time = t;
    tr.type_index = 0;
    transitions_.push_back(tr);
  }

  default_transition_type_ = 0;
  abbreviations_ = FixedOffsetToAbbr(offset);
  abbreviations_.append(1, '\0');
  version_.clear();
  future_spec_.clear();
  extended_ = false;
  last_year_ = 0;
  FinishTransitions();
  transitions_.shrink_to_fit();
  return true;
}

namespace {
// The civil time of local seconds since the epoch; the direct calendar
// computation where it cannot overflow, civil arithmetic elsewhere.
constexpr std::int_fast64_t kDirectLimit = std::int_fast64_t{1} << 61;
civil_second CivilAt(std::int_fast64_t unix_time, std::int_fast32_t offset) {
  if (-kDirectLimit < unix_time && unix_time < kDirectLimit) {
    return detail::impl::from_normalized<detail::second_tag>(
        detail::impl::fields_from_unix_seconds(unix_time + offset));
  }
  // Two additions, so the sum cannot overflow.
  return (civil_second() + unix_time) + offset;
}
}  // namespace

// Lookups cluster: consecutive instants mostly fall on the same local day,
// so the date of the last day converted is kept and only the time of day
// computed again.  One 64-bit word holds the day (biased day number, high
// half) and its date (low half: year biased by kCachedYearBias, month, day),
// so readers never see a torn pair.
namespace {
constexpr std::int_fast64_t kCachedLimit = (detail::impl::k_small_days - 1) * 86400;
constexpr std::uint64_t kCachedSecondsBias =
    std::uint64_t{detail::impl::k_shifted_epoch_days} * 86400;
constexpr std::int_fast64_t kCachedYearBias = std::int_fast64_t{1} << 17;
}  // namespace

inline civil_second TimeZoneInfo::CachedCivilAt(std::int_fast64_t unix_time,
                                                std::int_fast32_t offset) const {
  if (ZELK_PREDICT_FALSE(unix_time <= -kCachedLimit || unix_time >= kCachedLimit)) {
    return CivilAt(unix_time, offset);
  }
  const std::uint64_t n = static_cast<std::uint64_t>(unix_time + offset) + kCachedSecondsBias;
  // 32-bit quotients and remainders: the day count stays below 2^25.
  const std::uint32_t days = static_cast<std::uint32_t>(n / 86400);
  const std::uint32_t sod = static_cast<std::uint32_t>(n - std::uint64_t{days} * 86400);
  const std::int_least8_t hh = static_cast<std::int_least8_t>(sod / 3600);
  const std::int_least8_t mm = static_cast<std::int_least8_t>(sod / 60 % 60);
  const std::int_least8_t ss = static_cast<std::int_least8_t>(sod % 60);
  const std::uint_least64_t date = day_cache_.load(std::memory_order_relaxed);
  if (ZELK_PREDICT_TRUE((date >> 32) == days)) {
    return detail::impl::from_normalized<detail::second_tag>(
        detail::fields(static_cast<year_t>((date >> 9) & 0x3ffff) - kCachedYearBias,
                       static_cast<std::int_least8_t>((date >> 5) & 0xf),
                       static_cast<std::int_least8_t>(date & 0x1f), hh, mm, ss));
  }
  const detail::impl::ymd c = detail::impl::civil_from_shifted_days(days);
  day_cache_.store((std::uint_least64_t{days} << 32) |
                       (static_cast<std::uint_least64_t>(c.y + kCachedYearBias) << 9) |
                       (static_cast<std::uint_least64_t>(c.m) << 5) |
                       static_cast<std::uint_least64_t>(c.d),
                   std::memory_order_relaxed);
  return detail::impl::from_normalized<detail::second_tag>(detail::fields(
      c.y, static_cast<std::int_least8_t>(c.m), static_cast<std::int_least8_t>(c.d), hh, mm, ss));
}

time_zone::absolute_lookup TimeZoneInfo::LocalTime(std::int_fast64_t unix_time,
                                                   const TransitionType& tt) const {
  return {CachedCivilAt(unix_time, tt.utc_offset), tt.utc_offset, tt.is_dst,
          &abbreviations_[tt.abbr_index]};
}

time_zone::absolute_lookup TimeZoneInfo::LocalTime(std::int_fast64_t unix_time,
                                                   const Transition& tr) const {
  // Equal to tr.civil_sec + (unix_time - tr.unix_time).
  const TransitionType& tt = transition_types_[tr.type_index];
  return LocalTime(unix_time, tt);
}

time_zone::absolute_lookup TimeZoneInfo::BreakTime(const time_point<seconds>& tp) const {
  const std::int_fast64_t u = ToUnixSeconds(tp);
  // The common case first: the instant lies in the span found last time.
  // The check reads only the dense instants; 1 <= hint < n.
  const std::int_least64_t* times = transition_times_.data();
  const std::size_t hint = local_time_hint_.load(std::memory_order_relaxed);
  if (ZELK_PREDICT_TRUE(hint - 1 < transition_type_indices_.size() - 1 && times[hint - 1] <= u &&
                        u < times[hint])) {
    return LocalTime(u, transition_types_[transition_type_indices_[hint - 1]]);
  }
  return BreakTimeSearch(u);
}

time_zone::absolute_lookup TimeZoneInfo::BreakTimeSearch(std::int_fast64_t u) const {
  const std::size_t n = transition_type_indices_.size();
  const std::int_least64_t* times = transition_times_.data();
  if (u < times[0]) {
    return LocalTime(u, transition_types_[default_transition_type_]);
  }
  const Transition& last = transitions_[n - 1];
  if (u >= times[n - 1]) {
    if (extended_) {
      // The rules repeat every 400 years: look up an instant inside the
      // generated years and move the result forward again.
      const std::uint_fast64_t diff =
          static_cast<std::uint_fast64_t>(u) - static_cast<std::uint_fast64_t>(last.unix_time);
      const std::int_fast64_t shift = static_cast<std::int_fast64_t>(diff / kSecsPer400Years) + 1;
      time_zone::absolute_lookup al = BreakTime(FromUnixSeconds(ShiftBack(u, shift)));
      al.cs = YearShift(al.cs, shift * 400);
      return al;
    }
    return LocalTime(u, last);
  }
  // The search runs over the dense copy of the instants, which stays in
  // cache where the full records would not.
  const std::size_t index = UpperBound(u);
  local_time_hint_.store(index, std::memory_order_relaxed);
  return LocalTime(u, transition_types_[transition_type_indices_[index - 1]]);
}

// MakeTime for civil times of moderate years strictly inside the stored
// transitions, all in local seconds since the epoch: a transition's local
// time is its instant plus its type's offset, and the local time one second
// before it its instant plus the previous type's offset, minus one (every
// instant is within 2^59 seconds of the epoch, so nothing here overflows).
// Gives false when cs is outside that range.
bool TimeZoneInfo::MakeTimeNear(const civil_second& cs, time_zone::civil_lookup* cl) const {
  constexpr year_t kNearYears = year_t{1} << 30;
  if (cs.year() <= -kNearYears || cs.year() >= kNearYears) return false;
  const std::int_fast64_t local = cs - civil_second();
  const std::int_least64_t* times = transition_times_.data();
  const std::uint_least8_t* types = transition_type_indices_.data();
  const TransitionType* tt = transition_types_.data();
  const std::size_t n = transition_type_indices_.size();
  auto civil_at = [&](std::size_t i) -> std::int_fast64_t {
    return times[i] + tt[types[i]].utc_offset;
  };
  if (local < civil_at(0) || local >= civil_at(n - 1)) return false;
  // i: the first transition whose local time is after cs, 1 <= i < n.
  std::size_t i = time_local_hint_.load(std::memory_order_relaxed);
  if (!(i - 1 < n - 1 && civil_at(i - 1) <= local && local < civil_at(i))) {
    // Offsets are under a day: every transition more than a day before
    // local (read as UTC) is at or before it in local time too.
    i = UpperBound(local - 24 * 60 * 60);
    for (int steps = 0; i != n && civil_at(i) <= local; ++i) {
      if (++steps == 8) {
        Transition target = {};
        target.civil_sec = cs;
        i = static_cast<std::size_t>(std::upper_bound(transitions_.data() + i,
                                                      transitions_.data() + n, target,
                                                      Transition::ByCivilTime()) -
                                     transitions_.data());
        break;
      }
    }
    time_local_hint_.store(i, std::memory_order_relaxed);
  }
  const std::int_fast64_t trans = times[i];
  const std::int_fast64_t prev_local = trans + tt[types[i - 1]].utc_offset - 1;
  if (prev_local < local) {  // in the gap before transition i
    cl->kind = time_zone::civil_lookup::SKIPPED;
    cl->pre = FromUnixSeconds(trans - 1 + (local - prev_local));
    cl->trans = FromUnixSeconds(trans);
    cl->post = FromUnixSeconds(trans - (civil_at(i) - local));
    return true;
  }
  const std::int_fast64_t before = times[i - 1];
  const std::uint_least8_t before_prev_type = i - 1 == 0 ? default_transition_type_ : types[i - 2];
  const std::int_fast64_t before_prev_local = before + tt[before_prev_type].utc_offset - 1;
  if (local <= before_prev_local) {  // repeated by transition i - 1
    cl->kind = time_zone::civil_lookup::REPEATED;
    cl->pre = FromUnixSeconds(before - 1 - (before_prev_local - local));
    cl->trans = FromUnixSeconds(before);
    cl->post = FromUnixSeconds(before + (local - civil_at(i - 1)));
    return true;
  }
  *cl = MakeUnique(before + (local - civil_at(i - 1)));
  return true;
}

time_zone::civil_lookup TimeZoneInfo::MakeTime(const civil_second& cs) const {
  time_zone::civil_lookup near;
  if (ZELK_PREDICT_TRUE(MakeTimeNear(cs, &near))) return near;
  const std::size_t n = transitions_.size();
  const Transition* begin = transitions_.data();
  const Transition* end = begin + n;
  const Transition* tr = nullptr;
  if (cs < begin[0].civil_sec) {
    tr = begin;
  } else if (cs >= end[-1].civil_sec) {
    tr = end;
  } else {
    const std::size_t hint = time_local_hint_.load(std::memory_order_relaxed);
    if (0 < hint && hint < n && begin[hint - 1].civil_sec <= cs && cs < begin[hint].civil_sec) {
      tr = begin + hint;
    } else {
      tr = begin + CivilUpperBound(cs);
      time_local_hint_.store(static_cast<std::size_t>(tr - begin), std::memory_order_relaxed);
    }
  }

  if (tr == begin) {
    if (cs <= tr->prev_civil_sec) {
      const TransitionType& tt = transition_types_[default_transition_type_];
      if (cs < tt.civil_min) return MakeUnique(time_point<seconds>::min());
      return MakeUnique(cs - (civil_second() + tt.utc_offset));
    }
    return MakeSkipped(*tr, cs);
  }

  if (tr == end) {
    --tr;
    if (cs > tr->prev_civil_sec) {
      if (extended_ && cs.year() > last_year_) {
        const year_t shift = (cs.year() - last_year_ - 1) / 400 + 1;
        return TimeLocal(YearShift(cs, shift * -400), shift);
      }
      const TransitionType& tt = transition_types_[tr->type_index];
      if (cs > tt.civil_max) return MakeUnique(time_point<seconds>::max());
      return MakeUnique(tr->unix_time + (cs - tr->civil_sec));
    }
    return MakeRepeated(*tr, cs);
  }

  if (tr->prev_civil_sec < cs) return MakeSkipped(*tr, cs);
  --tr;
  if (cs <= tr->prev_civil_sec) return MakeRepeated(*tr, cs);
  return MakeUnique(tr->unix_time + (cs - tr->civil_sec));
}

time_zone::civil_lookup TimeZoneInfo::TimeLocal(const civil_second& cs, year_t c4_shift) const {
  time_zone::civil_lookup cl = MakeTime(cs);
  for (time_point<seconds>* tp : {&cl.pre, &cl.trans, &cl.post}) {
    std::int_fast64_t t = 0;
    *tp = ShiftForward(ToUnixSeconds(*tp), c4_shift, &t) ? FromUnixSeconds(t)
                                                         : time_point<seconds>::max();
  }
  return cl;
}

const Transition* TimeZoneInfo::NextTransitionAt(std::int_fast64_t unix_time) const {
  const Transition* begin = transitions_.data();
  const Transition* end = begin + transitions_.size();
  if (begin->unix_time <= kBigBang) ++begin;  // not a real change
  Transition target = {};
  target.unix_time = unix_time;
  const Transition* tr = std::upper_bound(begin, end, target, Transition::ByUnixTime());
  for (; tr != end; ++tr) {
    const std::uint_fast8_t prev_type_index =
        tr == transitions_.data() ? default_transition_type_ : tr[-1].type_index;
    if (!EquivTransitions(prev_type_index, tr->type_index)) return tr;
  }
  return nullptr;
}

const Transition* TimeZoneInfo::PrevTransitionAt(std::int_fast64_t unix_time) const {
  const Transition* begin = transitions_.data();
  const Transition* end = begin + transitions_.size();
  if (begin->unix_time <= kBigBang) ++begin;
  Transition target = {};
  target.unix_time = unix_time;
  const Transition* tr = std::lower_bound(begin, end, target, Transition::ByUnixTime());
  for (; tr != begin; --tr) {
    const std::uint_fast8_t prev_type_index =
        tr - 1 == transitions_.data() ? default_transition_type_ : tr[-2].type_index;
    if (!EquivTransitions(prev_type_index, tr[-1].type_index)) return tr - 1;
  }
  return nullptr;
}

namespace {
bool Report(const Transition* tr, std::int_fast64_t shift, time_zone::civil_transition* trans) {
  std::int_fast64_t unused = 0;
  if (tr == nullptr || !ShiftForward(tr->unix_time, shift, &unused)) {
    return false;
  }
  trans->from = YearShift(tr->prev_civil_sec + 1, shift * 400);
  trans->to = YearShift(tr->civil_sec, shift * 400);
  return true;
}
}  // namespace

// Beyond the generated years of an extended zone the footer still rules:
// both searches move the instant back by whole 400-year cycles into the
// generated years and move the answer forward again.
bool TimeZoneInfo::NextTransition(const time_point<seconds>& tp,
                                  time_zone::civil_transition* trans) const {
  const std::int_fast64_t u = ToUnixSeconds(tp);
  const std::int_fast64_t last = transitions_.back().unix_time;
  if (!extended_ || u < last) {
    const Transition* tr = NextTransitionAt(u);
    if (tr != nullptr || !extended_) return Report(tr, 0, trans);
  }
  // Nothing real between u and the last generated transition.
  const std::int_fast64_t base = u > last ? u : last;
  const std::uint_fast64_t diff =
      static_cast<std::uint_fast64_t>(base) - static_cast<std::uint_fast64_t>(last);
  const std::int_fast64_t shift = static_cast<std::int_fast64_t>(diff / kSecsPer400Years) + 1;
  return Report(NextTransitionAt(ShiftBack(base, shift)), shift, trans);
}

bool TimeZoneInfo::PrevTransition(const time_point<seconds>& tp,
                                  time_zone::civil_transition* trans) const {
  const std::int_fast64_t u = ToUnixSeconds(tp);
  const std::int_fast64_t last = transitions_.back().unix_time;
  if (!extended_ || u <= last) return Report(PrevTransitionAt(u), 0, trans);
  const std::uint_fast64_t diff =
      static_cast<std::uint_fast64_t>(u) - static_cast<std::uint_fast64_t>(last) - 1;
  const std::int_fast64_t shift = static_cast<std::int_fast64_t>(diff / kSecsPer400Years) + 1;
  return Report(PrevTransitionAt(ShiftBack(u, shift)), shift, trans);
}

std::string TimeZoneInfo::Version() const { return version_; }

std::string TimeZoneInfo::Description() const {
  std::string result = "#trans=";
  result += std::to_string(transitions_.size());
  result += " #types=";
  result += std::to_string(transition_types_.size());
  result += " spec='";
  result += future_spec_;
  result += "'";
  return result;
}

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END
