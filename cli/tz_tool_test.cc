// zelk-tz: its text functions on fixed cases, and the program against
// independent oracles: `transitions --format=zdump` line for line against
// `zdump -v` (a sample of the system's zones and year ranges; all zones with
// ZELK_LONG_TESTS=1), `at` against Python's zoneinfo at random instants,
// zones read from an Android packed tzdata file against the same zones read
// from the directory, and the exit statuses and messages of bad input.

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/tool_test_util.h"
#include "cli/tz_tool.h"
#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/time/internal/meridan/tools/android_tzdata_packer.h"

namespace {

using zelk_cli_test::Result;
using zelk_cli_test::RunShell;

// ZELK_TZ_TOOL must be defined when the test is compiled. Commands are built by appending
// arguments to this string and handing the result to a shell.
const std::string kTool = ZELK_TZ_TOOL;
const char kZoneDir[] = "/usr/share/zoneinfo";

// A failed load is reported with EXPECT_TRUE because the fatal ASSERT form returns without a value
// and cannot be used in a function that returns one. The test therefore goes on with a default
// TimeZone.
zelk::TimeZone Zone(const std::string& name) {
  zelk::TimeZone tz;
  EXPECT_TRUE(zelk::LoadTimeZone(name, &tz)) << name;
  return tz;
}

// The shell's `command -v` exits with 0 only when it can resolve the name, and its output is
// discarded.
bool HaveZdump() { return std::system("command -v zdump > /dev/null 2>&1") == 0; }

// The zone files of the system directory, without the posix/ and right/
// copies.
std::vector<std::string> SystemZones() {
  // The sed step strips the leading "./" so that the paths are usable as zone names. Sorting makes
  // the order independent of the directory's, so Sample picks the same zones on each run over the
  // same files.
  const Result r =
      RunShell(std::string("cd ") + kZoneDir +
               " && find . -type f ! -path './posix/*' ! -path './right/*' "
               "! -name '*.tab' ! -name '*.zi' ! -name 'leap*' ! -name posixrules "
               "! -name SECURITY ! -name '+VERSION' ! -name '*.list' | sed 's|^\\./||' "
               "| sort");
  std::vector<std::string> zones;
  for (const std::string& z : r.out_lines) {
    // The exclusions by name are not relied on alone: a file counts as a zone only if it starts
    // with the "TZif" magic.
    if (zelk_cli_test::ReadFile(std::string(kZoneDir) + "/" + z).compare(0, 4, "TZif") == 0) {
      zones.push_back(z);
    }
  }
  return zones;
}

// Every k-th zone (k chosen for about `count`), or all of them.
std::vector<std::string> Sample(const std::vector<std::string>& all, size_t count) {
  // Returning early for small lists also keeps the step below at 1 or more; with a step of 0 the
  // loop would not advance. `count` must not be 0 when the list is longer than that.
  if (zelk_testing::LongTests() || all.size() <= count) return all;
  std::vector<std::string> out;
  // The division rounds down, so the sample has at least `count` zones and may have more: 350
  // zones with a count of 24 give a step of 14 and 25 picks.
  const size_t step = all.size() / count;
  for (size_t i = 0; i < all.size(); i += step) out.push_back(all[i]);
  return out;
}

// The accepted cases cover both spellings and negative fractions, and write one instant with two
// offsets. The refused ones include an empty number, an empty or ten-digit fraction, an exponent,
// an overflow and a bare date.
TEST(TzToolTextTest, ParsesInstants) {
  struct Case {
    const char* text;
    bool ok;
    // Read only when `ok` is true; the refused cases carry a placeholder 0.
    int64_t unix_nanos;
  } cases[] = {
      {"@0", true, 0},
      {"@1700000000", true, 1700000000000000000},
      {"@-1", true, -1000000000},
      {"@-1.5", true, -1500000000},
      {"@12.000000001", true, 12000000001},
      {"2024-03-10T07:00:00Z", true, 1710054000000000000},
      {"2024-03-10T02:00:00-05:00", true, 1710054000000000000},
      {"2024-03-10T07:00:00.25+00:00", true, 1710054000250000000},
      {"@", false, 0},
      {"@12.", false, 0},
      {"@1.0000000001", false, 0},
      {"@1e9", false, 0},
      {"@99999999999999999999", false, 0},
      {"2024-03-10", false, 0},
      {"yesterday", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    zelk::Time t;
    std::string error;
    // This is fatal because `t` may not have been written when parsing fails, and comparing it
    // would say nothing useful.
    ASSERT_EQ(zelk_cli::ParseInstant(c.text, &t, &error), c.ok) << c.text << ": " << error;
    if (c.ok) {
      // Comparing in nanoseconds makes the sign of a fraction count: "@-1.5" must be -1500000000,
      // where adding the half second instead would give -500000000.
      EXPECT_EQ(zelk::ToUnixNanos(t), c.unix_nanos) << c.text;
    } else {
      // Both error paths of ParseInstant quote the whole argument, so a user can tell which one
      // was refused.
      EXPECT_NE(error.find(c.text), std::string::npos) << "message names the argument: " << error;
    }
  }
}

TEST(TzToolTextTest, ParsesCivilTimes) {
  struct Case {
    const char* text;
    bool ok;
    // The default values let a refused case be written as just its text and false.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  } cases[] = {
      {"2024-03-10T02:30:00", true, 2024, 3, 10, 2, 30, 0},
      {"2024-03-10 02:30", true, 2024, 3, 10, 2, 30, 0},
      {"2024-03-10T02", true, 2024, 3, 10, 2, 0, 0},
      {"2024-03-10", true, 2024, 3, 10, 0, 0, 0},
      {"2024-02-29", true, 2024, 2, 29, 0, 0, 0},
      {"-0001-01-01", true, -1, 1, 1, 0, 0, 0},
      {"2023-02-29", false},
      {"2024-04-31", false},
      {"2024-13-01", false},
      {"2024-03-10T24:00", false},
      {"2024-03-10T02:60", false},
      {"2024-3-10", false},
      {"2024-03-10T02:30:00Z", false},
      {"2024-03-10x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    zelk::CivilSecond cs;
    // The refused cases include days the calendar lacks, such as 29 February 2023, which pass the
    // 1 to 31 field check and are caught only after normalization. Others fail on the hour 24, a
    // one-digit month or trailing text.
    ASSERT_EQ(zelk_cli::ParseCivil(c.text, &cs), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(cs, zelk::CivilSecond(c.y, c.mo, c.d, c.h, c.mi, c.sec)) << c.text;
    }
  }
}

TEST(TzToolTextTest, Offsets) {
  EXPECT_EQ(zelk_cli::FormatOffset(0), "+00:00");
  EXPECT_EQ(zelk_cli::FormatOffset(19800), "+05:30");
  EXPECT_EQ(zelk_cli::FormatOffset(-18000), "-05:00");
  // 2670 is 44 * 60 + 30. A negative offset of less than an hour shows that the sign survives a
  // zero hour field.
  EXPECT_EQ(zelk_cli::FormatOffset(-2670), "-00:44:30");
  // 33539 is 9 * 3600 + 18 * 60 + 59, so all three fields are nonzero.
  EXPECT_EQ(zelk_cli::FormatOffset(33539), "+09:18:59");
}

TEST(TzToolTextTest, ReadingsAreAligned) {
  // This is the first second of daylight time in New York, so that row must already show -04:00
  // and EDT.
  const zelk::Time t = zelk::FromUnixSeconds(1710054000);  // 2024-03-10T07:00:00Z
  const std::vector<std::string> lines =
      zelk_cli::ReadingLines({{"America/New_York", Zone("America/New_York")},
                              {"UTC", Zone("UTC")},
                              {"Asia/Kathmandu", Zone("Asia/Kathmandu")}},
                             t);
  // "+0545" is the widest abbreviation, so "EDT" and "UTC" are padded to five characters before
  // the two-space gap. No line ends in spaces.
  const std::vector<std::string> expected = {
      "America/New_York  2024-03-10 03:00:00  -04:00  EDT    dst",
      "UTC               2024-03-10 07:00:00  +00:00  UTC    std",
      "Asia/Kathmandu    2024-03-10 12:45:00  +05:45  +0545  std",
  };
  EXPECT_EQ(lines, expected);
  // A single row sets its own widths, so nothing is padded beyond the gaps. The 250 milliseconds
  // print as ".25", without trailing zeros.
  EXPECT_EQ(zelk_cli::ReadingLines({{"UTC", Zone("UTC")}}, t + zelk::Milliseconds(250)),
            std::vector<std::string>{"UTC  2024-03-10 07:00:00.25  +00:00  UTC  std"});
}

TEST(TzToolTextTest, CivilTimeResolution) {
  const zelk::TimeZone nyc = Zone("America/New_York");
  // The clock jumps from 02:00 to 03:00 that night, so 02:30 does not exist. The old-offset
  // instant reads an hour later, 03:30, and the new-offset one an hour earlier, 01:30.
  const std::vector<std::string> skipped =
      zelk_cli::CivilLines(zelk::CivilSecond(2024, 3, 10, 2, 30, 0), "America/New_York", nyc);
  const std::vector<std::string> expected_skipped = {
      "2024-03-10 02:30:00 in America/New_York: skipped",
      "  old offset  2024-03-10T07:30:00Z  @1710055800  2024-03-10 03:30:00 -04:00 EDT dst",
      "  transition  2024-03-10T07:00:00Z  @1710054000  2024-03-10 03:00:00 -04:00 EDT dst",
      "  new offset  2024-03-10T06:30:00Z  @1710052200  2024-03-10 01:30:00 -05:00 EST std",
  };
  EXPECT_EQ(skipped, expected_skipped);
  // The clock returns from 02:00 to 01:00 that night. Both instants read 01:30 and differ only in
  // offset, abbreviation and flag.
  const std::vector<std::string> repeated =
      zelk_cli::CivilLines(zelk::CivilSecond(2024, 11, 3, 1, 30, 0), "America/New_York", nyc);
  const std::vector<std::string> expected_repeated = {
      "2024-11-03 01:30:00 in America/New_York: repeated",
      "  earlier     2024-11-03T05:30:00Z  @1730611800  2024-11-03 01:30:00 -04:00 EDT dst",
      "  transition  2024-11-03T06:00:00Z  @1730613600  2024-11-03 01:00:00 -05:00 EST std",
      "  later       2024-11-03T06:30:00Z  @1730615400  2024-11-03 01:30:00 -05:00 EST std",
  };
  EXPECT_EQ(repeated, expected_repeated);
  const std::vector<std::string> unique =
      zelk_cli::CivilLines(zelk::CivilSecond(2024, 7, 1, 12, 0, 0), "America/New_York", nyc);
  // The size is checked fatally because the next lines index both elements.
  ASSERT_EQ(unique.size(), 2u);
  EXPECT_EQ(unique[0], "2024-07-01 12:00:00 in America/New_York: unique");
  EXPECT_EQ(unique[1],
            "  at          2024-07-01T16:00:00Z  @1719849600  2024-07-01 12:00:00 -04:00 EDT dst");
}

// The change of 1968-10-27 moved no clock (British Standard Time kept +1 and
// its abbreviation, only the daylight flag fell), and must still be listed.
TEST(TzToolTextTest, TransitionsIncludeFlagOnlyChanges) {
  // The end year is exclusive, so this covers 1968 through 1971. In the second expected line the
  // clock runs on from 23:59:59 to 00:00:00 with the same offset, so its instant comes from the
  // single reading of that civil time, not from a skipped or repeated one.
  const std::vector<zelk_cli::Transition> trs =
      zelk_cli::Transitions(Zone("Europe/London"), 1968, 1972);
  std::vector<std::string> lines;
  for (const auto& tr : trs) lines.push_back(zelk_cli::TransitionLine(tr));
  const std::vector<std::string> expected = {
      "1968-02-18T02:00:00Z  1968-02-18 01:59:59 +00:00 GMT std  ->  1968-02-18 03:00:00 +01:00 "
      "BST dst",
      "1968-10-26T23:00:00Z  1968-10-26 23:59:59 +01:00 BST dst  ->  1968-10-27 00:00:00 +01:00 "
      "BST std",
      "1971-10-31T02:00:00Z  1971-10-31 02:59:59 +01:00 BST std  ->  1971-10-31 02:00:00 +00:00 "
      "GMT std",
  };
  EXPECT_EQ(lines, expected);
  // A zone without transitions gives an empty list even over the tool's whole default range.
  EXPECT_TRUE(zelk_cli::Transitions(Zone("UTC"), -500, 2500).empty());
  // Indian/Kerguelen's first change is at 1950-01-01T00:00:00Z exactly:
  // Transitions() takes it in 1950; zdump's -c 1949,1950 lists it, and
  // -c 1950,1951 does not.
  const zelk::TimeZone kerguelen = Zone("Indian/Kerguelen");
  EXPECT_EQ(zelk_cli::Transitions(kerguelen, 1949, 1950).size(), 0u);
  EXPECT_EQ(zelk_cli::Transitions(kerguelen, 1950, 1951).size(), 1u);
  // Four NULL lines are present whatever the range, and each transition adds two: 6 with the
  // change listed, 4 without it.
  EXPECT_EQ(zelk_cli::ZdumpLines("K", kerguelen, 1949, 1950).size(), 6u);
  EXPECT_EQ(zelk_cli::ZdumpLines("K", kerguelen, 1950, 1951).size(), 4u);
  // Rule-generated years continue to the end of the range.
  const auto far = zelk_cli::Transitions(Zone("America/New_York"), 2400, 2402);
  // Two changes a year for 2400 and 2401 make four, since 2402 is excluded. The size check also
  // guards far[3], the last change of 2401.
  ASSERT_EQ(far.size(), 4u);
  EXPECT_EQ(zelk::FormatTime("%Y-%m-%d", far[3].at, zelk::UTCTimeZone()), "2401-11-04");
}

TEST(TzToolTextTest, Info) {
  const std::vector<std::string> lines =
      zelk_cli::InfoLines("America/New_York", Zone("America/New_York"),
                          "/usr/share/zoneinfo/America/New_York", "2099z");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "zone:        America/New_York");
  EXPECT_EQ(lines[1], "source:      /usr/share/zoneinfo/America/New_York");
  // The zone loaded by name reports no version of its own here, so the caller's "2099z" is what
  // must appear.
  EXPECT_EQ(lines[2], "version:     2099z");
  EXPECT_EQ(lines[3], "rule:        EST5EDT,M3.2.0,M11.1.0");
  // Only the label is compared, because the number of transitions depends on the zone data
  // installed.
  EXPECT_EQ(lines[4].rfind("transitions: ", 0), 0u);
  // A fixed zone has no rule text and no changes, so every fallback shows: "(unknown)", "(none)"
  // and a count of 0 without the clause about later years.
  const std::vector<std::string> fixed =
      zelk_cli::InfoLines("Fixed", zelk::FixedTimeZone(3600), "built in", "");
  EXPECT_EQ(fixed[2], "version:     (unknown)");
  EXPECT_EQ(fixed[3], "rule:        (none)");
  EXPECT_EQ(fixed[4], "transitions: 0 before 2038");
}

// zelk-tz transitions --format=zdump against zdump -v, byte for byte.
TEST(TzToolProgramTest, TransitionsMatchZdump) {
  if (!HaveZdump()) GTEST_SKIP() << "zdump not installed";
  const std::vector<std::string> all = SystemZones();
  // A search that finds few or no zones must fail here; otherwise the loop below would pass after
  // comparing little or nothing.
  ASSERT_GE(all.size(), 100u);
  const std::vector<std::string> zones = Sample(all, 24);
  // The null pair stands for no range options at all, which tests that the tool's default years
  // equal those of zdump.
  const std::vector<std::pair<const char*, const char*>> ranges = {
      {nullptr, nullptr}, {"1970", "2040"}, {"1900", "1950"},
      {"1950", "1951"},   {"2030", "2100"}, {"1883", "1884"}};
  size_t compared = 0;
  for (size_t i = 0; i < zones.size(); ++i) {
    // The default range for every zone, one more range in turn (all of them
    // in the long run).
    for (size_t r = 0; r < ranges.size(); ++r) {
      // In a short run zone i takes range 0 and range 1 + i % 5, so zones 0 and 5 both use 1970 to
      // 2040 and five zones in a row cover all the other ranges.
      if (r != 0 && !zelk_testing::LongTests() && r != 1 + i % (ranges.size() - 1)) continue;
      std::string ours = kTool + " transitions --format=zdump ";
      std::string theirs = "zdump -v ";
      if (ranges[r].first != nullptr) {
        ours += std::string("--from=") + ranges[r].first + " --to=" + ranges[r].second + " ";
        theirs += std::string("-c ") + ranges[r].first + "," + ranges[r].second + " ";
      }
      const Result a = RunShell(ours + zones[i]);
      const Result b = RunShell(theirs + zones[i]);
      // Both programs must succeed before their output is compared, or two failures with empty
      // output would count as a match.
      ASSERT_EQ(a.status, 0) << zones[i] << ": " << a.err;
      ASSERT_EQ(b.status, 0) << zones[i];
      EXPECT_EQ(a.out, b.out) << ours << zones[i];
      ++compared;
    }
  }
  // Range 0 is never skipped, so each sampled zone contributes at least one comparison.
  EXPECT_GE(compared, zones.size());
}

// Python's zoneinfo gives the civil time, offset, abbreviation and daylight
// flag at random instants; zelk-tz at must print the same.
TEST(TzToolProgramTest, AtMatchesPythonZoneinfo) {
  if (RunShell("python3 -c 'import zoneinfo'").status != 0) GTEST_SKIP() << "no python3 zoneinfo";
  const std::vector<std::string> zones = Sample(SystemZones(), 40);
  // The engine is seeded from TestSeed, so a failing set of instants can be produced again from
  // the same seed.
  std::mt19937_64 rng(zelk_testing::TestSeed());
  // From 1890 to 2100, where both read the same data and the footer rule.
  std::uniform_int_distribution<int64_t> instant(-2524521600, 4102444800);
  // Each name is preceded by a space, so the list can follow the `at` arguments directly. The
  // script drops the first space with substr(1), which needs at least one zone.
  std::string zone_args;
  for (const std::string& z : zones) zone_args += " " + z;
  const int count = static_cast<int>(zelk_testing::SweepCount(12, 200));
  std::vector<int64_t> instants;
  for (int i = 0; i < count; ++i) instants.push_back(instant(rng));
  instants.push_back(1710054000);  // a transition's first second
  // The second before the New York change is paired with the change itself, so both sides of the
  // boundary are tested whatever the random instants are.
  instants.push_back(1710053999);

  std::ostringstream script;
  // The script's off() prints offsets in the form of FormatOffset, with seconds only when they are
  // not zero; otherwise rows could differ in form though they agree in value.
  script << "import datetime, zoneinfo\n"
            "utc = datetime.timezone.utc\n"
            "def off(s):\n"
            "    sign = '-' if s < 0 else '+'\n"
            "    s = abs(s)\n"
            "    t = '%s%02d:%02d' % (sign, s // 3600, s // 60 % 60)\n"
            "    return t + (':%02d' % (s % 60) if s % 60 else '')\n"
            "for t in [";
  // The comma after the last number is valid in a Python list, so no special case is needed.
  for (int64_t t : instants) script << t << ",";
  script << "]:\n"
            "    for z in '"
         << zone_args.substr(1)
         << "'.split():\n"
            "        d = (datetime.datetime(1970, 1, 1, tzinfo=utc) +\n"
            "             datetime.timedelta(seconds=t)).astimezone(zoneinfo.ZoneInfo(z))\n"
            "        print(z, d.strftime('%Y-%m-%d %H:%M:%S'),\n"
            "              off(int(d.utcoffset().total_seconds())), d.tzname(),\n"
            "              'dst' if d.dst() else 'std')\n";
  // The scratch directory must stay in scope until the script has run.
  zelk_cli_test::ScratchDir dir;
  zelk_cli_test::WriteFile(dir.File("oracle.py"), script.str());
  const Result oracle = RunShell("python3 " + dir.File("oracle.py"));
  ASSERT_EQ(oracle.status, 0) << oracle.err;
  // The script prints one line for each zone within each instant. The loop below depends on that
  // order and count, since it pairs rows by position alone.
  ASSERT_EQ(oracle.out_lines.size(), instants.size() * zones.size());

  // `line` is not reset between instants: it walks the oracle's whole output while the tool is run
  // once per instant.
  size_t line = 0, flag_differences = 0;
  for (int64_t t : instants) {
    const Result ours = RunShell(kTool + " at @" + std::to_string(t) + zone_args);
    ASSERT_EQ(ours.status, 0) << ours.err;
    ASSERT_EQ(ours.out_lines.size(), zones.size());
    for (const std::string& row : ours.out_lines) {
      // Splitting on white space removes the column padding, so the aligned rows can be compared
      // with the oracle's single spaces. The six fields are name, date, time, offset, abbreviation
      // and flag.
      std::istringstream fields(row);
      std::vector<std::string> ours_fields, theirs_fields;
      for (std::string f; fields >> f;) ours_fields.push_back(f);
      std::istringstream expected(oracle.out_lines[line++]);
      for (std::string f; expected >> f;) theirs_fields.push_back(f);
      // These checks come first because element 5, the daylight flag, is read just below.
      ASSERT_EQ(ours_fields.size(), 6u) << row;
      ASSERT_EQ(theirs_fields.size(), 6u);
      // zoneinfo derives its dst() from offsets and counts a daylight type
      // with no standard type to compare against as 0; the flag itself is
      // checked against zdump above.
      if (ours_fields[5] != theirs_fields[5]) {
        // Removing the flag from both sides leaves the other five fields to be compared exactly;
        // the difference is only counted.
        ++flag_differences;
        ours_fields.pop_back();
        theirs_fields.pop_back();
      }
      EXPECT_EQ(ours_fields, theirs_fields) << "@" << t;
    }
  }
  // By now `line` is the total number of rows. The division rounds down, so 560 rows would allow 5
  // differences and fewer than 100 rows would allow none.
  EXPECT_LE(flag_differences, line / 100) << "daylight flags differ too often";
}

// --tzdata reads zones from an Android packed file; they must print as the
// same zones read from the directory.
TEST(TzToolProgramTest, AndroidTzdataFile) {
  // The sample mixes zones north and south of the equator, one without current daylight time, and
  // Lord Howe, whose clocks move by half an hour.
  const std::vector<std::string> names = {"America/New_York", "Europe/London", "Asia/Tokyo",
                                          "Australia/Lord_Howe"};
  std::vector<std::pair<std::string, std::string>> zones;
  for (const std::string& n : names) {
    zones.emplace_back(n, zelk_cli_test::ReadFile(std::string(kZoneDir) + "/" + n));
    // A missing zone file must stop the test here, before an empty entry is packed.
    ASSERT_FALSE(zones.back().second.empty()) << n;
  }
  zelk_cli_test::ScratchDir dir;
  const std::string tzdata = dir.File("tzdata");
  // The packed file is built from the same bytes the directory holds, so any difference in output
  // comes from how the zone is read.
  zelk_cli_test::WriteFile(tzdata, meridan_tools::PackAndroidTzdata("2099z", zones));
  for (const std::string& n : names) {
    const Result packed =
        RunShell(kTool + " --tzdata=" + tzdata + " transitions --format=zdump " + n);
    const Result plain = RunShell(kTool + " transitions --format=zdump " + n);
    ASSERT_EQ(packed.status, 0) << packed.err;
    // Standard output is compared whole, so the NULL lines and every transition have to agree.
    EXPECT_EQ(packed.out, plain.out) << n;
  }
  const Result info = RunShell(kTool + " --tzdata=" + tzdata + " info Asia/Tokyo");
  ASSERT_EQ(info.status, 0) << info.err;
  ASSERT_GE(info.out_lines.size(), 3u);
  // Both the source and the version must come from the packed file: the version is the string
  // given to the packer above.
  EXPECT_EQ(info.out_lines[1], "source:      Android tzdata file " + tzdata);
  EXPECT_EQ(info.out_lines[2], "version:     2099z");
  // A zone the file lacks is not looked up in the directory instead.
  const Result missing = RunShell(kTool + " --tzdata=" + tzdata + " info Europe/Paris");
  // Europe/Paris was not packed, so the lookup must fail with status 1 and with exactly this one
  // line.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "zelk-tz: unknown time zone 'Europe/Paris'\n");
}

TEST(TzToolProgramTest, ExitStatusesAndMessages) {
  // The table fixes the meaning of the statuses: 0 for success, 1 when a zone or data file cannot
  // be used, and 2 when the command line itself is wrong.
  struct Case {
    std::string args;
    int status;
    std::string message;  // the first line of standard error contains it
  } cases[] = {
      {"now UTC", 0, ""},
      {"--version", 0, ""},
      {"at @0 UTC No/Such_Zone", 1, "unknown time zone 'No/Such_Zone'"},
      {"info ../../etc/passwd", 1, "unknown time zone '../../etc/passwd'"},
      {"transitions Not/A_Zone", 1, "unknown time zone 'Not/A_Zone'"},
      {"--tzdata=/nonexistent/tzdata now UTC", 1, "'/nonexistent/tzdata'"},
      {"--tzdata=/tmp now UTC", 1, "'/tmp' is not a regular file"},
      {"", 2, "missing command"},
      {"frobnicate UTC", 2, "unknown command 'frobnicate'"},
      {"--frobnicate now UTC", 2, "ERROR: Unknown command line flag 'frobnicate'"},
      {"at tomorrow UTC", 2, "'tomorrow'"},
      {"at @0", 2, "missing ZONE"},
      {"now", 2, "missing ZONE"},
      {"local 2024-02-30 UTC", 2, "'2024-02-30'"},
      {"local 2024-02-28", 2, "expected CIVIL ZONE"},
      {"transitions UTC --from=19x0", 2, "ERROR: Illegal value '19x0' specified for flag 'from'"},
      {"transitions UTC --from=-200000000", 2, "--from=-200000000 is out of range"},
      {"transitions UTC --format=json", 2, "--format='json'"},
      {"transitions UTC --from", 2, "ERROR: Missing the value for the flag 'from'"},
      {"now UTC --from=1900", 2, "--from"},
  };
  for (const Case& c : cases) {
    const Result r = RunShell(kTool + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    // When there is no newline, find returns npos and substr takes the whole text, so an empty or
    // unterminated message needs no special case.
    const std::string first = r.err.substr(0, r.err.find('\n'));
    if (c.message.empty()) {
      // An empty expected message means standard error must be silent, not merely that the text is
      // unchecked.
      EXPECT_EQ(r.err, "") << c.args;
    } else {
      // The tool's own messages, or the flags library's "ERROR: " lines.
      EXPECT_TRUE(first.rfind("zelk-tz: ", 0) == 0 || first.rfind("ERROR: ", 0) == 0)
          << c.args << ": " << first;
      EXPECT_NE(first.find(c.message), std::string::npos) << c.args << ": " << first;
    }
  }
  // --help lists the tool's flags and, as the flags library does after any
  // help listing, exits with status 1.
  const Result help = RunShell(kTool + " --help");
  EXPECT_EQ(help.status, 1);
  // The help text is looked for on standard output, although the exit status is not 0.
  EXPECT_NE(help.out.find("usage: zelk-tz"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--tzdata"), std::string::npos) << help.out;
  const Result helpfull = RunShell(kTool + " --helpfull");
  EXPECT_NE(helpfull.out.find("--format"), std::string::npos) << helpfull.out;
  // A reader that goes away early: a message and status 1, not a signal.
  const Result pipe = RunShell(kTool + " transitions America/New_York | head -c 10 > /dev/null; " +
                               "exit ${PIPESTATUS[0]}");
  // A pipeline's own status is that of its last command, here head. PIPESTATUS[0], a bash array
  // element, recovers the tool's status instead, so RunShell has to run the command in bash.
  EXPECT_EQ(pipe.status, 1);
  // The message must name standard output and carry the system's text for the failed write, which
  // shows that the tool noticed the error and exited by itself.
  EXPECT_NE(pipe.err.find("zelk-tz: standard output: Broken pipe"), std::string::npos) << pipe.err;
}

}  // namespace
