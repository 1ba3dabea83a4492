// Fixed-offset zone names and abbreviations.

#include "zelk/time/internal/meridan/time_zone_fixed.h"

#include <cstring>
#include <string>

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {
namespace {

constexpr char kFixedZonePrefix[] = "Fixed/UTC";
// sizeof counts the terminating null, which is not part of the name.
constexpr std::size_t kPrefixLength = sizeof(kFixedZonePrefix) - 1;
constexpr std::size_t kFixedNameLength = kPrefixLength + 9;  // +hh:mm:ss

int Digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// Two decimal digits at p, or -1.
int TwoDigits(const char* p) {
  const int hi = Digit(p[0]);
  const int lo = Digit(p[1]);
  return hi < 0 || lo < 0 ? -1 : hi * 10 + lo;
}

}  // namespace

// Writes *offset only on success, so a caller's value survives a rejected name.
bool FixedOffsetFromName(const std::string& name, seconds* offset) {
  if (name == "UTC" || name == "UTC0") {
    *offset = seconds::zero();
    return true;
  }
  // The exact length makes every fixed index below valid: eight characters, hh:mm:ss, follow the
  // sign.
  if (name.size() != kFixedNameLength) return false;
  if (name.compare(0, kPrefixLength, kFixedZonePrefix) != 0) return false;
  const char* p = name.c_str() + kPrefixLength;
  const char sign = *p++;
  if (sign != '+' && sign != '-') return false;
  const int hours = TwoDigits(p);
  if (hours < 0 || p[2] != ':') return false;
  const int minutes = TwoDigits(p + 3);
  if (minutes < 0 || p[5] != ':') return false;
  const int secs = TwoDigits(p + 6);
  if (secs < 0) return false;
  int total = (hours * 60 + minutes) * 60 + secs;
  // The bound is on the total, so 24:00:00 passes and 24:00:01 does not.
  if (total > 24 * 60 * 60) return false;
  *offset = seconds(sign == '-' ? -total : total);
  return true;
}

std::string FixedOffsetToName(const seconds& offset) {
  const auto count = offset.count();
  // Checked before the narrowing to int below; it also keeps the hours to two digits.
  if (count == 0 || count < -24 * 60 * 60 || count > 24 * 60 * 60) {
    return "UTC";
  }
  const char sign = count < 0 ? '-' : '+';
  int magnitude = static_cast<int>(count < 0 ? -count : count);
  const int secs = magnitude % 60;
  magnitude /= 60;
  const int minutes = magnitude % 60;
  const int hours = magnitude / 60;
  char buf[kFixedNameLength + 1];
  char* p = buf;
  std::memcpy(p, kFixedZonePrefix, kPrefixLength);
  p += kPrefixLength;
  *p++ = sign;
  for (int field : {hours, minutes, secs}) {
    // True for all but the first field, which follows the sign directly.
    if (p != buf + kPrefixLength + 1) *p++ = ':';
    *p++ = static_cast<char>('0' + field / 10);
    *p++ = static_cast<char>('0' + field % 10);
  }
  // The length is passed because buf has no terminator.
  return std::string(buf, kFixedNameLength);
}

std::string FixedOffsetToAbbr(const seconds& offset) {
  std::string abbr = FixedOffsetToName(offset);
  if (abbr.size() != kFixedNameLength) return abbr;  // "UTC"
  // +hh:mm:ss -> +hhmmss, then drop zero seconds and zero minutes.
  abbr.erase(0, kPrefixLength);
  // The later colon goes first, so index 3 still points at the earlier one: "+05:30:00" becomes
  // "+053000", then "+0530".
  abbr.erase(6, 1);
  abbr.erase(3, 1);
  if (abbr.compare(5, 2, "00") == 0) {
    abbr.erase(5, 2);
    // Minutes go only once the seconds have gone: 8 hours give "+08", but 30 seconds stay
    // "+000030", where dropping the minutes would change the meaning.
    if (abbr.compare(3, 2, "00") == 0) abbr.erase(3, 2);
  }
  return abbr;
}

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END
