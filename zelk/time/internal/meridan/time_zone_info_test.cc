#include "zelk/time/internal/meridan/time_zone_info.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/time/internal/meridan/tools/android_tzdata_packer.h"
#include "zelk/time/internal/meridan/time_zone.h"
#include "zelk/time/internal/meridan/time_zone_posix.h"
#include "zelk/time/internal/meridan/zone_test_reference.h"
#include "zelk/time/internal/meridan/zone_test_util.h"

namespace {

namespace meridan = ::zelk::time_internal::meridan;
using meridan::civil_second;
using meridan::FromUnixSeconds;
using meridan::time_zone;
using meridan::TimeZoneInfo;
using meridan_test::MemorySource;
using meridan_test::TzifBuilder;

const char kTestData[] = ZELK_SOURCE_DIR "/zelk/time/internal/meridan/testdata";

constexpr std::int64_t kSecsPer400Years = 146097LL * 86400;
constexpr std::int64_t kSpring2015 = 1425798000;  // 2015-03-08T07:00:00Z
constexpr std::int64_t kFall2015 = 1446357600;    // 2015-11-01T06:00:00Z

std::unique_ptr<TimeZoneInfo> LoadBytes(const std::string& bytes, const std::string& version = "") {
  auto tz = std::unique_ptr<TimeZoneInfo>(new TimeZoneInfo);
  MemorySource src(bytes, version);
  if (!tz->Load(&src)) return nullptr;
  return tz;
}

// The offsets a zone built by TzifBuilder can take, footer types included.
std::vector<std::int32_t> OffsetsOf(const TzifBuilder& b, std::vector<std::int32_t> footer = {}) {
  for (const meridan_test::TzifType& t : b.types) footer.push_back(t.offset);
  return footer;
}

// MakeTime against the brute-force reference at every step-th civil second
// of [from, to], and the round trip at every step-th instant around them.
void ExpectLookupsAgree(const TimeZoneInfo& tz, const std::vector<std::int32_t>& offsets,
                        const civil_second& from, const civil_second& to, std::int64_t step,
                        const std::string& what) {
  std::string why;
  int failures = 0;
  for (civil_second cs = from; cs <= to && failures < 5; cs += step) {
    if (!meridan_test::CivilLookupAgrees(tz, offsets, cs, &why)) {
      ADD_FAILURE() << what << ": " << why;
      ++failures;
    }
    const std::int64_t t = cs - civil_second();
    if (!meridan_test::RoundTrips(tz, t, &why)) {
      ADD_FAILURE() << what << ": " << why;
      ++failures;
    }
  }
}

// New York's rules from 2015 on, with two stored transitions.
TzifBuilder Eastern() {
  TzifBuilder b;
  b.types = {{-18000, false, "EST"}, {-14400, true, "EDT"}};
  b.times = {kSpring2015, kFall2015};
  b.type_indices = {1, 0};
  b.footer = "EST5EDT,M3.2.0,M11.1.0";
  return b;
}

std::string At(const TimeZoneInfo& tz, std::int64_t t) {
  const time_zone::absolute_lookup al = tz.BreakTime(FromUnixSeconds(t));
  std::ostringstream ss;
  ss << al.cs.year() << "-" << al.cs.month() << "-" << al.cs.day() << " " << al.cs.hour() << ":"
     << al.cs.minute() << ":" << al.cs.second() << " " << al.offset
     << (al.is_dst ? " dst " : " std ") << al.abbr;
  return ss.str();
}

std::int64_t Unix(const meridan::time_point<meridan::seconds>& tp) {
  return tp.time_since_epoch().count();
}

TEST(TimeZoneInfo, BreaksAndMakesAroundStoredTransitions) {
  auto tz = LoadBytes(Eastern().Build(), "2025b");
  ASSERT_NE(tz, nullptr);
  EXPECT_EQ(tz->Version(), "2025b");
  EXPECT_EQ(At(*tz, kSpring2015 - 1), "2015-3-8 1:59:59 -18000 std EST");
  EXPECT_EQ(At(*tz, kSpring2015), "2015-3-8 3:0:0 -14400 dst EDT");
  EXPECT_EQ(At(*tz, kFall2015 - 1), "2015-11-1 1:59:59 -14400 dst EDT");
  EXPECT_EQ(At(*tz, kFall2015), "2015-11-1 1:0:0 -18000 std EST");
  EXPECT_EQ(At(*tz, 0), "1969-12-31 19:0:0 -18000 std EST");

  auto gap = tz->MakeTime(civil_second(2015, 3, 8, 2, 30, 0));
  EXPECT_EQ(gap.kind, time_zone::civil_lookup::SKIPPED);
  EXPECT_EQ(Unix(gap.pre), kSpring2015 + 1800);  // read as EST
  EXPECT_EQ(Unix(gap.trans), kSpring2015);
  EXPECT_EQ(Unix(gap.post), kSpring2015 - 1800);  // read as EDT
  auto overlap = tz->MakeTime(civil_second(2015, 11, 1, 1, 30, 0));
  EXPECT_EQ(overlap.kind, time_zone::civil_lookup::REPEATED);
  EXPECT_EQ(Unix(overlap.pre), kFall2015 - 1800);
  EXPECT_EQ(Unix(overlap.trans), kFall2015);
  EXPECT_EQ(Unix(overlap.post), kFall2015 + 1800);
  auto unique = tz->MakeTime(civil_second(2015, 7, 1, 12, 0, 0));
  EXPECT_EQ(unique.kind, time_zone::civil_lookup::UNIQUE);
  EXPECT_EQ(Unix(unique.pre), 1435766400);
  EXPECT_EQ(Unix(unique.post), 1435766400);
  // The first and last second of the gap and the overlap.
  EXPECT_EQ(tz->MakeTime(civil_second(2015, 3, 8, 1, 59, 59)).kind,
            time_zone::civil_lookup::UNIQUE);
  EXPECT_EQ(tz->MakeTime(civil_second(2015, 3, 8, 2, 0, 0)).kind, time_zone::civil_lookup::SKIPPED);
  EXPECT_EQ(tz->MakeTime(civil_second(2015, 3, 8, 2, 59, 59)).kind,
            time_zone::civil_lookup::SKIPPED);
  EXPECT_EQ(tz->MakeTime(civil_second(2015, 3, 8, 3, 0, 0)).kind, time_zone::civil_lookup::UNIQUE);
  EXPECT_EQ(tz->MakeTime(civil_second(2015, 11, 1, 0, 59, 59)).kind,
            time_zone::civil_lookup::UNIQUE);
  EXPECT_EQ(tz->MakeTime(civil_second(2015, 11, 1, 1, 0, 0)).kind,
            time_zone::civil_lookup::REPEATED);
  EXPECT_EQ(tz->MakeTime(civil_second(2015, 11, 1, 1, 59, 59)).kind,
            time_zone::civil_lookup::REPEATED);
  EXPECT_EQ(tz->MakeTime(civil_second(2015, 11, 1, 2, 0, 0)).kind, time_zone::civil_lookup::UNIQUE);
}

TEST(TimeZoneInfo, FooterExtendsTheRulesForever) {
  auto tz = LoadBytes(Eastern().Build());
  ASSERT_NE(tz, nullptr);
  EXPECT_EQ(tz->Description(), "#trans=807 #types=2 spec='EST5EDT,M3.2.0,M11.1.0'");
  // 2100-03-14 is the second Sunday of March.
  const std::int64_t spring2100 = civil_second(2100, 3, 14, 7, 0, 0) - civil_second();
  EXPECT_EQ(At(*tz, spring2100 - 1), "2100-3-14 1:59:59 -18000 std EST");
  EXPECT_EQ(At(*tz, spring2100), "2100-3-14 3:0:0 -14400 dst EDT");
  // Beyond the generated years: whole 400-year cycles later.
  for (std::int64_t k : {1, 2, 7, 1000, 100000000}) {
    const std::int64_t t = spring2100 + k * kSecsPer400Years;
    const auto al = tz->BreakTime(FromUnixSeconds(t));
    EXPECT_EQ(al.cs, civil_second(2100 + 400 * k, 3, 14, 3, 0, 0)) << k;
    EXPECT_TRUE(al.is_dst);
    auto cl = tz->MakeTime(civil_second(2100 + 400 * k, 3, 14, 2, 30, 0));
    EXPECT_EQ(cl.kind, time_zone::civil_lookup::SKIPPED) << k;
    EXPECT_EQ(Unix(cl.trans), t) << k;
    time_zone::civil_transition tr;
    ASSERT_TRUE(tz->NextTransition(FromUnixSeconds(t - 1), &tr)) << k;
    EXPECT_EQ(tr.from, civil_second(2100 + 400 * k, 3, 14, 2, 0, 0));
    EXPECT_EQ(tr.to, civil_second(2100 + 400 * k, 3, 14, 3, 0, 0));
    ASSERT_TRUE(tz->PrevTransition(FromUnixSeconds(t + 1), &tr)) << k;
    EXPECT_EQ(tr.to, civil_second(2100 + 400 * k, 3, 14, 3, 0, 0));
    ASSERT_TRUE(tz->PrevTransition(FromUnixSeconds(t), &tr)) << k;
    EXPECT_EQ(tr.to, civil_second(2099 + 400 * k, 11, 1, 1, 0, 0));
  }
  // The extremes clamp.
  const auto max = std::numeric_limits<std::int64_t>::max();
  const auto min = std::numeric_limits<std::int64_t>::min();
  tz->BreakTime(FromUnixSeconds(max));
  tz->BreakTime(FromUnixSeconds(min));
  EXPECT_EQ(Unix(tz->MakeTime(civil_second::max()).pre), max);
  EXPECT_EQ(Unix(tz->MakeTime(civil_second::min()).pre), min);
  EXPECT_EQ(Unix(tz->MakeTime(civil_second(292277026596, 12, 4, 10, 30, 7)).pre),
            max);  // 15:30:07 UTC is the last instant; EST reads it as 10:30:07
  time_zone::civil_transition tr;
  EXPECT_FALSE(tz->NextTransition(FromUnixSeconds(max), &tr));
}

TEST(TimeZoneInfo, TransitionQueriesSkipSentinelsAndNoOps) {
  TzifBuilder b = Eastern();
  // A no-op change (same offset, flag and abbreviation as before).
  b.types.push_back({-18000, false, "EST"});
  b.times.push_back(kFall2015 + 86400);
  b.type_indices.push_back(2);
  auto tz = LoadBytes(b.Build());
  ASSERT_NE(tz, nullptr);
  time_zone::civil_transition tr;
  ASSERT_TRUE(tz->NextTransition(FromUnixSeconds(-(std::int64_t{1} << 60)), &tr));
  EXPECT_EQ(tr.from, civil_second(2015, 3, 8, 2, 0, 0));
  EXPECT_EQ(tr.to, civil_second(2015, 3, 8, 3, 0, 0));
  ASSERT_TRUE(tz->NextTransition(FromUnixSeconds(kFall2015), &tr));
  EXPECT_EQ(tr.to, civil_second(2016, 3, 13, 3, 0, 0));  // no-op skipped
  ASSERT_TRUE(tz->PrevTransition(FromUnixSeconds(kFall2015 + 2 * 86400), &tr));
  EXPECT_EQ(tr.to, civil_second(2015, 11, 1, 1, 0, 0));
  EXPECT_FALSE(tz->PrevTransition(FromUnixSeconds(kSpring2015), &tr));
}

TEST(TimeZoneInfo, VersionOneDataHasNoFooter) {
  TzifBuilder b = Eastern();
  b.version = '\0';
  auto tz = LoadBytes(b.Build());
  ASSERT_NE(tz, nullptr);
  EXPECT_EQ(tz->Description(), "#trans=3 #types=2 spec=''");  // + big bang
  // The last transition holds forever.
  EXPECT_EQ(At(*tz, 4102444800), "2099-12-31 19:0:0 -18000 std EST");
}

TEST(TimeZoneInfo, FooterWithoutStoredTransitionsGovernsModernTimes) {
  TzifBuilder b;
  b.types = {{-18000, false, "EST"}};
  b.footer = "EST5EDT,M3.2.0,M11.1.0";
  auto tz = LoadBytes(b.Build());
  ASSERT_NE(tz, nullptr);
  const std::int64_t july2024 = civil_second(2024, 7, 1, 12) - civil_second();
  EXPECT_EQ(At(*tz, july2024), "2024-7-1 8:0:0 -14400 dst EDT");
  EXPECT_EQ(At(*tz, 0), "1969-12-31 19:0:0 -18000 std EST");
  EXPECT_EQ(At(*tz, july2024 + 1000 * kSecsPer400Years), "402024-7-1 8:0:0 -14400 dst EDT");
  EXPECT_EQ(tz->MakeTime(civil_second(2024, 3, 10, 2, 30)).kind, time_zone::civil_lookup::SKIPPED);
}

// Rules after an old last transition are generated from 1570 on, as for
// data with no transitions: they reach past the epoch (or the 400-year
// shift of later lookups would land in a gap), and a last transition in
// the distant past costs no more than a recent one.  Before 1570 the last
// transition's type holds.
TEST(TimeZoneInfo, FooterAfterAnAncientLastTransition) {
  for (const meridan::year_t last_year : {1000, -431, -5000, -1000000000}) {
    TzifBuilder b;
    b.types = {{-17762, false, "LMT"}, {-18000, false, "EST"}};
    b.times = {civil_second(last_year, 1, 1) - civil_second()};
    b.type_indices = {1};
    b.footer = "EST5EDT,M3.2.0,M11.1.0";
    auto tz = LoadBytes(b.Build());
    ASSERT_NE(tz, nullptr) << last_year;
    EXPECT_EQ(tz->Description(), "#trans=809 #types=3 spec='EST5EDT,M3.2.0,M11.1.0'");
    const std::int64_t july2024 = civil_second(2024, 7, 1, 12) - civil_second();
    EXPECT_EQ(At(*tz, july2024), "2024-7-1 8:0:0 -14400 dst EDT");
    EXPECT_EQ(At(*tz, july2024 + 3 * kSecsPer400Years), "3224-7-1 8:0:0 -14400 dst EDT");
    EXPECT_EQ(At(*tz, civil_second(1570, 7, 1, 12) - civil_second()),
              "1570-7-1 8:0:0 -14400 dst EDT");
    EXPECT_EQ(At(*tz, civil_second(1500, 7, 1, 12) - civil_second()),
              "1500-7-1 7:0:0 -18000 std EST");
    ExpectLookupsAgree(*tz, OffsetsOf(b, {-14400}), civil_second(1569, 12, 1),
                       civil_second(1570, 12, 1), 3607, std::to_string(last_year));
  }
}

// Near the largest instant the 400-year shift alone passes 64 bits while
// the shifted answers still fit: lookups there must neither overflow nor
// give up.
TEST(TimeZoneInfo, FooterRulesReachTheLargestInstant) {
  TzifBuilder no_data;
  no_data.types = {{-18000, false, "EST"}};
  no_data.footer = "EST5EDT,M3.2.0,M11.1.0";
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (const TzifBuilder& b : {no_data, Eastern()}) {
    auto tz = LoadBytes(b.Build());
    ASSERT_NE(tz, nullptr);
    for (const std::int64_t u : {kMax, kMax - 1000000000, kMax - 20000000000, kMax / 2}) {
      const time_zone::absolute_lookup al = tz->BreakTime(FromUnixSeconds(u));
      EXPECT_EQ(Unix(tz->MakeTime(al.cs).pre), u) << u;
      time_zone::civil_transition tr;
      ASSERT_TRUE(tz->PrevTransition(FromUnixSeconds(u), &tr)) << u;
      EXPECT_LE(tr.to, al.cs);
      EXPECT_GT(tr.to, al.cs - 366 * 86400);
      if (u < kMax - 366 * 86400) {
        ASSERT_TRUE(tz->NextTransition(FromUnixSeconds(u), &tr)) << u;
        EXPECT_GT(tr.to, al.cs);
        EXPECT_LT(tr.from, al.cs + 366 * 86400);
      }
    }
  }
}

TEST(TimeZoneInfo, AbbreviationsNeedNoFinalNul) {
  TzifBuilder b = Eastern();
  b.terminate_last_abbr = false;
  auto tz = LoadBytes(b.Build());
  ASSERT_NE(tz, nullptr);
  EXPECT_EQ(At(*tz, kSpring2015), "2015-3-8 3:0:0 -14400 dst EDT");
}

TEST(TimeZoneInfo, OffsetsUpToButNotIncludingADay) {
  for (std::int32_t offset : {86399, -86399}) {
    TzifBuilder b;
    b.types = {{offset, false, "XXX"}};
    b.footer = "";
    EXPECT_NE(LoadBytes(b.Build()), nullptr) << offset;
  }
  for (std::int32_t offset : {86400, -86400, 0x7fffffff}) {
    TzifBuilder b;
    b.types = {{offset, false, "XXX"}};
    EXPECT_EQ(LoadBytes(b.Build()), nullptr) << offset;
  }
}

TEST(TimeZoneInfo, RejectsStructuralFaults) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, TzifBuilder b) { cases.push_back({what, b.Build()}); };
  TzifBuilder b = Eastern();
  b.leapcnt = 1;
  add("leap seconds", b);
  b = Eastern();
  b.types.clear();
  b.times.clear();
  b.type_indices.clear();
  add("no types", b);
  b = Eastern();
  b.times = {kFall2015, kSpring2015};
  add("unordered transitions", b);
  b = Eastern();
  b.type_indices = {1, 2};
  add("type index out of range", b);
  b = Eastern();
  b.footer = "EST5";        // no daylight time, but the last type is EST: fine...
  b.type_indices = {0, 1};  // ...unless the data ends in daylight time
  add("footer disagrees with the last transition", b);
  b = Eastern();
  b.footer = "EST5EDT,M3.2.0";
  add("unparsable footer", b);
  b = Eastern();
  b.footer = "EST5<>,M3.2.0,M11.1.0";  // once read as no daylight time
  add("empty daylight abbreviation", b);
  b = Eastern();
  b.types = {{0, false, "AAA"}, {3 * 3600, true, "BBB"}};
  b.times = {1000000, 1003600};
  b.type_indices = {1, 0};
  b.footer = "";
  add("transitions unordered in local time", b);
  b = Eastern();
  b.times[0] = -(std::int64_t{1} << 62);
  add("transition before the big bang", b);
  b = Eastern();
  b.times[1] = std::numeric_limits<std::int64_t>::max() - 10;
  add("transition after 2^59", b);
  b = TzifBuilder();
  for (int i = 0; i < 257; ++i) b.types.push_back({i, false, "ABC"});
  add("more than 256 types", b);
  for (const Case& c : cases) {
    EXPECT_EQ(LoadBytes(c.bytes), nullptr) << c.what;
  }

  std::string good = Eastern().Build();
  ASSERT_NE(LoadBytes(good), nullptr);
  std::string bad = good;
  bad[0] = 'X';
  EXPECT_EQ(LoadBytes(bad), nullptr) << "magic";
  bad = good;
  bad.resize(bad.size() - 1);
  EXPECT_EQ(LoadBytes(bad), nullptr) << "unterminated footer";
  bad = good;
  bad[bad.size() - std::string("EST5EDT,M3.2.0,M11.1.0\n").size() - 1] = 'x';
  EXPECT_EQ(LoadBytes(bad), nullptr) << "footer without its newline";
  // Later format additions after the footer are accepted.
  EXPECT_NE(LoadBytes(good + "more"), nullptr);
  // A "footer" longer than any rule string fails without being kept.
  TzifBuilder long_footer = Eastern();
  long_footer.footer = "EST5EDT,M3.2.0,M11.1.0" + std::string(5000, ' ');
  EXPECT_EQ(LoadBytes(long_footer.Build()), nullptr) << "long footer";
}

// Transitions as far out as the loader accepts: every lookup between the
// big-bang sentinel and them stays exact (no 64-bit wrap-around).
TEST(TimeZoneInfo, ExtremeTransitionTimes) {
  for (const std::int64_t t : {std::int64_t{1} << 59, -(std::int64_t{1} << 59)}) {
    TzifBuilder b;
    b.types = {{0, false, "AAA"}, {3600, false, "BBB"}};
    b.times = {t};
    b.type_indices = {1};
    if (t < 0) {  // and back again, so that the data reaches the epoch
      b.times.push_back(kSpring2015);
      b.type_indices.push_back(0);
    }
    b.footer = "";
    auto tz = LoadBytes(b.Build());
    ASSERT_NE(tz, nullptr) << t;
    for (const std::int64_t u :
         {t - 86400, t + 86400, t / 2, -t / 2, std::int64_t{8000000000000000000}}) {
      const time_zone::absolute_lookup al = tz->BreakTime(FromUnixSeconds(u));
      const time_zone::civil_lookup cl = tz->MakeTime(al.cs);
      EXPECT_EQ(cl.kind, time_zone::civil_lookup::UNIQUE) << u;
      EXPECT_EQ(Unix(cl.pre), u) << t << " " << u;
    }
  }
}

// Headers claiming huge counts must fail without reading past the data or
// asking for more memory than the bytes present.
TEST(TimeZoneInfo, HostileHeadersFailCleanly) {
  const std::uint32_t big[] = {0x7fffffffu, 0x10000000u, 0x80000000u, 0xffffffffu};
  for (int field = 0; field < 6; ++field) {
    for (std::uint32_t v : big) {
      for (char version : {'\0', '2'}) {
        TzifBuilder b;
        b.version = version;
        b.types = {{0, false, "UTC"}};
        b.footer = "UTC0";
        std::string bytes = b.Build();
        const std::size_t header = version == '\0' ? 0 : bytes.find("TZif", 4);
        for (int s = 0; s < 4; ++s) {
          bytes[header + 20 + 4 * field + s] = static_cast<char>(v >> (24 - 8 * s));
        }
        EXPECT_EQ(LoadBytes(bytes), nullptr) << field << " " << v;
        EXPECT_EQ(LoadBytes(bytes.substr(0, 44)), nullptr);
      }
    }
  }
}

// BreakTime's calendar conversion (with its cached day) against plain civil
// arithmetic: at random instants over +/-2^40 seconds, around the ends of
// the fast conversion's range, and one day after another.
TEST(TimeZoneInfo, BreakTimeAgreesWithCivilArithmetic) {
  auto tz = LoadBytes(Eastern().Build());
  ASSERT_NE(tz, nullptr);
  TimeZoneInfo fixed;
  fixed.ResetToBuiltinUTC(meridan::seconds(-(5 * 3600 + 30 * 60)));
  std::vector<std::int64_t> instants;
  std::uint64_t x = 0x9e3779b97f4a7c15u ^ zelk_testing::TestSeed();
  const int random_count = zelk_testing::SweepCount(20000, 2000000);
  for (int i = 0; i < random_count; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    instants.push_back(static_cast<std::int64_t>(x >> 23) - (std::int64_t{1} << 40));
  }
  const std::int64_t fast_limit = (12000000LL - 1) * 86400;  // either side
  for (const std::int64_t edge : {fast_limit, -fast_limit}) {
    for (std::int64_t d = -3 * 86400; d <= 3 * 86400; d += 3607) {
      instants.push_back(edge + d);
    }
  }
  for (std::int64_t t = -86400 * 3; t < 86400 * 400; t += 86399) {
    instants.push_back(t);
  }
  for (const TimeZoneInfo* zone : {tz.get(), &fixed}) {
    for (const std::int64_t u : instants) {
      const time_zone::absolute_lookup al = zone->BreakTime(FromUnixSeconds(u));
      ASSERT_EQ(al.cs, (civil_second() + u) + al.offset) << u;
    }
  }
}

TEST(TimeZoneInfo, FixedOffsetZones) {
  TimeZoneInfo tz;
  ASSERT_TRUE(tz.ResetToBuiltinUTC(meridan::seconds(-30 * 60)));
  EXPECT_EQ(tz.Description(), "#trans=12 #types=1 spec=''");
  EXPECT_EQ(At(tz, 0), "1969-12-31 23:30:0 -1800 std -0030");
  time_zone::civil_transition tr;
  for (std::int64_t t : {-(std::int64_t{1} << 62), std::int64_t{0}, std::int64_t{1500000000},
                         std::int64_t{1} << 40}) {
    EXPECT_FALSE(tz.NextTransition(FromUnixSeconds(t), &tr));
    EXPECT_FALSE(tz.PrevTransition(FromUnixSeconds(t), &tr));
  }
  EXPECT_EQ(Unix(tz.MakeTime(civil_second(1970, 1, 1)).pre), 1800);
  ASSERT_TRUE(tz.Load("Fixed/UTC+05:30:00"));
  EXPECT_EQ(At(tz, 0), "1970-1-1 5:30:0 19800 std +0530");
}

// Every zone file cut at every byte loads or fails cleanly (the sanitizer
// builds catch any out-of-bounds read).  A sample of zones by default.
TEST(TimeZoneInfo, TruncatedZoneFilesFailCleanly) {
  std::vector<std::string> names;
  meridan_tools::ListZoneFiles("/usr/share/zoneinfo", "", &names);
  if (names.empty()) GTEST_SKIP() << "no zone files";
  const std::size_t stride = zelk_testing::LongTests() ? 1 : names.size() / 12 + 1;
  for (std::size_t i = 0; i < names.size(); i += stride) {
    std::string bytes;
    ASSERT_TRUE(meridan_test::ReadFile("/usr/share/zoneinfo/" + names[i], &bytes));
    ASSERT_NE(LoadBytes(bytes), nullptr) << names[i];
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      auto tz = LoadBytes(bytes.substr(0, n));
      if (tz != nullptr) {  // a cut after the footer's newline
        tz->BreakTime(FromUnixSeconds(0));
        EXPECT_GE(n, bytes.size() - 1) << names[i];
      }
    }
  }
}

// Zone files that once loaded and then answered wrongly or read out of
// bounds.  Each must now fail to load, directly and by name (giving UTC);
// one that loads must round-trip every instant near its transitions.
TEST(TimeZoneInfo, HostileZoneFiles) {
  const char* const files[] = {
      "fallback-overlaps-next-transition-v1.tzif",
      "fallback-overlaps-next-transition-v2.tzif",
      "footer-offset-24h59m59s.tzif",
      "fuzzer-trap-1.tzif",
      "fuzzer-trap-2.tzif",
      "fuzzer-trap-3.tzif",
      "fuzzer-trap-4.tzif",
      "fuzzer-trap-5.tzif",
  };
  for (const char* file : files) {
    const std::string path = std::string(kTestData) + "/hostile-tzif/" + file;
    std::string bytes;
    ASSERT_TRUE(meridan_test::ReadFile(path, &bytes)) << "cannot read " << path;
    auto tz = LoadBytes(bytes);
    EXPECT_EQ(tz, nullptr) << file;
    if (tz != nullptr) {
      std::string why;
      for (std::int64_t t = -3 * 86400; t < 3 * 86400; t += 61) {
        ASSERT_TRUE(meridan_test::RoundTrips(*tz, t, &why)) << file << ": " << why;
      }
    }
    time_zone named;
    EXPECT_FALSE(meridan::load_time_zone(path, &named)) << file;
    EXPECT_EQ(named, meridan::utc_time_zone()) << file;
  }
}

// A 10-hour fall-back at t=0 followed by an 8-hour spring-forward T seconds
// later: the repeated civil range [00:00, 10:00) must end before the second
// change's local time, so T < 10 h fails and a T past it loads and answers
// every civil time as the brute-force reference does.
TEST(TimeZoneInfo, FallBackMayNotReachPastTheNextTransition) {
  for (const std::int64_t next : {3600, 35999, 36000, 36001, 40000, 86400}) {
    TzifBuilder b;
    b.types = {{36000, false, "AAA"}, {0, false, "BBB"}, {28800, false, "CCC"}};
    b.times = {0, next};
    b.type_indices = {1, 2};
    b.footer = "CCC-8";
    auto tz = LoadBytes(b.Build());
    if (next <= 36000) {
      EXPECT_EQ(tz, nullptr) << next;
      continue;
    }
    ASSERT_NE(tz, nullptr) << next;
    // A sample over three days, and every second where the ranges meet.
    ExpectLookupsAgree(*tz, OffsetsOf(b), civil_second(1969, 12, 31), civil_second(1970, 1, 3), 11,
                       std::to_string(next));
    if (next == 36001) {
      ExpectLookupsAgree(*tz, OffsetsOf(b), civil_second(1969, 12, 31, 23),
                         civil_second(1970, 1, 1, 19), 1, std::to_string(next));
    }
  }
  // Two fall-backs in a row, 10 h and then 5 h back, T seconds apart: the
  // second one's repeated range [T - 5 h, T) must begin after the first
  // one's [0, 10 h) ends, or a civil time is named three times.
  for (const std::int64_t next : {36000 + 18000 - 1, 36000 + 18000, 60000}) {
    TzifBuilder b;
    b.types = {{36000, false, "AAA"}, {0, false, "BBB"}, {-18000, false, "CCC"}};
    b.times = {0, next};
    b.type_indices = {1, 2};
    b.footer = "CCC5";
    auto tz = LoadBytes(b.Build());
    if (next < 36000 + 18000) {
      EXPECT_EQ(tz, nullptr) << next;
      continue;
    }
    ASSERT_NE(tz, nullptr) << next;
    ExpectLookupsAgree(*tz, OffsetsOf(b), civil_second(1969, 12, 31), civil_second(1970, 1, 3), 7,
                       std::to_string(next));
  }
}

// Footer offsets must be types' offsets too: strictly inside a day.  The
// footer grammar alone allows up to 24:59:59, which once let a civil lookup
// read past the transitions.
TEST(TimeZoneInfo, FooterOffsetsOfADayOrMoreFail) {
  struct Case {
    const char* footer;
    bool loads;
    std::vector<std::int32_t> offsets;
  };
  const Case cases[] = {
      {"<AAA>-24:59:59<BBB>-24:59:58,M3.2.0,M11.1.0", false, {}},
      {"<AAA>-24", false, {}},
      {"<AAA>24", false, {}},
      {"<AAA>-25", false, {}},                    // not even the grammar's
      {"<AAA>-23BBB,M3.2.0,M11.1.0", false, {}},  // daylight 24 h east
      {"<AAA>-23:30BBB,M3.2.0,M11.1.0", false, {}},
      {"<AAA>23:30BBB22:30,M3.2.0,M11.1.0", true, {-84600, -81000}},
      {"<AAA>-23:59:59", true, {86399}},
      {"<AAA>-22:59:59BBB,M3.2.0,M11.1.0", true, {82799, 86399}},
      {"<AAA>24:00:00BBB23:59:59,M3.2.0,M11.1.0", false, {}},
  };
  for (const Case& c : cases) {
    // The stored type is the footer's standard type (a footer without
    // daylight time must agree with it).
    TzifBuilder b;
    b.types = {{c.offsets.empty() ? 0 : c.offsets[0], false, "AAA"}};
    b.footer = c.footer;
    auto tz = LoadBytes(b.Build());
    EXPECT_EQ(tz != nullptr, c.loads) << c.footer;
    if (tz == nullptr) continue;
    // Around the epoch (the stored type) and across the rule changes of
    // 2024 and of a year 400 cycles on.
    for (const meridan::year_t y : {1970, 2024, 2024 + 400 * 3}) {
      ExpectLookupsAgree(*tz, OffsetsOf(b, c.offsets), civil_second(y, 1, 1),
                         civil_second(y, 12, 31), 1799, c.footer);
      ExpectLookupsAgree(*tz, OffsetsOf(b, c.offsets), civil_second(y, 3, 8),
                         civil_second(y, 3, 12), 307, c.footer);
    }
  }
}

// Footer rules whose instant falls in the neighbouring calendar year (rule
// times of up to +/-167 hours): the generated years and every 400-year
// repeat of them answer as the brute-force reference does, across each
// new year in and after the generated range.
TEST(TimeZoneInfo, FooterRulesCrossingTheNewYear) {
  const char* const footers[] = {
      "EST5EDT,M1.1.0/-120,M11.1.0",        // starts in late December
      "EST5EDT,M3.2.0,M12.5.0/167",         // ends in early January
      "<+10>-10<+11>,M10.1.0,M1.1.0/-100",  // southern: ends in December
      "<+10>-10<+11>,M12.5.0/160,M3.5.0",   // southern: starts in January
      "<+13>-13<+14>,J365/120,J30",         // 120 h after 31 December
  };
  for (const char* footer : footers) {
    TzifBuilder b = Eastern();
    b.footer = footer;
    meridan::PosixTimeZone posix;
    ASSERT_TRUE(meridan::ParsePosixSpec(footer, &posix)) << footer;
    b.types = {{static_cast<std::int32_t>(posix.std_offset), false, posix.std_abbr},
               {static_cast<std::int32_t>(posix.dst_offset), true, posix.dst_abbr}};
    auto tz = LoadBytes(b.Build());
    ASSERT_NE(tz, nullptr) << footer;
    const std::vector<std::int32_t> offsets = OffsetsOf(b);
    const std::int64_t years[] = {2014, 2015, 2016, 2200, 2414, 2415,    2416,   2417,
                                  2418, 2815, 2816, 2817, 2818, 1000000, 1000001};
    for (const std::int64_t y : years) {
      ExpectLookupsAgree(*tz, offsets, civil_second(y - 1, 12, 18), civil_second(y, 1, 14), 1201,
                         std::string(footer) + " " + std::to_string(y));
    }
  }
  // Rules whose changes of one year pass those of the next (daylight time
  // longer than a year, or a start pushed past the next year's end) give
  // transitions out of order, and the load fails.
  for (const char* footer : {"EST5EDT,J1/-167,J365/167", "<-03>3<-02>,J365/166,J5/-30"}) {
    TzifBuilder b = Eastern();
    b.footer = footer;
    EXPECT_EQ(LoadBytes(b.Build()), nullptr) << footer;
  }
}

// A zone governed by a POSIX-TZ rule alone: the rules hold from 1570 on
// and every civil lookup agrees with the brute-force reference; a string
// that is no rule fails.
TEST(TimeZoneInfo, PosixRuleZones) {
  TimeZoneInfo tz;
  ASSERT_TRUE(tz.LoadPosixRule("EST5EDT,M3.2.0,M11.1.0"));
  EXPECT_EQ(tz.Description(), "#trans=809 #types=2 spec='EST5EDT,M3.2.0,M11.1.0'");
  EXPECT_EQ(At(tz, kSpring2015), "2015-3-8 3:0:0 -14400 dst EDT");
  EXPECT_EQ(At(tz, kFall2015), "2015-11-1 1:0:0 -18000 std EST");
  for (const meridan::year_t y : {1570, 1969, 2024, 2371, 123456}) {
    ExpectLookupsAgree(tz, {-18000, -14400}, civil_second(y, 3, 1), civil_second(y, 3, 31), 601,
                       std::to_string(y));
    ExpectLookupsAgree(tz, {-18000, -14400}, civil_second(y, 10, 25), civil_second(y, 11, 10), 601,
                       std::to_string(y));
  }
  ASSERT_TRUE(tz.LoadPosixRule("<+0330>-3:30"));
  EXPECT_EQ(At(tz, 0), "1970-1-1 3:30:0 12600 std +0330");
  ASSERT_TRUE(tz.LoadPosixRule("<-03>3<-02>,0/0,J365/25"));  // daylight all year
  EXPECT_EQ(At(tz, 1700000000), "2023-11-14 20:13:20 -7200 dst -02");
  for (const char* bad :
       {"America/New_York", "", "EST5<>,M3.2.0,M11.1.0", "<AAA>-24:30", ":EST5"}) {
    EXPECT_FALSE(tz.LoadPosixRule(bad)) << bad;
  }
}

// The steps of a load, each alone: the header's checks, the transitions'
// order, the types' offsets, the footer's framing and the local-time order
// that the sentinel step checks.
TEST(TimeZoneInfo, LoadStepsAlone) {
  using Header = TimeZoneInfo::TzifHeader;
  const std::string good = Eastern().Build();
  {
    MemorySource src(good);
    Header hdr;
    ASSERT_TRUE(TimeZoneInfo::ReadHeader(&src, &hdr));
    EXPECT_EQ(hdr.version, '2');
    EXPECT_EQ(hdr.time_len, 8u);
    EXPECT_TRUE(hdr.has_footer);
    EXPECT_EQ(hdr.timecnt, 2u);
    EXPECT_EQ(hdr.typecnt, 2u);
    EXPECT_EQ(hdr.charcnt, 8u);
    EXPECT_EQ(hdr.DataLength(), 2 * 8 + 2 + 2 * 6 + 8u);
  }
  TzifBuilder leap = Eastern();
  leap.leapcnt = 1;
  MemorySource leap_src(leap.Build());
  Header hdr;
  EXPECT_FALSE(TimeZoneInfo::ReadHeader(&leap_src, &hdr));

  // Data blocks for a header of two transitions and two types.
  hdr = Header();
  hdr.time_len = 8;
  hdr.timecnt = 2;
  hdr.typecnt = 2;
  hdr.charcnt = 8;
  // Type 0 is daylight time (offset), type 1 standard time an hour behind;
  // the transitions alternate between them, from daylight time.
  auto block = [](std::vector<std::int64_t> times, std::int32_t offset) {
    std::string out;
    for (std::int64_t t : times) TzifBuilder::Put64(&out, static_cast<std::uint64_t>(t));
    for (std::size_t i = 0; i != times.size(); ++i) out.push_back(static_cast<char>(i % 2));
    for (int i = 0; i < 2; ++i) {
      TzifBuilder::Put32(&out, static_cast<std::uint32_t>(offset - 3600 * i));
      out.push_back(static_cast<char>(1 - i));
      out.push_back(static_cast<char>(4 * i));
    }
    return out + std::string("EDT\0EST\0", 8);
  };
  TimeZoneInfo tz;
  std::string data = block({kFall2015, kSpring2015}, -14400);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
  EXPECT_FALSE(tz.ReadTransitions(hdr, &p)) << "unordered";
  data = block({kSpring2015, kFall2015}, 86400);
  p = reinterpret_cast<const unsigned char*>(data.data());
  ASSERT_TRUE(tz.ReadTransitions(hdr, &p));
  EXPECT_FALSE(tz.ReadTypes(hdr, &p)) << "offset of a day";
  data = block({kSpring2015, kFall2015}, -14400);
  p = reinterpret_cast<const unsigned char*>(data.data());
  ASSERT_TRUE(tz.ReadTransitions(hdr, &p));
  ASSERT_TRUE(tz.ReadTypes(hdr, &p));
  EXPECT_EQ(p, reinterpret_cast<const unsigned char*>(data.data()) + data.size());

  MemorySource no_newline("EST5EDT,M3.2.0,M11.1.0\n");
  EXPECT_FALSE(tz.ReadFooter(&no_newline));
  MemorySource unterminated("\nEST5EDT,M3.2.0,M11.1.0");
  EXPECT_FALSE(tz.ReadFooter(&unterminated));
  MemorySource footer("\nEST5EDT,M3.2.0,M11.1.0\n");
  ASSERT_TRUE(tz.ReadFooter(&footer));
  ASSERT_TRUE(tz.AddSentinelsAndExtend());
  EXPECT_EQ(At(tz, kFall2015), "2015-11-1 1:0:0 -18000 std EST");
  EXPECT_EQ(tz.Description(), "#trans=807 #types=2 spec='EST5EDT,M3.2.0,M11.1.0'");

  // A change back to daylight time inside the repeated hour of the fall:
  // the new local times still increase, the ones before each change do not.
  hdr.timecnt = 3;
  data = block({kSpring2015, kFall2015, kFall2015 + 1800}, -14400);
  p = reinterpret_cast<const unsigned char*>(data.data());
  TimeZoneInfo overlap;
  ASSERT_TRUE(overlap.ReadTransitions(hdr, &p));
  ASSERT_TRUE(overlap.ReadTypes(hdr, &p));
  EXPECT_FALSE(overlap.AddSentinelsAndExtend());
}

// Random zones: offsets anywhere inside a day, changes minutes to months
// apart, with and without a footer.  Each loads or fails cleanly; a zone
// that loads answers every civil time near each change as the brute-force
// reference does, and every instant there round-trips.
TEST(TimeZoneInfo, RandomZonesAgreeWithTheReference) {
  std::uint64_t x = 0x9e3779b97f4a7c15u ^ zelk_testing::TestSeed();
  auto next = [&x](std::uint64_t n) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x % n;
  };
  const char* const footers[] = {"", "AAA0", "EST5EDT,M3.2.0,M11.1.0",
                                 "<+10>-10<+11>,M10.1.0,M4.1.0/3",
                                 "<-20>20<-19>,M1.1.0/-120,M12.5.0/150"};
  const int zones = static_cast<int>(zelk_testing::SweepCount(300, 30000));
  int loaded = 0;
  for (int z = 0; z < zones; ++z) {
    TzifBuilder b;
    const int types = 1 + static_cast<int>(next(4));
    static const char* const abbrs[] = {"AAA", "BBB", "CCC", "DDD"};
    for (int i = 0; i < types; ++i) {
      // Mostly whole hours, sometimes any second, now and then near a day.
      std::int32_t offset = static_cast<std::int32_t>(next(49)) * 1800 - 43200;
      if (next(4) == 0) offset = static_cast<std::int32_t>(next(172799)) - 86399;
      b.types.push_back({offset, next(2) == 1, abbrs[i]});
    }
    std::int64_t t = static_cast<std::int64_t>(next(2000000000)) - 1000000000;
    const int count = static_cast<int>(next(6));
    for (int i = 0; i < count; ++i) {
      b.times.push_back(t);
      b.type_indices.push_back(static_cast<std::uint8_t>(next(types)));
      static const std::int64_t gaps[] = {60, 1800, 3600, 7200, 36000, 86400, 200000, 10000000};
      t += 1 + static_cast<std::int64_t>(next(gaps[next(8)]));
    }
    b.footer = footers[next(5)];
    if (std::string(b.footer) == "AAA0") b.types[0] = {0, false, "AAA"};
    auto tz = LoadBytes(b.Build());
    if (tz == nullptr) continue;
    ++loaded;
    std::vector<std::int32_t> offsets =
        OffsetsOf(b, {-18000, -14400, 36000, 39600, 0, -72000, -68400});
    std::string why;
    int failures = 0;
    std::vector<std::int64_t> around = b.times;
    around.push_back(0);
    for (const std::int64_t at : around) {
      for (std::int64_t d = -90000; d <= 90000 && failures < 3; d += 997) {
        const civil_second cs = civil_second() + (at + d);
        if (!meridan_test::CivilLookupAgrees(*tz, offsets, cs, &why)) {
          ADD_FAILURE() << "zone " << z << ": " << why;
          ++failures;
        }
        if (!meridan_test::RoundTrips(*tz, at + d, &why)) {
          ADD_FAILURE() << "zone " << z << ": " << why;
          ++failures;
        }
      }
    }
    if (failures != 0) {
      std::ostringstream ss;
      ss << "footer '" << b.footer << "' types";
      for (const auto& ty : b.types) ss << " " << ty.offset << (ty.is_dst ? "d" : "s") << ty.abbr;
      ss << " times";
      for (std::size_t i = 0; i != b.times.size(); ++i) {
        ss << " " << b.times[i] << ":" << int{b.type_indices[i]};
      }
      ADD_FAILURE() << ss.str();
      break;
    }
  }
  EXPECT_GT(loaded, zones / 10);
}

}  // namespace
