// zelk-tz: a time-zone workbench on zelk's TimeZone.
//
//   zelk-tz now Europe/Paris Asia/Tokyo          # the civil time here and there
//   zelk-tz at 2024-03-10T07:00:00Z America/New_York UTC
//   zelk-tz at @1700000000 Australia/Lord_Howe
//   zelk-tz local 2024-03-10T02:30:00 America/New_York   # skipped, repeated?
//   zelk-tz transitions Europe/London --from=1968 --to=1972
//   zelk-tz transitions --format=zdump America/New_York  # diff with zdump -v
//   zelk-tz info Europe/Berlin
//   zelk-tz --tzdata=/apex/com.android.tzdata/etc/tz/tzdata info Europe/Paris
//
// Exit status: 0 on success, 1 when a zone or file cannot be loaded, 2 on a
// usage error.
//
// The options are the library's flags (--help lists them, --helpfull all
// flags); diagnostics go through LOG.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/tool_main.h"
#include "cli/tz_tool.h"
#include "zelk/base/config.h"
#include "zelk/flags/flag.h"
#include "zelk/log/log.h"
#include "zelk/time/clock.h"
#include "zelk/time/internal/meridan/zone_info_source.h"
#include "zelk/time/internal/meridan/zone_info_sources.h"

namespace {

namespace meridan = zelk::time_internal::meridan;

// Set by --tzdata: zones then come from that Android packed file alone.
bool android_only = false;

// Zone loading reaches this through the factory variable defined below. It reads android_only on
// each call, so Run has to set the flag before it loads a zone. Once the flag is set,
// default_factory is never tried, and a name that the packed file lacks does not fall back to the
// system's zones.
std::unique_ptr<meridan::ZoneInfoSource> ToolZoneSource(
    const std::string& name,
    const std::function<std::unique_ptr<meridan::ZoneInfoSource>(const std::string&)>&
        default_factory) {
  if (android_only) return meridan::OpenAndroidZoneInfoSource(name);
  return default_factory(name);
}

}  // namespace

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan_extension {
// Defined outside the unnamed namespace, in the library's own, so that it has external linkage and
// the library's zone loading can refer to it. ToolZoneSource itself may stay local to this file.
ZoneInfoSourceFactory zone_info_source_factory = ToolZoneSource;
}  // namespace meridan_extension
}  // namespace time_internal
ZELK_NAMESPACE_END

ZELK_FLAG(std::string, tzdata, "", "Read zones from this Android packed tzdata file");
// The usage text spells out the defaults of both year flags, -500 and 2500, so it has to change
// along with these constants.
ZELK_FLAG(int64_t, from, zelk_cli::kDefaultFromYear,
          "transitions: from the start of this year (UTC)");
ZELK_FLAG(int64_t, to, zelk_cli::kDefaultToYear, "transitions: to the start of this year (UTC)");
ZELK_FLAG(std::string, format, "plain", "transitions: plain, or zdump for zdump -v's lines");

namespace {

constexpr char kUsage[] =
    "a time-zone workbench.\n"
    "usage: zelk-tz [--tzdata=FILE] COMMAND ...\n"
    "  now ZONE...                 the civil time, offset, abbreviation and daylight flag\n"
    "  at INSTANT ZONE...          the same at INSTANT (RFC 3339, or @SECONDS)\n"
    "  local CIVIL ZONE            how CIVIL (YYYY-MM-DD[Thh:mm:ss]) resolves: unique,\n"
    "                              skipped or repeated, with the instant of each reading\n"
    "  transitions ZONE [--from=YEAR] [--to=YEAR] [--format=plain|zdump]\n"
    "                              every transition from the start of YEAR (UTC, default\n"
    "                              -500) to the start of YEAR (default 2500); zdump\n"
    "                              prints the lines of zdump -v -c FROM,TO\n"
    "  info ZONE                   the zone's data source, version, rule, transitions\n"
    "Exit status: 0 on success, 1 when a zone or file cannot be loaded, 2 on a\n"
    "usage error.";

int UsageError(const std::string& message) { return zelk_cli::UsageError("zelk-tz", message); }

// Prints the lines; 1 with a message when standard output cannot take them.
int Print(const std::vector<std::string>& lines) {
  return zelk_cli::PrintLines("zelk-tz", lines) ? 0 : 1;
}

bool LoadZone(const std::string& name, zelk::TimeZone* tz) {
  // An empty name is refused here, before the library is asked.
  if (name.empty() || !zelk::LoadTimeZone(name, tz)) {
    LOG(ERROR) << "zelk-tz: unknown time zone '" << name << "'";
    return false;
  }
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts; a directory or a missing path
  // does not.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Works out the source from the name, the environment and the disk; the loaded zone is not
// consulted. With TZDIR unset, "Europe/Berlin" becomes /usr/share/zoneinfo/Europe/Berlin, which is
// returned if it is a regular file. Run tells a path from the two descriptive texts by its leading
// '/', so those texts must not begin with one.
std::string SourceOf(const std::string& name, const std::string& tzdata) {
  if (!tzdata.empty()) return "Android tzdata file " + tzdata;
  std::string path = name;
  if (path.compare(0, 5, "file:") == 0) path = path.substr(5);
  if (!path.empty() && path[0] != '/') {
    const char* dir = std::getenv("TZDIR");
    // A TZDIR that is set but empty counts as unset. ZoneDirectoryVersion applies the same rule,
    // and the two must agree for the version to belong to the directory reported.
    path = std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") + "/" + path;
  }
  if (IsRegularFile(path)) return path;
  return "built in (no zone file; a fixed offset or a POSIX rule)";
}

// The version of the system's zone directory, from the "# version 2025b"
// line that opens its tzdata.zi (TZif files do not carry one).
std::string ZoneDirectoryVersion() {
  const char* dir = std::getenv("TZDIR");
  const std::string path =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") + "/tzdata.zi";
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return std::string();
  // fgets stores at most 63 characters here, so a longer first line is cut.
  char line[64] = {0};
  const bool read = std::fgets(line, sizeof(line), f) != nullptr;
  std::fclose(f);
  std::string text = read ? line : "";
  // A failed read leaves text empty, which fails this comparison too. The prefix is 10 characters
  // long, so "# version 2025b" leaves "2025b".
  if (text.compare(0, 10, "# version ") != 0) return std::string();
  text = text.substr(10);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The zones named by args[first...], or a message and false.
bool LoadZones(const std::vector<std::string>& args, size_t first,
               std::vector<std::pair<std::string, zelk::TimeZone>>* zones) {
  // A failure does not end the loop: each bad name gets its own message, and the zones that did
  // load are kept in argument order for the caller to print.
  bool ok = true;
  for (size_t i = first; i < args.size(); ++i) {
    zelk::TimeZone tz;
    if (LoadZone(args[i], &tz)) {
      zones->emplace_back(args[i], tz);
    } else {
      ok = false;
    }
  }
  return ok;
}

// A year flag's value, or a usage error.
int CheckYear(const char* option, int64_t year) {
  // Both limits are accepted: 100000000 passes and 100000001 is refused. Callers treat any nonzero
  // result as the exit status to return.
  constexpr int64_t kLimit = 100000000;
  if (year < -kLimit || year > kLimit) {
    return UsageError(std::string("--") + option + "=" + std::to_string(year) +
                      " is out of range (|year| <= 100000000)");
  }
  return 0;
}

// Dispatches on pos[0]; the operands follow it, so the size checks below count the command as
// well. The --tzdata setup comes before every branch because each command loads its zones through
// the source chosen there.
int Run(const std::vector<std::string>& pos) {
  if (pos.empty()) return UsageError("missing command (now, at, local, transitions, info)");
  const std::string& command = pos[0];

  std::string error;
  const std::string tzdata = zelk::GetFlag(FLAGS_tzdata);
  if (!tzdata.empty()) {
    // Opened only to learn whether it can be read and to have errno for the message. The
    // regular-file check is still needed, since on Linux fopen can open a directory for reading.
    std::FILE* f = std::fopen(tzdata.c_str(), "rb");
    if (f == nullptr) {
      LOG(ERROR) << "zelk-tz: cannot read tzdata file '" << tzdata << "': " << std::strerror(errno);
      return 1;
    }
    std::fclose(f);
    if (!IsRegularFile(tzdata)) {
      LOG(ERROR) << "zelk-tz: tzdata file '" << tzdata << "' is not a regular file";
      return 1;
    }
    meridan::SetAndroidTzdataPaths({tzdata});
    android_only = true;
  }
  const bool takes_range = command == "transitions";
  // Range options are rejected, not ignored, for other commands. The command's name has not been
  // validated yet, so a misspelt command given with --from gets this message and not "unknown
  // command".
  if (!takes_range && (zelk_cli::FlagChanged("from") || zelk_cli::FlagChanged("to") ||
                       zelk_cli::FlagChanged("format"))) {
    return UsageError("--from, --to and --format belong to the transitions command");
  }

  if (command == "now" || command == "at") {
    size_t first = 1;
    // The round trip through Unix seconds drops the fraction of the current second. For "at",
    // ParseInstant supplies the time instead.
    zelk::Time t = zelk::FromUnixSeconds(zelk::ToUnixSeconds(zelk::Now()));
    if (command == "at") {
      if (pos.size() < 2) return UsageError("at: missing INSTANT");
      if (!zelk_cli::ParseInstant(pos[1], &t, &error)) return UsageError("at: " + error);
      first = 2;
    }
    if (pos.size() <= first) return UsageError(command + ": missing ZONE");
    std::vector<std::pair<std::string, zelk::TimeZone>> zones;
    const bool ok = LoadZones(pos, first, &zones);
    // Zones that loaded are printed even when others failed, but the status is then 1: "now
    // Europe/Paris Nowhere/X" still shows Paris.
    const int printed = Print(zelk_cli::ReadingLines(zones, t));
    return ok ? printed : 1;
  }
  if (command == "local") {
    if (pos.size() != 3) return UsageError("local: expected CIVIL ZONE");
    zelk::CivilSecond cs;
    if (!zelk_cli::ParseCivil(pos[1], &cs)) {
      return UsageError("local: bad civil time '" + pos[1] + "' (YYYY-MM-DD[Thh:mm:ss])");
    }
    zelk::TimeZone tz;
    if (!LoadZone(pos[2], &tz)) return 1;
    return Print(zelk_cli::CivilLines(cs, pos[2], tz));
  }
  if (command == "transitions") {
    if (pos.size() != 2) return UsageError("transitions: expected one ZONE");
    const int64_t from = zelk::GetFlag(FLAGS_from);
    const int64_t to = zelk::GetFlag(FLAGS_to);
    if (int status = CheckYear("from", from)) return status;
    if (int status = CheckYear("to", to)) return status;
    const std::string format = zelk::GetFlag(FLAGS_format);
    // Checked before the zone is loaded, so a bad format is a usage error even when the zone is
    // unknown too.
    if (format != "plain" && format != "zdump") {
      return UsageError("bad --format='" + format + "' (plain or zdump)");
    }
    zelk::TimeZone tz;
    if (!LoadZone(pos[1], &tz)) return 1;
    if (format == "zdump") return Print(zelk_cli::ZdumpLines(pos[1], tz, from, to));
    std::vector<std::string> lines;
    for (const zelk_cli::Transition& tr : zelk_cli::Transitions(tz, from, to)) {
      lines.push_back(zelk_cli::TransitionLine(tr));
    }
    return Print(lines);
  }
  if (command == "info") {
    if (pos.size() != 2) return UsageError("info: expected one ZONE");
    zelk::TimeZone tz;
    if (!LoadZone(pos[1], &tz)) return 1;
    const std::string source = SourceOf(pos[1], tzdata);
    // Only a zone read from a file path gets the directory's version; for the Android file or a
    // built-in zone an empty string is passed.
    const bool from_directory = tzdata.empty() && source[0] == '/';
    return Print(
        zelk_cli::InfoLines(pos[1], tz, source, from_directory ? ZoneDirectoryVersion() : ""));
  }
  return UsageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  // StartTool is evaluated first, and its result is the positional list; Run reads the flags only
  // after it returns.
  return Run(zelk_cli::StartTool(argc, argv, "zelk-tz", kUsage, "zelk_tz.cc"));
}
