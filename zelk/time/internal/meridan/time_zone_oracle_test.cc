// The zone engine against independent oracles over the system's zone data:
// zdump (the C library's reading of the same files), Python's zoneinfo, and
// zic rebuilding the zones "slim" so that the footers must do the work.
// Each oracle is skipped when its program is missing.  A sample of zones by
// default; every zone with ZELK_LONG_TESTS=1.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/time/internal/meridan/time_zone.h"
#include "zelk/time/internal/meridan/time_zone_info.h"
#include "zelk/time/internal/meridan/tools/android_tzdata_packer.h"
#include "zelk/time/internal/meridan/zone_test_util.h"

namespace {

namespace meridan = ::zelk::time_internal::meridan;
using meridan::civil_second;
using meridan::seconds;
using meridan::time_zone;

const char kZoneDir[] = "/usr/share/zoneinfo";

// Zones with unusual histories: 30-minute and 2-hour daylight time, negative
// daylight time, a skipped calendar day, many transitions, odd LMT offsets.
const char* const kSampleZones[] = {
    "America/New_York", "Europe/London",    "Australia/Lord_Howe", "Africa/Casablanca",
    "Pacific/Apia",     "Antarctica/Troll", "Europe/Dublin",       "America/Sao_Paulo",
    "Asia/Kolkata",     "Africa/Monrovia",  "Pacific/Kiritimati",  "America/Godthab",
};

std::vector<std::string> ZonesToTest(std::size_t default_count) {
  std::vector<std::string> all;
  meridan_tools::ListZoneFiles(kZoneDir, "", &all);
  if (zelk_testing::LongTests()) return all;
  std::vector<std::string> zones;
  for (const char* z : kSampleZones) {
    if (std::find(all.begin(), all.end(), z) != all.end()) zones.push_back(z);
    if (zones.size() == default_count) break;
  }
  return zones;
}

std::int64_t ToUnix(const civil_second& cs) { return cs - civil_second(); }

meridan::time_point<seconds> Unix(std::int64_t t) {
  return meridan::time_point<seconds>(seconds(t));
}

int MonthIndex(const std::string& mon) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    if (mon == kMonths[i]) return i + 1;
  }
  return 0;
}

// "Sun Mar 10 06:59:59 2024" starting at tokens[i].
bool ParseZdumpTime(const std::vector<std::string>& tok, std::size_t i, civil_second* cs) {
  int h = 0, m = 0, s = 0;
  if (std::sscanf(tok[i + 3].c_str(), "%d:%d:%d", &h, &m, &s) != 3) return false;
  const int mon = MonthIndex(tok[i + 1]);
  if (mon == 0) return false;
  *cs = civil_second(std::stoll(tok[i + 4]), mon, std::stoi(tok[i + 2]), h, m, s);
  return true;
}

struct ZdumpLine {
  std::int64_t ut;
  civil_second local;
  std::string abbr;
  bool is_dst;
  int offset;
};

// The instant at which a reported transition happens.
std::int64_t TransitionInstant(const time_zone& tz, const time_zone::civil_transition& tr) {
  const time_zone::civil_lookup cl = tz.lookup(tr.to);
  return (cl.kind == time_zone::civil_lookup::UNIQUE ? cl.pre : cl.trans)
      .time_since_epoch()
      .count();
}

// The transitions of tz in [from, to).
std::vector<std::int64_t> Transitions(const time_zone& tz, std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> result;
  time_zone::civil_transition tr;
  std::int64_t t = from;
  while (tz.next_transition(Unix(t), &tr)) {
    const std::int64_t at = TransitionInstant(tz, tr);
    if (at >= to) break;
    if (at <= t) {
      ADD_FAILURE() << tz.name() << ": transitions do not advance at " << t;
      break;
    }
    result.push_back(at);
    t = at;
  }
  return result;
}

// Runs zdump -v over the zones (names or paths), four at a time, each into
// its own file so that lines do not mix; the lines by zone.
bool RunZdump(const std::string& zdump, const std::vector<std::string>& zones, const char* range,
              std::map<std::string, std::vector<ZdumpLine>>* by_zone) {
  meridan_test::TempDir dir;
  std::string cmd = "cd " + std::string(kZoneDir) + " && printf '%s\\n'";
  for (const std::string& z : zones) cmd += " '" + z + "'";
  cmd += " | xargs -P 4 -n 1 sh -c '" + zdump + " -v -c " + range +
         " \"$1\" > \"$0/$(printf %s \"$1\" | tr / @)\"' " + dir.path() + " && cat " + dir.path() +
         "/*";
  std::string out;
  if (!meridan_test::RunCommand(cmd, &out)) return false;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::vector<std::string> tok;
    for (std::string t; ls >> t;) tok.push_back(t);
    if (tok.size() != 16 || tok[6] != "UT" || tok[7] != "=") continue;
    ZdumpLine zl;
    civil_second ut;
    if (!ParseZdumpTime(tok, 1, &ut) || !ParseZdumpTime(tok, 8, &zl.local)) {
      ADD_FAILURE() << "unexpected zdump line: " << line;
      return false;
    }
    zl.ut = ToUnix(ut);
    zl.abbr = tok[13];
    zl.is_dst = tok[14] == "isdst=1";
    zl.offset = std::stoi(tok[15].substr(7));
    (*by_zone)[tok[0]].push_back(zl);
  }
  return true;
}

// The transitions zdump reports in [lo, hi): its lines come in pairs, one
// second before each transition and at it.
std::set<std::int64_t> ZdumpTransitions(const std::vector<ZdumpLine>& lines, std::int64_t lo,
                                        std::int64_t hi) {
  std::set<std::int64_t> result;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::int64_t t = lines[i].ut;
    if (lines[i - 1].ut == t - 1 && t >= lo && t < hi) result.insert(t);
  }
  return result;
}

TEST(ZoneOracle, MatchesZdump) {
  const std::string zdump = meridan_test::FindTool("zdump");
  if (zdump.empty()) GTEST_SKIP() << "zdump not found";
  const std::vector<std::string> zones = ZonesToTest(8);
  if (zones.empty()) GTEST_SKIP() << "no zone data";
  std::map<std::string, std::vector<ZdumpLine>> by_zone;
  ASSERT_TRUE(RunZdump(zdump, zones, "1800,2500", &by_zone));

  const std::int64_t lo = ToUnix(civil_second(1801, 1, 1));
  const std::int64_t hi = ToUnix(civil_second(2499, 1, 1));
  for (const std::string& name : zones) {
    // Zones without changes in the range have no lines.
    const auto entry = *by_zone.emplace(name, std::vector<ZdumpLine>()).first;
    time_zone tz;
    ASSERT_TRUE(meridan::load_time_zone(entry.first, &tz)) << entry.first;
    const std::set<std::int64_t> expected = ZdumpTransitions(entry.second, lo, hi);
    for (std::size_t i = 0; i < entry.second.size(); ++i) {
      const ZdumpLine& zl = entry.second[i];
      const time_zone::absolute_lookup al = tz.lookup(Unix(zl.ut));
      ASSERT_EQ(al.cs, zl.local) << entry.first << " at " << zl.ut;
      ASSERT_EQ(al.offset, zl.offset) << entry.first << " at " << zl.ut;
      ASSERT_EQ(al.is_dst, zl.is_dst) << entry.first << " at " << zl.ut;
      ASSERT_EQ(std::string(al.abbr), zl.abbr) << entry.first << " at " << zl.ut;
    }
    const std::vector<std::int64_t> got = Transitions(tz, lo - 1, hi);
    EXPECT_EQ(std::set<std::int64_t>(got.begin(), got.end()), expected) << entry.first;
    EXPECT_EQ(got.size(), expected.size()) << entry.first;
  }
}

// Zone files with leap seconds are refused.
TEST(ZoneOracle, RightZonesFailToLoad) {
  struct stat st;
  const std::string right = std::string(kZoneDir) + "/right/America/New_York";
  if (stat(right.c_str(), &st) != 0) GTEST_SKIP() << "no right/ zones";
  time_zone tz;
  EXPECT_FALSE(meridan::load_time_zone(right, &tz));
  EXPECT_FALSE(meridan::load_time_zone("right/Europe/Paris", &tz));
}

std::string PythonScript() {
  // Reads "B zone t" (offset and abbreviation at instant t) and
  // "M zone y m d hh mm ss" (the instants of a civil time with fold 0 and 1)
  // and answers one line per query.  Zones are read from the same files.
  return R"PY(
import sys, datetime, zoneinfo
epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
zones = {}
def zone(name):
    z = zones.get(name)
    if z is None:
        with open('/usr/share/zoneinfo/' + name, 'rb') as f:
            z = zones[name] = zoneinfo.ZoneInfo.from_file(f, key=name)
    return z
out = []
for line in sys.stdin:
    f = line.split()
    z = zone(f[1])
    if f[0] == 'B':
        d = (epoch + datetime.timedelta(seconds=int(f[2]))).astimezone(z)
        out.append('%d %s' % (d.utcoffset().total_seconds(), d.tzname()))
    else:
        y, mo, d, h, mi, s = map(int, f[2:])
        t0 = datetime.datetime(y, mo, d, h, mi, s, tzinfo=z, fold=0)
        t1 = datetime.datetime(y, mo, d, h, mi, s, tzinfo=z, fold=1)
        out.append('%d %d' % ((t0 - epoch).total_seconds(),
                              (t1 - epoch).total_seconds()))
sys.stdout.write('\n'.join(out) + '\n')
)PY";
}

TEST(ZoneOracle, MatchesPythonZoneinfo) {
  const std::string python = meridan_test::FindTool("python3");
  if (python.empty()) GTEST_SKIP() << "python3 not found";
  std::string probe;
  if (!meridan_test::RunCommand(python + " -c 'import zoneinfo' 2>/dev/null", &probe)) {
    GTEST_SKIP() << "python3 has no zoneinfo";
  }
  const std::vector<std::string> zones = ZonesToTest(12);
  if (zones.empty()) GTEST_SKIP() << "no zone data";
  meridan_test::TempDir dir;
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const int per_zone = static_cast<int>(zelk_testing::SweepCount(150, 1500));

  struct Query {
    std::string zone;
    bool civil;
    std::int64_t t;
    civil_second cs;
  };
  std::vector<Query> queries;
  std::ostringstream input;
  const std::int64_t lo = ToUnix(civil_second(2, 1, 1));
  const std::int64_t hi = ToUnix(civil_second(9998, 12, 31));
  for (const std::string& name : zones) {
    time_zone tz;
    ASSERT_TRUE(meridan::load_time_zone(name, &tz)) << name;
    for (int i = 0; i < per_zone; ++i) {
      const std::int64_t t =
          lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(hi - lo));
      queries.push_back({name, false, t, civil_second()});
      input << "B " << name << " " << t << "\n";
      // And the civil time there, 400-year shifts included.
      const civil_second cs = tz.lookup(Unix(t)).cs;
      queries.push_back({name, true, 0, cs});
      input << "M " << name << " " << cs.year() << " " << cs.month() << " " << cs.day() << " "
            << cs.hour() << " " << cs.minute() << " " << cs.second() << "\n";
    }
    // Civil times at and around every transition of 1900-2100.
    for (std::int64_t at :
         Transitions(tz, ToUnix(civil_second(1900, 1, 1)), ToUnix(civil_second(2100, 1, 1)))) {
      time_zone::civil_transition tr;
      ASSERT_TRUE(tz.prev_transition(Unix(at + 1), &tr));
      for (const civil_second& cs :
           {tr.from - 1, tr.from, tr.to - 1, tr.to, tr.from + 1800, tr.to + 1800, tr.from - 1800}) {
        queries.push_back({name, true, 0, cs});
        input << "M " << name << " " << cs.year() << " " << cs.month() << " " << cs.day() << " "
              << cs.hour() << " " << cs.minute() << " " << cs.second() << "\n";
      }
    }
  }
  const std::string script = dir.path() + "/oracle.py";
  const std::string in_path = dir.path() + "/in.txt";
  ASSERT_TRUE(meridan_test::WriteFile(script, PythonScript()));
  ASSERT_TRUE(meridan_test::WriteFile(in_path, input.str()));
  std::string out;
  ASSERT_TRUE(meridan_test::RunCommand(python + " " + script + " < " + in_path, &out));
  std::istringstream results(out);
  std::map<std::string, time_zone> loaded;
  int checked = 0;
  for (const Query& q : queries) {
    std::string a, b;
    ASSERT_TRUE(results >> a >> b) << "python output ended early";
    time_zone& tz = loaded[q.zone];
    if (tz == time_zone()) meridan::load_time_zone(q.zone, &tz);
    if (!q.civil) {
      const auto al = tz.lookup(Unix(q.t));
      ASSERT_EQ(al.offset, std::stoi(a)) << q.zone << " at " << q.t;
      ASSERT_EQ(std::string(al.abbr), b) << q.zone << " at " << q.t;
    } else {
      const auto cl = tz.lookup(q.cs);
      ASSERT_EQ(cl.pre.time_since_epoch().count(), std::stoll(a))
          << q.zone << " " << q.cs << " kind " << cl.kind;
      ASSERT_EQ(cl.post.time_since_epoch().count(), std::stoll(b))
          << q.zone << " " << q.cs << " kind " << cl.kind;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// Whether two builds of a zone read the same over [lo, hi): transitions,
// instants at and around them and at random, and the civil lookups there.
bool SameReadings(const time_zone& fat, const time_zone& slim, std::int64_t lo, std::int64_t hi,
                  std::mt19937_64* rng) {
  const std::vector<std::int64_t> fat_tr = Transitions(fat, lo, hi);
  if (fat_tr != Transitions(slim, lo, hi)) return false;
  std::vector<std::int64_t> instants;
  for (std::int64_t t : fat_tr) {
    instants.push_back(t - 1);
    instants.push_back(t);
  }
  for (int i = 0; i < 200; ++i) {
    instants.push_back(lo +
                       static_cast<std::int64_t>((*rng)() % static_cast<std::uint64_t>(hi - lo)));
  }
  for (std::int64_t t : instants) {
    const auto a = fat.lookup(Unix(t));
    const auto b = slim.lookup(Unix(t));
    if (a.cs != b.cs || a.offset != b.offset || a.is_dst != b.is_dst ||
        std::string(a.abbr) != b.abbr) {
      return false;
    }
    const auto ca = fat.lookup(a.cs);
    const auto cb = slim.lookup(a.cs);
    if (ca.kind != cb.kind || ca.pre != cb.pre || ca.trans != cb.trans || ca.post != cb.post) {
      return false;
    }
  }
  return true;
}

// zic rebuilds every zone twice from tzdata.zi, "fat" (transitions stored up
// to 2037) and "slim" (few stored transitions, the footer does the rest).
// Both builds must agree everywhere from 1970 to 2500.  (The installed files
// may come from a different zic or data set, so both are built here.)
TEST(ZoneOracle, SlimZonesMatchFatOnes) {
  const std::string zic = meridan_test::FindTool("zic");
  if (zic.empty()) GTEST_SKIP() << "zic not found";
  const std::string source = std::string(kZoneDir) + "/tzdata.zi";
  struct stat st;
  if (stat(source.c_str(), &st) != 0) GTEST_SKIP() << "no tzdata.zi";
  meridan_test::TempDir dir;
  const std::string fat_dir = dir.path() + "/fat";
  const std::string slim_dir = dir.path() + "/slim";
  std::string out;
  for (const char* build : {"fat", "slim"}) {
    ASSERT_TRUE(meridan_test::RunCommand(
        zic + " -b " + build + " -d " + dir.path() + "/" + build + " " + source + " 2>&1", &out))
        << out;
  }
  const std::vector<std::string> zones = ZonesToTest(12);
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const std::int64_t lo = ToUnix(civil_second(1970, 1, 1));
  const std::int64_t hi = ToUnix(civil_second(2500, 1, 1));
  int compared = 0;
  for (const std::string& name : zones) {
    const std::string slim_path = slim_dir + "/" + name;
    if (stat(slim_path.c_str(), &st) != 0) continue;  // not in tzdata.zi
    time_zone fat, slim;
    ASSERT_TRUE(meridan::load_time_zone(fat_dir + "/" + name, &fat)) << name;
    ASSERT_TRUE(meridan::load_time_zone(slim_path, &slim)) << name;
    if (!SameReadings(fat, slim, lo, hi, &rng)) {
      // zic itself may build two files that differ (older zic versions
      // drop some predicted transitions from slim output): zdump decides.
      std::map<std::string, std::vector<ZdumpLine>> dumped;
      const std::string zdump = meridan_test::FindTool("zdump");
      ASSERT_FALSE(zdump.empty()) << name << ": fat and slim readings differ";
      ASSERT_TRUE(RunZdump(zdump, {fat_dir + "/" + name, slim_path}, "1970,2500", &dumped));
      EXPECT_NE(ZdumpTransitions(dumped[fat_dir + "/" + name], lo, hi),
                ZdumpTransitions(dumped[slim_path], lo, hi))
          << name << ": the files agree for zdump but not for us";
      std::printf("note: zic built different fat and slim data for %s\n", name.c_str());
      continue;
    }
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
